/*
 * Fits formatted code back into a source file. One entry point lexes the text, turns doc
 * attributes back into doc comments where that loses nothing, and indents the lines; the other
 * cuts a text holding several items into pieces at numbered marker lines. Both first work out
 * which lines continue a multi-line literal, because such lines are content: indenting them would
 * change the string, and a marker found there is not a marker. Both return false on failure and
 * leave their output untouched.
 */
#include "layout.hpp"

#include <cstdint>
#include <vector>

#include "attributed.hpp"
#include "syntax/lexer.hpp"

namespace vortelle::tool {
namespace {

using syntax::Delimiter;
using syntax::Token;
using syntax::TokenStream;

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether `text` (valid UTF-8: it came out of a literal that lexed) can
// stand in a line comment as it is: no line breaks, controls other than a
// tab, or characters that reorder text on screen (which the compiler
// refuses in comments).
bool fits_in_comment(const std::string& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = s[i];
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > 1) {
      // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for two, three or four
      // bytes. So E2 80 AE starts as 2 and decodes to 0x202E, which is refused below.
      c &= 0x3F >> (len - 1);
      for (size_t k = 1; k < len && i + k < n; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    }
    i += len;
    if ((c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0x61C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
      return false;
    }
  }
  return true;
}

// The index of the literal in `#[doc = LIT]` or `#![doc = LIT]` starting at
// `ts[i]`, with `close` set to the bracket's close; 0 when it is not one.
size_t doc_literal_at(const TokenStream& ts, size_t i, bool& inner, size_t& close) {
  size_t k = i + 1;
  inner = k < ts.size() && ts[k].is_punct('!');
  if (inner) ++k;
  // A skip of 4 means the bracket holds exactly three tokens: `doc`, `=` and the literal. Since
  // the literal lies at least four tokens past the `#`, index 0 is free to mean no match.
  if (k + 4 >= ts.size() || !ts[k].is_open(Delimiter::Bracket) || ts[k].skip != 4) return 0;
  const Token& name = ts[k + 1];
  const Token& eq = ts[k + 2];
  if (!name.is_ident("doc") || !eq.is_punct('=') || eq.joint || ts[k + 3].kind != syntax::TokenKind::Literal) return 0;
  close = k + 4;
  return k + 3;
}

// The comment that lexes to the same doc attribute, if there is one.
bool as_comment(const Token& literal, bool inner, std::string& comment) {
  std::string value;
  if (!string_value(literal.text.data, literal.text.size, value) || !fits_in_comment(value)) return false;
  // The candidate is lexed again and kept only if it gives the same value back. A value starting
  // with `/`, for one, would make `////`, which Rust reads as an ordinary comment, and the
  // documentation would be lost.
  std::string text = (inner ? "//!" : "///") + value;
  syntax::LexResult back = syntax::lex(text);
  if (!back.ok()) return false;
  const TokenStream& ts = back.value().tokens;
  bool back_inner = false;
  size_t close = 0;
  size_t lit = ts.empty() || !ts[0].is_punct('#') ? 0 : doc_literal_at(ts, 0, back_inner, close);
  std::string back_value;
  // The doc attribute must also be the whole result, with no token after its bracket.
  if (lit == 0 || back_inner != inner || close + 1 != ts.size() ||
      !string_value(ts[lit].text.data, ts[lit].text.size, back_value) || back_value != value) {
    return false;
  }
  comment = std::move(text);
  return true;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// For each line of `text` (from 1, and one past the last), whether it
// continues a multi-line literal. Line numbers match the lexer's: CRLF is
// one break, a lone CR none.
std::vector<bool> continuation_lines(const std::string& text, const syntax::Lexed& lexed) {
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  // Index 0 is unused, and the extra entry at the end covers the line after a final newline.
  std::vector<bool> continues(lines + 2, false);
  for (const Token& t : lexed.tokens) {
    if (t.kind != syntax::TokenKind::Literal) continue;
    const syntax::SourceRange& r = lexed.spans[t.span];
    for (uint32_t l = r.start_line + 1; l <= r.end_line && l < continues.size(); ++l) continues[l] = true;
  }
  return continues;
}

}  // namespace

// Decodes a plain or raw string literal, quotes included, into the bytes it stands for. Other
// literals, such as `b"..."`, give false, and `out` is written only on success.
bool string_value(const char* s, size_t n, std::string& out) {
  std::string value;
  if (n >= 3 && s[0] == 'r') {
    size_t hashes = 1;
    while (hashes < n && s[hashes] == '#') ++hashes;
    // The scan began at index 1, so this leaves the number of hashes. For `r#"ab"#`, n is 7 and
    // hashes is 1: the content starts at index 3 and is 7 - 2 - 3 = 2 bytes long.
    hashes -= 1;
    // r, the hashes and a quote on each side
    if (n < 2 * hashes + 3 || s[hashes + 1] != '"' || s[n - hashes - 1] != '"') return false;
    for (size_t k = n - hashes; k < n; ++k) {
      if (s[k] != '#') return false;
    }
    out.assign(s + hashes + 2, n - 2 * hashes - 3);
    return true;
  }
  if (n < 2 || s[0] != '"' || s[n - 1] != '"') return false;
  for (size_t i = 1; i + 1 < n;) {
    char c = s[i++];
    if (c != '\\') {
      value += c;
      continue;
    }
    // The escaped character must come before the closing quote at n - 1; in `"\"` the backslash
    // has taken that quote.
    if (i + 1 >= n) return false;
    char e = s[i++];
    switch (e) {
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case '\\':
      case '\'':
      case '"':
        value += e;
        break;
      case '0':
        value += '\0';
        break;
      case 'x': {
        if (i + 2 >= n) return false;
        int hi = hex_digit(s[i]), lo = hex_digit(s[i + 1]);
        // A first digit of at most 7 keeps the value below 0x80, a single UTF-8 byte: `\x41` is 4
        // * 16 + 1 = 65, `A`.
        if (hi < 0 || hi > 7 || lo < 0) return false;
        value += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      case 'u': {
        if (i >= n || s[i] != '{') return false;
        ++i;
        uint32_t c = 0;
        size_t digits = 0;
        for (; i + 1 < n && s[i] != '}'; ++i) {
          if (s[i] == '_' && digits > 0) continue;
          int d = hex_digit(s[i]);
          // Six digits at most, so `c` cannot overflow before the range check below. Underscores
          // are not counted, but one may not come first.
          if (d < 0 || ++digits > 6) return false;
          c = c * 16 + static_cast<uint32_t>(d);
        }
        if (i + 1 >= n || digits == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        ++i;  // the `}`
        syntax::append_utf8(value, c);
        break;
      }
      case '\n':
        // A line continuation: the break and the blanks after it vanish.
        while (i + 1 < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
        break;
      default:
        return false;
    }
  }
  out = std::move(value);
  return true;
}

// Works in two passes: the first collects the doc attributes to replace, in text order, and the
// second copies the text while applying them, indenting lines and writing each line break as
// `newline`.
bool lay_out(const std::string& formatted, const std::string& indent, const char* newline, std::string& out) {
  syntax::LexResult lexed = syntax::lex(formatted);
  if (!lexed.ok()) return false;
  const TokenStream& ts = lexed.value().tokens;
  const std::vector<syntax::SourceRange>& spans = lexed.value().spans;
  SourceMap map(formatted);

  std::vector<bool> continues = continuation_lines(formatted, lexed.value());
  struct Edit {
    size_t begin;
    size_t end;
    std::string text;
  };
  std::vector<Edit> edits;
  for (size_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    bool inner = false;
    size_t close = 0;
    size_t lit = t.is_punct('#') ? doc_literal_at(ts, i, inner, close) : 0;
    if (lit == 0) continue;
    size_t begin = map.start_of(spans[t.span]);
    size_t end = map.end_of(spans[ts[close].span]);
    size_t before = begin;
    while (before > 0 && blank(formatted[before - 1])) --before;
    size_t after = end;
    while (after < formatted.size() && (blank(formatted[after]) || formatted[after] == '\r')) ++after;
    std::string comment;
    // Only an attribute alone on its line becomes a comment, because a line comment would swallow
    // any code after it.
    if ((before == 0 || formatted[before - 1] == '\n') && (after == formatted.size() || formatted[after] == '\n') &&
        as_comment(ts[lit], inner, comment)) {
      edits.push_back(Edit{begin, end, std::move(comment)});
    }
    i = close;
  }

  // An edit may span lines (a literal continued with `\`); it leaves one.
  std::string result;
  size_t next_edit = 0;
  size_t line = 1;
  size_t n = formatted.size();
  for (size_t p = 0; p < n;) {
    if (p == 0 || formatted[p - 1] == '\n') {
      size_t stop = formatted.find('\n', p);
      if (stop == std::string::npos) {
        stop = n;
      } else if (stop > p && formatted[stop - 1] == '\r') {
        --stop;
      }
      // The first line, empty lines and literal continuations get no indent. This runs before the
      // edit check, so an attribute in the first column is indented before its comment is written.
      if (line > 1 && stop > p && !continues[line]) result += indent;
    }
    if (next_edit < edits.size() && edits[next_edit].begin == p) {
      const Edit& e = edits[next_edit++];
      result += e.text;
      // `line` counts lines of the input, not of the result, so breaks inside the replaced bytes
      // must count too or `continues` would be read at the wrong line.
      for (; p < e.end; ++p) line += formatted[p] == '\n';
      continue;
    }
    char c = formatted[p++];
    // Drops the CR of a CRLF, as `newline` replaces the pair; a lone CR is copied.
    if (c == '\r' && p < n && formatted[p] == '\n') continue;
    if (c == '\n') {
      result += newline;
      ++line;
    } else {
      result += c;
    }
  }
  out = std::move(result);
  return true;
}

// Pieces are what follows each marker line, which must read as the marker, a space and the next
// number from 1. A missing, repeated or altered marker fails the whole split, so no piece can be
// paired with the wrong item.
bool split_formatted(const std::string& formatted, const std::string& marker, size_t count,
                     std::vector<std::string>& pieces) {
  syntax::LexResult lexed = syntax::lex(formatted);
  if (!lexed.ok()) return false;
  std::vector<bool> continues = continuation_lines(formatted, lexed.value());
  std::vector<std::string> found;
  size_t line = 1;
  for (size_t pos = 0; pos < formatted.size(); ++line) {
    size_t eol = formatted.find('\n', pos);
    size_t next = eol == std::string::npos ? formatted.size() : eol + 1;
    std::string text = formatted.substr(pos, next - pos);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!continues[line] && text.compare(0, marker.size(), marker) == 0) {
      if (text != marker + " " + std::to_string(found.size() + 1)) return false;
      found.emplace_back();
    } else if (found.empty()) {
      // Only blank lines may come before the first marker; other text there would belong to no
      // piece.
      if (text.find_first_not_of(" \t") != std::string::npos) return false;
    } else {
      found.back().append(formatted, pos, next - pos);
    }
    pos = next;
  }
  if (found.size() != count) return false;
  for (std::string& piece : found) {
    // Trims line breaks at both ends and puts back one: `\n\nfn a();\r\n` becomes `fn a();\n`. A
    // piece with nothing left fails the split.
    size_t first = 0;
    while (first < piece.size() && (piece[first] == '\n' || piece[first] == '\r')) ++first;
    piece.erase(0, first);
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.pop_back();
    if (piece.empty()) return false;
    piece += '\n';
  }
  pieces = std::move(found);
  return true;
}

}  // namespace vortelle::tool
