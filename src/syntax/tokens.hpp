// Tokens: the flat token stream every phase reads and writes.
//
// A stream is a vector of tokens in preorder. A group is an `Open` token, the
// tokens inside it, and a matching `Close` token; `Open::skip` is the distance
// from the open token to its close, so a whole group can be stepped over in
// O(1). Keeping groups flat means no phase (codec, cursor, printer,
// destructor) needs recursion to cross a deeply nested body.
//
// Spans are indices into a table that the adapter keeps for the length of one
// call: a compiler span cannot cross a C ABI. Span 0 is the call site;
// span 1 is the mixed site, for names the expansion binds for itself, which
// the user's code can neither see nor clash with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vortelle::syntax {

using Span = uint32_t;
inline constexpr Span kCallSite = 0;
inline constexpr Span kMixedSite = 1;
// The first span of an input token.
inline constexpr Span kFirstInputSpan = 2;

enum class TokenKind : uint8_t { Ident, Punct, Literal, Open, Close };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

struct Token {
  TokenKind kind = TokenKind::Punct;
  // Ident: raw identifier (`r#type`, text holds `type`). Punct: joint to the
  // next token. Open/Close: unused.
  bool flag = false;
  // Punct: the character. Open/Close: the Delimiter.
  char ch = 0;
  // Ident, Punct, Literal: the token's span. Open/Close: the group's whole span.
  Span span = kCallSite;
  // Open: the span of the opening delimiter alone (where errors point).
  Span open_span = kCallSite;
  // Open: index distance to the matching Close (so close = this + skip).
  uint32_t skip = 0;
  // Ident: the word without any `r#`. Literal: the literal exactly as written.
  std::string text;

  bool is_ident() const { return kind == TokenKind::Ident; }
  bool is_ident(const char* word) const { return kind == TokenKind::Ident && !flag && text == word; }
  bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  bool is_open() const { return kind == TokenKind::Open; }
  bool is_open(Delimiter d) const { return kind == TokenKind::Open && ch == static_cast<char>(d); }
  Delimiter delimiter() const { return static_cast<Delimiter>(ch); }
  // Where a diagnostic about this token points.
  Span error_span() const { return kind == TokenKind::Open ? open_span : span; }
};

using TokenStream = std::vector<Token>;

Token make_ident(std::string text, Span span = kCallSite, bool raw = false);
Token make_punct(char ch, bool joint, Span span = kCallSite);
Token make_literal(std::string text, Span span = kCallSite);

// Appends a group around `inner` (already balanced) to `out`.
void append_group(TokenStream& out, Delimiter delim, const TokenStream& inner, Span span = kCallSite,
                  Span open_span = kCallSite);
// Appends an open token and returns its index; close_group fills in `skip`.
size_t open_group(TokenStream& out, Delimiter delim, Span span = kCallSite, Span open_span = kCallSite);
void close_group(TokenStream& out, size_t open_index);

// Index one past the token tree that starts at `i` (a lone token or a whole group).
inline size_t tree_end(const TokenStream& ts, size_t i) {
  return ts[i].kind == TokenKind::Open ? i + ts[i].skip + 1 : i + 1;
}

// Checks that opens and closes pair up and that every `skip` is right.
bool is_well_formed(const TokenStream& ts);

}  // namespace vortelle::syntax
