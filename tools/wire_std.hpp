// The adapter's side of the buffer format (wire.hpp) in C++, with standard
// containers, for the tests, the tools, the fuzz targets and the benchmarks:
// the macro itself has the Rust adapter, so none of this ships.
#pragma once

#include <string>
#include <vector>

#include "wire.hpp"

namespace vortelle::wire {

// The input buffer for two streams, as the adapter writes it.
[[nodiscard]] WireError encode_input(const syntax::TokenStream& args, const syntax::TokenStream& item,
                                     std::vector<uint8_t>& out);

// Decodes an output buffer. On kStatusTokens fills `tokens` (skips included,
// text copied into the stream), each Kept record replaced by a copy of the
// input tree it names in `args` and `item` (the streams encoded for the
// call); on kStatusFailure sets `message` and leaves `tokens` empty.
[[nodiscard]] WireError decode_output(const uint8_t* data, size_t size, const syntax::TokenStream& args,
                                      const syntax::TokenStream& item, uint32_t& status, syntax::TokenStream& tokens,
                                      std::string& message);
// The same for the buffer the C ABI returned for the input buffer `input`:
// the input trees come from decoding `input` (none if it is malformed).
[[nodiscard]] WireError decode_reply(const uint8_t* input, size_t input_len, const uint8_t* data, size_t size,
                                     uint32_t& status, syntax::TokenStream& tokens, std::string& message);
// The same for a buffer that cannot hold Kept records (one encode_output
// wrote): a Kept record is a BadKind.
[[nodiscard]] WireError decode_output(const uint8_t* data, size_t size, uint32_t& status, syntax::TokenStream& tokens,
                                      std::string& message);

// An output buffer of `tokens` with no input trees to hand back, as the core
// writes one.
[[nodiscard]] WireError encode_output(const syntax::TokenStream& tokens, std::vector<uint8_t>& out);
// An output buffer of `tokens` that hands back what repeats `args` and `item`.
[[nodiscard]] WireError encode_output(const syntax::TokenStream& tokens, const syntax::TokenStream& args,
                                      const syntax::TokenStream& item, std::vector<uint8_t>& out);

std::vector<uint8_t> encode_failure(const std::string& message);

}  // namespace vortelle::wire
