// Errors are values: a parse returns its result or one SyntaxError, and the
// caller passes the error up unchanged or wraps it. Nothing is thrown.
// A lookahead that fails leaves its error in the arena unread; errors are
// rare and small, so that costs nothing worth a free list.
//
// An error turns into output at exactly one place, `print_compile_error`.
#pragma once

#include "tokens.hpp"

namespace vortelle::syntax {

// The message is up to four pieces of text read in order, so that wrapping
// an error ("failed to parse macro arguments: " before it) allocates
// nothing and an error stays a plain value.
struct SyntaxError {
  static constexpr int kParts = 4;
  Text parts[kParts];
  Span start = kCallSite;
  Span end = kCallSite;

  // Puts `text` before the message (the last piece must be free: the
  // others move up one).
  SyntaxError& prefix(const char* text);
  // Puts `text` after the message (the last piece must be free).
  SyntaxError& suffix(Text text);
  size_t message_size() const;
  // The message into `out`, which holds message_size() bytes.
  void write_message(char* out) const;
};

// A failed parse: its error, which lives in the parse's arena. Passing a
// failure up is passing a pointer, which keeps every parser's error path a
// couple of instructions.
struct Failure {
  SyntaxError* error;
};

Failure error_at(Arena& arena, Span span, const char* message);

// `::core::compile_error!{"message"}`: the path and `!` carry the start span,
// the brace group and the string literal the end span.
void print_compile_error(TokenStream& out, const SyntaxError& error);

// Quotes `size` bytes of `text` as a Rust string literal (escaping `"`, `\`
// and control characters), in the arena.
Text string_literal(Arena& arena, const char* text, size_t size);

// A T or a failure. Hand-written: cheaper to compile than std::variant, and
// for a node pointer small enough to return in registers. T is a plain
// value (a node pointer, a token, a small node) or a movable one.
template <class T>
class [[nodiscard]] Result {
 public:
  VT_INLINE Result(T value) : value_(static_cast<T&&>(value)), error_(nullptr) {}
  VT_INLINE Result(Failure failure) : error_(failure.error) { VT_ASSERT(failure.error != nullptr); }

  VT_INLINE bool ok() const { return error_ == nullptr; }
  // value() only when ok(), error() only when not. take() is VT_TRY_ASSIGN's,
  // right after its check; unchecked, since it is in every parser.
  VT_INLINE T& value() {
    VT_ASSERT(ok());
    return value_;
  }
  VT_INLINE T&& take() { return static_cast<T&&>(value_); }
  VT_INLINE SyntaxError& error() {
    VT_ASSERT(!ok());
    return *error_;
  }
  VT_INLINE const SyntaxError& error() const {
    VT_ASSERT(!ok());
    return *error_;
  }
  VT_INLINE Failure failure() const { return Failure{error_}; }

 private:
  T value_{};
  SyntaxError* error_;
};

// Result of a parse that yields nothing but success.
struct Unit {};
using Status = Result<Unit>;
inline VT_INLINE Status ok() { return Status(Unit{}); }

}  // namespace vortelle::syntax

// Early return of an error from a function returning any Result<U>.
#define VT_TRY(expr)                                           \
  do {                                                         \
    auto vt_try_status_ = (expr);                              \
    if (!vt_try_status_.ok()) return vt_try_status_.failure(); \
  } while (0)

// Declares `var` from a Result<T>, returning the error if there is one.
#define VT_TRY_ASSIGN(var, expr)                           \
  auto var##_result_ = (expr);                             \
  if (!var##_result_.ok()) return var##_result_.failure(); \
  auto var = var##_result_.take()
