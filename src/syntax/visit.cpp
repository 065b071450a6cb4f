#include "visit.hpp"

namespace vortelle::syntax {

void VisitMut::visit_fn_arg(FnArg& arg) { walk_fn_arg(*this, arg); }
void VisitMut::visit_receiver(Receiver& receiver) { walk_receiver(*this, receiver); }
void VisitMut::visit_pat_type(PatType& arg) { walk_pat_type(*this, arg); }
void VisitMut::visit_pat(Pat& pat) { walk_pat(*this, pat); }
void VisitMut::visit_type(Type& ty) { walk_type(*this, ty); }
void VisitMut::visit_type_reference(Type& ty) { walk_type_reference(*this, ty); }
void VisitMut::visit_type_impl_trait(Type& ty) { walk_type_bounds(*this, ty); }
void VisitMut::visit_type_trait_object(Type& ty) { walk_type_bounds(*this, ty); }
void VisitMut::visit_type_bare_fn(Type& ty) { walk_type_bare_fn(*this, ty); }
void VisitMut::visit_qself(QSelf& qself) { walk_qself(*this, qself); }
void VisitMut::visit_path(Path& path) { walk_path(*this, path); }
void VisitMut::visit_angle_args(AngleArgs& args) { walk_angle_args(*this, args); }
void VisitMut::visit_generic_argument(GenericArgument& arg) { walk_generic_argument(*this, arg); }
void VisitMut::visit_paren_args(ParenArgs& args) { walk_paren_args(*this, args); }
void VisitMut::visit_type_param_bound(TypeParamBound& bound) { walk_type_param_bound(*this, bound); }
void VisitMut::visit_lifetime(Lifetime&) {}
void VisitMut::visit_return_type(ReturnType& ret) { walk_return_type(*this, ret); }

void walk_fn_arg(VisitMut& v, FnArg& arg) {
  if (arg.kind == FnArg::Receiver) {
    v.visit_receiver(arg.receiver);
  } else {
    v.visit_pat_type(arg.typed);
  }
}

void walk_receiver(VisitMut& v, Receiver& receiver) {
  if (receiver.lifetime) v.visit_lifetime(*receiver.lifetime);
  if (receiver.ty) v.visit_type(*receiver.ty);
}

void walk_pat_type(VisitMut& v, PatType& arg) {
  v.visit_pat(*arg.pat);
  v.visit_type(*arg.ty);
}

void walk_pat(VisitMut& v, Pat& pat) {
  if (pat.qself) v.visit_qself(*pat.qself);
  if (!pat.path.segments.empty()) v.visit_path(pat.path);
  for (auto& e : pat.elems.elems) v.visit_pat(*e.value);
  for (FieldPat& f : pat.fields) v.visit_pat(*f.pat);
  if (pat.sub) v.visit_pat(*pat.sub);
}

void walk_type(VisitMut& v, Type& ty) {
  switch (ty.kind) {
    case TypeKind::Path:
      if (ty.qself) v.visit_qself(*ty.qself);
      v.visit_path(ty.path);
      return;
    case TypeKind::Reference:
      v.visit_type_reference(ty);
      return;
    case TypeKind::ImplTrait:
      v.visit_type_impl_trait(ty);
      return;
    case TypeKind::TraitObject:
      v.visit_type_trait_object(ty);
      return;
    case TypeKind::BareFn:
      v.visit_type_bare_fn(ty);
      return;
    case TypeKind::Tuple:
      for (auto& e : ty.elems.elems) v.visit_type(*e.value);
      return;
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Paren:
    case TypeKind::Group:
      v.visit_type(*ty.elem);
      return;
    case TypeKind::Never:
    case TypeKind::Infer:
    case TypeKind::Macro:
      return;
  }
}

void walk_type_reference(VisitMut& v, Type& ty) {
  if (ty.lifetime) v.visit_lifetime(*ty.lifetime);
  v.visit_type(*ty.elem);
}

void walk_type_bounds(VisitMut& v, Type& ty) {
  for (auto& e : ty.bounds.elems) v.visit_type_param_bound(*e.value);
}

void walk_type_bare_fn(VisitMut& v, Type& ty) {
  for (auto& e : ty.bare_fn->inputs.elems) {
    if (e.value->ty) v.visit_type(*e.value->ty);
  }
  v.visit_return_type(ty.bare_fn->output);
}

void walk_qself(VisitMut& v, QSelf& qself) {
  v.visit_type(*qself.ty);
  if (!qself.trait.segments.empty()) v.visit_path(qself.trait);
}

void walk_path(VisitMut& v, Path& path) {
  for (PathSegment& seg : path.segments) {
    if (seg.angle) v.visit_angle_args(*seg.angle);
    if (seg.paren) v.visit_paren_args(*seg.paren);
  }
}

void walk_angle_args(VisitMut& v, AngleArgs& args) {
  for (auto& e : args.args.elems) v.visit_generic_argument(*e.value);
}

void walk_generic_argument(VisitMut& v, GenericArgument& arg) {
  switch (arg.kind) {
    case GenericArgument::Lifetime:
      v.visit_lifetime(arg.lifetime);
      return;
    case GenericArgument::Type:
      v.visit_type(*arg.ty);
      return;
    case GenericArgument::Const:
      return;
    case GenericArgument::AssocType:
    case GenericArgument::AssocConst:
    case GenericArgument::Constraint:
      if (arg.ident_args) v.visit_angle_args(*arg.ident_args);
      if (arg.ty) v.visit_type(*arg.ty);
      for (auto& e : arg.bounds.elems) v.visit_type_param_bound(*e.value);
      return;
  }
}

void walk_paren_args(VisitMut& v, ParenArgs& args) {
  for (auto& e : args.inputs.elems) v.visit_type(*e.value);
  v.visit_return_type(args.output);
}

void walk_type_param_bound(VisitMut& v, TypeParamBound& bound) {
  if (bound.kind == TypeParamBound::Lifetime) {
    v.visit_lifetime(bound.lifetime);
  } else if (bound.kind == TypeParamBound::Trait) {
    v.visit_path(bound.path);
  }
}

void walk_return_type(VisitMut& v, ReturnType& ret) {
  if (ret.ty) v.visit_type(*ret.ty);
}

}  // namespace vortelle::syntax
