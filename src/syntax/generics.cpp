// Generic parameters and where clauses: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

// `'b + 'c` after `'a:`; the list may be empty and may end in `+`.
Status parse_lifetime_bounds(Cursor& c, Punctuated<Lifetime>& out) {
  // Testing for a lifetime on each round is what allows an empty list and a trailing `+`: after
  // `'b +` with no lifetime next, the loop ends and the `+` stays with `'b`.
  while (c.peek_lifetime()) {
    auto* bound = c.make<Lifetime>();
    VT_TRY(parse_lifetime(c, *bound));
    out.append(c.arena(), bound);
    if (!c.peek_punct('+')) break;
    out.back().punct = c.next();
  }
  return ok();
}

// Trait and lifetime bounds after `T:`; the list may be empty and may end in `+`.
Status parse_optional_bounds(Cursor& c, Punctuated<TypeParamBound>& out) {
  // With no bound ahead this succeeds and consumes nothing, so a colon with nothing after it is
  // accepted.
  if (!can_begin_bound(c)) return ok();
  return parse_bounds(c, out);
}

Result<GenericParam*> parse_lifetime_param(Cursor& c, const List<Attribute>& attrs) {
  auto* param = c.node<LifetimeParam>();
  param->attrs = attrs;
  VT_TRY(parse_lifetime(c, param->lifetime));
  if (c.peek_punct(':')) {
    param->colon = c.next();
    VT_TRY(parse_lifetime_bounds(c, param->bounds));
  }
  return static_cast<GenericParam*>(param);
}

Result<GenericParam*> parse_const_param(Cursor& c, const List<Attribute>& attrs) {
  auto* param = c.node<ConstParam>();
  param->attrs = attrs;
  // No check is needed before this step: parse_generic_param comes here only after seeing `const`.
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
    // take_const_arg gives back plain tokens and no error, so a default missing at the end of the
    // input has to be caught here.
    if (c.eof()) return c.error("expected a const argument");
    param->default_expr = take_const_arg(c);
  }
  return static_cast<GenericParam*>(param);
}

Result<GenericParam*> parse_type_param(Cursor& c, const List<Attribute>& attrs) {
  const Token* name = c.peek();
  // `Self` passes as a name although it is a reserved word. This parser is the last one tried, so
  // its error names all three kinds of parameter.
  if (!name || !name->is_ident() || (is_reserved_word(*name) && !name->is_ident("Self")))
    return c.error("expected one of: lifetime, identifier, `const`");
  auto* param = c.node<TypeParam>();
  param->attrs = attrs;
  param->ident = c.next();
  // A `::` also starts with a colon, and taking its first half as the bounds colon would split the
  // pair.
  if (c.peek_punct(':') && !c.peek_punct2(':', ':')) {
    param->colon = c.next();
    VT_TRY(parse_optional_bounds(c, param->bounds));
  }
  if (c.peek_punct('=')) {
    param->eq = c.next();
    VT_TRY_ASSIGN(ty, parse_type(c));
    param->default_ty = ty;
  }
  return static_cast<GenericParam*>(param);
}

}  // namespace

// Attributes are read before the kind is known, then handed to the parser chosen by the next
// token. Whatever is neither a lifetime nor `const` goes to the type parser, which reports
// anything that cannot be a name.
Result<GenericParam*> parse_generic_param(Cursor& c) {
  List<Attribute> attrs;
  VT_TRY(parse_outer_attributes(c, attrs));
  if (c.peek_lifetime()) return parse_lifetime_param(c, attrs);
  if (c.peek_ident("const")) return parse_const_param(c, attrs);
  return parse_type_param(c, attrs);
}

Status parse_generics(Cursor& c, Generics& out) {
  if (!c.peek_punct('<')) return ok();
  Token lt = c.next();
  // The `<` waits in a local until the list has parsed, so a failure never records one angle
  // without the other. On success the closing `>` is the next token, taken below without a check.
  VT_TRY(parse_comma_separated_until_gt(c, out.params, parse_generic_param));
  out.angles.first = lt;
  out.angles.second = c.next();
  return ok();
}

Result<WherePredicate*> parse_where_predicate(Cursor& c) {
  if (c.peek_lifetime()) {
    auto* pred = c.node<PredicateLifetime>();
    VT_TRY(parse_lifetime(c, pred->lifetime));
    if (!c.peek_punct(':')) return c.error("expected `:`");
    pred->colon = c.next();
    VT_TRY(parse_lifetime_bounds(c, pred->bounds));
    return static_cast<WherePredicate*>(pred);
  }
  auto* pred = c.node<PredicateType>();
  // The `<` is required too, so that `for` is read as a binder only in a form like `for<'a> F:
  // Fn(&'a u8)`.
  if (c.peek_ident("for") && c.peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(c));
    pred->binder = binder;
  }
  VT_TRY_ASSIGN(ty, parse_type(c, false));
  pred->bounded_ty = ty;
  // The colon is required here, unlike in a type parameter, but the bounds after it may be empty.
  // A `::` does not count as that colon.
  if (!c.peek_punct(':') || c.peek_punct2(':', ':')) return c.error("expected `:`");
  pred->colon = c.next();
  VT_TRY(parse_optional_bounds(c, pred->bounds));
  return static_cast<WherePredicate*>(pred);
}

Status parse_where_clause(Cursor& c, Generics& out) {
  if (!c.peek_ident("where")) return ok();
  auto* clause = c.make<WhereClause>();
  clause->where_tok = c.next();
  // Checking for the end, `{` or `;` before each predicate allows a trailing comma, as in `where
  // T: A, {`, and a `where` with no predicates at all. The stopping token is left for the caller.
  while (!c.eof() && !c.peek_open(Delimiter::Brace) && !c.peek_punct(';')) {
    VT_TRY_ASSIGN(pred, parse_where_predicate(c));
    clause->predicates.append(c.arena(), pred);
    // With no comma the list is over, and whatever follows is the caller's to accept or reject.
    if (!c.peek_punct(',')) break;
    clause->predicates.back().punct = c.next();
  }
  // Attached only once the predicates have parsed, so a failure leaves `out` without a half-filled
  // clause.
  out.where_clause = clause;
  return ok();
}

// ---------------------------------------------------------------------------
// Printing

void print_generic_param(TokenStream& out, const GenericParam& param) {
  // The casts rely on `kind` matching the node's real type, which holds for nodes made with
  // node().
  switch (param.kind) {
    case GenericParamKind::Lifetime: {
      const auto& p = static_cast<const LifetimeParam&>(param);
      print_attributes(out, p.attrs, false);
      print_lifetime(out, p.lifetime);
      print_token(out, p.colon);
      print_punctuated(out, p.bounds, print_lifetime);
      return;
    }
    case GenericParamKind::Type: {
      const auto& p = static_cast<const TypeParam&>(param);
      print_attributes(out, p.attrs, false);
      out.push_back(p.ident);
      print_token(out, p.colon);
      print_bounds(out, p.bounds);
      print_token(out, p.eq);
      if (p.default_ty) print_type(out, *p.default_ty);
      return;
    }
    case GenericParamKind::Const: {
      const auto& p = static_cast<const ConstParam&>(param);
      print_attributes(out, p.attrs, false);
      print_token(out, p.const_tok);
      out.push_back(p.ident);
      print_token(out, p.colon);
      // Dereferenced without a check, as parse_const_param never returns a node without a type; a
      // node built by other code must set one too.
      print_type(out, *p.ty);
      print_token(out, p.eq);
      print_tokens(out, p.default_expr);
      return;
    }
  }
}

void print_generic_params(TokenStream& out, const Generics& generics) {
  // An empty list prints nothing, so a parsed `<>` disappears.
  if (generics.params.empty()) return;
  out.push_back(generics.angles.present() ? generics.angles.first : make_punct('<', false));
  // Lifetimes first, each with its own comma; then the others.
  const Token* last_lifetime_comma = nullptr;
  // Two passes put lifetimes ahead of the other parameters, as Rust requires, whatever their order
  // in the list.
  for (const auto& e : generics.params) {
    if (e.value->kind != GenericParamKind::Lifetime) continue;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
    last_lifetime_comma = &e.punct;
  }
  bool first_other = true;
  for (const auto& e : generics.params) {
    if (e.value->kind == GenericParamKind::Lifetime) continue;
    // A lifetime that was last in the source may have no comma of its own. `<T, 'a>` prints `'a`
    // first, gets a comma here, then prints `T` with the comma it had, giving `<'a, T,>`.
    if (first_other && last_lifetime_comma && !last_lifetime_comma->present()) out.push_back(make_punct(',', false));
    first_other = false;
    print_generic_param(out, *e.value);
    print_token(out, e.punct);
  }
  out.push_back(generics.angles.present() ? generics.angles.second : make_punct('>', false));
}

namespace {
void print_where_predicate(TokenStream& out, const WherePredicate& pred) {
  switch (pred.kind) {
    case WherePredicateKind::Lifetime: {
      const auto& p = static_cast<const PredicateLifetime&>(pred);
      print_lifetime(out, p.lifetime);
      // Pushed directly, since the parser rejects a predicate without its colon.
      out.push_back(p.colon);
      print_punctuated(out, p.bounds, print_lifetime);
      return;
    }
    case WherePredicateKind::Type: {
      const auto& p = static_cast<const PredicateType&>(pred);
      print_tokens(out, p.binder);
      print_type(out, *p.bounded_ty);
      out.push_back(p.colon);
      print_bounds(out, p.bounds);
      return;
    }
  }
}
}  // namespace

void print_where_clause(TokenStream& out, const Generics& generics) {
  // A clause with no predicates is dropped together with its `where`, although the parser accepts
  // and keeps one.
  if (!generics.where_clause || generics.where_clause->predicates.empty()) return;
  out.push_back(generics.where_clause->where_tok);
  print_punctuated(out, generics.where_clause->predicates, print_where_predicate);
}

}  // namespace vortelle::syntax
