// Errors are values: a parse returns its result or one SyntaxError, and the
// caller passes the error up unchanged or wraps it. Nothing is thrown.
//
// An error turns into output at exactly one place, `to_compile_error`.
#pragma once

#include <string>
#include <utility>

#include "tokens.hpp"

namespace vortelle::syntax {

struct SyntaxError {
  std::string message;
  Span start = kCallSite;
  Span end = kCallSite;
};

inline SyntaxError error_at(Span span, std::string message) { return SyntaxError{std::move(message), span, span}; }

// `::core::compile_error!{"message"}`: the path and `!` carry the start span,
// the brace group and the string literal the end span.
TokenStream to_compile_error(const SyntaxError& error);

// Quotes `text` as a Rust string literal (escaping `"`, `\` and control characters).
std::string string_literal(const std::string& text);

// A T or an error (a SyntaxError unless told otherwise). Hand-written:
// cheaper to compile than std::variant.
template <class T, class E = SyntaxError>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true), value_(std::move(value)) {}
  Result(E error) : ok_(false), error_(std::move(error)) {}

  bool ok() const { return ok_; }
  T& value() { return value_; }
  T&& take() { return std::move(value_); }
  E& error() { return error_; }
  const E& error() const { return error_; }

 private:
  bool ok_;
  T value_{};
  E error_;
};

// Result of a parse that yields nothing but success.
struct Unit {};
using Status = Result<Unit>;
inline Status ok() { return Status(Unit{}); }

}  // namespace vortelle::syntax

// Early return of an error from a function returning any Result<U>.
#define VT_TRY(expr)                                         \
  do {                                                       \
    auto vt_try_status_ = (expr);                            \
    if (!vt_try_status_.ok()) return vt_try_status_.error(); \
  } while (0)

// Declares `var` from a Result<T>, returning the error if there is one.
#define VT_TRY_ASSIGN(var, expr)                         \
  auto var##_result_ = (expr);                           \
  if (!var##_result_.ok()) return var##_result_.error(); \
  auto var = var##_result_.take()
