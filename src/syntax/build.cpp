/*
 * Fills the builder's stream: new tokens take the builder's span, and existing ones go in with
 * their own. Each appender returns the builder, so calls chain.
 */
#include "build.hpp"

namespace vortelle::syntax {

TokenBuilder& TokenBuilder::ident(const char* word) {
  ts_.push_back(make_ident(word, span_));
  return *this;
}

TokenBuilder& TokenBuilder::append(const Token& t) {
  ts_.push_back(t);
  return *this;
}

TokenBuilder& TokenBuilder::append_tokens(Tokens ts) {
  ts_.append(ts);
  return *this;
}

TokenBuilder& TokenBuilder::punct(const char* chars) {
  size_t n = std::strlen(chars);
  // Every character but the last is joint, so "->" gives a joint `-` and then a `>` that is not.
  for (size_t i = 0; i < n; ++i) ts_.push_back(make_punct(chars[i], i + 1 < n, span_));
  return *this;
}

TokenBuilder& TokenBuilder::append_syntax(const TokenStream& ts) {
  size_t first = ts_.size();
  ts_.append(ts.all());
  // Without the size check, an empty `ts` would clear the flag on a token appended earlier.
  if (ts_.size() > first && ts_.back().kind == TokenKind::Punct) ts_.back().joint = false;
  return *this;
}

Tokens copy_tokens(Arena& arena, Tokens ts) {
  if (ts.size == 0) return Tokens{};
  auto* copy = static_cast<Token*>(arena.allocate(sizeof(Token) * ts.size));
  std::memcpy(static_cast<void*>(copy), ts.data, sizeof(Token) * ts.size);
  return Tokens{copy, ts.size};
}

}  // namespace vortelle::syntax
