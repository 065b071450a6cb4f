/*
 * Builds errors as arena values made of borrowed text pieces, and turns them into tokens. Wrapping
 * an error only places pointers; print_compile_error joins the pieces in one buffer, which
 * string_literal then quotes.
 */
#include "error.hpp"

namespace vortelle::syntax {

Failure error_at(Arena& arena, Span span, const char* message) {
  auto* e = arena.make<SyntaxError>();
  // Only the pointer is kept, so `message` must live as long as the error does.
  e->parts[0] = text_of(message);
  e->start = e->end = span;
  return Failure{e};
}

SyntaxError& SyntaxError::prefix(const char* text) {
  VT_ASSERT(parts[kParts - 1].data == nullptr);
  // Goes from the back so that no piece is overwritten before it has moved up.
  for (int i = kParts - 1; i > 0; --i) parts[i] = parts[i - 1];
  parts[0] = text_of(text);
  return *this;
}

SyntaxError& SyntaxError::suffix(Text text) {
  for (Text& part : parts) {
    // A null pointer marks a free piece, not a zero size, so an empty piece with a pointer still
    // takes a place.
    if (part.data == nullptr) {
      part = text;
      return *this;
    }
  }
  VT_ASSERT(false);  // a message of more than kParts pieces
  return *this;
}

size_t SyntaxError::message_size() const {
  size_t n = 0;
  for (const Text& part : parts) n += part.size;
  return n;
}

void SyntaxError::write_message(char* out) const {
  for (const Text& part : parts) {
    if (part.size != 0) std::memcpy(out, part.data, part.size);
    out += part.size;
  }
}

Text string_literal(Arena& arena, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  // At most six bytes per input byte (`\u{1f}`), and the quotes.
  char* out = static_cast<char*>(arena.allocate(size * 6 + 2));
  char* p = out;
  *p++ = '"';
  for (size_t i = 0; i < size; ++i) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20. As
    // unsigned they are copied unchanged, which keeps UTF-8 text whole.
    unsigned char ch = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (ch) {
      case '"':
        escape = "\\\"";
        break;
      case '\\':
        escape = "\\\\";
        break;
      case '\n':
        escape = "\\n";
        break;
      case '\r':
        escape = "\\r";
        break;
      case '\t':
        escape = "\\t";
        break;
      case '\0':
        escape = "\\0";
        break;
      default:
        break;
    }
    if (escape) {
      *p++ = escape[0];
      *p++ = escape[1];
    } else if (ch < 0x20 || ch == 0x7f) {
      *p++ = '\\';
      *p++ = 'u';
      *p++ = '{';
      *p++ = kHex[ch >> 4];
      *p++ = kHex[ch & 15];
      *p++ = '}';
    } else {
      *p++ = static_cast<char>(ch);
    }
  }
  *p++ = '"';
  return Text{out, static_cast<uint32_t>(p - out)};
}

void print_compile_error(TokenStream& out, const SyntaxError& error) {
  size_t size = error.message_size();
  // On a fresh arena allocate(0) would return null, so an empty message asks for one byte. The
  // buffers belong to the output's arena, so the literal does not depend on the error's.
  char* message = static_cast<char*>(out.arena().allocate(size == 0 ? 1 : size));
  error.write_message(message);
  Text literal = string_literal(out.arena(), message, size);
  out.push_back(make_punct(':', true, error.start));
  out.push_back(make_punct(':', false, error.start));
  out.push_back(make_ident("core", error.start));
  out.push_back(make_punct(':', true, error.start));
  out.push_back(make_punct(':', false, error.start));
  out.push_back(make_ident("compile_error", error.start));
  out.push_back(make_punct('!', false, error.start));
  size_t open = open_group(out, Delimiter::Brace, error.end, error.end);
  out.push_back(make_literal(literal, error.end));
  close_group(out, open);
}

}  // namespace vortelle::syntax
