/*
 * Lets programs outside the macro call the expander and the parsers directly, and gives them
 * helpers that build and check flat token streams. The parsing wrappers supply only the cursor or
 * the result object; tokens and arena stay with the caller.
 */
#include "driver.hpp"

namespace vortelle {

using namespace syntax;

TokenStream vortelle(const TokenStream& args, const TokenStream& item) {
  TokenStream out;
  expand_tokens(out, args, item);
  // A copy owns all its text, so the result outlives the inputs.
  return TokenStream(static_cast<const TokenStream&>(out));
}

Status parse_async_item(Tokens tokens, Arena& arena, AsyncItem& out) {
  Cursor c(tokens, arena);
  return parse_async_item(c, out);
}

Result<RecursionArgs> parse_recursion_args(const TokenStream& tokens, Arena& arena) {
  RecursionArgs out;
  VT_TRY(parse_recursion_args(tokens, arena, out));
  return out;
}

}  // namespace vortelle

namespace vortelle::syntax {

Token make_literal(const char* text, Span span) { return make_literal(text_of(text), span); }

Lifetime make_lifetime(const char* name, Span span) { return make_lifetime(text_of(name), span); }

TokenStream lifetime_tokens(const char* name, Span span) {
  Lifetime lt = make_lifetime(name, span);
  return TokenStream{lt.apostrophe, lt.ident};
}

// The inner tokens go in unchanged: a group's skip counts from its own open token, so it still
// holds at the new position.
void append_group(TokenStream& out, Delimiter delim, const TokenStream& inner, Span span, Span open_span) {
  size_t open = open_group(out, delim, span, open_span);
  out.append(inner.all());
  close_group(out, open);
}

bool is_well_formed(const TokenStream& ts) {
  Vec<uint32_t> opens;
  for (size_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    if (t.kind == TokenKind::Open) {
      if (static_cast<uint8_t>(t.delim) > static_cast<uint8_t>(Delimiter::None)) return false;
      opens.push_back(static_cast<uint32_t>(i));
    } else if (t.kind == TokenKind::Close) {
      if (opens.empty()) return false;
      size_t open = opens.back();
      opens.pop_back();
      // A skip is the distance from open to close: for `(a)` at tokens 5 to 7 it must be 2. The
      // delimiters must match too, so `(a]` fails.
      if (ts[open].skip != i - open || ts[open].delim != t.delim) return false;
    } else if (t.kind == TokenKind::None) {
      return false;
    }
  }
  // Anything left here is a group that never closed.
  return opens.empty();
}

}  // namespace vortelle::syntax
