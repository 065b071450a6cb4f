// Generic parameters and where clauses: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

// `'b + 'c` after `'a:`; the list may be empty and may end in `+`.
Status parse_lifetime_bounds(Cursor& c, Punctuated<TypeParamBound>& out) {
  while (c.peek_lifetime()) {
    auto bound = std::make_unique<TypeParamBound>();
    bound->kind = TypeParamBound::Lifetime;
    VT_TRY_ASSIGN(lt, parse_lifetime(c));
    bound->lifetime = std::move(lt);
    out.elems.push_back({std::move(bound), std::nullopt});
    if (!c.peek_punct('+')) break;
    out.elems.back().punct = c.next();
  }
  return ok();
}

// Trait and lifetime bounds after `T:`; the list may be empty and may end in `+`.
Status parse_optional_bounds(Cursor& c, Punctuated<TypeParamBound>& out) {
  if (!can_begin_bound(c)) return ok();
  return parse_bounds(c, out);
}

}  // namespace

Result<std::unique_ptr<GenericParam>> parse_generic_param(Cursor& c) {
  auto param = std::make_unique<GenericParam>();
  VT_TRY(parse_outer_attributes(c, param->attrs));
  if (c.peek_lifetime()) {
    param->kind = GenericParam::Lifetime;
    VT_TRY_ASSIGN(lt, parse_lifetime(c));
    param->lifetime = std::move(lt);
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
    param->ty = std::move(ty);
    if (c.peek_punct('=')) {
      param->eq = c.next();
      if (c.eof()) return c.error("expected a const argument");
      if (c.peek_punct('-')) c.take_tree(param->default_expr);
      c.take_tree(param->default_expr);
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
    param->default_ty = std::move(ty);
  }
  return param;
}

Status parse_generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return ok();
  Token lt = c.next();
  VT_TRY(parse_comma_separated_until_gt(c, out.params, parse_generic_param));
  out.angles = std::make_pair(lt, c.next());
  return ok();
}

Result<std::unique_ptr<WherePredicate>> parse_where_predicate(Cursor& c) {
  auto pred = std::make_unique<WherePredicate>();
  if (c.peek_lifetime()) {
    pred->kind = WherePredicate::Lifetime;
    VT_TRY_ASSIGN(lt, parse_lifetime(c));
    pred->lifetime = std::move(lt);
    if (!c.peek_punct(':')) return c.error("expected `:`");
    pred->colon = c.next();
    VT_TRY(parse_lifetime_bounds(c, pred->bounds));
    return pred;
  }
  pred->kind = WherePredicate::Type;
  if (c.peek_ident("for") && c.peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(c));
    pred->binder = std::move(binder);
  }
  VT_TRY_ASSIGN(ty, parse_type(c, false));
  pred->bounded_ty = std::move(ty);
  if (!c.peek_punct(':') || c.peek_punct2(':', ':')) return c.error("expected `:`");
  pred->colon = c.next();
  VT_TRY(parse_optional_bounds(c, pred->bounds));
  return pred;
}

Status parse_where_clause(Cursor& c, Generics& out) {
  if (!c.peek_ident("where")) return ok();
  WhereClause clause;
  clause.where_tok = c.next();
  while (!c.eof() && !c.peek_open(Delimiter::Brace) && !c.peek_punct(';')) {
    VT_TRY_ASSIGN(pred, parse_where_predicate(c));
    clause.predicates.elems.push_back({std::move(pred), std::nullopt});
    if (!c.peek_punct(',')) break;
    clause.predicates.elems.back().punct = c.next();
  }
  out.where_clause = std::move(clause);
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
  out.push_back(generics.angles ? generics.angles->first : make_punct('<', false));
  // Lifetimes first, each with its own comma; then the others.
  const std::optional<Token>* last_lifetime_comma = nullptr;
  for (const auto& e : generics.params.elems) {
    if (e.value->kind != GenericParam::Lifetime) continue;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
    last_lifetime_comma = &e.punct;
  }
  bool first_other = true;
  for (const auto& e : generics.params.elems) {
    if (e.value->kind == GenericParam::Lifetime) continue;
    if (first_other && last_lifetime_comma && !*last_lifetime_comma) out.push_back(make_punct(',', false));
    first_other = false;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
  }
  out.push_back(generics.angles ? generics.angles->second : make_punct('>', false));
}

void print_where_clause(TokenStream& out, const Generics& generics) {
  if (!generics.where_clause || generics.where_clause->predicates.empty()) return;
  out.push_back(generics.where_clause->where_tok);
  print_punctuated(out, generics.where_clause->predicates, [](TokenStream& o, const WherePredicate& pred) {
    if (pred.kind == WherePredicate::Lifetime) {
      print_lifetime(o, pred.lifetime);
    } else {
      if (pred.binder) print_tokens(o, pred.binder->tokens);
      print_type(o, *pred.bounded_ty);
    }
    o.push_back(pred.colon);
    print_bounds(o, pred.bounds);
  });
}

}  // namespace vortelle::syntax
