// The attribute expander: the one function the C ABI wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/tokens.hpp"

namespace vortelle {

// Takes the tokens inside the attribute's parentheses and the annotated item;
// appends the tokens that replace the item to `out`. Never fails in any other
// way: an error becomes a `::core::compile_error!{..}` invocation in the
// result, followed by what keeps the rest of the crate compiling (see
// lib.cpp). The tokens of `out` may share text with the inputs, so the
// inputs must outlive them: the C ABI encodes `out` before the inputs go.
void expand_tokens(syntax::TokenStream& out, const syntax::TokenStream& args, const syntax::TokenStream& item);

}  // namespace vortelle

// The C ABI around `expand_tokens`, for the Rust adapter (and tests and tools):
// buffers in the format of wire.hpp. See lib.cpp.
extern "C" int32_t vortelle_v1_expand(const uint8_t* input, size_t input_len, uint8_t** output,
                                      size_t* output_len) noexcept;
extern "C" void vortelle_v1_free(uint8_t* output, size_t output_len) noexcept;
