/*
 * Walks a flat token run one tree at a time: tree_end gives the index past a tree, so a group is
 * one step. The peeks consume nothing and give null or false past the end, while next and
 * take_tree need a token to be there.
 */
#include "cursor.hpp"

namespace vortelle::syntax {

const Token* Cursor::peek_nth(size_t n) const {
  size_t i = pos_;
  for (; n > 0 && i < end_; --n) i = tree_end(ts_, i);
  return i < end_ ? &ts_[i] : nullptr;
}

bool Cursor::peek_ident(const char* word, size_t n) const {
  const Token* t = peek_nth(n);
  return t && t->is_ident(word);
}

bool Cursor::peek_punct(char c, size_t n) const {
  const Token* t = peek_nth(n);
  return t && t->is_punct(c);
}

bool Cursor::peek_punct2(char a, char b) const {
  const Token* t = peek();
  // Only the first character has to be joint, so `..` also matches the start of `..=`.
  return t && t->is_punct(a) && t->joint && peek_punct(b, 1);
}

bool Cursor::peek_open(Delimiter d, size_t n) const {
  const Token* t = peek_nth(n);
  return t && t->is_open(d);
}

bool Cursor::peek_lifetime(size_t n) const {
  const Token* t = peek_nth(n);
  // A skip of 3 leaves two tokens between the delimiters, just enough for the quote and the name.
  if (t && t->is_open(Delimiter::None) && t->skip == 3)
    t = t + 1;
  else if (!t || !t->is_punct('\''))
    return false;
  const Token* u = t->is_punct('\'') ? t + 1 : nullptr;
  return u && u < ts_ + end_ && u->is_ident();
}

const Token& Cursor::next() {
  VT_ASSERT(!eof());
  const Token& t = ts_[pos_];
  pos_ = tree_end(ts_, pos_);
  return t;
}

Tokens Cursor::take_tree() {
  VT_ASSERT(!eof());
  size_t start = pos_;
  pos_ = tree_end(ts_, pos_);
  return Tokens{ts_ + start, static_cast<uint32_t>(pos_ - start)};
}

Cursor Cursor::enter() const {
  VT_ASSERT(!eof() && ts_[pos_].is_open());
  const Token& open = ts_[pos_];
  // The copy keeps depth_, so nesting inside the group counts toward the same limit. An Open at 5
  // with skip 3 gives positions 6 and 7.
  Cursor inner(*this);
  inner.pos_ = pos_ + 1;
  inner.end_ = pos_ + open.skip;
  inner.scope_ = open.span;
  return inner;
}

Failure Cursor::error(const char* message) const {
  if (!eof()) return error_at(*arena_, peek()->error_span(), message);
  Failure f = error_at(*arena_, scope_, message);
  f.error->prefix("unexpected end of input, ");
  return f;
}

Status Cursor::expect_end() const {
  if (!eof()) return error_at(*arena_, peek()->error_span(), "unexpected token");
  return ok();
}

Failure nesting_error(const Cursor& c) {
  return c.error("nesting too deep: types and patterns may nest at most 4096 levels");
}

}  // namespace vortelle::syntax
