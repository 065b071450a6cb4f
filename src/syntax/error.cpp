#include "error.hpp"

namespace vortelle::syntax {

std::string string_literal(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char ch : text) {
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          out += "\\u{";
          out += kHex[ch >> 4];
          out += kHex[ch & 15];
          out += '}';
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  out += '"';
  return out;
}

TokenStream to_compile_error(const SyntaxError& error) {
  TokenStream out;
  out.reserve(10);
  out.push_back(make_punct(':', true, error.start));
  out.push_back(make_punct(':', false, error.start));
  out.push_back(make_ident("core", error.start));
  out.push_back(make_punct(':', true, error.start));
  out.push_back(make_punct(':', false, error.start));
  out.push_back(make_ident("compile_error", error.start));
  out.push_back(make_punct('!', false, error.start));
  size_t open = open_group(out, Delimiter::Brace, error.end, error.end);
  out.push_back(make_literal(string_literal(error.message), error.end));
  close_group(out, open);
  return out;
}

}  // namespace vortelle::syntax
