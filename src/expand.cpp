#include "expand.hpp"

#include "syntax/build.hpp"

namespace vortelle {

using namespace syntax;

namespace {

// `base` followed by `n` in decimal, in the arena: `life0`, `__arg3`.
Text numbered_name(Arena& arena, const char* base, size_t n) {
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const size_t len = std::strlen(base);
  char* name = static_cast<char*>(arena.allocate(len + count));
  std::memcpy(name, base, len);
  for (size_t i = 0; i < count; ++i) name[len + i] = digits[count - 1 - i];
  return Text{name, static_cast<uint32_t>(len + count)};
}

// The lifetimes the rewrite invents, before any suffix that keeps them clear
// of the user's.
constexpr const char* kFutureLifetime = "vortelle";
constexpr const char* kReceiverLifetime = "life_self";
constexpr const char* kFreshLifetime = "life";
// The names the future's body binds for itself. They carry the mixed site,
// so the user's code can neither see them nor clash with them.
constexpr const char* kReturnValue = "__ret";
constexpr const char* kArgument = "__arg";

bool starts_with(Text text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size >= n && std::memcmp(text.data, prefix, n) == 0;
}

// ---------------------------------------------------------------------------
// Questions about the signature, answered from the tree

// Can the type hold an elided lifetime? Only types known to hold none say
// no: primitives, the function's own type parameters, `Self`, and tuples,
// arrays, slices and pointers of those. Any other path may hide a lifetime
// parameter (`Ref<T>` for `Ref<'_, T>`).
bool may_elide_lifetime(const Type& ty, const Generics& generics) {
  static const char* const kPrimitives[] = {"bool", "char", "str", "u8",   "u16",   "u32",   "u64", "u128", "i8",
                                            "i16",  "i32",  "i64", "i128", "usize", "isize", "f32", "f64",  "Self"};
  switch (ty.kind) {
    case TypeKind::Never:
    case TypeKind::Infer:
      return false;
    case TypeKind::Reference: {
      const auto& ref = static_cast<const TypeReference&>(ty);
      if (!ref.lifetime.present() || ref.lifetime.is("_")) return true;
      return may_elide_lifetime(*ref.elem, generics);
    }
    case TypeKind::Ptr:
      return may_elide_lifetime(*static_cast<const TypePtr&>(ty).elem, generics);
    case TypeKind::Slice:
      return may_elide_lifetime(*static_cast<const TypeSlice&>(ty).elem, generics);
    case TypeKind::Array:
      return may_elide_lifetime(*static_cast<const TypeArray&>(ty).elem, generics);
    case TypeKind::Paren:
      return may_elide_lifetime(*static_cast<const TypeParen&>(ty).elem, generics);
    case TypeKind::Group:
      return may_elide_lifetime(*static_cast<const TypeGroup&>(ty).elem, generics);
    case TypeKind::Tuple:
      for (const auto& e : static_cast<const TypeTuple&>(ty).elems) {
        if (may_elide_lifetime(*e.value, generics)) return true;
      }
      return false;
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      if (path.qself || path.path.segments.size() != 1) return true;
      const PathSegment& seg = *path.path.segments[0];
      if (seg.colons.present() || seg.angle || seg.paren) return true;
      for (const char* p : kPrimitives) {
        if (seg.ident.is_ident(p)) return false;
      }
      for (const auto& e : generics.params) {
        const auto* param = as<TypeParam>(e.value);
        if (param && param->ident.text == seg.ident.text) return false;
      }
      return true;
    }
    // A pointer to a function, a trait object, `impl Trait` or a macro may
    // hold any lifetime.
    case TypeKind::ImplTrait:
    case TypeKind::TraitObject:
    case TypeKind::BareFn:
    case TypeKind::Macro:
      return true;
  }
  return true;
}

// Finds an `impl Trait` anywhere in a type, also among a type macro's tokens.
class OpaqueFinder : public VisitMut {
 public:
  bool found = false;
  void visit_type_impl_trait(TypeImplTrait&) override { found = true; }
  void visit_type(Type& ty) override {
    if (const auto* mac = as<TypeMacro>(&ty)) {
      for (const Token& t : mac->tokens) found |= t.is_ident("impl");
    }
    walk_type(*this, ty);
  }
};

// How the body can check its output against the declared return type.
BodyPlan::Output output_form(ReturnType& ret) {
  if (!ret.ty) return BodyPlan::Unit;
  Type& ty = *ret.ty;
  const auto* tuple = as<TypeTuple>(&ty);
  if (tuple && tuple->elems.empty()) return BodyPlan::Unit;
  if (ty.kind == TypeKind::Never) return BodyPlan::Unnamed;
  // `impl Trait` cannot be written as the type of a `let`.
  OpaqueFinder finder;
  finder.visit_type(ty);
  return finder.found ? BodyPlan::Unnamed : BodyPlan::Typed;
}

// Every lifetime name the signature writes, declared or not, wherever it
// stands: generics, where clause, inputs, output, binders and macros.
class WrittenLifetimes : public VisitMut {
 public:
  explicit WrittenLifetimes(Vec<Text>& names) : names_(names) {}

  void visit_signature(Signature& sig) {
    for (auto& e : sig.generics.params) visit_generic_param(*e.value);
    if (sig.generics.where_clause) {
      for (auto& e : sig.generics.where_clause->predicates) visit_where_predicate(*e.value);
    }
    for (auto& e : sig.inputs) visit_fn_arg(*e.value);
    visit_return_type(sig.output);
  }

  void visit_lifetime(Lifetime& lt) override { names_.push_back(lt.ident.text); }
  void visit_type(Type& ty) override {
    if (auto* mac = as<TypeMacro>(&ty)) scan(mac->tokens);
    walk_type(*this, ty);
  }
  void visit_type_bare_fn(TypeBareFn& ty) override {
    scan(ty.binder);
    walk_type_bare_fn(*this, ty);
  }
  void visit_type_param_bound(TypeParamBound& bound) override {
    if (auto* trait = as<TraitBound>(&bound)) scan(trait->binder);
    if (auto* verbatim = as<VerbatimBound>(&bound)) scan(verbatim->tokens);
    walk_type_param_bound(*this, bound);
  }

 private:
  void visit_lifetimes(Punctuated<Lifetime>& lifetimes) {
    for (auto& e : lifetimes) visit_lifetime(*e.value);
  }
  void visit_bounds(Punctuated<TypeParamBound>& bounds) {
    for (auto& e : bounds) visit_type_param_bound(*e.value);
  }
  void visit_generic_param(GenericParam& param) {
    switch (param.kind) {
      case GenericParamKind::Lifetime: {
        auto& p = static_cast<LifetimeParam&>(param);
        visit_lifetime(p.lifetime);
        visit_lifetimes(p.bounds);
        break;
      }
      case GenericParamKind::Type: {
        auto& p = static_cast<TypeParam&>(param);
        visit_bounds(p.bounds);
        if (p.default_ty) visit_type(*p.default_ty);
        break;
      }
      case GenericParamKind::Const: {
        auto& p = static_cast<ConstParam&>(param);
        if (p.ty) visit_type(*p.ty);
        break;
      }
    }
  }
  void visit_where_predicate(WherePredicate& pred) {
    switch (pred.kind) {
      case WherePredicateKind::Lifetime: {
        auto& p = static_cast<PredicateLifetime&>(pred);
        visit_lifetime(p.lifetime);
        visit_lifetimes(p.bounds);
        break;
      }
      case WherePredicateKind::Type: {
        auto& p = static_cast<PredicateType&>(pred);
        scan(p.binder);
        visit_type(*p.bounded_ty);
        visit_bounds(p.bounds);
        break;
      }
    }
  }
  // Tokens no node holds: a `'` followed by a name.
  void scan(Tokens tokens) {
    for (uint32_t i = 0; i + 1 < tokens.size; ++i) {
      if (tokens.data[i].is_punct('\'') && tokens.data[i + 1].is_ident()) names_.push_back(tokens.data[i + 1].text);
    }
  }

  Vec<Text>& names_;
};

// Finds any borrow in a type: a reference, or a lifetime anywhere.
class BorrowFinder : public VisitMut {
 public:
  bool found = false;
  void visit_type_reference(TypeReference&) override { found = true; }
  void visit_lifetime(Lifetime&) override { found = true; }
};

Receiver* receiver_of(Signature& sig) { return sig.inputs.empty() ? nullptr : as<Receiver>(sig.inputs[0].value); }

// The future owns the receiver: `self`, `mut self`, or a typed receiver
// that holds no borrow (`self: Box<Self>`).
bool receiver_owned(Signature& sig) {
  Receiver* receiver = receiver_of(sig);
  if (!receiver || receiver->is_reference()) return false;
  if (!receiver->ty) return true;
  BorrowFinder finder;
  finder.visit_type(*receiver->ty);
  return !finder.found;
}

bool declares_type_param(const Generics& generics, const Token& ident) {
  for (const auto& e : generics.params) {
    const auto* param = as<TypeParam>(e.value);
    if (param && param->ident.text == ident.text) return true;
  }
  return false;
}

bool has_type_param(const Generics& generics) {
  for (const auto& e : generics.params) {
    if (e.value->kind == GenericParamKind::Type) return true;
  }
  return false;
}

// `T`, `IO`, `S2`: capitals and digits only, as type parameters are named
// and types are not.
bool reads_as_type_param(const Token& ident) {
  const Text t = ident.text;
  if (ident.raw || t.size == 0 || t.data[0] < 'A' || t.data[0] > 'Z') return false;
  for (uint32_t i = 1; i < t.size; ++i) {
    const char ch = t.data[i];
    if (!(ch >= 'A' && ch <= 'Z') && !(ch >= '0' && ch <= '9')) return false;
  }
  return true;
}

// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const Lifetime& lt) { return !lt.present() || lt.is("_"); }

}  // namespace

// ---------------------------------------------------------------------------
// Generated names

GeneratedNames::GeneratedNames(Signature& sig, Arena& arena) : arena_(arena) {
  // Every lifetime the signature writes, declared or not: one from the impl
  // block is in scope too, and a new one of the same name would shadow it.
  Vec<Text> written;
  WrittenLifetimes(written).visit_signature(sig);
  for (const Text& name : written) {
    // Only names the rewrite could invent can clash.
    if (starts_with(name, kFreshLifetime) || starts_with(name, kFutureLifetime)) taken_.push_back(name);
  }
  future_ = make_lifetime(unused(kFutureLifetime));
  receiver_ = make_lifetime(unused(kReceiverLifetime));
}

bool GeneratedNames::taken(Text name) const {
  for (const Text& t : taken_) {
    if (t == name) return true;
  }
  return false;
}

Text GeneratedNames::numbered(const char* base, unsigned n) { return numbered_name(arena_, base, n); }

Text GeneratedNames::unused(const char* base) {
  Text name = text_of(base);
  for (unsigned n = 1; taken(name); ++n) name = numbered(base, n);
  return name;
}

Lifetime GeneratedNames::next_fresh() {
  Text name;
  do {
    name = numbered(kFreshLifetime, next_index_++);
  } while (taken(name));
  return make_lifetime(name);
}

// ---------------------------------------------------------------------------
// Lifetimes of argument references

Lifetime ReferenceVisitor::name_elided() {
  if (in_receiver_) {
    // Every borrow the receiver holds is the one `'life_self`.
    for (const ArgLifetime& a : collected) {
      if (a.receiver && a.kind == ArgLifetime::Fresh) return a.value;
    }
    collected.push_back(ArgLifetime{ArgLifetime::Fresh, true, names_.receiver()});
    return names_.receiver();
  }
  // Elided lifetimes get fresh names; generated names are never shared.
  Lifetime lt = names_.next_fresh();
  collected.push_back(ArgLifetime{ArgLifetime::Fresh, false, lt});
  return lt;
}

void ReferenceVisitor::record_named(const Lifetime& lifetime) {
  for (const ArgLifetime& a : collected) {
    if (a.kind == ArgLifetime::Named && a.receiver == in_receiver_ && a.value.ident.text == lifetime.ident.text) return;
  }
  collected.push_back(ArgLifetime{ArgLifetime::Named, in_receiver_, lifetime});
}

void ReferenceVisitor::visit_receiver(Receiver& receiver) {
  in_receiver_ = true;
  if (receiver.is_reference()) {
    Lifetime& lifetime = receiver.reference->lifetime;
    if (is_elided(lifetime)) {
      lifetime = name_elided();
    } else {
      record_named(lifetime);
    }
  } else if (receiver.ty) {
    // `self: &Self` and `self: Pin<&mut Self>` borrow like `&self`; a typed
    // receiver that holds no borrow (`Box<Self>`, `Arc<Self>`) owns `Self`.
    size_t before = collected.size();
    visit_type(*receiver.ty);
    owns_self = collected.size() == before;
  } else {
    owns_self = true;
  }
  in_receiver_ = false;
}

void ReferenceVisitor::visit_type_reference(TypeReference& ty) {
  if (is_elided(ty.lifetime)) {
    ty.lifetime = name_elided();
  } else {
    record_named(ty.lifetime);
  }
  // The referent is not visited: a borrow inside a borrow is covered by the outer one.
}

void ReferenceVisitor::visit_lifetime(Lifetime& lifetime) {
  if (lifetime.is("_")) {
    lifetime = name_elided();
  } else {
    record_named(lifetime);
  }
}

void ReferenceVisitor::visit_type_impl_trait(TypeImplTrait& ty) {
  const bool outer = in_impl_trait_;
  in_impl_trait_ = true;
  walk_bounds(*this, ty.bounds);
  in_impl_trait_ = outer;
  // Appended after the walk, so the new bound is not itself recorded.
  auto* bound = arena_.node<LifetimeBound>();
  bound->lifetime = names_.future();
  ty.bounds.push(arena_, bound, '+');
  has_impl_trait = true;
}

void ReferenceVisitor::visit_type(Type& ty) {
  const TypePath* path = as<TypePath>(&ty);
  // The receiver's own type is bounded as the receiver; an `impl Trait`
  // argument is bounded whole, whatever its bounds name.
  if (path && !in_receiver_ && !in_impl_trait_ && !path->qself && !path->path.empty()) {
    const PathSegment& first = *path->path.segments[0];
    if (!first.colons.present() && first.ident.is_ident("Self")) {
      names_self = true;
    } else if (!first.colons.present() && reads_as_type_param(first.ident)) {
      bool seen = false;
      for (const Token& t : outer_params) seen |= t.text == first.ident.text;
      if (!seen) outer_params.push_back(first.ident);
    }
  }
  walk_type(*this, ty);
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  const auto* trait = as<TraitBound>(&bound);
  if (trait && !trait->binder.empty()) return;
  walk_type_param_bound(*this, bound);
}

// ---------------------------------------------------------------------------
// New nodes, built directly: the tokens the printer will give them carry the
// call site, and the user's own nodes are referred to, never copied.

namespace {

Token colon() { return make_punct(':', false); }
TokenPair path_sep() { return TokenPair{make_punct(':', true), make_punct(':', false)}; }

Lifetime* lifetime_node(Arena& arena, const Lifetime& lt) {
  auto* node = arena.make<Lifetime>();
  *node = lt;
  return node;
}

GenericParam* lifetime_param(Arena& arena, const Lifetime& lt) {
  auto* param = arena.node<LifetimeParam>();
  param->lifetime = lt;
  return param;
}

// `bounded: 'future`, for a lifetime.
WherePredicate* outlives(Arena& arena, const Lifetime& bounded, const Lifetime& future) {
  auto* pred = arena.node<PredicateLifetime>();
  pred->lifetime = bounded;
  pred->colon = colon();
  pred->bounds.append(arena, lifetime_node(arena, future));
  return pred;
}

// `Name`, a path of one segment.
TypePath* named_type(Arena& arena, Token ident) {
  auto* ty = arena.node<TypePath>();
  auto* seg = arena.make<PathSegment>();
  ident.span = kCallSite;
  seg->ident = ident;
  ty->path.segments.append(arena, seg);
  return ty;
}

// `Name: 'future`, for a type.
WherePredicate* outlives(Arena& arena, const Token& bounded, const Lifetime& future) {
  auto* pred = arena.node<PredicateType>();
  pred->bounded_ty = named_type(arena, bounded);
  pred->colon = colon();
  auto* bound = arena.node<LifetimeBound>();
  bound->lifetime = future;
  pred->bounds.append(arena, bound);
  return pred;
}

// `<arg>`; a `>` that closes right before another is joint to it, as `>>`.
AngleArgs* angle_args(Arena& arena, GenericArgument* arg, bool joint_gt = false) {
  auto* args = arena.make<AngleArgs>();
  args->lt = make_punct('<', false);
  args->args.append(arena, arg);
  args->gt = make_punct('>', joint_gt);
  return args;
}

// `::core::<module>::<name>`, with generic arguments on the last segment.
Path core_path(Arena& arena, const char* module, const char* name, AngleArgs* args = nullptr) {
  Path path;
  for (const char* word : {"core", module, name}) {
    auto* seg = arena.make<PathSegment>();
    seg->colons = path_sep();
    seg->ident = make_ident(word);
    path.segments.append(arena, seg);
  }
  path.segments[2]->angle = args;
  return path;
}

TypeParamBound* trait_bound(Arena& arena, Path path) {
  auto* bound = arena.node<TraitBound>();
  bound->path = path;
  return bound;
}

// The declared output, or `()`.
Type* output_or_unit(Arena& arena, const ReturnType& declared) {
  if (declared.ty) return declared.ty;
  auto* unit = arena.node<TypeTuple>();
  unit->paren.present = true;
  return unit;
}

// `::core::future::Future<Output = T> + 'lifetime + Send + Sync`, as the
// arguments choose.
Punctuated<TypeParamBound> future_bounds(Arena& arena, Type* output, const Lifetime* lifetime,
                                         const RecursionArgs& args) {
  auto* binding = arena.node<AssocType>();
  binding->ident = make_ident("Output");
  binding->eq = make_punct('=', false);
  binding->ty = output;
  Punctuated<TypeParamBound> bounds;
  bounds.append(arena, trait_bound(arena, core_path(arena, "future", "Future", angle_args(arena, binding))));
  if (lifetime) {
    auto* bound = arena.node<LifetimeBound>();
    bound->lifetime = *lifetime;
    bounds.push(arena, bound, '+');
  }
  if (args.require_send) bounds.push(arena, trait_bound(arena, core_path(arena, "marker", "Send")), '+');
  if (args.require_sync) bounds.push(arena, trait_bound(arena, core_path(arena, "marker", "Sync")), '+');
  return bounds;
}

ReturnType returning(Type* ty) {
  ReturnType ret;
  ret.arrow = TokenPair{make_punct('-', true), make_punct('>', false)};
  ret.ty = ty;
  return ret;
}

// `-> ::core::pin::Pin<Box<dyn Future<Output = T> + 'lifetime + Send>>`
ReturnType boxed_future(Arena& arena, Type* output, const Lifetime* lifetime, const RecursionArgs& args) {
  auto* object = arena.node<TypeTraitObject>();
  object->dyn_tok = make_ident("dyn");
  object->bounds = future_bounds(arena, output, lifetime, args);
  auto* in_box = arena.node<TypeArg>();
  in_box->ty = object;
  auto* box = arena.node<TypePath>();
  auto* box_seg = arena.make<PathSegment>();
  box_seg->ident = make_ident("Box");
  box_seg->angle = angle_args(arena, in_box, /*joint_gt=*/true);
  box->path.segments.append(arena, box_seg);
  auto* in_pin = arena.node<TypeArg>();
  in_pin->ty = box;
  auto* pin = arena.node<TypePath>();
  pin->path = core_path(arena, "pin", "Pin", angle_args(arena, in_pin));
  return returning(pin);
}

// `-> impl Future<Output = T> + Send`. The `impl` carries the call site, so
// it captures by this crate's edition's rules, every lifetime in scope
// whatever the user's crate's edition: the future holds all the arguments.
ReturnType impl_future(Arena& arena, Type* output, const RecursionArgs& args) {
  auto* opaque = arena.node<TypeImplTrait>();
  opaque->impl_tok = make_ident("impl");
  opaque->bounds = future_bounds(arena, output, nullptr, args);
  return returning(opaque);
}

// `#[allow(<lint>, ...)]` as an attribute node of the item.
Attribute* allow_attribute(Arena& arena, std::initializer_list<const char*> lints) {
  TokenBuilder b;
  b.punct("#").group(Delimiter::Bracket, [&](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [&](TokenBuilder& list) {
      bool first = true;
      for (const char* lint : lints) {
        if (!first) list.punct(",");
        list.ident(lint);
        first = false;
      }
    });
  });
  auto* attr = arena.make<Attribute>();
  attr->tokens = copy_tokens(arena, b.tokens().all());
  return attr;
}

// ---------------------------------------------------------------------------
// The signature: one plan for each return form

// What the future holds that must outlive it, beyond the borrows the
// visitor collected.
struct Held {
  bool self_type = false;   // `Self`, through the receiver or an argument's type
  Vec<Token> outer_params;  // type parameters of the impl block, named by value
};

// After the user's predicates: every type parameter (the function's, then
// the impl block's that the arguments hold), every argument lifetime, the
// receiver's lifetimes, and `Self` when the future holds it, each outlives
// the future.
void bound_by_future(Generics& generics, const Vec<ArgLifetime>& collected, const Held& held, const Lifetime& future,
                     Arena& arena) {
  if (!generics.where_clause) {
    generics.where_clause = arena.make<WhereClause>();
    generics.where_clause->where_tok = make_ident("where");
  }
  auto& predicates = generics.where_clause->predicates;
  for (const auto& e : generics.params) {
    if (const auto* p = as<TypeParam>(e.value)) predicates.push(arena, outlives(arena, p->ident, future));
  }
  for (const Token& ident : held.outer_params) predicates.push(arena, outlives(arena, ident, future));
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : collected) {
      if (a.receiver == receiver) predicates.push(arena, outlives(arena, a.value, future));
    }
  }
  if (held.self_type) predicates.push(arena, outlives(arena, make_ident("Self"), future));
}

// The fresh lifetimes, the arguments' before the receiver's, then the future's.
void declare_lifetimes(Generics& generics, const Vec<ArgLifetime>& collected, const Lifetime& future, Arena& arena) {
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : collected) {
      if (a.receiver == receiver && a.kind == ArgLifetime::Fresh)
        generics.params.push(arena, lifetime_param(arena, a.value));
    }
  }
  generics.params.push(arena, lifetime_param(arena, future));
}

// The boxed future with a generated `'vortelle`: every borrow named and
// bounded, and so is everything else the future holds.
void boxed_with_generated_lifetime(Signature& sig, Type* output, const RecursionArgs& args, SigRewrite& rewrite,
                                   Arena& arena) {
  GeneratedNames names(sig, arena);
  ReferenceVisitor visitor(names, arena);
  for (auto& input : sig.inputs) visitor.visit_fn_arg(*input.value);
  rewrite.owns_self = visitor.owns_self;
  for (const ArgLifetime& a : visitor.collected) rewrite.named_elided |= a.kind == ArgLifetime::Fresh;

  // A receiver bounds `Self` and the impl block's parameters already: by
  // `'life_self`, whose borrow implies them, or by `Self: 'vortelle`. Without
  // one, what the arguments hold by value is bounded here.
  const bool has_receiver = receiver_of(sig) != nullptr;
  Held held;
  held.self_type = visitor.owns_self || (!has_receiver && visitor.names_self);
  if (!has_receiver) {
    for (const Token& t : visitor.outer_params) {
      if (!declares_type_param(sig.generics, t)) held.outer_params.push_back(t);
    }
  }

  // A free function that holds nothing borrowed or generic has a `'static`
  // future and no lifetime of its own.
  const bool needs_future_lifetime = has_type_param(sig.generics) || visitor.has_impl_trait || held.self_type ||
                                     !held.outer_params.empty() || !visitor.collected.empty();
  if (needs_future_lifetime) {
    declare_lifetimes(sig.generics, visitor.collected, names.future(), arena);
    bound_by_future(sig.generics, visitor.collected, held, names.future(), arena);
  }
  sig.output = boxed_future(arena, output, needs_future_lifetime ? &names.future() : nullptr, args);
}

}  // namespace

SigRewrite transform_sig(Signature& sig, const RecursionArgs& args, Arena& arena) {
  SigRewrite rewrite;
  Type* output = output_or_unit(arena, sig.output);
  // The body checks its output against the declared type, written out.
  print_type(rewrite.output_type, *output);
  sig.async_tok = Token{};
  switch (args.form) {
    case ReturnForm::Boxed:
      boxed_with_generated_lifetime(sig, output, args, rewrite, arena);
      break;
    case ReturnForm::ImplFuture:
      rewrite.owns_self = receiver_owned(sig);
      sig.output = impl_future(arena, output, args);
      break;
    case ReturnForm::BoxedWithLifetime:
      // The signature's lifetimes stay as written, late-bound where they
      // were, so the function fits a trait's declaration and `for<'a> fn`.
      rewrite.owns_self = receiver_owned(sig);
      sig.output = boxed_future(arena, output, &args.lifetime, args);
      break;
  }
  return rewrite;
}

void expand(AsyncItem& item, const RecursionArgs& args) {
  Arena& arena = *item.arena;
  ItemFn& fn = item.item;
  // Read before the signature pass replaces the return type.
  const bool output_may_elide = fn.sig.output.ty && may_elide_lifetime(*fn.sig.output.ty, fn.sig.generics);
  BodyPlan plan;
  plan.output = output_form(fn.sig.output);
  SigRewrite sig = transform_sig(fn.sig, args, arena);
  // With `&self` now `&'life_self self`, an elided lifetime in the return
  // type reads as "named elsewhere" and rustc warns about code the user
  // never wrote. `unknown_lints` keeps compilers that predate the lint quiet.
  if (output_may_elide && sig.named_elided)
    fn.attrs.insert(arena, 0, allow_attribute(arena, {"unknown_lints", "mismatched_lifetime_syntaxes"}));
  plan.output_type = static_cast<TokenStream&&>(sig.output_type);
  plan.moves = move_arguments(fn.sig, sig.owns_self, arena);
  transform_block(fn.block, static_cast<BodyPlan&&>(plan), arena);
}

void print_async_item(TokenStream& out, const AsyncItem& item) { print_item_fn(out, item.item); }

// ---------------------------------------------------------------------------
// Arguments

namespace {

// `name` or `mut name`: rebound under its own name.
PatIdent* plain_binding(Pat& pat) {
  auto* ident = as<PatIdent>(&pat);
  if (!ident || ident->sub || ident->by_ref.present()) return nullptr;
  return ident;
}

void append_attributes(TokenBuilder& b, const List<Attribute>& attrs) {
  for (const Attribute* a : attrs) b.append_tokens(a->tokens);
}

// `let <pat> = <value>;`, under the argument's own attributes (`#[cfg]` and
// lint levels apply to the binding as they did to the argument).
void let_statement(TokenBuilder& b, const List<Attribute>& attrs, const TokenStream& pat, const Token& value) {
  append_attributes(b, attrs);
  // A pattern ending in punctuation must not join the `=` that follows.
  b.ident("let").append_syntax(pat).punct("=").append(value).punct(";");
}

// `#[allow(clippy::used_underscore_binding)]`
void allow_used_underscore(TokenBuilder& b) {
  b.punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) {
      lint.ident("clippy").punct("::").ident("used_underscore_binding");
    });
  });
}

}  // namespace

TokenStream move_arguments(Signature& sig, bool owns_self, Arena& arena) {
  TokenBuilder b;
  // `self` cannot be rebound, so the future captures it whole; it is then
  // dropped after everything else, as the first argument of a plain `async fn` is.
  // Under the receiver's own attributes: a `#[cfg]` that removes it removes this too.
  if (owns_self) {
    append_attributes(b, receiver_of(sig)->attrs);
    b.ident("let").ident("_").punct("=").punct("&").ident("self").punct(";");
  }
  size_t index = 0;
  for (auto& input : sig.inputs) {
    const size_t position = index++;
    auto* typed = as<PatType>(input.value);
    if (!typed) continue;
    if (PatIdent* ident = plain_binding(*typed->pat)) {
      // `mut` moves to the binding inside the future, where the body mutates it.
      TokenStream pat;
      print_pat(pat, *ident);
      // `let _guard = _guard;` reads a binding the user marked unused, and
      // a pedantic lint says so about code the user never wrote.
      if (ident->ident.text.size > 1 && ident->ident.text.data[0] == '_') allow_used_underscore(b);
      let_statement(b, typed->attrs, pat, ident->ident);
      ident->mut_tok = Token{};
      continue;
    }
    // Moved in whole first, then destructured, so that the parts the pattern
    // does not bind are dropped with the rest of the arguments.
    Text name = numbered_name(arena, kArgument, position);
    Token value = make_ident(name, kMixedSite);
    TokenStream pat;
    print_pat(pat, *typed->pat);
    let_statement(b, typed->attrs, TokenStream{value}, value);
    let_statement(b, typed->attrs, pat, value);
    auto* generated = arena.node<PatIdent>();
    generated->ident = value;
    typed->pat = generated;
  }
  return b.take();
}

// ---------------------------------------------------------------------------
// Body

namespace {

// `{ <the user's statements> }`, braces and all, with the user's spans.
void user_block(TokenBuilder& b, const Block& block) {
  b.group(Delimiter::Brace, block.brace.span, block.brace.open_span,
          [&](TokenBuilder& in) { in.append_tokens(block.stmts); });
}

// `::core::option::Option::<variant>`
void option_path(TokenBuilder& b, const char* variant) {
  b.punct("::").ident("core").punct("::").ident("option").punct("::").ident("Option").punct("::").ident(variant);
}

// `let __ret[: T] = { <the user's statements> }; __ret`. The `let` drops the
// tail's temporaries before the arguments, as a plain `async fn` does, and
// the block stays where nothing calls its braces unnecessary.
void bind_and_return(TokenBuilder& b, const Block& block, const Token& ret, const TokenStream* type) {
  b.ident("let").append(ret);
  if (type) b.punct(":").append(*type);
  b.punct("=");
  user_block(b, block);
  // A body that never finishes makes the tail unreachable, and that is not
  // the user's doing.
  b.punct(";").punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) { lint.ident("unreachable_code"); });
  });
  b.append(ret);
}

// What follows the moves inside the future.
void future_body(TokenBuilder& b, const Block& block, const BodyPlan& plan) {
  const Token ret = make_ident(kReturnValue, kMixedSite);
  const bool moved = !plan.moves.empty();
  switch (plan.output) {
    case BodyPlan::Typed:
      // A `return` that can never run comes first and fixes the future's
      // output type, so the body's own `return`s coerce to it; the tail
      // coerces to the `let`'s type.
      b.ident("if").ident("let");
      option_path(b, "Some");
      b.group(Delimiter::Parenthesis, [&](TokenBuilder& in) { in.append(ret); }).punct("=");
      option_path(b, "None");
      b.punct("::").punct("<").append(plan.output_type).punct(">");
      b.group(Delimiter::Brace, [&](TokenBuilder& in) { in.ident("return").append(ret).punct(";"); });
      bind_and_return(b, block, ret, &plan.output_type);
      return;
    case BodyPlan::Unit:
      if (!moved) break;
      // `let () =` checks the block is `()` and drops its tail's temporaries
      // before the arguments.
      b.ident("let").group(Delimiter::Parenthesis, [](TokenBuilder&) {}).punct("=");
      user_block(b, block);
      b.punct(";");
      return;
    case BodyPlan::Unnamed:
      // Nothing to check the output against, but with arguments moved in
      // the tail's temporaries must still drop before them.
      if (!moved) break;
      bind_and_return(b, block, ret, nullptr);
      return;
  }
  b.append_tokens(block.stmts);
}

}  // namespace

void transform_block(Block& block, BodyPlan&& plan, Arena& arena) {
  TokenBuilder b;
  b.reserve(block.stmts.size + plan.moves.size() + 2 * plan.output_type.size() + 48);
  b.ident("Box").punct("::").ident("pin").group(Delimiter::Parenthesis, [&](TokenBuilder& call) {
    call.ident("async").ident("move");
    call.group(Delimiter::Brace, block.brace.span, block.brace.open_span, [&](TokenBuilder& body) {
      body.append(plan.moves);
      future_body(body, block, plan);
    });
  });
  // The new statements go to the arena as they are, not copied again.
  block.stmts = b.take().release_into(arena);
}

}  // namespace vortelle
