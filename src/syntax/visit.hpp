// A mutable visitor: a default walk over every node of a signature (its
// generic parameters, where predicates, inputs and return type), in source
// order, outer before inner, left to right.
//
// Each `visit_x` hook calls the free `walk_x`, which visits the node's
// children through their hooks. A pass overrides the hooks it cares about;
// an override that does not call `walk_x` stops the walk below that node.
// Attributes, expressions and macro invocations are tokens, not nodes, so the
// walk does not enter them; a `for<..>` binder is tokens too, handed to
// `visit_binder` where it stands.
#pragma once

#include "tree.hpp"

namespace vortelle::syntax {

class VisitMut {
 public:
  virtual ~VisitMut() = default;
  // The generic parameters, the where predicates, the inputs, the return type.
  virtual void visit_signature(Signature& sig);
  virtual void visit_generic_param(GenericParam& param);
  virtual void visit_where_predicate(WherePredicate& pred);
  virtual void visit_fn_arg(FnArg& arg);
  virtual void visit_receiver(Receiver& receiver);
  virtual void visit_pat_type(PatType& arg);
  virtual void visit_pat(Pat& pat);
  virtual void visit_type(Type& ty);
  virtual void visit_type_reference(TypeReference& ty);
  virtual void visit_type_impl_trait(TypeImplTrait& ty);
  virtual void visit_type_trait_object(TypeTraitObject& ty);
  virtual void visit_type_bare_fn(TypeBareFn& ty);
  virtual void visit_qself(QSelf& qself);
  virtual void visit_path(Path& path);
  virtual void visit_angle_args(AngleArgs& args);
  virtual void visit_generic_argument(GenericArgument& arg);
  virtual void visit_paren_args(ParenArgs& args);
  virtual void visit_type_param_bound(TypeParamBound& bound);
  virtual void visit_lifetime(Lifetime& lifetime);
  virtual void visit_return_type(ReturnType& ret);
  // `for<'a>` before a fn pointer, a trait bound or a where predicate.
  virtual void visit_binder(Tokens binder);
};

void walk_signature(VisitMut& v, Signature& sig);
void walk_generic_param(VisitMut& v, GenericParam& param);
void walk_where_predicate(VisitMut& v, WherePredicate& pred);

void walk_fn_arg(VisitMut& v, FnArg& arg);
void walk_receiver(VisitMut& v, Receiver& receiver);
void walk_pat_type(VisitMut& v, PatType& arg);
void walk_pat(VisitMut& v, Pat& pat);
void walk_type(VisitMut& v, Type& ty);  // dispatches on the kind to the per-kind hooks
void walk_type_reference(VisitMut& v, TypeReference& ty);
void walk_bounds(VisitMut& v, Punctuated<TypeParamBound>& bounds);  // impl Trait, dyn Trait, `Item: Bound`
void walk_type_bare_fn(VisitMut& v, TypeBareFn& ty);
void walk_qself(VisitMut& v, QSelf& qself);
void walk_path(VisitMut& v, Path& path);
void walk_angle_args(VisitMut& v, AngleArgs& args);
void walk_generic_argument(VisitMut& v, GenericArgument& arg);
void walk_paren_args(VisitMut& v, ParenArgs& args);
void walk_type_param_bound(VisitMut& v, TypeParamBound& bound);
void walk_return_type(VisitMut& v, ReturnType& ret);

}  // namespace vortelle::syntax
