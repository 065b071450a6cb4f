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

// Where the function stands, which decides what its future may assume.
// Whether it has a body is the function's own business.
enum class Context : uint8_t {
  Item,   // the attribute met it on its own: a free fn, a method, a trait's declaration
  Trait,  // in a trait block under the attribute: a method with a body is a default method
  Impl,   // in an impl block under the attribute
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

// Something the future holds that must outlive it: `NAME: 'vortelle`,
// `Type: 'vortelle` or `'a: 'vortelle`.
struct Outlives {
  syntax::Token type_name;       // `T`, `Self`
  syntax::Type* type = nullptr;  // an argument's whole type, when no name is given
  bool parenthesised = false;    // `type` starts with `for<..>`, which would bind the predicate
  syntax::Lifetime lifetime;     // when neither is given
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
  bool mutable_value;     // Destructure: the pattern takes a `ref mut` of what was moved in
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
  // A trait's method without a body: the signature, then `;`.
  bool declaration = false;
  // A combination that cannot work, said with what to write instead; the
  // plan is then for what works.
  const syntax::SyntaxError* error = nullptr;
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
  // Every lifetime the inputs hold, in discovery order; the signature pass
  // declares and bounds the arguments' before the receiver's.
  syntax::Vec<ArgLifetime> lifetimes;
  // `impl Trait` argument types: anonymous type parameters, bounded like named ones.
  syntax::Vec<syntax::TypeImplTrait*> opaque_args;
  // Places where such a type, once bounded, needs parentheses: `*const (impl Sized + 'vortelle)`.
  syntax::Vec<syntax::Type**> parenthesise;
  // After the user's predicates, in order.
  syntax::Vec<Outlives> predicates;
  // A default method's future needs these of `Self`, and nothing the trait
  // or the method says gives them already: `Self: Send + Sync`, last.
  bool self_send = false;
  bool self_sync = false;
  // The future holds the receiver by value (`self`, `self: Box<Self>`, ...).
  bool owns_self = false;
  syntax::Vec<ArgMove> moves;       // in the order a plain `async fn` drops them, reversed
  syntax::Type* output = nullptr;   // the declared output, or `()`
  syntax::TokenStream output_type;  // `output` written out, for the body's checks
  OutputCheck check = OutputCheck::Unit;
  // The body binds its output, `let __ret = { <the user's block> };`: a
  // body that diverges (`panic!()`, `loop {}`) is then a sub-expression
  // that diverges, which a lint would blame on the user.
  bool binds_output = false;
  // With `&self` now `&'life_self self`, an elided lifetime in the return
  // type would read as "named elsewhere", and rustc would warn about code
  // the user never wrote.
  bool allow_mismatched_lifetimes = false;
  // The generated return type is not one a pedantic lint should ask the
  // user to mark `#[must_use]`: a plain `pub async fn` is not asked.
  bool allow_must_use_candidate = false;
  // A borrowed receiver the body never reads is not captured by the
  // future, and a pedantic lint would call it unused, where a plain
  // `async fn` captures it.
  bool allow_unused_self = false;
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
  // What the signature pass declares and bounds, in discovery order. A
  // `Fresh` entry's name is given after the walk, once every written name
  // is known.
  syntax::Vec<ArgLifetime> collected;
  // Each elided lifetime and the `collected` entry whose name it gets; every
  // elided borrow of the receiver shares one.
  struct Elided {
    syntax::Lifetime* at;
    size_t entry;
  };
  syntax::Vec<Elided> elided;
  syntax::Vec<syntax::TypeImplTrait*> opaque_args;
  syntax::Vec<syntax::Type**> parenthesise;
  bool has_receiver = false;
  // The future holds the receiver by value: `self`, `mut self`, or a typed
  // receiver that holds no borrow (`self: Box<Self>`).
  bool owns_self = false;
  // What by-value argument types name: `Self` (`guard: Self`) and, by their
  // capitals, the parameters of the impl block or the trait (`io: T`,
  // `v: Vec<T>`): the names each argument holds, and whether its type can
  // stand in a where clause as it is.
  bool names_self = false;
  struct HeldArg {
    syntax::Type* ty;
    uint32_t first, count;  // its names in `held_names`
    bool opaque;            // its type holds an `impl Trait`, which no bound may name
    bool elided;            // a lifetime inside one of its borrows is left elided
  };
  syntax::Vec<HeldArg> held_args;
  syntax::Vec<syntax::Token> held_names;
  syntax::Vec<syntax::Token> type_params;   // the function's own, in list order
  syntax::Vec<syntax::Token> const_params;  // the function's own
  // The return type may hold an elided lifetime. Only types known to hold
  // none say no: primitives, the function's own type parameters, `Self`,
  // and tuples, arrays, slices and pointers of those; any other path may
  // hide one (`Ref<T>` for `Ref<'_, T>`).
  bool output_may_elide = false;
  bool output_opaque = false;  // the return type holds an `impl Trait`

  void visit_signature(syntax::Signature& sig) override;
  void visit_generic_param(syntax::GenericParam& param) override;
  void visit_receiver(syntax::Receiver& receiver) override;
  void visit_pat_type(syntax::PatType& arg) override;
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
  void note_unnamed();
  void scan(syntax::Tokens tokens);
  // Walks on recording only the names written: inside a place that accepts
  // a borrow of any lifetime (fn pointers, `Fn(..)` sugar, `for<..>`
  // bounds), where naming one would fix it, and inside a borrow's referent,
  // which the outer borrow covers.
  template <class F>
  void names_only(bool referent, F walk) {
    const bool outer = names_only_, outer_referent = in_referent_, outer_ranked = higher_ranked_;
    names_only_ = true;
    (referent ? in_referent_ : higher_ranked_) = true;
    walk();
    names_only_ = outer;
    in_referent_ = outer_referent;
    higher_ranked_ = outer_ranked;
  }

  Place place_ = Place::Elsewhere;
  bool names_only_ = false;
  bool in_referent_ = false;    // inside the referent of a borrow the inputs name
  bool higher_ranked_ = false;  // inside a place that takes a borrow of any lifetime
  HeldArg* arg_ = nullptr;      // the argument being walked
  bool in_receiver_ = false;    // walking the receiver
  bool in_impl_trait_ = false;  // walking the bounds of an `impl Trait` argument
};

// Reads the untouched signature of `fn` and decides the whole expansion;
// `block` is the trait or impl block the function stands in under the
// attribute, if any.
Plan plan(syntax::ItemFn& fn, const RecursionArgs& args, Context context, const syntax::ItemBlock* block,
          syntax::Arena& arena);

// Removes `async`, names the elided borrows, declares and bounds what the
// plan says, takes the arguments' patterns out for the body, and gives the
// function its new return type.
void transform_sig(syntax::Signature& sig, const Plan& plan, syntax::Arena& arena);

// The body becomes `Box::pin(async move { <moves> <the user's block> })`,
// inside braces that keep the span of the user's braces.
void transform_block(syntax::Block& block, const Plan& plan, syntax::Arena& arena);

// Plans, then rewrites the item's attributes, signature and body; in a
// block, each `async fn` in it, with its own attribute's arguments where it
// has one. What cannot work goes to `errors`, and is rewritten in a form
// that does.
void expand(AsyncItem& item, const RecursionArgs& args, syntax::Vec<const syntax::SyntaxError*>& errors);

void print_async_item(syntax::TokenStream& out, const AsyncItem& item);

}  // namespace vortelle
