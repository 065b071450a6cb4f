#include "tokens.hpp"

namespace vortelle::syntax {

Token make_ident(std::string text, Span span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.flag = raw;
  t.span = span;
  t.text = std::move(text);
  return t;
}

Token make_punct(char ch, bool joint, Span span) {
  Token t;
  t.kind = TokenKind::Punct;
  t.flag = joint;
  t.ch = ch;
  t.span = span;
  return t;
}

Token make_literal(std::string text, Span span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.span = span;
  t.text = std::move(text);
  return t;
}

size_t open_group(TokenStream& out, Delimiter delim, Span span, Span open_span) {
  Token t;
  t.kind = TokenKind::Open;
  t.ch = static_cast<char>(delim);
  t.span = span;
  t.open_span = open_span;
  out.push_back(std::move(t));
  return out.size() - 1;
}

void close_group(TokenStream& out, size_t open_index) {
  Token t;
  t.kind = TokenKind::Close;
  t.ch = out[open_index].ch;
  t.span = out[open_index].span;
  out.push_back(std::move(t));
  out[open_index].skip = static_cast<uint32_t>(out.size() - 1 - open_index);
}

void append_group(TokenStream& out, Delimiter delim, const TokenStream& inner, Span span, Span open_span) {
  size_t open = open_group(out, delim, span, open_span);
  out.insert(out.end(), inner.begin(), inner.end());
  close_group(out, open);
}

bool is_well_formed(const TokenStream& ts) {
  std::vector<size_t> opens;
  for (size_t i = 0; i < ts.size(); ++i) {
    const Token& t = ts[i];
    if (t.kind == TokenKind::Open) {
      if (static_cast<uint8_t>(t.ch) > static_cast<uint8_t>(Delimiter::None)) return false;
      opens.push_back(i);
    } else if (t.kind == TokenKind::Close) {
      if (opens.empty()) return false;
      size_t open = opens.back();
      opens.pop_back();
      if (ts[open].skip != i - open || ts[open].ch != t.ch) return false;
    }
  }
  return opens.empty();
}

}  // namespace vortelle::syntax
