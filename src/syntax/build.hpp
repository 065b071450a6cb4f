// A token builder for templates: new syntax is written as tokens (with the
// call-site span unless told otherwise) and then parsed as the node it forms.
#pragma once

#include "parsers.hpp"

namespace vortelle::syntax {

// A broken invariant of this program (never of its input): a template that
// does not parse. The C ABI reports it as an internal error.
struct InternalError {
  const char* what;
};

class TokenBuilder {
 public:
  explicit TokenBuilder(Span span = kCallSite) : span_(span) {}

  TokenBuilder& ident(const char* word);
  // Punctuation written as it reads: "::" and "->" become joint pairs.
  TokenBuilder& punct(const char* chars);
  // "vortelle" gives `'vortelle`.
  TokenBuilder& lifetime(const char* name);
  TokenBuilder& append(const Lifetime& lt);
  TokenBuilder& append(const Token& t);
  TokenBuilder& append(const TokenStream& ts) { return append_tokens(ts.all()); }
  TokenBuilder& append_tokens(Tokens ts);
  // Existing syntax followed by new tokens: its last token joins nothing.
  TokenBuilder& append_syntax(const TokenStream& ts);
  // A group around what `fill` appends.
  template <class F>
  TokenBuilder& group(Delimiter d, F fill) {
    size_t open = open_group(ts_, d, span_, span_);
    fill(*this);
    close_group(ts_, open);
    return *this;
  }

  const TokenStream& tokens() const { return ts_; }
  TokenStream take() { return static_cast<TokenStream&&>(ts_); }

 private:
  Span span_;
  TokenStream ts_;
};

// A copy of `ts` in the arena, for nodes that must outlive the stream.
Tokens copy_tokens(Arena& arena, Tokens ts);

// Parses tokens built from a well-formed template into nodes in `arena`
// (which keeps a copy of the tokens). The templates are right by
// construction, so a failure here is a bug in this program, not in its
// input: it throws InternalError, and the C ABI turns that into an
// internal-error status (aborting would take the compiler down with it).
[[noreturn]] void template_failed();
template <class T>
T parse_template(Arena& arena, const TokenStream& ts, Result<T> (*parse)(Cursor&)) {
  Cursor c(copy_tokens(arena, ts.all()), arena);
  c.allow_template_nesting();
  Result<T> r = parse(c);
  if (!r.ok() || !c.eof()) template_failed();
  return r.take();
}

}  // namespace vortelle::syntax
