/*
 * Walks a syntax tree of function signatures, patterns, types and paths, handing nodes to a
 * visitor as mutable references. The work is split into two mutually recursive halves: a visit
 * method is the hook for one node, and its default body calls the matching walk function, which
 * calls hooks on the node's children. An override therefore replaces the descent below its node,
 * and must call the walk function itself if it still wants the children visited. Whether it does
 * so before or after its own edits decides if the children are seen in their old or new state. No
 * state is kept between calls beyond what the visitor holds.
 */
#include "visit.hpp"

namespace vortelle::syntax {

void VisitMut::visit_signature(Signature& sig) { walk_signature(*this, sig); }
void VisitMut::visit_generic_param(GenericParam& param) { walk_generic_param(*this, param); }
void VisitMut::visit_where_predicate(WherePredicate& pred) { walk_where_predicate(*this, pred); }
void VisitMut::visit_fn_arg(FnArg& arg) { walk_fn_arg(*this, arg); }
void VisitMut::visit_receiver(Receiver& receiver) { walk_receiver(*this, receiver); }
void VisitMut::visit_pat_type(PatType& arg) { walk_pat_type(*this, arg); }
void VisitMut::visit_pat(Pat& pat) { walk_pat(*this, pat); }
void VisitMut::visit_type(Type& ty) { walk_type(*this, ty); }
void VisitMut::visit_type_reference(TypeReference& ty) { walk_type_reference(*this, ty); }
// Goes straight to walk_bounds, as the trait object hook does. Bound lists have no hook of their
// own, so an override sees either the whole type node or the individual bounds.
void VisitMut::visit_type_impl_trait(TypeImplTrait& ty) { walk_bounds(*this, ty.bounds); }
void VisitMut::visit_type_trait_object(TypeTraitObject& ty) { walk_bounds(*this, ty.bounds); }
void VisitMut::visit_type_bare_fn(TypeBareFn& ty) { walk_type_bare_fn(*this, ty); }
void VisitMut::visit_qself(QSelf& qself) { walk_qself(*this, qself); }
void VisitMut::visit_path(Path& path) { walk_path(*this, path); }
void VisitMut::visit_angle_args(AngleArgs& args) { walk_angle_args(*this, args); }
void VisitMut::visit_generic_argument(GenericArgument& arg) { walk_generic_argument(*this, arg); }
void VisitMut::visit_paren_args(ParenArgs& args) { walk_paren_args(*this, args); }
void VisitMut::visit_type_param_bound(TypeParamBound& bound) { walk_type_param_bound(*this, bound); }
// A lifetime is a leaf here, so an override has nothing to walk into.
void VisitMut::visit_lifetime(Lifetime&) {}
void VisitMut::visit_return_type(ReturnType& ret) { walk_return_type(*this, ret); }
// Binder tokens arrive by value and are not parsed further, so lifetimes declared in a binder such
// as for<'a> do not reach visit_lifetime from here, while uses of 'a in the type that follows do.
void VisitMut::visit_binder(Tokens) {}

namespace {
void visit_lifetimes(VisitMut& v, Punctuated<Lifetime>& lifetimes) {
  for (auto& e : lifetimes) v.visit_lifetime(*e.value);
}
}  // namespace

// Where predicates are visited before the arguments and return type, although in source they come
// after them. A visitor that collects generics and their bounds thus has them all before it meets
// the first argument.
void walk_signature(VisitMut& v, Signature& sig) {
  for (auto& e : sig.generics.params) v.visit_generic_param(*e.value);
  if (sig.generics.where_clause) {
    for (auto& e : sig.generics.where_clause->predicates) v.visit_where_predicate(*e.value);
  }
  for (auto& e : sig.inputs) v.visit_fn_arg(*e.value);
  v.visit_return_type(sig.output);
}

void walk_generic_param(VisitMut& v, GenericParam& param) {
  switch (param.kind) {
    case GenericParamKind::Lifetime: {
      // The casts in these switches are unchecked and rely on kind matching the node's real class,
      // so a visitor must not change kind in place.
      auto& p = static_cast<LifetimeParam&>(param);
      v.visit_lifetime(p.lifetime);
      visit_lifetimes(v, p.bounds);
      return;
    }
    case GenericParamKind::Type: {
      auto& p = static_cast<TypeParam&>(param);
      // The parameter's own name is not reported; an override that needs it has to read it in
      // visit_generic_param.
      walk_bounds(v, p.bounds);
      if (p.default_ty) v.visit_type(*p.default_ty);
      return;
    }
    case GenericParamKind::Const: {
      auto& p = static_cast<ConstParam&>(param);
      if (p.ty) v.visit_type(*p.ty);
      return;
    }
  }
}

void walk_where_predicate(VisitMut& v, WherePredicate& pred) {
  switch (pred.kind) {
    case WherePredicateKind::Lifetime: {
      auto& p = static_cast<PredicateLifetime&>(pred);
      v.visit_lifetime(p.lifetime);
      visit_lifetimes(v, p.bounds);
      return;
    }
    case WherePredicateKind::Type: {
      auto& p = static_cast<PredicateType&>(pred);
      v.visit_binder(p.binder);
      v.visit_type(*p.bounded_ty);
      walk_bounds(v, p.bounds);
      return;
    }
  }
}

void walk_fn_arg(VisitMut& v, FnArg& arg) {
  switch (arg.kind) {
    case FnArgKind::Receiver:
      v.visit_receiver(static_cast<Receiver&>(arg));
      return;
    case FnArgKind::Typed:
      v.visit_pat_type(static_cast<PatType&>(arg));
      return;
  }
}

void walk_receiver(VisitMut& v, Receiver& receiver) {
  // A receiver written &'a self reports 'a, but plain &self has no lifetime to report. Code that
  // looks for elided lifetimes has to do so in visit_receiver.
  if (receiver.reference && receiver.reference->lifetime.present()) v.visit_lifetime(receiver.reference->lifetime);
  if (receiver.ty) v.visit_type(*receiver.ty);
}

void walk_pat_type(VisitMut& v, PatType& arg) {
  v.visit_pat(*arg.pat);
  v.visit_type(*arg.ty);
}

namespace {
// A null qself is skipped, and so is an empty path, so visit_path is not called from patterns with
// a path that has nothing in it.
void visit_qself_path(VisitMut& v, QSelf* qself, Path& path) {
  if (qself) v.visit_qself(*qself);
  if (!path.empty()) v.visit_path(path);
}
void visit_pats(VisitMut& v, Punctuated<Pat>& pats) {
  for (auto& e : pats) v.visit_pat(*e.value);
}
}  // namespace

void walk_pat(VisitMut& v, Pat& pat) {
  switch (pat.kind) {
    case PatKind::Ident: {
      auto& p = static_cast<PatIdent&>(pat);
      // The bound name gets no hook of its own. For x @ Some(y), visit_pat receives the whole
      // pattern first, then Some(y), then y through the tuple struct case.
      if (p.sub) v.visit_pat(*p.sub);
      return;
    }
    case PatKind::Ref:
      v.visit_pat(*static_cast<PatRef&>(pat).pat);
      return;
    case PatKind::Paren:
      v.visit_pat(*static_cast<PatParen&>(pat).pat);
      return;
    case PatKind::Group:
      v.visit_pat(*static_cast<PatGroup&>(pat).pat);
      return;
    case PatKind::Tuple:
      visit_pats(v, static_cast<PatTuple&>(pat).elems);
      return;
    case PatKind::Slice:
      visit_pats(v, static_cast<PatSlice&>(pat).elems);
      return;
    case PatKind::Or:
      visit_pats(v, static_cast<PatOr&>(pat).cases);
      return;
    case PatKind::Path: {
      auto& p = static_cast<PatPath&>(pat);
      visit_qself_path(v, p.qself, p.path);
      return;
    }
    case PatKind::TupleStruct: {
      auto& p = static_cast<PatTupleStruct&>(pat);
      visit_qself_path(v, p.qself, p.path);
      visit_pats(v, p.elems);
      return;
    }
    case PatKind::Struct: {
      auto& p = static_cast<PatStruct&>(pat);
      visit_qself_path(v, p.qself, p.path);
      for (auto& e : p.fields) v.visit_pat(*e.value->pat);
      return;
    }
    // These are leaves: literal and macro contents are not searched for names or types.
    case PatKind::Wild:
    case PatKind::Rest:
    case PatKind::Lit:
    case PatKind::Macro:
      return;
  }
}

// Turns one type into hook calls. For &'a [T] the order is visit_type_reference, visit_lifetime
// for 'a, visit_type for the slice, visit_type for T, then visit_path for T.
void walk_type(VisitMut& v, Type& ty) {
  switch (ty.kind) {
    case TypeKind::Path: {
      auto& p = static_cast<TypePath&>(ty);
      if (p.qself) v.visit_qself(*p.qself);
      v.visit_path(p.path);
      return;
    }
    case TypeKind::Reference:
      v.visit_type_reference(static_cast<TypeReference&>(ty));
      return;
    case TypeKind::ImplTrait:
      v.visit_type_impl_trait(static_cast<TypeImplTrait&>(ty));
      return;
    case TypeKind::TraitObject:
      v.visit_type_trait_object(static_cast<TypeTraitObject&>(ty));
      return;
    case TypeKind::BareFn:
      v.visit_type_bare_fn(static_cast<TypeBareFn&>(ty));
      return;
    case TypeKind::Tuple:
      for (auto& e : static_cast<TypeTuple&>(ty).elems) v.visit_type(*e.value);
      return;
    case TypeKind::Ptr:
      v.visit_type(*static_cast<TypePtr&>(ty).elem);
      return;
    case TypeKind::Slice:
      v.visit_type(*static_cast<TypeSlice&>(ty).elem);
      return;
    case TypeKind::Array:
      // Only the element type is followed, so [T; N] leads to T and not to N.
      v.visit_type(*static_cast<TypeArray&>(ty).elem);
      return;
    case TypeKind::Paren:
      v.visit_type(*static_cast<TypeParen&>(ty).elem);
      return;
    case TypeKind::Group:
      v.visit_type(*static_cast<TypeGroup&>(ty).elem);
      return;
    case TypeKind::Never:
    case TypeKind::Infer:
    case TypeKind::Macro:
      return;
  }
}

void walk_type_reference(VisitMut& v, TypeReference& ty) {
  if (ty.lifetime.present()) v.visit_lifetime(ty.lifetime);
  v.visit_type(*ty.elem);
}

void walk_bounds(VisitMut& v, Punctuated<TypeParamBound>& bounds) {
  for (auto& e : bounds) v.visit_type_param_bound(*e.value);
}

void walk_type_bare_fn(VisitMut& v, TypeBareFn& ty) {
  v.visit_binder(ty.binder);
  // Parameters of a function pointer type do not pass through visit_fn_arg or visit_pat; only
  // their types are visited, and an entry with a null type is skipped.
  for (auto& e : ty.inputs) {
    if (e.value->ty) v.visit_type(*e.value->ty);
  }
  v.visit_return_type(ty.output);
}

void walk_qself(VisitMut& v, QSelf& qself) {
  v.visit_type(*qself.ty);
  // For <T as Trait>::Item this visits T and then Trait; for <T>::Item the trait is empty and only
  // T is visited. The rest of the path is left to the caller.
  if (!qself.trait.empty()) v.visit_path(qself.trait);
}

void walk_path(VisitMut& v, Path& path) {
  // Segment names have no hook, so renaming has to happen in visit_path. Only the arguments are
  // followed: the angle form as in Vec<T>, or the parenthesised form as in Fn(A) -> B.
  for (PathSegment* seg : path.segments) {
    if (seg->angle) v.visit_angle_args(*seg->angle);
    if (seg->paren) v.visit_paren_args(*seg->paren);
  }
}

void walk_angle_args(VisitMut& v, AngleArgs& args) {
  for (auto& e : args.args) v.visit_generic_argument(*e.value);
}

void walk_generic_argument(VisitMut& v, GenericArgument& arg) {
  switch (arg.kind) {
    case GenericArgumentKind::Lifetime:
      v.visit_lifetime(static_cast<LifetimeArg&>(arg).lifetime);
      return;
    case GenericArgumentKind::Type:
      v.visit_type(*static_cast<TypeArg&>(arg).ty);
      return;
    // Const arguments are not descended into, so names used inside them go unreported.
    case GenericArgumentKind::Const:
      return;
    case GenericArgumentKind::AssocType: {
      auto& assoc = static_cast<AssocType&>(arg);
      // The associated item's own arguments come before its type: Item<'a> = &'a T reports the 'a
      // in the angle brackets first.
      if (assoc.args) v.visit_angle_args(*assoc.args);
      v.visit_type(*assoc.ty);
      return;
    }
    case GenericArgumentKind::AssocConst: {
      auto& assoc = static_cast<AssocConst&>(arg);
      if (assoc.args) v.visit_angle_args(*assoc.args);
      return;
    }
    case GenericArgumentKind::Constraint: {
      auto& constraint = static_cast<Constraint&>(arg);
      if (constraint.args) v.visit_angle_args(*constraint.args);
      walk_bounds(v, constraint.bounds);
      return;
    }
  }
}

void walk_paren_args(VisitMut& v, ParenArgs& args) {
  for (auto& e : args.inputs) v.visit_type(*e.value);
  v.visit_return_type(args.output);
}

void walk_type_param_bound(VisitMut& v, TypeParamBound& bound) {
  switch (bound.kind) {
    case TypeParamBoundKind::Trait: {
      auto& trait = static_cast<TraitBound&>(bound);
      // The binder comes before the path, so a visitor can note the lifetimes it introduces before
      // meeting their uses.
      v.visit_binder(trait.binder);
      v.visit_path(trait.path);
      return;
    }
    case TypeParamBoundKind::Lifetime:
      v.visit_lifetime(static_cast<LifetimeBound&>(bound).lifetime);
      return;
    case TypeParamBoundKind::Verbatim:
      return;
  }
}

void walk_return_type(VisitMut& v, ReturnType& ret) {
  // A null type means there is nothing to visit. The hook itself still runs in that case, so
  // overrides of visit_return_type must check ret.ty before using it.
  if (ret.ty) v.visit_type(*ret.ty);
}

}  // namespace vortelle::syntax
