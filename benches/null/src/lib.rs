//! The floor of the expansion benchmark: an attribute named like `vortelle`
//! that hands its item back untouched. What the compiler spends on it (turning
//! the parsed item back into tokens, the bridge, parsing the result) is paid
//! by every attribute macro, whatever it is written in.

use proc_macro::TokenStream;

#[proc_macro_attribute]
pub fn vortelle(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}
