// A token builder for the body's templates: new tokens carry the call-site
// span unless told otherwise, and the user's tokens go in as they are.
#pragma once

#include "parsers.hpp"

namespace vortelle::syntax {

class TokenBuilder {
 public:
  explicit TokenBuilder(Span span = kCallSite) : span_(span) {}

  TokenBuilder& ident(const char* word);
  // Punctuation written as it reads: "::" and "->" become joint pairs.
  TokenBuilder& punct(const char* chars);
  TokenBuilder& append(const Token& t);
  TokenBuilder& append(const TokenStream& ts) { return append_tokens(ts.all()); }
  TokenBuilder& append_tokens(Tokens ts);
  // Existing syntax followed by new tokens: its last token joins nothing.
  TokenBuilder& append_syntax(const TokenStream& ts);
  // A group around what `fill` appends, its delimiters spanned as given
  // (the builder's span by default).
  template <class F>
  TokenBuilder& group(Delimiter d, F fill) {
    return group(d, span_, span_, fill);
  }
  template <class F>
  TokenBuilder& group(Delimiter d, Span span, Span open_span, F fill) {
    size_t open = open_group(ts_, d, span, open_span);
    fill(*this);
    close_group(ts_, open);
    return *this;
  }
  void reserve(size_t n) { ts_.reserve(n); }

  const TokenStream& tokens() const { return ts_; }
  TokenStream take() { return static_cast<TokenStream&&>(ts_); }

 private:
  Span span_;
  TokenStream ts_;
};

// A copy of `ts` in the arena, for nodes that must outlive the stream.
Tokens copy_tokens(Arena& arena, Tokens ts);

}  // namespace vortelle::syntax
