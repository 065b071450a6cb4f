/*
 * Prints the stream in one pass over its flat token list, without recursing into groups; one flag
 * carried between tokens decides where spaces go.
 */
#include "text.hpp"

namespace vortelle::syntax {

std::string to_text(const TokenStream& tokens) {
  std::string out;
  // A joint punct glues itself to whatever is printed next, even across the
  // boundary of an invisible group.
  bool glued = true;
  for (const Token& t : tokens) {
    const char* delim = nullptr;
    if (t.kind == TokenKind::Open || t.kind == TokenKind::Close) {
      bool open = t.kind == TokenKind::Open;
      switch (t.delimiter()) {
        case Delimiter::Parenthesis:
          delim = open ? "(" : ")";
          break;
        case Delimiter::Brace:
          delim = open ? "{" : "}";
          break;
        case Delimiter::Bracket:
          delim = open ? "[" : "]";
          break;
        case Delimiter::None:
          break;
      }
      // Skipping before glued is updated keeps the last printed token's state, so a joint - ahead
      // of an invisible group still meets the > inside it.
      if (delim == nullptr) continue;
    }
    // No leading space for the first token, since glued starts true.
    if (!glued) out += ' ';
    switch (t.kind) {
      case TokenKind::Ident:
        if (t.raw) out += "r#";
        out.append(t.text.data, t.text.size);
        break;
      case TokenKind::Punct:
        out += t.ch;
        break;
      case TokenKind::Literal:
        out.append(t.text.data, t.text.size);
        break;
      case TokenKind::Open:
      case TokenKind::Close:
        out += delim;
        break;
      case TokenKind::None:
        break;
    }
    // In a::b the lexer marks the first colon joint and the second not, which prints a :: b.
    glued = t.kind == TokenKind::Punct && t.joint;
  }
  return out;
}

}  // namespace vortelle::syntax
