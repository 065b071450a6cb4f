#include "expand.hpp"

#include <string>

#include "syntax/build.hpp"

namespace vortelle {

using namespace syntax;

namespace {

// Did the signature pass name a lifetime that the user left elided? Generated
// parameters are the only ones carrying the call-site span.
bool declares_generated_lifetime(const Signature& sig) {
  for (const auto& e : sig.generics.params.elems) {
    const GenericParam& p = *e.value;
    if (p.kind == GenericParam::Lifetime && p.lifetime.ident.span == kCallSite && p.lifetime.ident.text != "vortelle")
      return true;
  }
  return false;
}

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
    case TypeKind::Reference:
      if (!ty.lifetime || ty.lifetime->is("_")) return true;
      return may_elide_lifetime(*ty.elem, generics);
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Paren:
    case TypeKind::Group:
      return may_elide_lifetime(*ty.elem, generics);
    case TypeKind::Tuple:
      for (const auto& e : ty.elems.elems) {
        if (may_elide_lifetime(*e.value, generics)) return true;
      }
      return false;
    case TypeKind::Path: {
      if (ty.qself || ty.path.segments.size() != 1) return true;
      const PathSegment& seg = ty.path.segments[0];
      if (seg.colons || seg.angle || seg.paren) return true;
      for (const char* p : kPrimitives) {
        if (seg.ident.is_ident(p)) return false;
      }
      for (const auto& e : generics.params.elems) {
        if (e.value->kind == GenericParam::Type && e.value->ident.text == seg.ident.text) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// With `&self` now `&'life_self self`, an elided lifetime in the return type
// reads as "named elsewhere" and rustc warns about code the user never wrote.
// So when the signature pass named a lifetime the user left elided and the
// declared output may elide one, the function allows that lint;
// `unknown_lints` keeps compilers that predate the lint quiet too.
void allow_mismatched_lifetime_syntaxes(ItemFn& item) {
  Attribute attr;
  TokenBuilder b;
  b.punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& list) {
      list.ident("unknown_lints").punct(",").ident("mismatched_lifetime_syntaxes");
    });
  });
  attr.tokens = b.take();
  item.attrs.insert(item.attrs.begin(), std::move(attr));
}

}  // namespace

void expand(AsyncItem& item, const RecursionArgs& args) {
  const Signature& sig = item.item.sig;
  bool output_may_elide = sig.output.ty && may_elide_lifetime(*sig.output.ty, sig.generics);
  transform_sig(item.item.sig, args);
  if (output_may_elide && declares_generated_lifetime(item.item.sig)) allow_mismatched_lifetime_syntaxes(item.item);
  transform_block(item.item.block);
}

void print_async_item(TokenStream& out, const AsyncItem& item) { print_item_fn(out, item.item); }

void print_async_item(TokenStream& out, AsyncItem&& item) { print_item_fn(out, std::move(item.item)); }

// ---------------------------------------------------------------------------
// Lifetimes of argument references

namespace {
// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const std::optional<Lifetime>& lt) { return !lt || lt->is("_"); }
}  // namespace

void ReferenceVisitor::on_receiver(Receiver& receiver) {
  // By-value and typed receivers borrow nothing of their own; a typed
  // receiver's type is not walked.
  if (!receiver.is_reference()) return;
  has_reference_receiver = true;
  if (!is_elided(receiver.lifetime)) {
    receiver_lifetime = *receiver.lifetime;
    return;
  }
  Lifetime lt = make_lifetime("life_self");
  receiver.lifetime = lt;
  receiver_lifetime_added = true;
  receiver_lifetime = std::move(lt);
}

Lifetime ReferenceVisitor::fresh_lifetime() {
  // Elided lifetimes get fresh names; generated names are never shared.
  std::string name = "life" + std::to_string(next_index++);
  Lifetime lt = make_lifetime(name.c_str());
  collected.push_back(ArgLifetime{ArgLifetime::Fresh, lt});
  return lt;
}

void ReferenceVisitor::record_named(const Lifetime& lifetime) {
  for (const ArgLifetime& a : collected) {
    if (a.kind == ArgLifetime::Named && a.value.ident.text == lifetime.ident.text) return;
  }
  collected.push_back(ArgLifetime{ArgLifetime::Named, lifetime});
}

void ReferenceVisitor::on_reference_type(Type& ty) {
  if (is_elided(ty.lifetime)) {
    ty.lifetime = fresh_lifetime();
    // `&&T` arrives as two joint `&`; with a lifetime between them they join nothing.
    ty.tok->flag = false;
  } else {
    record_named(*ty.lifetime);
  }
  // The referent is not visited: a borrow inside a borrow is covered by the outer one.
}

void ReferenceVisitor::visit_lifetime(Lifetime& lifetime) {
  if (lifetime.is("_")) {
    lifetime = fresh_lifetime();
  } else {
    record_named(lifetime);
  }
}

void ReferenceVisitor::visit_type_impl_trait(Type& ty) {
  walk_type_bounds(*this, ty);
  // Appended after the walk, so the new bound is not itself recorded.
  auto bound = std::make_unique<TypeParamBound>();
  bound->kind = TypeParamBound::Lifetime;
  bound->lifetime = make_lifetime("vortelle");
  ty.bounds.push(std::move(bound), '+');
  has_impl_trait = true;
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  if (bound.kind == TypeParamBound::Trait && bound.binder) return;
  walk_type_param_bound(*this, bound);
}

// ---------------------------------------------------------------------------
// Signature

namespace {

std::unique_ptr<GenericParam> lifetime_param(const Lifetime& lt) {
  return parse_template(TokenBuilder().append(lt).tokens(), parse_generic_param);
}

std::unique_ptr<WherePredicate> outlives_vortelle(const TokenStream& bounded) {
  return parse_template(TokenBuilder().append(bounded).punct(":").lifetime("vortelle").tokens(), parse_where_predicate);
}

TokenStream lifetime_tokens(const Lifetime& lt) {
  TokenStream ts;
  print_lifetime(ts, lt);
  return ts;
}

}  // namespace

void transform_sig(Signature& sig, const RecursionArgs& args) {
  TokenStream output_type;
  if (sig.output.ty) {
    print_type(output_type, *sig.output.ty);
    // The type is followed by new tokens now, so its last token joins nothing.
    if (output_type.back().kind == TokenKind::Punct) output_type.back().flag = false;
  } else {
    size_t open = open_group(output_type, Delimiter::Parenthesis);
    close_group(output_type, open);
  }

  sig.async_tok.reset();

  ReferenceVisitor visitor;
  for (auto& input : sig.inputs.elems) visitor.visit_fn_arg(*input.value);

  const Lifetime future_lifetime = make_lifetime("vortelle");
  bool needs_future_lifetime = false;

  std::vector<TokenStream> type_param_bounds;
  for (const auto& e : sig.generics.params.elems) {
    if (e.value->kind != GenericParam::Type) continue;
    Token ident = e.value->ident;
    ident.span = kCallSite;
    type_param_bounds.push_back(TokenStream{ident});
    needs_future_lifetime = true;
  }

  if (visitor.has_impl_trait) needs_future_lifetime = true;

  std::vector<Lifetime> lifetime_bounds;
  if (!visitor.collected.empty()) {
    needs_future_lifetime = true;
    for (ArgLifetime& a : visitor.collected) {
      if (a.kind == ArgLifetime::Fresh) sig.generics.params.push(lifetime_param(a.value));
      lifetime_bounds.push_back(std::move(a).lifetime());
    }
  }

  if (visitor.has_reference_receiver) {
    if (visitor.receiver_lifetime_added) sig.generics.params.push(lifetime_param(make_lifetime("life_self")));
    if (visitor.receiver_lifetime) lifetime_bounds.push_back(std::move(*visitor.receiver_lifetime));
    needs_future_lifetime = true;
  }

  TokenBuilder ret;
  ret.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  ret.punct("<").ident("Box").punct("<").ident("dyn");
  ret.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  ret.punct("<").ident("Output").punct("=").append(output_type).punct(">");
  if (needs_future_lifetime) {
    sig.generics.params.push(lifetime_param(future_lifetime));
    ret.punct("+").append(future_lifetime);
  }
  if (args.require_send) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.require_sync) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
  ret.punct(">>");

  if (!sig.generics.where_clause) {
    sig.generics.where_clause = WhereClause{make_ident("where"), {}};
  }
  auto& predicates = sig.generics.where_clause->predicates;
  for (const TokenStream& ident : type_param_bounds) predicates.push(outlives_vortelle(ident));
  for (const Lifetime& lt : lifetime_bounds) predicates.push(outlives_vortelle(lifetime_tokens(lt)));

  sig.output = parse_template(
      ret.tokens(), +[](Cursor& c) { return parse_return_type(c); });
}

// ---------------------------------------------------------------------------
// Body

void transform_block(Block& block) {
  TokenStream stmts;
  stmts.reserve(block.stmts.size() + 12);
  TokenBuilder head;
  head.ident("Box").punct("::").ident("pin");
  print_tokens(stmts, head.tokens());
  size_t paren = open_group(stmts, Delimiter::Parenthesis);
  stmts.push_back(make_ident("async"));
  stmts.push_back(make_ident("move"));
  // The user's own block, braces and all, keeps its spans; its statements are moved, not copied.
  size_t brace = open_group(stmts, Delimiter::Brace, block.brace.span, block.brace.open_span);
  stmts.insert(stmts.end(), std::make_move_iterator(block.stmts.begin()), std::make_move_iterator(block.stmts.end()));
  close_group(stmts, brace);
  close_group(stmts, paren);
  block.stmts = std::move(stmts);
}

}  // namespace vortelle
