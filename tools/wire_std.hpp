// The buffer format (wire.hpp) with standard containers, for tests and the
// command-line tool; the core itself never includes this.
#pragma once

#include <string>
#include <vector>

#include "wire.hpp"

namespace vortelle::wire {

[[nodiscard]] inline WireError encode_output(const syntax::TokenStream& tokens, std::vector<uint8_t>& out) {
  size_t size = 0;
  WireError e = output_size(tokens, size);
  if (e != WireError::None) return e;
  out.assign(size, 0);
  write_output(tokens, out.data());
  return WireError::None;
}

inline std::vector<uint8_t> encode_failure(const std::string& message) {
  const uint32_t len = message.size() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(message.size());
  std::vector<uint8_t> out(kHeaderSize + len);
  write_failure_header(len, out.data());
  if (len != 0) std::memcpy(out.data() + kHeaderSize, message.data(), len);
  return out;
}

// What the adapter does on its side.
[[nodiscard]] inline WireError encode_input(const syntax::TokenStream& args, const syntax::TokenStream& item,
                                            std::vector<uint8_t>& out) {
  size_t size = 0;
  WireError e = input_size(args, item, size);
  if (e != WireError::None) return e;
  out.assign(size, 0);
  write_input(args, item, out.data());
  return WireError::None;
}

[[nodiscard]] inline WireError decode_output(const uint8_t* data, size_t size, uint32_t& status,
                                             syntax::TokenStream& tokens, std::string& message) {
  syntax::Text text;
  WireError e = decode_output(data, size, status, tokens, text);
  message.assign(text.data == nullptr ? "" : text.data, text.size);
  return e;
}

}  // namespace vortelle::wire
