// Lexer: Rust source text to a token stream, shaped the way the compiler
// hands tokens to a procedural macro.
//
// The macro itself never lexes (the compiler does that); this exists for the
// command-line filter, the unit tests and the fuzzers, which all start from
// source text. So the output follows what a macro receives, not what the
// parser sees: punctuation comes as single characters with a joint flag, a
// lifetime is a joint `'` followed by an identifier, a doc comment becomes a
// `#[doc = "..."]` attribute, and `x.0.1` gives `x`, `.`, `0.1` because the
// compiler's lexer knows nothing of tuple fields.
//
// Every token gets its own span index into a table of source ranges; a group
// gets one for the whole group and one for its opening delimiter. The tokens
// of one doc comment all share the comment's span, as the compiler does.
//
// Groups are tracked with an explicit stack, never by recursion, so the
// lexer survives any nesting depth; it never fails other than by returning a
// LexError.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "syntax/error.hpp"
#include "syntax/tokens.hpp"

namespace vortelle::syntax {

// Lines and columns are 1-based; columns count Unicode scalar values. The end
// is one past the last character, so an empty range has start == end. The
// call-site and mixed-site entries (indices 0 and 1) are all zeros.
struct SourceRange {
  uint32_t start_line = 0;
  uint32_t start_column = 0;
  uint32_t end_line = 0;
  uint32_t end_column = 0;
};

struct LexError {
  std::string message;
  uint32_t line = 0;
  uint32_t column = 0;
};

struct Lexed {
  TokenStream tokens;
  // Indexed by Span; every span in `tokens` is a valid index.
  std::vector<SourceRange> spans;
};

// The lexed stream or the first error.
class LexResult {
 public:
  LexResult(Lexed value) : ok_(true), value_(std::move(value)) {}
  LexResult(LexError error) : ok_(false), error_(std::move(error)) {}
  bool ok() const { return ok_; }
  Lexed& value() { return value_; }
  Lexed&& take() { return std::move(value_); }
  LexError& error() { return error_; }
  const LexError& error() const { return error_; }

 private:
  bool ok_;
  Lexed value_;
  LexError error_;
};

// `source` is UTF-8 (a leading byte-order mark is skipped, CRLF counts as
// one line break). Errors: invalid UTF-8, an unknown character, unterminated
// literals and block comments, malformed numbers, lifetimes and raw strings,
// and unbalanced or mismatched delimiters.
LexResult lex(const char* source, size_t size);
inline LexResult lex(const std::string& source) { return lex(source.data(), source.size()); }

// Appends the code point `c` to `out` in UTF-8.
void append_utf8(std::string& out, uint32_t c);

}  // namespace vortelle::syntax
