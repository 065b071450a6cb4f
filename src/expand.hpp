// The expansion: the signature pass and the body pass that turn an
// `async fn` into a plain `fn` returning a pinned, boxed future, and the
// printer of the rewritten item.
#pragma once

#include "parse.hpp"
#include "syntax/visit.hpp"

namespace vortelle {

// Runs the signature pass, then the body pass. Neither reads what the other
// wrote, and neither can fail. New nodes go in the item's arena.
void expand(AsyncItem& item, const RecursionArgs& args);

// Removes `async`, names every argument borrow, declares the new lifetimes,
// bounds every borrow and type parameter by `'vortelle` and replaces the
// return type with the boxed future.
void transform_sig(syntax::Signature& sig, const RecursionArgs& args, syntax::Arena& arena);

// The body becomes `Box::pin(async move { <the user's statements> })`, inside
// braces that keep the span of the user's braces.
void transform_block(syntax::Block& block, syntax::Arena& arena);

void print_async_item(syntax::TokenStream& out, const AsyncItem& item);

// A lifetime found on an argument reference.
struct ArgLifetime {
  enum Kind : uint8_t {
    Fresh,  // made here for an elided reference: must be declared
    Named,  // written by the user: already declared, or built in like `'static`
  };
  Kind kind;
  syntax::Lifetime value;
};

// Walks the inputs once: every reference and reference receiver written
// without a lifetime gets a fresh name, and every lifetime found on a
// reference is recorded in discovery order.
class ReferenceVisitor : public syntax::VisitMut {
 public:
  explicit ReferenceVisitor(syntax::Arena& arena) : arena_(arena) {}

  syntax::Vec<ArgLifetime> collected;
  syntax::Lifetime receiver_lifetime;  // absent unless there is a reference receiver
  unsigned next_index = 0;             // the number in the next generated name, `'life0`, `'life1`, ...
  bool has_reference_receiver = false;
  bool receiver_lifetime_added = false;  // the receiver's lifetime was generated here

  bool has_impl_trait = false;  // an `impl Trait` argument type was bounded by `'vortelle`

  void visit_receiver(syntax::Receiver& receiver) override;
  void visit_type_reference(syntax::TypeReference& ty) override;
  // An `impl Trait` argument is an anonymous type parameter: bound it like a named one.
  void visit_type_impl_trait(syntax::TypeImplTrait& ty) override;
  // A lifetime carried in a path's generic arguments or in a bound is a borrow too.
  void visit_lifetime(syntax::Lifetime& lifetime) override;
  // Higher-ranked places accept a borrow of any lifetime: naming one there
  // would fix it. Fn pointers, `Fn(..) -> ..` sugar and `for<..>` bounds keep
  // their elision and record nothing.
  void visit_type_bare_fn(syntax::TypeBareFn&) override {}
  void visit_paren_args(syntax::ParenArgs&) override {}
  void visit_type_param_bound(syntax::TypeParamBound& bound) override;

 private:
  syntax::Lifetime fresh_lifetime();
  void record_named(const syntax::Lifetime& lifetime);
  syntax::Arena& arena_;
};

}  // namespace vortelle
