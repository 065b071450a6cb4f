#include "lexer.hpp"

namespace vortelle::syntax {
namespace {

constexpr uint32_t kEof = 0xFFFFFFFFu;

bool in(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }

bool is_digit(uint32_t c) { return in(c, '0', '9'); }
bool is_hex_digit(uint32_t c) { return is_digit(c) || in(c, 'a', 'f') || in(c, 'A', 'F'); }

// Pattern_White_Space, which is what the language treats as whitespace.
bool is_whitespace(uint32_t c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case 0x85:
    case 0x200E:
    case 0x200F:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return false;
  }
}

// Characters that continue an identifier but cannot start one: combining
// marks, connector punctuation, variation selectors, fullwidth digits.
bool is_xid_continue_only(uint32_t c) {
  return in(c, 0x300, 0x36F) || in(c, 0x1AB0, 0x1AFF) || in(c, 0x1DC0, 0x1DFF) || in(c, 0x20D0, 0x20FF) ||
         c == 0x203F || c == 0x2040 || c == 0x2054 || in(c, 0xFE00, 0xFE0F) || in(c, 0xFE20, 0xFE2F) || c == 0xFE33 ||
         c == 0xFE34 || in(c, 0xFE4D, 0xFE4F) || in(c, 0xFF10, 0xFF19) || c == 0xFF3F || in(c, 0xE0100, 0xE01EF);
}

// An approximation of XID_Start outside ASCII: every scalar value except the
// blocks of punctuation, symbols, controls, private use and emoji, which are
// what a stray character in source text is likely to be. Exact tables would
// cost more than they are worth to a test tool.
bool is_non_ascii_xid_start(uint32_t c) {
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (is_xid_continue_only(c)) return false;
  if (in(c, 0x2000, 0x20FF)) return c == 0x2071 || c == 0x207F || in(c, 0x2090, 0x209C);
  if (in(c, 0x2150, 0x218F)) return in(c, 0x2160, 0x2188);
  if (in(c, 0x2190, 0x2BFF) || in(c, 0x2E00, 0x2E7F)) return false;
  if (in(c, 0x3000, 0x303F)) {
    return in(c, 0x3005, 0x3007) || in(c, 0x3021, 0x3029) || in(c, 0x3031, 0x3035) || in(c, 0x3038, 0x303C);
  }
  if (in(c, 0xD800, 0xF8FF)) return false;
  if (in(c, 0xFE10, 0xFE6F) || c == 0xFEFF) return false;
  if (in(c, 0xFF00, 0xFF20) || in(c, 0xFF3B, 0xFF40) || in(c, 0xFF5B, 0xFF65) || in(c, 0xFFF0, 0xFFFF)) {
    return false;
  }
  if (in(c, 0x1F000, 0x1FBFF)) return false;
  if (c >= 0xE0000) return false;
  return true;
}

bool is_ident_start(uint32_t c) {
  if (c < 0x80) return in(c, 'a', 'z') || in(c, 'A', 'Z') || c == '_';
  return c != kEof && is_non_ascii_xid_start(c);
}

bool is_ident_continue(uint32_t c) {
  if (c < 0x80) return in(c, 'a', 'z') || in(c, 'A', 'Z') || c == '_' || is_digit(c);
  return c != kEof && (is_non_ascii_xid_start(c) || is_xid_continue_only(c));
}

// The characters that make up operators. A `'` is not among them: the
// compiler only ever sees it inside a lifetime or a character literal.
bool is_punct_char(uint32_t c) {
  switch (c) {
    case '=':
    case '<':
    case '>':
    case '!':
    case '~':
    case '+':
    case '-':
    case '*':
    case '/':
    case '%':
    case '^':
    case '&':
    case '|':
    case '@':
    case '.':
    case ',':
    case ';':
    case ':':
    case '#':
    case '$':
    case '?':
      return true;
    default:
      return false;
  }
}

void append_unicode_escape(std::string& out, uint32_t c) {
  static const char kHex[] = "0123456789abcdef";
  out += "\\u{";
  bool started = false;
  for (int shift = 20; shift >= 0; shift -= 4) {
    uint32_t nibble = (c >> shift) & 0xF;
    if (nibble != 0 || started || shift == 0) {
      out += kHex[nibble];
      started = true;
    }
  }
  out += '}';
}

// Scalar values that a debug escape writes as `\u{..}`: controls, and an
// approximation of the invisible and combining characters.
bool needs_unicode_escape(uint32_t c) {
  return c < 0x20 || in(c, 0x7F, 0x9F) || c == 0xAD || in(c, 0x300, 0x36F) || in(c, 0x200B, 0x200F) ||
         in(c, 0x2028, 0x202E) || in(c, 0x2060, 0x2064) || c == 0xFEFF;
}

// A doc comment's text as the string literal of its `doc` attribute: every
// character escaped the way a debug escape of a `char` does it.
std::string doc_literal(const std::vector<uint32_t>& cps, size_t begin, size_t end) {
  std::string out = "\"";
  for (size_t i = begin; i < end; ++i) {
    uint32_t c = cps[i];
    switch (c) {
      case 0:
        out += "\\0";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\'':
        out += "\\'";
        break;
      default:
        if (needs_unicode_escape(c)) {
          append_unicode_escape(out, c);
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

// Quotes a character for a message; invisible ones are escaped.
std::string describe_char(uint32_t c) {
  std::string out = "`";
  bool blank = is_whitespace(c) || c == 0xA0 || c == 0x1680 || in(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F ||
               c == 0x3000;
  if (needs_unicode_escape(c) || blank) {
    append_unicode_escape(out, c);
  } else {
    append_utf8(out, c);
  }
  out += '`';
  return out;
}

struct Pos {
  uint32_t line = 1;
  uint32_t column = 1;
};

class Lexer {
 public:
  explicit Lexer(std::string source) : src_(std::move(source)) {}

  LexResult run() {
    if (!decode()) return error_;
    // The call site and the mixed site.
    out_.spans.push_back(SourceRange{});
    out_.spans.push_back(SourceRange{});
    while (pos_ < cps_.size()) {
      if (!next()) return error_;
    }
    if (!stack_.empty()) {
      const Token& open = out_.tokens[stack_.back()];
      const SourceRange& r = out_.spans[open.open_span];
      return LexError{std::string("unclosed delimiter: `") + open_char(open.delimiter()) + "`", r.start_line,
                      r.start_column};
    }
    return std::move(out_);
  }

 private:
  // Decodes the whole input up front: the lexer then looks ahead by
  // characters, and token text is sliced from the bytes.
  bool decode() {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src_.data());
    size_t n = src_.size();
    size_t i = 0;
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) i = 3;
    cps_.reserve(n - i);
    offsets_.reserve(n - i + 1);
    Pos p;
    while (i < n) {
      uint32_t c = s[i];
      size_t len = 1;
      uint32_t min = 0;
      if (c >= 0x80) {
        if (c >= 0xC2 && c <= 0xDF) {
          len = 2, min = 0x80, c &= 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
          len = 3, min = 0x800, c &= 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
          len = 4, min = 0x10000, c &= 0x07;
        } else {
          return fail_at(p, "invalid UTF-8");
        }
        if (i + len > n) return fail_at(p, "invalid UTF-8");
        for (size_t k = 1; k < len; ++k) {
          if ((s[i + k] & 0xC0) != 0x80) return fail_at(p, "invalid UTF-8");
          c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || in(c, 0xD800, 0xDFFF)) return fail_at(p, "invalid UTF-8");
      }
      // CRLF is one line break: the `\r` disappears from the text as the
      // compiler drops it when it reads a file.
      if (c == '\r' && i + 1 < n && s[i + 1] == '\n') {
        ++i;
        continue;
      }
      cps_.push_back(c);
      offsets_.push_back(static_cast<uint32_t>(i));
      if (c == '\n') {
        ++p.line;
        p.column = 1;
      } else {
        ++p.column;
      }
      i += len;
    }
    offsets_.push_back(static_cast<uint32_t>(n));
    return true;
  }

  uint32_t peek(size_t k = 0) const { return pos_ + k < cps_.size() ? cps_[pos_ + k] : kEof; }

  void bump() {
    if (cps_[pos_] == '\n') {
      ++here_.line;
      here_.column = 1;
    } else {
      ++here_.column;
    }
    ++pos_;
  }
  void bump(size_t n) {
    for (size_t k = 0; k < n && pos_ < cps_.size(); ++k) bump();
  }
  void bump_while_ident_continue() {
    while (is_ident_continue(peek())) bump();
  }

  bool fail_at(Pos p, std::string message) {
    error_ = LexError{std::move(message), p.line, p.column};
    return false;
  }

  // Text from the character at `begin` up to the current position.
  std::string text_from(size_t begin) const {
    // CRLF pairs were dropped from cps_, so rebuild rather than slice when
    // the token spans one (only multi-line literals can).
    uint32_t b = offsets_[begin];
    uint32_t e = offsets_[pos_];
    std::string text = src_.substr(b, e - b);
    if (text.find('\r') == std::string::npos) return text;
    std::string fixed;
    for (size_t i = begin; i < pos_; ++i) append_utf8(fixed, cps_[i]);
    return fixed;
  }

  void push_ident(const std::string& text, Span span, bool raw) {
    out_.tokens.push_back(make_ident(out_.tokens.copy_text(text.data(), text.size()), span, raw));
  }
  void push_literal(const std::string& text, Span span) {
    out_.tokens.push_back(make_literal(out_.tokens.copy_text(text.data(), text.size()), span));
  }

  Span add_span(Pos start, Pos end) {
    out_.spans.push_back(SourceRange{start.line, start.column, end.line, end.column});
    return static_cast<Span>(out_.spans.size() - 1);
  }

  static char open_char(Delimiter d) {
    switch (d) {
      case Delimiter::Parenthesis:
        return '(';
      case Delimiter::Brace:
        return '{';
      case Delimiter::Bracket:
        return '[';
      case Delimiter::None:
        break;
    }
    return '?';
  }

  // Lexes one token, or skips whitespace or a comment.
  bool next() {
    uint32_t c = peek();
    if (is_whitespace(c)) {
      bump();
      return true;
    }
    if (c == '/' && peek(1) == '/') return line_comment();
    if (c == '/' && peek(1) == '*') return block_comment();
    if (c == '(' || c == '[' || c == '{') return open(c);
    if (c == ')' || c == ']' || c == '}') return close(c);
    if (c == '\'') return quote();
    if (c == '"') return quoted_literal(1, "unterminated double quote string");
    if (is_digit(c)) return number();
    if (is_ident_start(c)) return ident_or_prefixed_literal();
    if (is_punct_char(c)) {
      Pos start = here_;
      bump();
      uint32_t n = peek();
      bool joint = is_punct_char(n) && !(n == '/' && (peek(1) == '/' || peek(1) == '*'));
      out_.tokens.push_back(make_punct(static_cast<char>(c), joint, add_span(start, here_)));
      return true;
    }
    return fail_at(here_, "unknown start of token: " + describe_char(c));
  }

  bool line_comment() {
    Pos start = here_;
    size_t begin = pos_;
    bool outer = peek(2) == '/' && peek(3) != '/';
    bool inner = peek(2) == '!';
    while (pos_ < cps_.size() && peek() != '\n') bump();
    if (outer || inner) return doc_attribute(inner, start, begin + 3, pos_);
    return true;
  }

  bool block_comment() {
    Pos start = here_;
    size_t begin = pos_;
    bool outer = peek(2) == '*' && peek(3) != '*' && peek(3) != '/';
    bool inner = peek(2) == '!';
    bump(2);
    size_t depth = 1;
    while (depth > 0) {
      uint32_t c = peek();
      if (c == kEof) {
        return fail_at(start, outer || inner ? "unterminated block doc-comment" : "unterminated block comment");
      }
      if (c == '/' && peek(1) == '*') {
        ++depth;
        bump(2);
      } else if (c == '*' && peek(1) == '/') {
        --depth;
        bump(2);
      } else {
        bump();
      }
    }
    if (outer || inner) return doc_attribute(inner, start, begin + 3, pos_ - 2);
    return true;
  }

  // `#[doc = "..."]` or `#![doc = "..."]`, every token on the comment's span.
  bool doc_attribute(bool inner, Pos start, size_t text_begin, size_t text_end) {
    // A lone CR (CRLF is already one break) would not survive a round trip
    // through a file, so the compiler refuses it.
    Pos at = start;
    for (size_t i = text_begin - 3; i < text_end; ++i) {
      if (cps_[i] == '\r') return fail_at(at, "bare CR not allowed in doc-comment");
      if (cps_[i] == '\n') {
        ++at.line;
        at.column = 1;
      } else {
        ++at.column;
      }
    }
    Span span = add_span(start, here_);
    TokenStream& ts = out_.tokens;
    ts.push_back(make_punct('#', false, span));
    if (inner) ts.push_back(make_punct('!', false, span));
    size_t group = open_group(ts, Delimiter::Bracket, span, span);
    ts.push_back(make_ident("doc", span));
    ts.push_back(make_punct('=', false, span));
    push_literal(doc_literal(cps_, text_begin, text_end), span);
    close_group(ts, group);
    return true;
  }

  bool open(uint32_t c) {
    Pos start = here_;
    Span whole = add_span(start, start);
    bump();
    Span open_span = add_span(start, here_);
    Delimiter d = c == '(' ? Delimiter::Parenthesis : c == '[' ? Delimiter::Bracket : Delimiter::Brace;
    stack_.push_back(open_group(out_.tokens, d, whole, open_span));
    return true;
  }

  bool close(uint32_t c) {
    Delimiter d = c == ')' ? Delimiter::Parenthesis : c == ']' ? Delimiter::Bracket : Delimiter::Brace;
    std::string shown(1, static_cast<char>(c));
    if (stack_.empty()) return fail_at(here_, "unexpected closing delimiter: `" + shown + "`");
    size_t open = stack_.back();
    if (out_.tokens[open].delimiter() != d) return fail_at(here_, "mismatched closing delimiter: `" + shown + "`");
    stack_.pop_back();
    bump();
    SourceRange& whole = out_.spans[out_.tokens[open].span];
    whole.end_line = here_.line;
    whole.end_column = here_.column;
    close_group(out_.tokens, open);
    return true;
  }

  // After a literal: an identifier glued to it is its suffix (`1u8`, `"a"x`).
  void suffix() {
    if (is_ident_start(peek())) bump_while_ident_continue();
  }

  void push_literal(size_t begin, Pos start) { push_literal(text_from(begin), add_span(start, here_)); }

  // A string-like literal whose opening `"` is `prefix_len` characters from
  // here (`"`, `b"`, `c"`); backslash escapes are skipped, not checked.
  bool quoted_literal(size_t prefix_len, const char* unterminated) {
    Pos start = here_;
    size_t begin = pos_;
    bump(prefix_len);
    for (;;) {
      uint32_t c = peek();
      if (c == kEof) return fail_at(start, unterminated);
      if (c == '\r') return fail_at(here_, "bare CR not allowed in string, use `\\r` instead");
      bump();
      if (c == '"') break;
      if (c == '\\' && pos_ < cps_.size()) bump();
    }
    suffix();
    push_literal(begin, start);
    return true;
  }

  // `r"..."`, `r#"..."#`, `br..`, `cr..`: `prefix_len` characters up to the
  // first `#` or `"`.
  bool raw_literal(size_t prefix_len) {
    Pos start = here_;
    size_t begin = pos_;
    bump(prefix_len);
    size_t hashes = 0;
    while (peek() == '#') {
      ++hashes;
      bump();
    }
    if (peek() != '"') {
      if (peek() == kEof) return fail_at(start, "unterminated raw string");
      return fail_at(
          here_, "found invalid character; only `#` is allowed in raw string delimitation: " + describe_char(peek()));
    }
    if (hashes > 255) {
      return fail_at(start, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
    }
    bump();
    for (;;) {
      uint32_t c = peek();
      if (c == kEof) return fail_at(start, "unterminated raw string");
      if (c == '\r') return fail_at(here_, "bare CR not allowed in raw string");
      bump();
      if (c != '"') continue;
      size_t closing = 0;
      while (closing < hashes && peek() == '#') {
        ++closing;
        bump();
      }
      if (closing == hashes) break;
    }
    suffix();
    push_literal(begin, start);
    return true;
  }

  bool ident_or_prefixed_literal() {
    uint32_t c = peek();
    uint32_t c1 = peek(1);
    uint32_t c2 = peek(2);
    if (c == 'r' && c1 == '#' && is_ident_start(c2)) return raw_ident();
    if (c == 'r' && (c1 == '"' || c1 == '#')) return raw_literal(1);
    if ((c == 'b' || c == 'c') && c1 == 'r' && (c2 == '"' || c2 == '#')) return raw_literal(2);
    if (c == 'b' && c1 == '"') return quoted_literal(2, "unterminated double quote byte string");
    if (c == 'c' && c1 == '"') return quoted_literal(2, "unterminated C string");
    if (c == 'b' && c1 == '\'') return byte_char();
    Pos start = here_;
    size_t begin = pos_;
    bump_while_ident_continue();
    push_ident(text_from(begin), add_span(start, here_), false);
    return true;
  }

  // Returns false with an error for the words that cannot be raw.
  bool check_raw(Pos start, const std::string& word) {
    if (word == "_" || word == "crate" || word == "self" || word == "super" || word == "Self") {
      return fail_at(start, "`" + word + "` cannot be a raw identifier");
    }
    return true;
  }

  // `r#word` at the cursor: a raw identifier, or a raw lifetime's name.
  bool raw_ident() {
    Pos start = here_;
    bump(2);
    size_t begin = pos_;
    bump_while_ident_continue();
    std::string word = text_from(begin);
    if (!check_raw(start, word)) return false;
    push_ident(word, add_span(start, here_), true);
    return true;
  }

  // Scans a character literal body after an escape to its closing quote on
  // the same line (for `'\u{1F600}'`).
  bool finish_escaped_char(Pos start, const char* unterminated) {
    for (;;) {
      uint32_t c = peek();
      if (c == kEof || c == '\n') return fail_at(start, unterminated);
      bump();
      if (c == '\'') return true;
    }
  }

  bool byte_char() {
    Pos start = here_;
    size_t begin = pos_;
    bump(2);
    uint32_t c = peek();
    if (c == '\\') {
      bump(2);
      if (!finish_escaped_char(start, "unterminated byte constant")) return false;
    } else if (c != kEof && c != '\n' && c != '\'' && peek(1) == '\'') {
      bump(2);
    } else if (c == '\'') {
      return fail_at(start, "empty byte constant");
    } else {
      return fail_at(start, "unterminated byte constant");
    }
    suffix();
    push_literal(begin, start);
    return true;
  }

  // A `'`: a character literal, a lifetime or a raw lifetime.
  bool quote() {
    Pos start = here_;
    size_t begin = pos_;
    uint32_t c1 = peek(1);
    if (c1 == '\\') {
      bump(3);
      if (!finish_escaped_char(start, "unterminated character literal")) return false;
      suffix();
      push_literal(begin, start);
      return true;
    }
    if (c1 != kEof && c1 != '\n' && peek(2) == '\'') {
      if (c1 == '\'') return fail_at(start, "character constant must be escaped: `'`");
      bump(3);
      suffix();
      push_literal(begin, start);
      return true;
    }
    if (c1 == '\'') return fail_at(start, "empty character literal");
    if (c1 == 'r' && peek(2) == '#' && is_ident_start(peek(3))) {
      bump();
      out_.tokens.push_back(make_punct('\'', true, add_span(start, here_)));
      return raw_ident();  // the lifetime's name; an error discards the `'` with the rest
    }
    if (is_ident_start(c1) || is_digit(c1)) {
      bump();
      Span quote_span = add_span(start, here_);
      Pos word_start = here_;
      size_t word_begin = pos_;
      bump_while_ident_continue();
      if (peek() == '\'') return fail_at(start, "character literal may only contain one codepoint");
      if (is_digit(c1)) return fail_at(start, "lifetimes cannot start with a number");
      out_.tokens.push_back(make_punct('\'', true, quote_span));
      push_ident(text_from(word_begin), add_span(word_start, here_), false);
      return true;
    }
    // `'+x'` is a literal with too much in it; `'+` alone is unterminated.
    for (size_t k = 1;; ++k) {
      uint32_t c = peek(k);
      if (c == kEof || c == '\n') return fail_at(start, "unterminated character literal");
      if (c == '\'') return fail_at(start, "character literal may only contain one codepoint");
    }
  }

  void digits(bool hex) {
    while (peek() == '_' || (hex ? is_hex_digit(peek()) : is_digit(peek()))) bump();
  }

  bool number() {
    Pos start = here_;
    size_t begin = pos_;
    uint32_t c1 = peek(1);
    if (peek() == '0' && (c1 == 'x' || c1 == 'o' || c1 == 'b')) {
      bump(2);
      size_t first = pos_;
      digits(c1 == 'x');
      uint32_t limit = c1 == 'b' ? '1' : c1 == 'o' ? '7' : 'f';
      bool any = false;
      for (size_t i = first; i < pos_; ++i) {
        if (cps_[i] == '_') continue;
        any = true;
        if (c1 != 'x' && cps_[i] > limit) {
          Pos at = start;
          at.column += static_cast<uint32_t>(i - begin);
          return fail_at(at, std::string("invalid digit for a base ") + (c1 == 'b' ? "2" : "8") + " literal");
        }
      }
      if (!any) return fail_at(start, "no valid digits found for number");
      suffix();
      push_literal(begin, start);
      return true;
    }
    digits(false);
    // `1.0` and `1.` are floats; `1..2` and `1.foo()` are an integer and a dot.
    if (peek() == '.' && peek(1) != '.' && !is_ident_start(peek(1))) {
      bump();
      if (is_digit(peek())) digits(false);
    }
    if (peek() == 'e' || peek() == 'E') {
      Pos at = here_;
      bump();
      if (peek() == '+' || peek() == '-') bump();
      size_t first = pos_;
      digits(false);
      bool any = false;
      for (size_t i = first; i < pos_; ++i) any = any || cps_[i] != '_';
      if (!any) return fail_at(at, "expected at least one digit in exponent");
    }
    suffix();
    push_literal(begin, start);
    return true;
  }

  std::string src_;
  std::vector<uint32_t> cps_;
  // Byte offset of each character, plus one for the end.
  std::vector<uint32_t> offsets_;
  size_t pos_ = 0;
  Pos here_;
  // Indices of the open tokens of the groups not yet closed.
  std::vector<size_t> stack_;
  Lexed out_;
  LexError error_;
};

}  // namespace

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

LexResult lex(const char* source, size_t size) {
  Lexer lexer(std::string(source, size));
  return lexer.run();
}

}  // namespace vortelle::syntax
