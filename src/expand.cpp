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

bool contains(const Vec<Token>& idents, const Token& ident) {
  for (const Token& t : idents) {
    if (t.text == ident.text) return true;
  }
  return false;
}

// `u8`, `bool`, `f64`, ...: a primitive that is a value of its own.
bool is_scalar(const Token& ident) {
  static const char* const kScalars[] = {"bool", "char", "u8",  "u16",  "u32",   "u64",   "u128", "i8",
                                         "i16",  "i32",  "i64", "i128", "usize", "isize", "f32",  "f64"};
  if (ident.raw) return false;
  for (const char* p : kScalars) {
    if (ident.is_ident(p)) return true;
  }
  return false;
}

// A type that plainly has no destructor: a borrow, a raw pointer, a scalar,
// `!`, or a tuple or array of those. Dropping a value of it does nothing, so
// when the future drops it makes no difference.
bool has_no_destructor(const Type& ty) {
  switch (ty.kind) {
    case TypeKind::Reference:
    case TypeKind::Ptr:
    case TypeKind::Never:
      return true;
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      if (path.qself || path.path.segments.size() != 1) return false;
      const PathSegment& seg = *path.path.segments[0];
      return !seg.colons.present() && !seg.angle && !seg.paren && is_scalar(seg.ident);
    }
    case TypeKind::Tuple:
      for (const auto& e : static_cast<const TypeTuple&>(ty).elems) {
        if (!has_no_destructor(*e.value)) return false;
      }
      return true;
    case TypeKind::Array:
      return has_no_destructor(*static_cast<const TypeArray&>(ty).elem);
    case TypeKind::Paren:
      return has_no_destructor(*static_cast<const TypeParen&>(ty).elem);
    case TypeKind::Group:
      return has_no_destructor(*static_cast<const TypeGroup&>(ty).elem);
    // Only what plainly has none: anything else keeps its move.
    case TypeKind::Slice:
    case TypeKind::Infer:
    case TypeKind::ImplTrait:
    case TypeKind::TraitObject:
    case TypeKind::BareFn:
    case TypeKind::Macro:
      return false;
  }
  return false;
}

// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const Lifetime& lt) { return !lt.present() || lt.is("_"); }

}  // namespace

// ---------------------------------------------------------------------------
// Generated names

GeneratedNames::GeneratedNames(const Vec<Text>& written, Arena& arena) : arena_(arena) {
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

Text GeneratedNames::unused(const char* base) {
  Text name = text_of(base);
  for (unsigned n = 1; taken(name); ++n) name = numbered_name(arena_, base, n);
  return name;
}

Lifetime GeneratedNames::next_fresh() {
  Text name;
  do {
    name = numbered_name(arena_, kFreshLifetime, next_index_++);
  } while (taken(name));
  return make_lifetime(name);
}

// ---------------------------------------------------------------------------
// The one walk over the signature

void ReferenceVisitor::visit_signature(Signature& sig) {
  place_ = Place::Elsewhere;
  for (auto& e : sig.generics.params) visit_generic_param(*e.value);
  if (sig.generics.where_clause) {
    for (auto& e : sig.generics.where_clause->predicates) visit_where_predicate(*e.value);
  }
  place_ = Place::Input;
  for (auto& e : sig.inputs) visit_fn_arg(*e.value);
  place_ = Place::Output;
  visit_return_type(sig.output);
  place_ = Place::Elsewhere;
}

void ReferenceVisitor::visit_generic_param(GenericParam& param) {
  if (const auto* p = as<TypeParam>(&param)) type_params.push_back(p->ident);
  if (const auto* p = as<ConstParam>(&param)) const_params.push_back(p->ident);
  walk_generic_param(*this, param);
}

void ReferenceVisitor::visit_pat_type(PatType& arg) {
  HeldArg held{arg.ty, static_cast<uint32_t>(held_names.size()), 0, false, false};
  arg_ = &held;
  walk_pat_type(*this, arg);
  arg_ = nullptr;
  held.count = static_cast<uint32_t>(held_names.size()) - held.first;
  if (held.count != 0) held_args.push_back(held);
}

// A lifetime the inputs hold: an elided one gets a name once the walk is
// done; a written one is recorded once.
void ReferenceVisitor::record(Lifetime& lifetime, bool unnamed) {
  if (unnamed) {
    if (in_receiver_) {
      // Every borrow the receiver holds is the one `'life_self`.
      for (size_t i = 0; i < collected.size(); ++i) {
        if (collected[i].receiver && collected[i].kind == ArgLifetime::Fresh) {
          elided.push_back(Elided{&lifetime, i});
          return;
        }
      }
    }
    // Elided lifetimes get fresh names; generated names are never shared.
    elided.push_back(Elided{&lifetime, collected.size()});
    collected.push_back(ArgLifetime{ArgLifetime::Fresh, in_receiver_, Lifetime{}});
    return;
  }
  for (const ArgLifetime& a : collected) {
    if (a.kind == ArgLifetime::Named && a.receiver == in_receiver_ && a.value.ident.text == lifetime.ident.text) return;
  }
  collected.push_back(ArgLifetime{ArgLifetime::Named, in_receiver_, lifetime});
}

void ReferenceVisitor::visit_lifetime(Lifetime& lifetime) {
  written.push_back(lifetime.ident.text);
  if (lifetime.is("_")) note_unnamed();
  // A lifetime carried in a path's generic arguments or in a bound is a borrow too.
  if (in_inputs()) record(lifetime, lifetime.is("_"));
}

void ReferenceVisitor::visit_receiver(Receiver& receiver) {
  has_receiver = true;
  in_receiver_ = true;
  if (receiver.is_reference()) {
    Lifetime& lifetime = receiver.reference->lifetime;
    if (lifetime.present()) written.push_back(lifetime.ident.text);
    record(lifetime, is_elided(lifetime));
  } else if (receiver.ty) {
    // `self: &Self` and `self: Pin<&mut Self>` borrow like `&self`; a typed
    // receiver that holds no borrow (`Box<Self>`, `Arc<Self>`) owns `Self`.
    const size_t before = collected.size();
    visit_type(*receiver.ty);
    owns_self = collected.size() == before;
  } else {
    owns_self = true;
  }
  in_receiver_ = false;
}

void ReferenceVisitor::visit_reference(TypeReference& ty) {
  if (ty.lifetime.present()) written.push_back(ty.lifetime.ident.text);
  if (is_elided(ty.lifetime)) note_unnamed();
  if (in_inputs()) {
    record(ty.lifetime, is_elided(ty.lifetime));
    // A borrow inside a borrow is covered by the outer one.
    names_only(true, [&] { visit_type(*ty.elem); });
    return;
  }
  if (place_ == Place::Output && is_elided(ty.lifetime)) output_may_elide = true;
  visit_type(*ty.elem);
}

void ReferenceVisitor::visit_impl_trait(TypeImplTrait& ty) {
  if (!in_inputs()) {
    walk_bounds(*this, ty.bounds);
    return;
  }
  // An `impl Trait` argument is an anonymous type parameter: it is bounded
  // like a named one, whole, whatever its bounds name.
  const bool outer = in_impl_trait_;
  in_impl_trait_ = true;
  walk_bounds(*this, ty.bounds);
  in_impl_trait_ = outer;
  opaque_args.push_back(&ty);
}

// A lifetime left elided in an argument's type: inside a borrow the inputs
// name, it stays elided, and the type cannot stand in a where clause.
void ReferenceVisitor::note_unnamed() {
  if (arg_ && in_referent_ && !higher_ranked_) arg_->elided = true;
}

// `Self`, or a name in capitals that the function does not declare (`T`,
// `IO`, `T::Item`, but not `RGB<u8>`, a type with arguments): a parameter of
// the impl block or the trait, held by value.
void ReferenceVisitor::note_held(const TypePath& path) {
  if (path.qself || path.path.empty()) return;
  const PathSegment& first = *path.path.segments[0];
  if (first.colons.present()) return;
  if (first.ident.is_ident("Self")) {
    if (in_inputs()) names_self = true;
    return;
  }
  if (!arg_ || first.angle || first.paren || !reads_as_type_param(first.ident)) return;
  if (contains(type_params, first.ident) || contains(const_params, first.ident)) return;
  for (uint32_t i = arg_->first; i < held_names.size(); ++i) {
    if (held_names[i].text == first.ident.text) return;
  }
  held_names.push_back(first.ident);
}

void ReferenceVisitor::visit_output_path(const TypePath& path) {
  if (path.qself || path.path.segments.size() != 1) {
    output_may_elide = true;
    return;
  }
  const PathSegment& seg = *path.path.segments[0];
  if (seg.colons.present() || seg.angle || seg.paren) {
    output_may_elide = true;
    return;
  }
  if (is_scalar(seg.ident) || seg.ident.is_ident("str") || seg.ident.is_ident("Self")) return;
  if (!contains(type_params, seg.ident)) output_may_elide = true;
}

// Every kind of type is decided here.
void ReferenceVisitor::visit_type(Type& ty) {
  const bool output = place_ == Place::Output;
  switch (ty.kind) {
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      // The receiver's own type is bounded as the receiver; an `impl Trait`
      // argument is bounded whole; a borrow bounds what it points at. A
      // callback's types are held as they are.
      if (place_ == Place::Input && !in_receiver_ && !in_impl_trait_ && !in_referent_) note_held(path);
      if (output) visit_output_path(path);
      break;
    }
    case TypeKind::Reference:
      visit_reference(static_cast<TypeReference&>(ty));
      return;
    case TypeKind::ImplTrait:
      if (output) output_may_elide = output_opaque = true;
      if (arg_) arg_->opaque = true;
      visit_impl_trait(static_cast<TypeImplTrait&>(ty));
      return;
    case TypeKind::BareFn:
      // Higher-ranked: a fn pointer accepts a borrow of any lifetime.
      if (output) output_may_elide = true;
      if (in_inputs()) {
        names_only(false, [&] { walk_type(*this, ty); });
        return;
      }
      break;
    case TypeKind::Macro: {
      // A macro may expand to any type; its tokens are all there is to read.
      const auto& mac = static_cast<const TypeMacro&>(ty);
      scan(mac.tokens);
      if (output) {
        output_may_elide = true;
        for (const Token& t : mac.tokens) output_opaque |= t.is_ident("impl");
      }
      break;
    }
    case TypeKind::TraitObject:
      if (output) output_may_elide = true;
      break;
    case TypeKind::Ptr: {
      // `*const impl Sized + 'vortelle` would be ambiguous.
      auto& ptr = static_cast<TypePtr&>(ty);
      if (in_inputs() && ptr.elem->kind == TypeKind::ImplTrait) parenthesise.push_back(&ptr.elem);
      break;
    }
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Tuple:
    case TypeKind::Paren:
    case TypeKind::Group:
    case TypeKind::Never:
    case TypeKind::Infer:
      break;
  }
  walk_type(*this, ty);
}

// `Fn(..) -> ..` sugar is higher-ranked like a fn pointer.
void ReferenceVisitor::visit_paren_args(ParenArgs& args) {
  if (in_inputs()) {
    names_only(false, [&] { walk_paren_args(*this, args); });
    return;
  }
  walk_paren_args(*this, args);
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  switch (bound.kind) {
    case TypeParamBoundKind::Trait:
      // A `for<..>` bound keeps its elision and records nothing.
      if (in_inputs() && !static_cast<const TraitBound&>(bound).binder.empty()) {
        names_only(false, [&] { walk_type_param_bound(*this, bound); });
        return;
      }
      break;
    case TypeParamBoundKind::Lifetime:
      break;
    case TypeParamBoundKind::Verbatim:
      scan(static_cast<const VerbatimBound&>(bound).tokens);
      break;
  }
  walk_type_param_bound(*this, bound);
}

void ReferenceVisitor::visit_binder(Tokens binder) { scan(binder); }

// Tokens no node holds: a `'` followed by a name.
void ReferenceVisitor::scan(Tokens tokens) {
  for (uint32_t i = 0; i + 1 < tokens.size; ++i) {
    if (tokens.data[i].is_punct('\'') && tokens.data[i + 1].is_ident()) written.push_back(tokens.data[i + 1].text);
  }
}

// ---------------------------------------------------------------------------
// The plan

namespace {

// `name` or `mut name`: rebound under its own name.
PatIdent* plain_binding(Pat& pat) {
  auto* ident = as<PatIdent>(&pat);
  if (!ident || ident->sub || ident->by_ref.present()) return nullptr;
  return ident;
}

// The declared output, or `()`.
Type* output_or_unit(Arena& arena, const ReturnType& declared) {
  if (declared.ty) return declared.ty;
  auto* unit = arena.node<TypeTuple>();
  unit->paren.present = true;
  return unit;
}

// How the body can check its output against the declared return type.
OutputCheck output_check(const ReturnType& ret, const ReferenceVisitor& visitor) {
  if (!ret.ty) return OutputCheck::Unit;
  const auto* tuple = as<TypeTuple>(ret.ty);
  if (tuple && tuple->elems.empty()) return OutputCheck::Unit;
  if (ret.ty->kind == TypeKind::Never) return OutputCheck::Unnamed;
  // `impl Trait` cannot be written as the type of a `let`.
  return visitor.output_opaque ? OutputCheck::Unnamed : OutputCheck::Typed;
}

// The type is written starting with `for<..>`, which at the start of a
// where predicate would bind the predicate, not the type.
bool starts_with_binder(const Type& ty) {
  switch (ty.kind) {
    case TypeKind::BareFn:
      return !static_cast<const TypeBareFn&>(ty).binder.empty();
    case TypeKind::TraitObject: {
      // `for<'a> Fn(&'a u8)` without `dyn`, as edition 2015 wrote it.
      const auto& object = static_cast<const TypeTraitObject&>(ty);
      if (object.dyn_tok.present() || object.bounds.empty()) return false;
      const auto* first = as<TraitBound>(object.bounds[0].value);
      return first && !first->paren.present && !first->binder.empty();
    }
    case TypeKind::Path:
    case TypeKind::Reference:
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Tuple:
    case TypeKind::Paren:
    case TypeKind::Group:
    case TypeKind::Never:
    case TypeKind::Infer:
    case TypeKind::ImplTrait:
    case TypeKind::Macro:
      return false;
  }
  return false;
}

// What the arguments hold of the impl block's or the trait's parameters
// (`T`, `K`, `CAP`), by name only where the argument's type is that name;
// otherwise the whole type outlives the future (`Vec<T>`, `Buf<CAP>`,
// `fn(T) -> u8`), since a name in capitals may be a const. A type that no
// where clause may write (one holding an `impl Trait`, or a borrow of an
// elided lifetime) is bounded by its names.
void held_by_value(const ReferenceVisitor& visitor, Vec<Outlives>& out) {
  Vec<Token> named;
  auto by_name = [&](const Token& name) {
    if (contains(named, name)) return;
    named.push_back(name);
    out.push_back(Outlives{name, nullptr, false, Lifetime{}});
  };
  for (const ReferenceVisitor::HeldArg& arg : visitor.held_args) {
    const Token& first = visitor.held_names[arg.first];
    const auto* path = as<TypePath>(arg.ty);
    const bool just_the_name = path && !path->qself && path->path.segments.size() == 1 &&
                               !path->path.segments[0]->colons.present() && !path->path.segments[0]->angle &&
                               !path->path.segments[0]->paren && path->path.segments[0]->ident.text == first.text;
    if (just_the_name) {
      by_name(first);
    } else if (!arg.opaque && !arg.elided) {
      out.push_back(Outlives{Token{}, arg.ty, starts_with_binder(*arg.ty), Lifetime{}});
    } else {
      for (uint32_t i = 0; i < arg.count; ++i) by_name(visitor.held_names[arg.first + i]);
    }
  }
}

// The boxed future with a generated `'vortelle`: every elided borrow named,
// and everything the future holds bounded by it.
void plan_generated_lifetime(Plan& plan, ReferenceVisitor& visitor, Arena& arena) {
  GeneratedNames names(visitor.written, arena);
  plan.names_borrows = true;
  plan.future = names.future();
  for (ArgLifetime& a : visitor.collected) {
    if (a.kind == ArgLifetime::Fresh) a.value = a.receiver ? names.receiver() : names.next_fresh();
  }
  for (const ReferenceVisitor::Elided& e : visitor.elided)
    plan.slots.push_back(LifetimeSlot{e.at, visitor.collected[e.entry].value});
  plan.lifetimes = visitor.collected;
  plan.opaque_args = visitor.opaque_args;

  plan.parenthesise = visitor.parenthesise;

  // A receiver bounds `Self` already: by `'life_self`, whose borrow implies
  // it, or by `Self: 'vortelle`. Without one, a `Self` the arguments hold by
  // value is bounded here.
  const bool holds_self = visitor.owns_self || (!visitor.has_receiver && visitor.names_self);
  Vec<Outlives> held;
  held_by_value(visitor, held);
  plan.bounded = !visitor.type_params.empty() || !visitor.opaque_args.empty() || holds_self || !held.empty() ||
                 !visitor.collected.empty();
  if (!plan.bounded) return;
  // Every type parameter of the function, then what the arguments hold of
  // the impl block's or the trait's, every argument lifetime, the
  // receiver's lifetimes, and `Self` when the future holds it.
  for (const Token& t : visitor.type_params) plan.predicates.push_back(Outlives{t, nullptr, false, Lifetime{}});
  plan.predicates.append(held.data(), held.size());
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : visitor.collected) {
      if (a.receiver == receiver) plan.predicates.push_back(Outlives{Token{}, nullptr, false, a.value});
    }
  }
  if (holds_self) plan.predicates.push_back(Outlives{make_ident("Self"), nullptr, false, Lifetime{}});

  bool named_elided = false;
  for (const ArgLifetime& a : visitor.collected) named_elided |= a.kind == ArgLifetime::Fresh;
  // `unknown_lints` keeps compilers that predate the lint quiet.
  plan.allow_mismatched_lifetimes = named_elided && visitor.output_may_elide;
}

// Finds a `ref mut` binding anywhere in a pattern: what the pattern
// destructures must then be a mutable place.
class RefMutFinder : public VisitMut {
 public:
  bool found = false;
  void visit_pat(Pat& pat) override {
    if (const auto* p = as<PatIdent>(&pat)) found |= p->by_ref.present() && p->mut_tok.present();
    walk_pat(*this, pat);
  }
  void visit_type(Type&) override {}  // paths in a pattern bind nothing
};

bool takes_ref_mut(Pat& pat) {
  RefMutFinder finder;
  finder.visit_pat(pat);
  return finder.found;
}

// Every argument that may have a destructor is moved into the future by a
// statement, in the order a plain `async fn` takes them: each is then
// dropped after the body's locals, in the same order.
void plan_moves(Plan& plan, Signature& sig, Arena& arena) {
  // `self` cannot be rebound, so the future captures it whole; it is then
  // dropped after everything else, as the first argument of a plain `async fn` is.
  if (plan.owns_self)
    plan.moves.push_back(ArgMove{ArgMove::CaptureSelf, sig.inputs[0].value, nullptr, Token{}, false, false});
  size_t position = 0;
  for (auto& input : sig.inputs) {
    const size_t index = position++;
    auto* typed = as<PatType>(input.value);
    if (!typed) continue;
    if (PatIdent* ident = plain_binding(*typed->pat)) {
      // Captured as it is, it is held once, as a future boxed by hand holds
      // it, and dropping it earlier or later makes no difference. Its `mut`
      // stays in the signature.
      if (has_no_destructor(*typed->ty)) continue;
      // `let _guard = _guard;` reads a binding the user marked unused, and
      // a pedantic lint says so about code the user never wrote.
      const Text name = ident->ident.text;
      const bool underscore = name.size > 1 && name.data[0] == '_';
      plan.moves.push_back(ArgMove{ArgMove::Rebind, typed, ident, ident->ident, underscore, false});
      continue;
    }
    // Moved in whole first, then destructured, so that the parts the pattern
    // does not bind are dropped with the rest of the arguments.
    const Token value = make_ident(numbered_name(arena, kArgument, index), kMixedSite);
    plan.moves.push_back(ArgMove{ArgMove::Destructure, typed, typed->pat, value, false, takes_ref_mut(*typed->pat)});
  }
}

// ---------------------------------------------------------------------------
// A trait's default method: what its future needs of `Self`

// How the future holds `Self`, which decides the auto traits it needs of it.
enum class SelfHold : uint8_t {
  Nothing,
  Shared,       // `&self`: `Sync` makes the borrow `Send` and `Sync`
  Unique,       // `&mut self`, `self`, `Box<Self>`, `Pin<&mut Self>`, a `Self` value
  SharedOwner,  // `Arc<Self>`: `Send` and `Sync` both, for either
  LocalOwner,   // `Rc<Self>`: never `Send` nor `Sync`
};

SelfHold held_through(const Type& ty) {
  switch (ty.kind) {
    case TypeKind::Reference:
      return static_cast<const TypeReference&>(ty).mut_tok.present() ? SelfHold::Unique : SelfHold::Shared;
    case TypeKind::Paren:
      return held_through(*static_cast<const TypeParen&>(ty).elem);
    case TypeKind::Group:
      return held_through(*static_cast<const TypeGroup&>(ty).elem);
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      if (path.qself || path.path.empty()) return SelfHold::Unique;
      const PathSegment& last = *path.path.segments[path.path.segments.size() - 1];
      if (last.ident.is_ident("Arc")) return SelfHold::SharedOwner;
      if (last.ident.is_ident("Rc")) return SelfHold::LocalOwner;
      // `Pin<P>` holds `Self` as `P` does.
      if (last.ident.is_ident("Pin") && last.angle && last.angle->args.size() == 1) {
        if (const auto* arg = as<TypeArg>(last.angle->args[0].value)) return held_through(*arg->ty);
      }
      return SelfHold::Unique;
    }
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Tuple:
    case TypeKind::Never:
    case TypeKind::Infer:
    case TypeKind::ImplTrait:
    case TypeKind::TraitObject:
    case TypeKind::BareFn:
    case TypeKind::Macro:
      return SelfHold::Unique;
  }
  return SelfHold::Unique;
}

bool names_self_token(Tokens tokens) {
  for (const Token& t : tokens) {
    if (t.is_ident("Self")) return true;
  }
  return false;
}

SelfHold self_hold(const ItemFn& fn, const ReferenceVisitor& visitor) {
  const Receiver* receiver = fn.sig.inputs.empty() ? nullptr : as<Receiver>(fn.sig.inputs[0].value);
  if (receiver) {
    if (receiver->reference) return receiver->reference->mut_tok.present() ? SelfHold::Unique : SelfHold::Shared;
    return receiver->ty ? held_through(*receiver->ty) : SelfHold::Unique;
  }
  // Without a receiver, a `Self` value may be held across an `.await`.
  return visitor.names_self || names_self_token(fn.block.stmts) ? SelfHold::Unique : SelfHold::Nothing;
}

// `Send` or `Sync` itself, as a bound: `Sync`, `::core::marker::Sync`.
bool is_auto_trait(const TypeParamBound& bound, const char* name) {
  const auto* trait = as<TraitBound>(&bound);
  if (!trait || !trait->modifiers.empty() || !trait->binder.empty() || trait->path.empty()) return false;
  const PathSegment& last = *trait->path.segments[trait->path.segments.size() - 1];
  return !last.angle && !last.paren && last.ident.is_ident(name);
}

// What a list of bounds on `Self` gives already.
void said_of_self(const Punctuated<TypeParamBound>& bounds, bool& send, bool& sync) {
  for (const auto& e : bounds) {
    send |= is_auto_trait(*e.value, "Send");
    sync |= is_auto_trait(*e.value, "Sync");
  }
}

void said_in_where(const Generics& generics, bool& send, bool& sync) {
  if (!generics.where_clause) return;
  for (const auto& e : generics.where_clause->predicates) {
    const auto* pred = as<PredicateType>(e.value);
    const auto* ty = pred ? as<TypePath>(pred->bounded_ty) : nullptr;
    if (!ty || ty->qself || ty->path.segments.size() != 1 || !ty->path.segments[0]->ident.is_ident("Self")) continue;
    if (pred->binder.empty()) said_of_self(pred->bounds, send, sync);
  }
}

// The span of a type's first and last tokens.
void span_of(const Type& ty, Span& start, Span& end) {
  TokenStream ts;
  print_type(ts, ty);
  start = ts.empty() ? kCallSite : ts[0].span;
  end = ts.empty() ? kCallSite : ts.back().span;
}

// The default method's body calls the method again through `Self`:
// `self.walk(..)`, `self.walk::<T>(..)`, `Self::walk(..)`, `Walk::walk(..)`
// with the trait's name, `<Self as Walk>::walk(..)`. The name in the call,
// or null.
const Token* recursive_call(const ItemFn& fn, const ItemBlock* block) {
  const Tokens ts = fn.block.stmts;
  const Text name = fn.sig.ident.text;
  const Text trait = block ? block->name.text : Text{};
  for (uint32_t i = 0; i + 2 < ts.size; ++i) {
    const Token& t = ts.data[i];
    const bool path = i + 3 < ts.size && ts.data[i + 1].is_punct(':') && ts.data[i + 2].is_punct(':');
    uint32_t at = 0;
    if (t.is_ident("self") && ts.data[i + 1].is_punct('.')) {
      at = i + 2;
    } else if (path &&
               (t.is_ident("Self") || (t.is_ident() && trait.size != 0 && t.text == trait) || t.is_punct('>'))) {
      at = i + 3;
    } else {
      continue;
    }
    if (at >= ts.size || !ts.data[at].is_ident() || ts.data[at].text != name) continue;
    const Token* after = at + 1 < ts.size ? &ts.data[at + 1] : nullptr;
    if (after && (after->is_open(Delimiter::Parenthesis) || after->is_punct(':'))) return &ts.data[at];
  }
  return nullptr;
}

// The bound a trait's default method needs of `Self` for its future's auto
// traits, less what the trait's supertraits or where clause, or the
// method's own where clause, say already; and the combinations that cannot
// work, each with what works instead.
void plan_default_method(Plan& plan, const ItemFn& fn, const ReferenceVisitor& visitor, const ItemBlock* block,
                         Arena& arena) {
  if (plan.args.form == ReturnForm::ImplFuture) {
    if (const Token* call = recursive_call(fn, block)) {
      Failure f = error_at(arena, call->span,
                           "a default method that recurses through `Self` cannot return `impl Future`: use "
                           "`#[vortelle]` on it");
      plan.error = f.error;
      plan.args.form = ReturnForm::Boxed;
    }
  }
  const SelfHold hold = self_hold(fn, visitor);
  bool send = false, sync = false;
  switch (hold) {
    case SelfHold::Nothing:
      break;
    case SelfHold::Shared:
      sync = plan.args.require_send || plan.args.require_sync;
      break;
    case SelfHold::Unique:
      send = plan.args.require_send;
      sync = plan.args.require_sync;
      break;
    case SelfHold::SharedOwner:
      send = sync = plan.args.require_send || plan.args.require_sync;
      break;
    case SelfHold::LocalOwner:
      if (plan.args.require_send || plan.args.require_sync) {
        const auto& receiver = static_cast<const Receiver&>(*fn.sig.inputs[0].value);
        Failure f = error_at(arena, kCallSite,
                             plan.args.require_send
                                 ? "a default method taking `self: Rc<Self>` cannot return a `Send` future: use "
                                   "`#[vortelle(?Send)]`"
                                 : "a default method taking `self: Rc<Self>` cannot return a `Sync` future: use "
                                   "`#[vortelle(?Send)]`");
        span_of(*receiver.ty, f.error->start, f.error->end);
        if (!plan.error) plan.error = f.error;
        plan.args.require_send = plan.args.require_sync = false;
      }
      break;
  }
  bool said_send = false, said_sync = false;
  if (block) {
    said_of_self(block->supertraits, said_send, said_sync);
    said_in_where(block->generics, said_send, said_sync);
  }
  said_in_where(fn.sig.generics, said_send, said_sync);
  plan.self_send = send && !said_send;
  plan.self_sync = sync && !said_sync;
}

}  // namespace

Plan plan(ItemFn& fn, const RecursionArgs& args, Context context, const ItemBlock* block, Arena& arena) {
  Signature& sig = fn.sig;
  Plan plan;
  plan.context = context;
  plan.args = args;
  plan.declaration = fn.is_declaration();
  for (const Token& t : fn.vis) plan.allow_must_use_candidate |= t.is_ident("pub");
  ReferenceVisitor visitor;
  visitor.visit_signature(sig);
  // A trait's methods are not asked.
  plan.allow_unused_self = !plan.declaration && context != Context::Trait && visitor.has_receiver && !visitor.owns_self;
  switch (context) {
    case Context::Trait:
      if (!plan.declaration) plan_default_method(plan, fn, visitor, block, arena);
      break;
    case Context::Item:
    case Context::Impl:
      // A method in an impl knows its `Self`; a lone one cannot tell what it is in.
      break;
  }
  plan.owns_self = visitor.owns_self;
  plan.output = output_or_unit(arena, sig.output);
  // The body checks its output against the declared type, written out.
  print_type(plan.output_type, *plan.output);
  plan.check = output_check(sig.output, visitor);
  switch (plan.args.form) {
    case ReturnForm::Boxed:
      plan_generated_lifetime(plan, visitor, arena);
      break;
    case ReturnForm::ImplFuture:
      break;
    case ReturnForm::BoxedWithLifetime:
      // The signature's lifetimes stay as written, late-bound where they
      // were, so the function fits a trait's declaration and `for<'a> fn`.
      plan.bounded = true;
      plan.future = plan.args.lifetime;
      break;
  }
  // A declaration has no body to move anything into: its inputs stay as
  // written, where rustc allows only names and `_`.
  if (!plan.declaration) plan_moves(plan, sig, arena);
  switch (plan.check) {
    case OutputCheck::Typed:
      plan.binds_output = !plan.declaration;
      break;
    case OutputCheck::Unnamed:
      // Nothing to check, but with arguments moved in, the tail's
      // temporaries must still drop before them.
      plan.binds_output = !plan.moves.empty();
      break;
    case OutputCheck::Unit:
      break;
  }
  return plan;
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

// `(Type)`
Type* parenthesised(Arena& arena, Type* ty) {
  auto* paren = arena.node<TypeParen>();
  paren->paren.present = true;
  paren->elem = ty;
  return paren;
}

// `Type: 'future`, for a type as written.
WherePredicate* outlives(Arena& arena, Type* bounded, const Lifetime& future) {
  auto* pred = arena.node<PredicateType>();
  pred->bounded_ty = bounded;
  pred->colon = colon();
  auto* bound = arena.node<LifetimeBound>();
  bound->lifetime = future;
  pred->bounds.append(arena, bound);
  return pred;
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

// `#[allow(<lint>, ...)]`; a lint may be a path (`clippy::x`).
void allow(TokenBuilder& b, const char* const* lints, size_t n) {
  b.punct("#").group(Delimiter::Bracket, [&](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [&](TokenBuilder& list) {
      for (size_t i = 0; i < n; ++i) {
        const char* lint = lints[i];
        if (i != 0) list.punct(",");
        for (const char* sep; (sep = std::strstr(lint, "::")) != nullptr; lint = sep + 2)
          list.append(make_ident(Text{lint, static_cast<uint32_t>(sep - lint)})).punct("::");
        list.ident(lint);
      }
    });
  });
}

void allow(TokenBuilder& b, std::initializer_list<const char*> lints) { allow(b, lints.begin(), lints.size()); }

// The fresh lifetimes, the arguments' before the receiver's, then the future's.
void declare_lifetimes(Generics& generics, const Plan& plan, Arena& arena) {
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : plan.lifetimes) {
      if (a.receiver == receiver && a.kind == ArgLifetime::Fresh)
        generics.params.push(arena, lifetime_param(arena, a.value));
    }
  }
  generics.params.push(arena, lifetime_param(arena, plan.future));
}

// After the user's predicates, each of what the future holds outlives it.
void bound_by_future(Generics& generics, const Plan& plan, Arena& arena) {
  if (!generics.where_clause) {
    generics.where_clause = arena.make<WhereClause>();
    generics.where_clause->where_tok = make_ident("where");
  }
  auto& predicates = generics.where_clause->predicates;
  for (const Outlives& o : plan.predicates) {
    if (o.type_name.present()) {
      predicates.push(arena, outlives(arena, o.type_name, plan.future));
    } else if (o.type) {
      predicates.push(arena, outlives(arena, o.parenthesised ? parenthesised(arena, o.type) : o.type, plan.future));
    } else {
      predicates.push(arena, outlives(arena, o.lifetime, plan.future));
    }
  }
}

// `Self: ::core::marker::Send + ::core::marker::Sync`, as the plan says, last.
void bound_self(Generics& generics, const Plan& plan, Arena& arena) {
  if (!plan.self_send && !plan.self_sync) return;
  if (!generics.where_clause) {
    generics.where_clause = arena.make<WhereClause>();
    generics.where_clause->where_tok = make_ident("where");
  }
  auto* pred = arena.node<PredicateType>();
  pred->bounded_ty = named_type(arena, make_ident("Self"));
  pred->colon = colon();
  if (plan.self_send) pred->bounds.push(arena, trait_bound(arena, core_path(arena, "marker", "Send")), '+');
  if (plan.self_sync) pred->bounds.push(arena, trait_bound(arena, core_path(arena, "marker", "Sync")), '+');
  generics.where_clause->predicates.push(arena, pred);
}

// The argument's pattern, as the signature now has it: a rebound name loses
// its `mut` (the binding inside the future is the one the body mutates), a
// destructured one becomes the generated name. The pattern as written stays
// for the body.
void take_pattern(const ArgMove& move, Arena& arena) {
  auto* typed = static_cast<PatType*>(move.input);
  switch (move.kind) {
    case ArgMove::CaptureSelf:
      return;
    case ArgMove::Rebind: {
      const auto& written = static_cast<const PatIdent&>(*move.pat);
      if (!written.mut_tok.present()) return;
      auto* ident = arena.node<PatIdent>();
      *ident = written;
      ident->mut_tok = Token{};
      typed->pat = ident;
      return;
    }
    case ArgMove::Destructure: {
      auto* generated = arena.node<PatIdent>();
      generated->ident = move.name;
      typed->pat = generated;
      return;
    }
  }
}

}  // namespace

void transform_sig(Signature& sig, const Plan& plan, Arena& arena) {
  sig.async_tok = Token{};
  for (const LifetimeSlot& slot : plan.slots) *slot.at = slot.name;
  for (TypeImplTrait* ty : plan.opaque_args) {
    auto* bound = arena.node<LifetimeBound>();
    bound->lifetime = plan.future;
    ty->bounds.push(arena, bound, '+');
  }
  for (Type** slot : plan.parenthesise) *slot = parenthesised(arena, *slot);
  for (const ArgMove& move : plan.moves) take_pattern(move, arena);
  if (plan.names_borrows && plan.bounded) {
    declare_lifetimes(sig.generics, plan, arena);
    bound_by_future(sig.generics, plan, arena);
  }
  bound_self(sig.generics, plan, arena);
  switch (plan.args.form) {
    case ReturnForm::Boxed:
    case ReturnForm::BoxedWithLifetime:
      sig.output = boxed_future(arena, plan.output, plan.bounded ? &plan.future : nullptr, plan.args);
      return;
    case ReturnForm::ImplFuture:
      sig.output = impl_future(arena, plan.output, plan.args);
      return;
  }
}

namespace {

// One `#[allow(..)]` before the item's other attributes, for every lint
// the plan says the generated signature would earn.
void allow_on_item(ItemFn& fn, const Plan& plan, Arena& arena) {
  const char* lints[5];
  size_t n = 0;
  if (plan.allow_mismatched_lifetimes) {
    // `unknown_lints` keeps compilers that predate the lint quiet.
    lints[n++] = "unknown_lints";
    lints[n++] = "mismatched_lifetime_syntaxes";
  }
  if (plan.allow_must_use_candidate) lints[n++] = "clippy::must_use_candidate";
  if (plan.allow_unused_self) lints[n++] = "clippy::unused_self";
  // On the item, one attribute for all: on the `let` it would cover the
  // user's block just the same.
  if (plan.binds_output) lints[n++] = "clippy::diverging_sub_expression";
  if (n == 0) return;
  TokenBuilder b;
  allow(b, lints, n);
  auto* attr = arena.make<Attribute>();
  attr->tokens = copy_tokens(arena, b.tokens().all());
  fn.attrs.insert(arena, 0, attr);
}

void expand_fn(ItemFn& fn, const RecursionArgs& args, Context context, const ItemBlock* block, Arena& arena,
               Vec<const SyntaxError*>& errors) {
  const Plan p = plan(fn, args, context, block, arena);
  if (p.error) errors.push_back(p.error);
  allow_on_item(fn, p, arena);
  transform_sig(fn.sig, p, arena);
  if (!p.declaration) transform_block(fn.block, p, arena);
}

// The arguments of `#[vortelle(..)]`, `#[vortelle]` or `#[path::vortelle(..)]`
// in `attr`, into `args`: false when it is another attribute.
bool own_attribute(const Attribute& attr, Tokens& args) {
  const Tokens ts = attr.tokens;
  if (attr.inner || ts.size < 3 || !ts.data[1].is_open(Delimiter::Bracket)) return false;
  const uint32_t close = 1 + ts.data[1].skip;
  uint32_t i = 2;
  const Token* last = nullptr;
  if (i + 1 < close && ts.data[i].is_punct(':') && ts.data[i + 1].is_punct(':')) i += 2;
  while (i < close && ts.data[i].is_ident()) {
    last = &ts.data[i++];
    if (i + 1 < close && ts.data[i].is_punct(':') && ts.data[i + 1].is_punct(':')) {
      i += 2;
      continue;
    }
    break;
  }
  if (!last || last->raw || !last->is_ident("vortelle")) return false;
  if (i == close) {
    args = Tokens{};
    return true;
  }
  if (!ts.data[i].is_open(Delimiter::Parenthesis) || i + ts.data[i].skip + 1 != close) return false;
  args = Tokens{ts.data + i + 1, ts.data[i].skip - 1};
  return true;
}

// An `async fn` in a block may carry the attribute itself: its own
// arguments win, and the attribute goes, since this expansion is its.
RecursionArgs args_of(ItemFn& fn, const RecursionArgs& block_args, Arena& arena, Vec<const SyntaxError*>& errors) {
  List<Attribute> kept;
  RecursionArgs args = block_args;
  bool found = false;
  for (Attribute* attr : fn.attrs) {
    Tokens own;
    if (!found && own_attribute(*attr, own)) {
      found = true;
      TokenStream tokens;
      tokens.append(own);
      Status parsed = parse_recursion_args(tokens, arena, args);
      if (!parsed.ok()) {
        // Said at the method's attribute, where an error of the whole list
        // would say the attribute's call site, the block's; and the method
        // is expanded as the block says.
        SyntaxError& error = parsed.error();
        if (error.start == kCallSite) {
          error.start = attr->tokens.data[0].span;
          error.end = attr->tokens.data[attr->tokens.size - 1].span;
        }
        errors.push_back(&error);
        args = block_args;
      }
      continue;
    }
    kept.append(arena, attr);
  }
  if (found) fn.attrs = kept;
  return args;
}

}  // namespace

void expand(AsyncItem& item, const RecursionArgs& args, Vec<const SyntaxError*>& errors) {
  Arena& arena = *item.arena;
  if (!item.block) {
    expand_fn(item.item, args, Context::Item, nullptr, arena, errors);
    return;
  }
  const Context context = item.block->is_trait ? Context::Trait : Context::Impl;
  for (BlockItem* entry : item.block->items) {
    if (!entry->fn) continue;
    const RecursionArgs own = args_of(*entry->fn, args, arena, errors);
    expand_fn(*entry->fn, own, context, item.block, arena, errors);
  }
}

void print_async_item(TokenStream& out, const AsyncItem& item) {
  if (item.block) {
    print_item_block(out, *item.block);
  } else {
    print_item_fn(out, item.item);
  }
}

// ---------------------------------------------------------------------------
// Body

namespace {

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

// The statements that move the arguments into the future.
void move_arguments(TokenBuilder& b, const Plan& plan) {
  for (const ArgMove& move : plan.moves) {
    switch (move.kind) {
      case ArgMove::CaptureSelf:
        // Under the receiver's own attributes: a `#[cfg]` that removes it removes this too.
        append_attributes(b, static_cast<const Receiver&>(*move.input).attrs);
        b.ident("let").ident("_").punct("=").punct("&").ident("self").punct(";");
        break;
      case ArgMove::Rebind: {
        TokenStream pat;
        print_pat(pat, *move.pat);
        // `let x = x;` shadows a binding with itself, and `let _x = _x;`
        // reads one the user marked unused, to no effect: lints a user may
        // deny say so about code the user never wrote.
        if (move.allow_underscore) {
          allow(b, {"clippy::used_underscore_binding", "clippy::no_effect_underscore_binding", "clippy::shadow_same"});
        } else {
          allow(b, {"clippy::shadow_same"});
        }
        let_statement(b, static_cast<const PatType&>(*move.input).attrs, pat, move.name);
        break;
      }
      case ArgMove::Destructure: {
        const auto& attrs = static_cast<const PatType&>(*move.input).attrs;
        TokenStream pat;
        print_pat(pat, *move.pat);
        TokenStream value;
        if (move.mutable_value) value.push_back(make_ident("mut"));
        value.push_back(move.name);
        let_statement(b, attrs, value, move.name);
        let_statement(b, attrs, pat, move.name);
        break;
      }
    }
  }
}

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
  b.punct(";");
  // A body that never finishes makes the tail unreachable, and that is not
  // the user's doing.
  allow(b, {"unreachable_code"});
  b.append(ret);
}

// What follows the moves inside the future.
void future_body(TokenBuilder& b, const Block& block, const Plan& plan) {
  const Token ret = make_ident(kReturnValue, kMixedSite);
  const bool moved = !plan.moves.empty();
  switch (plan.check) {
    case OutputCheck::Typed:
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
    case OutputCheck::Unit:
      if (!moved) break;
      // `let () =` checks the block is `()` and drops its tail's temporaries
      // before the arguments.
      b.ident("let").group(Delimiter::Parenthesis, [](TokenBuilder&) {}).punct("=");
      user_block(b, block);
      b.punct(";");
      return;
    case OutputCheck::Unnamed:
      if (!plan.binds_output) break;
      bind_and_return(b, block, ret, nullptr);
      return;
  }
  b.append_tokens(block.stmts);
}

}  // namespace

void transform_block(Block& block, const Plan& plan, Arena& arena) {
  TokenBuilder b;
  b.reserve(block.stmts.size + 8 * plan.moves.size() + 2 * plan.output_type.size() + 48);
  b.ident("Box").punct("::").ident("pin").group(Delimiter::Parenthesis, [&](TokenBuilder& call) {
    call.ident("async").ident("move");
    call.group(Delimiter::Brace, block.brace.span, block.brace.open_span, [&](TokenBuilder& body) {
      move_arguments(body, plan);
      future_body(body, block, plan);
    });
  });
  // The new statements go to the arena as they are, not copied again.
  block.stmts = b.take().release_into(arena);
}

}  // namespace vortelle
