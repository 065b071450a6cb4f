// The attribute expander: the one function the C ABI wraps.
#pragma once

#include "syntax/tokens.hpp"

namespace vortelle {

// Takes the tokens inside the attribute's parentheses and the annotated item;
// returns the tokens that replace the item. Never fails in any other way: an
// error becomes a `::core::compile_error!{..}` invocation in the result.
syntax::TokenStream vortelle(syntax::TokenStream args, syntax::TokenStream item);

}  // namespace vortelle
