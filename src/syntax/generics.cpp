// Generic parameters and where clauses: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

// `'b + 'c` after `'a:`; the list may be empty and may end in `+`.
Status parse_lifetime_bounds(Cursor& c, Punctuated<TypeParamBound>& out) {
  while (c.peek_lifetime()) {
    auto* bound = c.make<TypeParamBound>();
    bound->kind = TypeParamBound::Lifetime;
    VT_TRY(parse_lifetime(c, bound->lifetime));
    out.append(c.arena(), bound);
    if (!c.peek_punct('+')) break;
    out.back().punct = c.next();
  }
  return ok();
}

// Trait and lifetime bounds after `T:`; the list may be empty and may end in `+`.
Status parse_optional_bounds(Cursor& c, Punctuated<TypeParamBound>& out) {
  if (!can_begin_bound(c)) return ok();
  return parse_bounds(c, out);
}

}  // namespace

Result<GenericParam*> parse_generic_param(Cursor& c) {
  auto* param = c.make<GenericParam>();
  VT_TRY(parse_outer_attributes(c, param->attrs));
  if (c.peek_lifetime()) {
    param->kind = GenericParam::Lifetime;
    VT_TRY(parse_lifetime(c, param->lifetime));
    if (c.peek_punct(':')) {
      param->colon = c.next();
      VT_TRY(parse_lifetime_bounds(c, param->bounds));
    }
    return param;
  }
  if (c.peek_ident("const")) {
    param->kind = GenericParam::Const;
    param->const_tok = c.next();
    const Token* name = c.peek();
    if (!name || !name->is_ident() || is_reserved_word(*name)) return c.error("expected identifier");
    param->ident = c.next();
    if (!c.peek_punct(':')) return c.error("expected `:`");
    param->colon = c.next();
    VT_TRY_ASSIGN(ty, parse_type(c));
    param->ty = ty;
    if (c.peek_punct('=')) {
      param->eq = c.next();
      if (c.eof()) return c.error("expected a const argument");
      size_t mark = c.position();
      if (c.peek_punct('-')) c.next();
      c.next();
      param->default_expr = c.since(mark);
    }
    return param;
  }
  const Token* name = c.peek();
  if (!name || !name->is_ident() || (is_reserved_word(*name) && !name->is_ident("Self")))
    return c.error("expected one of: lifetime, identifier, `const`");
  param->kind = GenericParam::Type;
  param->ident = c.next();
  if (c.peek_punct(':') && !c.peek_punct2(':', ':')) {
    param->colon = c.next();
    VT_TRY(parse_optional_bounds(c, param->bounds));
  }
  if (c.peek_punct('=')) {
    param->eq = c.next();
    VT_TRY_ASSIGN(ty, parse_type(c));
    param->default_ty = ty;
  }
  return param;
}

Status parse_generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return ok();
  Token lt = c.next();
  VT_TRY(parse_comma_separated_until_gt(c, out.params, parse_generic_param));
  out.angles.first = lt;
  out.angles.second = c.next();
  return ok();
}

Result<WherePredicate*> parse_where_predicate(Cursor& c) {
  auto* pred = c.make<WherePredicate>();
  if (c.peek_lifetime()) {
    pred->kind = WherePredicate::Lifetime;
    VT_TRY(parse_lifetime(c, pred->lifetime));
    if (!c.peek_punct(':')) return c.error("expected `:`");
    pred->colon = c.next();
    VT_TRY(parse_lifetime_bounds(c, pred->bounds));
    return pred;
  }
  pred->kind = WherePredicate::Type;
  if (c.peek_ident("for") && c.peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(c));
    pred->binder = binder;
  }
  VT_TRY_ASSIGN(ty, parse_type(c, false));
  pred->bounded_ty = ty;
  if (!c.peek_punct(':') || c.peek_punct2(':', ':')) return c.error("expected `:`");
  pred->colon = c.next();
  VT_TRY(parse_optional_bounds(c, pred->bounds));
  return pred;
}

Status parse_where_clause(Cursor& c, Generics& out) {
  if (!c.peek_ident("where")) return ok();
  auto* clause = c.make<WhereClause>();
  clause->where_tok = c.next();
  while (!c.eof() && !c.peek_open(Delimiter::Brace) && !c.peek_punct(';')) {
    VT_TRY_ASSIGN(pred, parse_where_predicate(c));
    clause->predicates.append(c.arena(), pred);
    if (!c.peek_punct(',')) break;
    clause->predicates.back().punct = c.next();
  }
  out.where_clause = clause;
  return ok();
}

// ---------------------------------------------------------------------------
// Printing

void print_generic_param(TokenStream& out, const GenericParam& param) {
  print_attributes(out, param.attrs, false);
  switch (param.kind) {
    case GenericParam::Lifetime:
      print_lifetime(out, param.lifetime);
      print_token(out, param.colon);
      print_bounds(out, param.bounds);
      return;
    case GenericParam::Type:
      out.push_back(param.ident);
      print_token(out, param.colon);
      print_bounds(out, param.bounds);
      print_token(out, param.eq);
      if (param.default_ty) print_type(out, *param.default_ty);
      return;
    case GenericParam::Const:
      print_token(out, param.const_tok);
      out.push_back(param.ident);
      print_token(out, param.colon);
      print_type(out, *param.ty);
      print_token(out, param.eq);
      print_tokens(out, param.default_expr);
      return;
  }
}

void print_generic_params(TokenStream& out, const Generics& generics) {
  if (generics.params.empty()) return;
  out.push_back(generics.angles.present() ? generics.angles.first : make_punct('<', false));
  // Lifetimes first, each with its own comma; then the others.
  const Token* last_lifetime_comma = nullptr;
  for (const auto& e : generics.params) {
    if (e.value->kind != GenericParam::Lifetime) continue;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
    last_lifetime_comma = &e.punct;
  }
  bool first_other = true;
  for (const auto& e : generics.params) {
    if (e.value->kind == GenericParam::Lifetime) continue;
    if (first_other && last_lifetime_comma && !last_lifetime_comma->present()) out.push_back(make_punct(',', false));
    first_other = false;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
  }
  out.push_back(generics.angles.present() ? generics.angles.second : make_punct('>', false));
}

namespace {
void print_where_predicate(TokenStream& out, const WherePredicate& pred) {
  if (pred.kind == WherePredicate::Lifetime) {
    print_lifetime(out, pred.lifetime);
  } else {
    print_tokens(out, pred.binder);
    print_type(out, *pred.bounded_ty);
  }
  out.push_back(pred.colon);
  print_bounds(out, pred.bounds);
}
}  // namespace

void print_where_clause(TokenStream& out, const Generics& generics) {
  if (!generics.where_clause || generics.where_clause->predicates.empty()) return;
  out.push_back(generics.where_clause->where_tok);
  print_punctuated(out, generics.where_clause->predicates, print_where_predicate);
}

}  // namespace vortelle::syntax
