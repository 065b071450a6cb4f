// The attribute expander: the one function the C ABI wraps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/tokens.hpp"

namespace vortelle {

// Takes the tokens inside the attribute's parentheses and the annotated item;
// returns the tokens that replace the item. Never fails in any other way: an
// error becomes a `::core::compile_error!{..}` invocation in the result,
// followed by what keeps the rest of the crate compiling (see lib.cpp).
// The result owns its text (the C ABI's own path shares it with the inputs
// instead of copying it).
syntax::TokenStream vortelle(const syntax::TokenStream& args, const syntax::TokenStream& item);

}  // namespace vortelle

// The C ABI around `vortelle`, for the Rust adapter (and tests and tools):
// buffers in the format of wire.hpp. See lib.cpp.
extern "C" int32_t vortelle_v1_expand(const uint8_t* input, size_t input_len, uint8_t** output,
                                      size_t* output_len) noexcept;
extern "C" void vortelle_v1_free(uint8_t* output, size_t output_len) noexcept;
