// Test support for the front end, expansion and syntax tests: source text in,
// one expander call's two token streams out, with a single span table the
// way the adapter keeps one per call. With it a test can say which piece of
// source text an output token or an error points at ("the error is at
// `Sync`"), instead of comparing bare span numbers that shift whenever a
// case is edited.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <utility>
#include <vector>

#include "big_stack.hpp"
#include "driver.hpp"
#include "syntax/build.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/lexer.hpp"
#include "syntax/text.hpp"
#include "syntax/tokens.hpp"

namespace vortelle::syntax {

// An error as the expander prints it, on its own. The core only ever
// appends one to its output (print_compile_error).
inline TokenStream to_compile_error(const SyntaxError& error) {
  TokenStream out;
  print_compile_error(out, error);
  return out;
}

// Parses the whole of `ts` with `parse`; tokens left over are "unexpected token".
template <class T>
Result<T> parse_all(Tokens ts, Arena& arena, Result<T> (*parse)(Cursor&)) {
  Cursor c(ts, arena);
  Result<T> r = parse(c);
  if (!r.ok()) return r;
  Status end = c.expect_end();
  if (!end.ok()) return end.failure();
  return r;
}

// Parses tokens a test built into nodes in `arena`, which keeps a copy of
// the tokens; tokens that do not parse as a whole are a broken test.
template <class T>
T parse_template(Arena& arena, const TokenStream& ts, Result<T> (*parse)(Cursor&)) {
  Cursor c(copy_tokens(arena, ts.all()), arena);
  Result<T> r = parse(c);
  if (!r.ok() || !c.eof()) {
    ADD_FAILURE() << "a test's tokens do not parse as one node";
    return T{};
  }
  return r.take();
}

}  // namespace vortelle::syntax

namespace vortelle::test {

using syntax::Delimiter;
using syntax::Span;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;

// Runs `body` on a thread with a big stack: parsing at the nesting limit
// takes more stack than a test's main thread has, as in the adapter.
inline void on_big_stack(const std::function<void()>& body) {
  ASSERT_TRUE(vortelle::on_big_stack([&body] { body(); })) << "cannot start a thread with a big stack";
}

// A token's text, or a syntax error's message, as a string.
inline std::string str(syntax::Text text) { return syntax::to_string(text); }
inline std::string message(const syntax::SyntaxError& e) {
  std::string out(e.message_size(), '\0');
  e.write_message(out.data());
  return out;
}

// Tokens [begin, end) of `ts` (clamped to its size), with their own copy of
// the text.
inline TokenStream slice(const TokenStream& ts, size_t begin, size_t end) {
  if (end > ts.size()) end = ts.size();
  if (begin > end) begin = end;
  TokenStream view;
  view.append(ts.begin() + begin, ts.begin() + end);
  return TokenStream(static_cast<const TokenStream&>(view));
}

// Lexes `src`; a source text that does not lex is a broken test.
inline syntax::Lexed lex_or_fail(const std::string& src) {
  syntax::LexResult r = syntax::lex(src);
  if (!r.ok()) {
    ADD_FAILURE() << "test source does not lex: " << r.error().line << ":" << r.error().column << ": "
                  << r.error().message << "\n  in: " << src;
    return syntax::Lexed{};
  }
  return r.take();
}

inline TokenStream lex_tokens(const std::string& src) { return lex_or_fail(src).tokens; }

// The text of `src` between two 1-based (line, column) positions, columns
// counting Unicode scalar values, a CRLF being one line break.
inline std::string slice_source(const std::string& src, const syntax::SourceRange& r) {
  uint32_t line = 1, column = 1;
  size_t begin = std::string::npos;
  for (size_t i = 0;;) {
    if (begin == std::string::npos && line == r.start_line && column == r.start_column) begin = i;
    if (begin != std::string::npos && line == r.end_line && column == r.end_column) return src.substr(begin, i - begin);
    if (i >= src.size()) return "<bad range>";
    unsigned char ch = static_cast<unsigned char>(src[i]);
    if (ch == '\r' && i + 1 < src.size() && src[i + 1] == '\n') ++i;
    if (ch == '\n' || ch == '\r') {
      ++line;
      column = 1;
      ++i;
      continue;
    }
    // One character: its lead byte and any continuation bytes.
    ++i;
    while (i < src.size() && (static_cast<unsigned char>(src[i]) & 0xC0) == 0x80) ++i;
    ++column;
  }
}

// The two inputs of one expander call, lexed from text, with spans numbered
// across both (the arguments first, then the item) so that every span names
// one place in one of the two texts. Span 0 is the call site.
class Call {
 public:
  Call(const std::string& args, const std::string& item) : args_src_(args), item_src_(item) {
    syntax::Lexed a = lex_or_fail(args);
    syntax::Lexed i = lex_or_fail(item);
    ranges_.push_back({Which::CallSite, syntax::SourceRange{}});
    ranges_.push_back({Which::CallSite, syntax::SourceRange{}});
    const size_t first = syntax::kFirstInputSpan;
    for (size_t k = first; k < a.spans.size(); ++k) ranges_.push_back({Which::Args, a.spans[k]});
    const Span offset = static_cast<Span>(a.spans.size() < first ? 0 : a.spans.size() - first);
    for (size_t k = first; k < i.spans.size(); ++k) ranges_.push_back({Which::Item, i.spans[k]});
    for (Token& t : i.tokens) {
      if (t.span >= first) t.span += offset;
      if (t.open_span >= first) t.open_span += offset;
    }
    args_tokens = std::move(a.tokens);
    item_tokens = std::move(i.tokens);
  }

  TokenStream args_tokens;
  TokenStream item_tokens;

  TokenStream run() const { return vortelle::vortelle(args_tokens, item_tokens); }

  // "<call site>", or the source text under the span, prefixed with "args:"
  // or "item:" so that a test sees which input it lies in.
  std::string text_at(Span span) const {
    if (span == syntax::kCallSite) return "<call site>";
    if (span == syntax::kMixedSite) return "<mixed site>";
    if (span >= ranges_.size()) return "<span out of range>";
    const auto& r = ranges_[span];
    return (r.first == Which::Args ? "args:" : "item:") +
           slice_source(r.first == Which::Args ? args_src_ : item_src_, r.second);
  }

  // The source text from the start of `start` to the end of `end`, with the
  // column it starts at, so that a test tells two occurrences of one word
  // apart: "args@7:'b". "<call site>" when either end is the call site.
  std::string text_between(Span start, Span end) const {
    if (start == syntax::kCallSite || end == syntax::kCallSite) return "<call site>";
    if (start >= ranges_.size() || end >= ranges_.size()) return "<span out of range>";
    const auto& a = ranges_[start];
    const auto& b = ranges_[end];
    if (a.first != b.first) return "<spans in different inputs>";
    syntax::SourceRange r{a.second.start_line, a.second.start_column, b.second.end_line, b.second.end_column};
    return std::string(a.first == Which::Args ? "args@" : "item@") + std::to_string(r.start_column) + ":" +
           slice_source(a.first == Which::Args ? args_src_ : item_src_, r);
  }

 private:
  enum class Which { CallSite, Args, Item };
  std::string args_src_, item_src_;
  std::vector<std::pair<Which, syntax::SourceRange>> ranges_;
};

// Lexes both texts, runs the expander and prints the result as token text.
inline std::string expand_text(const char* args, const char* item) { return syntax::to_text(Call(args, item).run()); }

// Undoes the quoting of a string literal as the compile error writes it.
inline std::string unquote(const std::string& lit) {
  if (lit.size() < 2 || lit.front() != '"' || lit.back() != '"') return "<not a string literal: " + lit + ">";
  std::string out;
  for (size_t i = 1; i + 1 < lit.size(); ++i) {
    if (lit[i] == '\\' && i + 2 < lit.size()) {
      char e = lit[++i];
      out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
    } else {
      out += lit[i];
    }
  }
  return out;
}

// What a compile-error output says, if the output is exactly the ten tokens
// `::core::compile_error!{"message"}` with the path and `!` on one span and
// the braces and literal on another; `shape` says what is wrong otherwise.
struct CompileError {
  std::string shape;  // empty when the output has exactly that shape
  std::string message;
  Span start = syntax::kCallSite;
  Span end = syntax::kCallSite;
};

inline CompileError read_compile_error(const TokenStream& ts) {
  CompileError e;
  if (ts.size() != 10) {
    e.shape = "not ten tokens: " + syntax::to_text(ts);
    return e;
  }
  auto punct = [&](size_t i, char c, bool joint) {
    return ts[i].kind == TokenKind::Punct && ts[i].ch == c && ts[i].joint == joint;
  };
  auto ident = [&](size_t i, const char* w) { return ts[i].kind == TokenKind::Ident && !ts[i].raw && ts[i].text == w; };
  bool path_ok = punct(0, ':', true) && punct(1, ':', false) && ident(2, "core") && punct(3, ':', true) &&
                 punct(4, ':', false) && ident(5, "compile_error") && punct(6, '!', false);
  bool group_ok = ts[7].kind == TokenKind::Open && ts[7].delimiter() == Delimiter::Brace && ts[7].skip == 2 &&
                  ts[8].kind == TokenKind::Literal && ts[9].kind == TokenKind::Close &&
                  ts[9].delimiter() == Delimiter::Brace;
  if (!path_ok || !group_ok) {
    e.shape = "not `:: core :: compile_error ! { \"..\" }`: " + syntax::to_text(ts);
    return e;
  }
  e.start = ts[0].span;
  e.end = ts[8].span;
  for (size_t i = 0; i < 7; ++i) {
    if (ts[i].span != e.start) e.shape = "path tokens on different spans";
  }
  if (ts[7].span != e.end || ts[7].open_span != e.end || ts[9].span != e.end)
    e.shape = "group and literal on different spans";
  e.message = unquote(str(ts[8].text));
  return e;
}

// A description of a token, for failure messages.
inline std::string describe(const Token& t) {
  std::string kind;
  switch (t.kind) {
    case TokenKind::Ident:
      kind = std::string(t.raw ? "raw ident " : "ident ") + str(t.text);
      break;
    case TokenKind::Punct:
      kind = std::string("punct ") + t.ch + (t.joint ? " joint" : " alone");
      break;
    case TokenKind::Literal:
      kind = "literal " + str(t.text);
      break;
    case TokenKind::Open:
      kind = "open " + std::to_string(static_cast<int>(t.delim)) + " skip " + std::to_string(t.skip);
      break;
    case TokenKind::Close:
      kind = "close " + std::to_string(static_cast<int>(t.delim));
      break;
    case TokenKind::None:
      kind = "no token";
      break;
  }
  return kind + " span " + std::to_string(t.span) + " open_span " + std::to_string(t.open_span);
}

inline bool same_token(const Token& a, const Token& b) {
  return a.kind == b.kind && a.raw == b.raw && a.joint == b.joint && a.ch == b.ch && a.delim == b.delim &&
         a.span == b.span && a.open_span == b.open_span && a.skip == b.skip && a.text == b.text;
}

// Empty when the streams are equal token for token in every field; else
// where and how they first differ.
inline std::string first_difference(const TokenStream& a, const TokenStream& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (!same_token(a[i], b[i])) return "token " + std::to_string(i) + ": " + describe(a[i]) + " vs " + describe(b[i]);
  }
  if (a.size() != b.size())
    return "lengths " + std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " (common prefix equal)";
  return "";
}

}  // namespace vortelle::test
