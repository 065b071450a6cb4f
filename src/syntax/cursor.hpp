// A parse cursor over a flat token stream: peek, step, and errors positioned
// at the next unconsumed token.
//
// A cursor covers one level of one stream: `enter` gives a new cursor over the
// inside of the group at the current position. Cursors are cheap values and
// never own tokens.
#pragma once

#include <iterator>
#include <string>

#include "error.hpp"
#include "tokens.hpp"

namespace vortelle::syntax {

// Types and patterns nest by recursion; past this depth a parse fails with a
// clear error instead of exhausting the stack. 4096 is about twice the
// generic nesting the compiler itself survives (some 2,000 levels). At the
// limit the core needs up to about 13 MB of stack at -O1 and 60 MB under
// AddressSanitizer at -O0, so callers that may see deep items run the core
// on a thread with a big stack (the adapter 256 MB, vortelle-expand 512 MB).
inline constexpr unsigned kMaxNesting = 4096;
// How many levels a token template may add around syntax it copies (the
// return type wraps the declared one in four).
inline constexpr unsigned kTemplateNesting = 16;

class Cursor {
 public:
  explicit Cursor(const TokenStream& ts, Span scope = kCallSite) : ts_(&ts), pos_(0), end_(ts.size()), scope_(scope) {}
  // A cursor over a stream its owner gives up: take_rest moves tokens out of
  // it instead of copying them (a body can be a million tokens).
  static Cursor over_expiring(TokenStream& ts) {
    Cursor c(ts);
    c.expiring_ = &ts;
    return c;
  }

  bool eof() const { return pos_ >= end_; }
  // The token at the current position, or nullptr at the end.
  const Token* peek() const { return eof() ? nullptr : &(*ts_)[pos_]; }
  // The first token of the n-th token tree ahead (0 = current), or nullptr.
  const Token* peek_nth(size_t n) const {
    size_t i = pos_;
    for (; n > 0 && i < end_; --n) i = tree_end(*ts_, i);
    return i < end_ ? &(*ts_)[i] : nullptr;
  }
  bool peek_ident(const char* word, size_t n = 0) const {
    const Token* t = peek_nth(n);
    return t && t->is_ident(word);
  }
  bool peek_punct(char c, size_t n = 0) const {
    const Token* t = peek_nth(n);
    return t && t->is_punct(c);
  }
  // Two punctuation characters written together (`::`, `->`, `..`).
  bool peek_punct2(char a, char b) const {
    const Token* t = peek();
    return t && t->is_punct(a) && t->flag && peek_punct(b, 1);
  }
  bool peek_open(Delimiter d, size_t n = 0) const {
    const Token* t = peek_nth(n);
    return t && t->is_open(d);
  }
  // `'a`, or `'a` alone in an invisible group (a macro's `$lt:lifetime`).
  bool peek_lifetime(size_t n = 0) const {
    const Token* t = peek_nth(n);
    if (t && t->is_open(Delimiter::None) && t->skip == 3)
      t = t + 1;
    else if (!t || !t->is_punct('\''))
      return false;
    const Token* u = t->is_punct('\'') ? t + 1 : nullptr;
    return u && u < ts_->data() + end_ && u->is_ident();
  }

  // Consumes one token tree and returns its first token (an Open for a group).
  const Token& next() {
    const Token& t = (*ts_)[pos_];
    pos_ = tree_end(*ts_, pos_);
    return t;
  }
  // Appends the current token tree to `out` and steps over it.
  void take_tree(TokenStream& out) {
    size_t end = tree_end(*ts_, pos_);
    out.insert(out.end(), ts_->begin() + static_cast<long>(pos_), ts_->begin() + static_cast<long>(end));
    pos_ = end;
  }
  // Appends everything left to `out`: moved from an expiring stream, else copied.
  // Moved tokens are never read again: the cursor is past them, and the
  // enclosing groups are stepped over by their `skip`.
  void take_rest(TokenStream& out) {
    auto first = static_cast<long>(pos_), last = static_cast<long>(end_);
    if (expiring_) {
      out.insert(out.end(), std::make_move_iterator(expiring_->begin() + first),
                 std::make_move_iterator(expiring_->begin() + last));
    } else {
      out.insert(out.end(), ts_->begin() + first, ts_->begin() + last);
    }
    pos_ = end_;
  }
  // A cursor over the inside of the group at the current position (which must
  // be an Open token); the caller steps over the group with next().
  Cursor enter() const {
    const Token& open = (*ts_)[pos_];
    Cursor inner(*ts_, pos_ + 1, pos_ + open.skip, open.span);
    inner.depth_ = depth_;
    inner.max_depth_ = max_depth_;
    inner.expiring_ = expiring_;
    return inner;
  }

  // An error at the next unconsumed token, or at the scope's span with
  // "unexpected end of input, " before the message when nothing is left.
  SyntaxError error(const std::string& message) const {
    if (eof()) return error_at(scope_, "unexpected end of input, " + message);
    return error_at(peek()->error_span(), message);
  }
  // An error unless the whole input was consumed.
  Status expect_end() const {
    if (!eof()) return error_at(peek()->error_span(), "unexpected token");
    return ok();
  }

  // Nesting guard for recursive parsers: call on entry; false when too deep.
  bool descend() { return ++depth_ <= max_depth_; }
  // Templates wrap syntax that already parsed in a few more levels.
  void allow_template_nesting() { max_depth_ = kMaxNesting + kTemplateNesting; }
  void ascend() { --depth_; }

  size_t position() const { return pos_; }
  const TokenStream& stream() const { return *ts_; }

 private:
  Cursor(const TokenStream& ts, size_t pos, size_t end, Span scope) : ts_(&ts), pos_(pos), end_(end), scope_(scope) {}

  const TokenStream* ts_;
  size_t pos_;
  size_t end_;
  Span scope_;  // where an end-of-input error points: the call site, or the enclosing group
  unsigned depth_ = 0;
  unsigned max_depth_ = kMaxNesting;
  TokenStream* expiring_ = nullptr;  // the same stream as ts_, when its owner gave it up
};

// RAII form of descend/ascend.
class NestingGuard {
 public:
  explicit NestingGuard(Cursor& c) : c_(c), ok_(c.descend()) {}
  ~NestingGuard() { c_.ascend(); }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  Cursor& c_;
  bool ok_;
};

}  // namespace vortelle::syntax
