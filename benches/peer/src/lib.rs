//! The comparison peer of the benchmarks: an attribute with the same name as
//! `vortelle`, written the usual way on a general Rust syntax library, that
//! does only the work every such implementation must do. It parses the item
//! as a full function item, walks the arguments with a mutable visitor
//! (naming each elided borrow and declaring the names, the first step of the
//! rewrite) and prints the item back. It skips the rest of the rewrite
//! (bounds, the return type, the boxed body), so every figure measured
//! against it flatters the peer.

use proc_macro::TokenStream;
use proc_macro2::Span;
use quote::ToTokens;
use syn::visit_mut::{self, VisitMut};
use syn::{
    parse_macro_input, GenericParam, ItemFn, Lifetime, LifetimeDef, Receiver, TypeReference,
};

#[proc_macro_attribute]
pub fn vortelle(_args: TokenStream, item: TokenStream) -> TokenStream {
    let mut item = parse_macro_input!(item as ItemFn);
    let mut names = NameBorrows { named: Vec::new() };
    for arg in item.sig.inputs.iter_mut() {
        names.visit_fn_arg_mut(arg);
    }
    // Declared, or the compiler rejects the names even without type checking.
    for lifetime in names.named.into_iter().rev() {
        let param = GenericParam::Lifetime(LifetimeDef::new(lifetime));
        item.sig.generics.params.insert(0, param);
    }
    item.into_token_stream().into()
}

/// Gives every elided borrow in the arguments a lifetime of its own.
struct NameBorrows {
    named: Vec<Lifetime>,
}

impl VisitMut for NameBorrows {
    fn visit_receiver_mut(&mut self, receiver: &mut Receiver) {
        if let Some((_, lifetime @ None)) = &mut receiver.reference {
            let name = Lifetime::new("'life_self", Span::call_site());
            self.named.push(name.clone());
            *lifetime = Some(name);
        }
        visit_mut::visit_receiver_mut(self, receiver);
    }

    fn visit_type_reference_mut(&mut self, reference: &mut TypeReference) {
        if reference.lifetime.is_none() {
            let name = format!("'life{}", self.named.len());
            let name = Lifetime::new(&name, reference.and_token.span);
            self.named.push(name.clone());
            reference.lifetime = Some(name);
        }
        visit_mut::visit_type_reference_mut(self, reference);
    }
}
