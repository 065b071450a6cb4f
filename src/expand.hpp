// The expansion: an `async fn` becomes a plain `fn` returning a future the
// body boxes (as a pinned trait object, or behind `impl Future`), and the
// rewritten item is printed.
//
// It runs in two steps. `plan` reads the untouched signature once, with one
// visitor over all of it, and records every decision in a `Plan`; then
// `transform_sig` and `transform_block` only build what the plan says, and
// only `transform_sig` touches the signature. Nothing is printed to be
// inspected or parsed back; the item is printed once, at the end.
//
// The rewritten function must mean what the `async fn` meant: every argument
// moves into the future and is dropped when it finishes, the body's tail and
// its `return`s are checked against the declared return type, and the names
// the rewrite invents never clash with the user's.
//
// New nodes and the names the plan makes go in the item's arena.
#pragma once

#include "parse.hpp"
#include "syntax/visit.hpp"

namespace vortelle {

// Where the item stands, which decides what its future may assume.
enum class Context : uint8_t {
  Item,  // a free fn, or a method the attribute met on its own
};

// The lifetimes the rewrite invents: `'vortelle`, `'life_self` and `'life0`,
// `'life1`, ..., each skipping any name the signature already uses (the
// user's own lifetimes are never renamed).
class GeneratedNames {
 public:
  // `written`: every lifetime name the signature writes, declared or not.
  GeneratedNames(const syntax::Vec<syntax::Text>& written, syntax::Arena& arena);

  const syntax::Lifetime& future() const { return future_; }      // `'vortelle`
  const syntax::Lifetime& receiver() const { return receiver_; }  // `'life_self`
  syntax::Lifetime next_fresh();                                  // `'life0`, `'life1`, ...

 private:
  bool taken(syntax::Text name) const;
  // `base`, or `base` and the first number that makes it unused.
  syntax::Text unused(const char* base);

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

// An elided lifetime in the inputs and the name it gets.
struct LifetimeSlot {
  syntax::Lifetime* at;
  syntax::Lifetime name;
};

// Something the future holds that must outlive it: `NAME: 'vortelle` or
// `'a: 'vortelle`.
struct Outlives {
  syntax::Token type_name;    // `T`, `Self`; absent for a lifetime
  syntax::Lifetime lifetime;  // when `type_name` is absent
};

// How the future's body takes one input.
struct ArgMove {
  enum Kind : uint8_t {
    CaptureSelf,  // an owned receiver, captured whole by `let _ = &self;`
    Rebind,       // `name` or `mut name`: `let name = name;`, its `mut` moving inside
    Destructure,  // any other pattern: moved in under a generated name, then destructured
  };
  Kind kind;
  syntax::FnArg* input;
  syntax::Pat* pat;       // Rebind, Destructure: the pattern as written
  syntax::Token name;     // Rebind: the binding; Destructure: the generated name
  bool allow_underscore;  // Rebind: a binding the user marked unused is read
};

// What the body does with its output.
enum class OutputCheck : uint8_t {
  Unit,     // `()`: the body's block must be `()`
  Typed,    // the tail and every `return` are checked against `output_type`
  Unnamed,  // `impl Trait` or `!`, which a body cannot write down
};

// Every decision of one expansion, made from the untouched signature.
struct Plan {
  Context context = Context::Item;
  RecursionArgs args;
  // The boxed future with a generated lifetime names every borrow, declares
  // the new lifetimes and bounds what the future holds; the other forms keep
  // the signature as written.
  bool names_borrows = false;
  // The future is bounded by `future`: `'vortelle`, or the form's own
  // lifetime. A free fn that holds nothing borrowed or generic has a
  // `'static` future and no lifetime of its own.
  bool bounded = false;
  syntax::Lifetime future;
  syntax::Vec<LifetimeSlot> slots;
  // Argument lifetimes, then the receiver's, in discovery order.
  syntax::Vec<ArgLifetime> lifetimes;
  // `impl Trait` argument types: anonymous type parameters, bounded like named ones.
  syntax::Vec<syntax::TypeImplTrait*> opaque_args;
  // After the user's predicates, in order.
  syntax::Vec<Outlives> predicates;
  // The future holds the receiver by value (`self`, `self: Box<Self>`, ...).
  bool owns_self = false;
  syntax::Vec<ArgMove> moves;       // in the order a plain `async fn` drops them, reversed
  syntax::Type* output = nullptr;   // the declared output, or `()`
  syntax::TokenStream output_type;  // `output` written out, for the body's checks
  OutputCheck check = OutputCheck::Unit;
  // With `&self` now `&'life_self self`, an elided lifetime in the return
  // type would read as "named elsewhere", and rustc would warn about code
  // the user never wrote.
  bool allow_mismatched_lifetimes = false;
};

// Walks the whole signature once (generic parameters, where predicates,
// binders, inputs, output) and records what the plan needs: the lifetimes it
// writes; every elided borrow of the inputs, in discovery order; every
// lifetime the inputs name; what the future holds by value; and what the
// return type may hold. It never writes: the tree stays as written, and the
// slots it records are named by the signature pass.
class ReferenceVisitor : public syntax::VisitMut {
 public:
  // Every lifetime name the signature writes, declared or not, wherever it
  // stands: one from the impl block is in scope too.
  syntax::Vec<syntax::Text> written;
  // Argument entries, then receiver entries, are what the signature pass
  // declares and bounds. A `Fresh` entry's name is given after the walk,
  // once every written name is known.
  syntax::Vec<ArgLifetime> collected;
  // Each elided lifetime and the `collected` entry whose name it gets; every
  // elided borrow of the receiver shares one.
  struct Elided {
    syntax::Lifetime* at;
    size_t entry;
  };
  syntax::Vec<Elided> elided;
  syntax::Vec<syntax::TypeImplTrait*> opaque_args;
  bool has_receiver = false;
  // The future holds the receiver by value: `self`, `mut self`, or a typed
  // receiver that holds no borrow (`self: Box<Self>`).
  bool owns_self = false;
  // What by-value argument types name: `Self` (`guard: Self`) and, by their
  // capitals, the impl block's type parameters (`io: T`, `v: Vec<T>`), in
  // discovery order.
  bool names_self = false;
  syntax::Vec<syntax::Token> outer_params;
  syntax::Vec<syntax::Token> type_params;  // the function's own, in list order
  // The return type may hold an elided lifetime. Only types known to hold
  // none say no: primitives, the function's own type parameters, `Self`,
  // and tuples, arrays, slices and pointers of those; any other path may
  // hide one (`Ref<T>` for `Ref<'_, T>`).
  bool output_may_elide = false;
  bool output_opaque = false;  // the return type holds an `impl Trait`

  void visit_signature(syntax::Signature& sig) override;
  void visit_generic_param(syntax::GenericParam& param) override;
  void visit_receiver(syntax::Receiver& receiver) override;
  void visit_type(syntax::Type& ty) override;
  void visit_paren_args(syntax::ParenArgs& args) override;
  void visit_type_param_bound(syntax::TypeParamBound& bound) override;
  void visit_lifetime(syntax::Lifetime& lifetime) override;
  void visit_binder(syntax::Tokens binder) override;

 private:
  // What the walk records where it is.
  enum class Place : uint8_t {
    Elsewhere,  // generics and the where clause: only the names written
    Input,      // the inputs: borrows, and what the future holds
    Output,     // the return type: whether it may elide, whether it is opaque
  };
  bool in_inputs() const { return place_ == Place::Input && !names_only_; }
  void visit_reference(syntax::TypeReference& ty);
  void visit_impl_trait(syntax::TypeImplTrait& ty);
  void visit_output_path(const syntax::TypePath& path);
  void record(syntax::Lifetime& lifetime, bool unnamed);
  void note_held(const syntax::TypePath& path);
  void scan(syntax::Tokens tokens);
  // Walks on recording only the names written: inside a place that accepts
  // a borrow of any lifetime (fn pointers, `Fn(..)` sugar, `for<..>`
  // bounds), where naming one would fix it, and inside a borrow's referent,
  // which the outer borrow covers.
  template <class F>
  void names_only(F walk) {
    const bool outer = names_only_;
    names_only_ = true;
    walk();
    names_only_ = outer;
  }

  Place place_ = Place::Elsewhere;
  bool names_only_ = false;
  bool in_receiver_ = false;    // walking the receiver
  bool in_impl_trait_ = false;  // walking the bounds of an `impl Trait` argument
};

// Reads the untouched signature of `item` and decides the whole expansion.
Plan plan(AsyncItem& item, const RecursionArgs& args, Context context);

// Removes `async`, names the elided borrows, declares and bounds what the
// plan says, takes the arguments' patterns out for the body, and gives the
// function its new return type.
void transform_sig(syntax::Signature& sig, const Plan& plan, syntax::Arena& arena);

// The body becomes `Box::pin(async move { <moves> <the user's block> })`,
// inside braces that keep the span of the user's braces.
void transform_block(syntax::Block& block, const Plan& plan, syntax::Arena& arena);

// Plans, then rewrites the item's attributes, signature and body.
void expand(AsyncItem& item, const RecursionArgs& args);

void print_async_item(syntax::TokenStream& out, const AsyncItem& item);

}  // namespace vortelle
