// The expansion: the signature pass and the body pass that turn an
// `async fn` into a plain `fn` returning a future the body boxes (as a
// pinned trait object, or behind `impl Future`), and the printer of the
// rewritten item.
//
// First the questions about the signature are answered from the tree, by
// small visitors; then the rewrite builds its new nodes directly (one plan
// for each return form); then the item is printed once.
//
// The rewritten function must mean what the `async fn` meant: every argument
// moves into the future and is dropped when it finishes, the body's tail and
// its `return`s are checked against the declared return type, and the names
// the rewrite invents never clash with the user's.
//
// New nodes and the names the passes make go in the item's arena.
#pragma once

#include "parse.hpp"
#include "syntax/visit.hpp"

namespace vortelle {

// Runs the signature pass, then the body pass with what the signature pass
// handed it.
void expand(AsyncItem& item, const RecursionArgs& args);

// The lifetimes the rewrite invents: `'vortelle`, `'life_self` and `'life0`,
// `'life1`, ..., each skipping any name the signature already uses (the
// user's own lifetimes are never renamed).
class GeneratedNames {
 public:
  GeneratedNames(syntax::Signature& sig, syntax::Arena& arena);

  const syntax::Lifetime& future() const { return future_; }      // `'vortelle`
  const syntax::Lifetime& receiver() const { return receiver_; }  // `'life_self`
  syntax::Lifetime next_fresh();                                  // `'life0`, `'life1`, ...

 private:
  bool taken(syntax::Text name) const;
  // `base`, or `base` and the first number that makes it unused.
  syntax::Text unused(const char* base);
  syntax::Text numbered(const char* base, unsigned n);

  syntax::Arena& arena_;
  syntax::Vec<syntax::Text> taken_;
  unsigned next_index_ = 0;  // the number in the next `'lifeN`
  syntax::Lifetime future_;
  syntax::Lifetime receiver_;
};

// A lifetime found on an argument or on the receiver.
struct ArgLifetime {
  enum Kind : uint8_t {
    Fresh,  // made here for an elided borrow: must be declared
    Named,  // written by the user: already declared, or built in like `'static`
  };
  Kind kind;
  bool receiver;  // found on the receiver: declared and bounded after the arguments' lifetimes
  syntax::Lifetime value;
};

// Walks the inputs once: every borrow written without a lifetime gets a
// fresh name (`'life_self` on the receiver), and every lifetime found is
// recorded in discovery order.
class ReferenceVisitor : public syntax::VisitMut {
 public:
  ReferenceVisitor(GeneratedNames& names, syntax::Arena& arena) : names_(names), arena_(arena) {}

  // Argument entries, then receiver entries, are what the signature pass
  // declares and bounds.
  syntax::Vec<ArgLifetime> collected;
  // The future holds the receiver by value (`self`, `self: Box<Self>`, ...):
  // `Self` must outlive the future.
  bool owns_self = false;
  bool has_impl_trait = false;  // an `impl Trait` argument type was bounded by `'vortelle`
  // What by-value argument types name that nothing in the signature bounds
  // when there is no receiver: `Self` (`guard: Self`) and, by their capitals,
  // the impl block's type parameters (`io: T`, `v: Vec<T>`), in discovery order.
  bool names_self = false;
  syntax::Vec<syntax::Token> outer_params;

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
  void visit_type(syntax::Type& ty) override;

 private:
  syntax::Lifetime name_elided();
  void record_named(const syntax::Lifetime& lifetime);

  GeneratedNames& names_;
  syntax::Arena& arena_;
  bool in_receiver_ = false;    // walking a typed receiver's type
  bool in_impl_trait_ = false;  // walking the bounds of an `impl Trait` argument
};

// What the signature pass did that the rest of the expansion depends on.
struct SigRewrite {
  syntax::TokenStream output_type;  // the declared return type, or `()`, for the body
  bool named_elided = false;        // a lifetime the user left elided now has a name
  bool owns_self = false;           // the receiver is taken by value or in an owning pointer
};

// Removes `async` and gives the function the return type the arguments
// choose. For the boxed future with a generated lifetime it also names every
// argument borrow, declares the new lifetimes and bounds every borrow, type
// parameter and owned receiver by `'vortelle`; the other forms leave the
// rest of the signature as written.
SigRewrite transform_sig(syntax::Signature& sig, const RecursionArgs& args, syntax::Arena& arena);

// How the future's body moves the arguments in and checks its output.
struct BodyPlan {
  // `let` statements that move every argument into the future, in the
  // order a plain `async fn` would: each is then dropped after the body's
  // locals, in the same order.
  syntax::TokenStream moves;
  enum Output : uint8_t {
    Unit,     // `()`: the body's block must be `()`
    Typed,    // the tail and every `return` are checked against `output_type`
    Unnamed,  // `impl Trait` or `!`, which a body cannot write down
  } output = Unit;
  syntax::TokenStream output_type;
};

// Takes every argument's pattern into `moves`: a plain name stays in the
// signature and is rebound by `let name = name;`; any other pattern is
// replaced by a generated name that the user's code cannot see, and
// destructured inside the future. A receiver the future owns is captured
// whole.
syntax::TokenStream move_arguments(syntax::Signature& sig, bool owns_self, syntax::Arena& arena);

// The body becomes `Box::pin(async move { <moves> <the user's block> })`,
// inside braces that keep the span of the user's braces.
void transform_block(syntax::Block& block, BodyPlan&& plan, syntax::Arena& arena);

void print_async_item(syntax::TokenStream& out, const AsyncItem& item);

}  // namespace vortelle
