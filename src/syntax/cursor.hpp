// A parse cursor over a flat token stream: peek, step, and errors positioned
// at the next unconsumed token.
//
// A cursor covers one level of one run of tokens: `enter` gives a new cursor
// over the inside of the group at the current position. Cursors are cheap
// values and never own tokens; the tokens must outlive every node parsed
// from them, since nodes keep views of the tokens they were parsed from.
// The cursor also carries the arena the parsed nodes go in.
#pragma once

#include "error.hpp"
#include "tokens.hpp"

namespace vortelle::syntax {

// Types and patterns nest by recursion; past this depth a parse fails with a
// clear error instead of exhausting the stack. 4096 is about twice the
// generic nesting the compiler itself survives (some 2,000 levels). At the
// limit the core needs several MB of stack, and tens of MB under
// AddressSanitizer at -O0, so callers that may see deep items run the core
// on a thread with a big stack: the adapter for an item with a long
// signature (`call_on_big_stack` in bridge.rs), and the tools, tests and
// fuzz targets too (tools/big_stack.hpp).
inline constexpr unsigned kMaxNesting = 4096;

class Cursor {
 public:
  VT_INLINE Cursor(Tokens ts, Arena& arena, Span scope = kCallSite)
      : ts_(ts.data), pos_(0), end_(ts.size), scope_(scope), arena_(&arena) {}
  VT_INLINE Cursor(const TokenStream& ts, Arena& arena, Span scope = kCallSite) : Cursor(ts.all(), arena, scope) {}

  VT_INLINE bool eof() const { return pos_ >= end_; }
  // The token at the current position, or nullptr at the end.
  VT_INLINE const Token* peek() const { return eof() ? nullptr : &ts_[pos_]; }
  // The first token of the n-th token tree ahead (0 = current), or nullptr.
  const Token* peek_nth(size_t n) const;
  bool peek_ident(const char* word, size_t n = 0) const;
  bool peek_punct(char c, size_t n = 0) const;
  // Two punctuation characters written together (`::`, `->`, `..`).
  bool peek_punct2(char a, char b) const;
  bool peek_open(Delimiter d, size_t n = 0) const;
  // `'a`, or `'a` alone in an invisible group (a macro's `$lt:lifetime`).
  bool peek_lifetime(size_t n = 0) const;

  // Consumes one token tree and returns its first token (an Open for a group).
  // There must be one: a parser peeks before it steps.
  const Token& next();
  // Steps over the current token tree (there must be one) and returns it.
  Tokens take_tree();
  // Everything left.
  Tokens take_rest() {
    Tokens rest{ts_ + pos_, static_cast<uint32_t>(end_ - pos_)};
    pos_ = end_;
    return rest;
  }
  // The tokens consumed since `mark` (an earlier position()).
  VT_INLINE Tokens since(size_t mark) const {
    VT_ASSERT(mark <= pos_);
    return Tokens{ts_ + mark, static_cast<uint32_t>(pos_ - mark)};
  }
  // A cursor over the inside of the group at the current position (which must
  // be an Open token); the caller steps over the group with next().
  Cursor enter() const;

  // An error at the next unconsumed token, or at the scope's span with
  // "unexpected end of input, " before the message when nothing is left.
  Failure error(const char* message) const;
  // An error unless the whole input was consumed.
  Status expect_end() const;

  // Nesting guard for recursive parsers: call on entry; false when too deep.
  VT_INLINE bool descend() { return ++depth_ <= kMaxNesting; }
  VT_INLINE void ascend() {
    VT_ASSERT(depth_ != 0);
    --depth_;
  }

  VT_INLINE size_t position() const { return pos_; }
  VT_INLINE Arena& arena() const { return *arena_; }
  template <class T>
  VT_INLINE T* make() const {
    return arena_->make<T>();
  }
  template <class T>
  VT_INLINE T* node() const {
    return arena_->node<T>();
  }

 private:
  const Token* ts_;
  size_t pos_;
  size_t end_;
  Span scope_;  // where an end-of-input error points: the call site, or the enclosing group
  Arena* arena_;
  unsigned depth_ = 0;
};

// The error a recursive parser gives past kMaxNesting.
Failure nesting_error(const Cursor& c);

// RAII form of descend/ascend.
class NestingGuard {
 public:
  VT_INLINE explicit NestingGuard(Cursor& c) : c_(c), ok_(c.descend()) {}
  VT_INLINE ~NestingGuard() { c_.ascend(); }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  VT_INLINE bool ok() const { return ok_; }

 private:
  Cursor& c_;
  bool ok_;
};

}  // namespace vortelle::syntax
