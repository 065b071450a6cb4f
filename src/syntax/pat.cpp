// Patterns of function arguments: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

// Declared early because this function and `parse_pat` lead to each other. `parse_pat` reads one
// pattern and stops at a `|`; this one takes alternatives too, for patterns inside a group or
// after a field's `name:`.
Result<Pat*> parse_pat_alt(Cursor& c);

bool is_literal_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Literal || t->is_ident("true") || t->is_ident("false")) return true;
  const Token* u = c.peek_nth(1);
  // A minus counts only with a literal right after it: `-1` qualifies, `-x` doesn't.
  return t->is_punct('-') && u && u->kind == TokenKind::Literal;
}

bool is_range_op(const Cursor& c) {
  return c.peek_punct2('.', '.');  // `..`, `..=`, `...`
}

// Steps over `..=`, `...` or `..` and the upper bound, if any, after a
// literal or path pattern.
Status skip_range_rest(Cursor& c) {
  c.next();
  c.next();
  if (c.peek_punct('=') || c.peek_punct('.')) c.next();
  // The upper bound may be missing, as in `0..`. Bounds are only stepped over, because the caller
  // keeps the whole range as tokens from its own mark.
  if (is_literal_start(c)) {
    if (c.peek_punct('-')) c.next();
    c.next();
  } else if (c.peek_punct('<') || c.peek_punct2(':', ':') ||
             (c.peek() && c.peek()->is_ident() && !is_reserved_word(*c.peek()))) {
    if (c.peek_punct('<')) {
      VT_TRY_ASSIGN(q, parse_qself(c));
      (void)q;
      Path path;
      VT_TRY(parse_path_rest(c, path, PathStyle::Expr));
    } else {
      VT_TRY_ASSIGN(p, parse_path(c, PathStyle::Expr));
      (void)p;
    }
  }
  return ok();
}

// Ranges end up here as well as plain literals, so a `PatLit` may hold `0..=9`. The cursor must
// already be past the last token.
Result<Pat*> lit_from(Cursor& c, size_t mark) {
  auto* lit = c.node<PatLit>();
  lit->tokens = c.since(mark);
  return static_cast<Pat*>(lit);
}

Result<Pat*> rest_pat(Cursor& c) {
  auto* rest = c.node<PatRest>();
  size_t mark = c.position();
  c.next();
  c.next();
  rest->dots = c.since(mark);
  return static_cast<Pat*>(rest);
}

Result<FieldPat*> parse_field(Cursor& inner) {
  auto* field = inner.make<FieldPat>();
  size_t mark = inner.position();
  skip_outer_attributes(inner);
  const Token* t = inner.peek();
  // A literal can name a field too, as in `S { 0: x }`. A joint `::` after the name means a path,
  // not a named field.
  bool named = t && (t->is_ident() || t->kind == TokenKind::Literal) && inner.peek_punct(':', 1) &&
               !(inner.peek_nth(1)->joint && inner.peek_punct(':', 2));
  if (inner.peek_punct2('.', '.')) {
    // `lead` is what stands before the pattern: the attributes, and `name:` if given.
    // `print_field` prints it and then the pattern, so together they must cover the field without
    // overlap.
    field->lead = inner.since(mark);
    VT_TRY_ASSIGN(p, rest_pat(inner));
    field->pat = p;
  } else if (named) {
    inner.next();
    inner.next();
    field->lead = inner.since(mark);
    VT_TRY_ASSIGN(p, parse_pat_alt(inner));
    field->pat = p;
  } else {
    field->lead = inner.since(mark);
    // A shorthand field such as `ref x` can't hold alternatives, unlike `a: 1 | 2` in the branch
    // above.
    VT_TRY_ASSIGN(p, parse_pat(inner));
    field->pat = p;
  }
  return field;
}

// A node of a path-led kind, with its path.
template <class P>
P* path_led(Cursor& c, QSelf* qself, const Path& path) {
  auto* p = c.node<P>();
  p->qself = qself;
  p->path = path;
  return p;
}

// A path-led pattern: a path, a tuple struct, a struct, a macro or a range.
Result<Pat*> parse_path_pat(Cursor& c) {
  // Macros and ranges are kept as tokens from here, path included; the other kinds keep the parsed
  // path.
  size_t mark = c.position();
  QSelf* qself = nullptr;
  Path path;
  if (c.peek_punct('<')) {
    VT_TRY_ASSIGN(q, parse_qself(c));
    qself = q;
    VT_TRY(parse_path_rest(c, path, PathStyle::Expr));
  } else {
    VT_TRY_ASSIGN(p, parse_path(c, PathStyle::Expr));
    path = p;
  }
  const Token* t = c.peek();
  if (t && t->is_punct('!') && !qself && c.peek_nth(1) && c.peek_nth(1)->is_open()) {
    auto* mac = c.node<PatMacro>();
    c.next();
    c.next();
    mac->tokens = c.since(mark);
    return static_cast<Pat*>(mac);
  }
  if (t && (t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::Brace))) {
    Delim group = delim_of(*t);
    Cursor inner = c.enter();
    c.next();
    if (group.delimiter == Delimiter::Parenthesis) {
      auto* tuple = path_led<PatTupleStruct>(c, qself, path);
      tuple->paren = group;
      VT_TRY(parse_comma_separated(inner, tuple->elems, parse_pat_alt));
      return static_cast<Pat*>(tuple);
    }
    auto* st = path_led<PatStruct>(c, qself, path);
    st->brace = group;
    VT_TRY(parse_comma_separated(inner, st->fields, parse_field));
    return static_cast<Pat*>(st);
  }
  if (is_range_op(c)) {
    VT_TRY(skip_range_rest(c));
    return lit_from(c, mark);
  }
  return static_cast<Pat*>(path_led<PatPath>(c, qself, path));
}

Result<Pat*> parse_pat_alt(Cursor& c) {
  Token leading;
  if (c.peek_punct('|')) leading = c.next();
  VT_TRY_ASSIGN(first, parse_pat(c));
  // A single pattern comes back unwrapped. After a leading bar, as in `| A`, it is wrapped all the
  // same, or the bar would be lost in printing.
  if (!c.peek_punct('|') && !leading.present()) return first;
  auto* alt = c.node<PatOr>();
  alt->leading_vert = leading;
  alt->cases.append(c.arena(), first);
  while (c.peek_punct('|')) {
    // Each bar is stored with the case before it: `A | B` gives `A` with a bar, then `B` with
    // none. A bar at the end is an error, since a pattern has to follow.
    alt->cases.back().punct = c.next();
    VT_TRY_ASSIGN(next, parse_pat(c));
    alt->cases.append(c.arena(), next);
  }
  return static_cast<Pat*>(alt);
}

// `(..)`, `[..]` or an invisible group.
Result<Pat*> parse_group_pat(Cursor& c) {
  Delim group = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  if (group.delimiter == Delimiter::None) {
    auto* g = c.node<PatGroup>();
    g->group = group;
    // An invisible group must hold one pattern and nothing after it. It stays a node of its own so
    // that printing restores the group.
    VT_TRY_ASSIGN(sub, parse_pat_alt(inner));
    g->pat = sub;
    VT_TRY(inner.expect_end());
    return static_cast<Pat*>(g);
  }
  Punctuated<Pat> elems;
  VT_TRY(parse_comma_separated(inner, elems, parse_pat_alt));
  if (group.delimiter == Delimiter::Bracket) {
    auto* slice = c.node<PatSlice>();
    slice->bracket = group;
    slice->elems = elems;
    return static_cast<Pat*>(slice);
  }
  // `(a)` is a parenthesized pattern, but `(a,)`, `()`, `(a, b)` and `(..)` are tuples, the last
  // because `..` stands for any number of elements.
  if (elems.size() == 1 && !elems.trailing_punct() && elems[0].value->kind != PatKind::Rest) {
    auto* paren = c.node<PatParen>();
    paren->paren = group;
    paren->pat = elems[0].value;
    return static_cast<Pat*>(paren);
  }
  auto* tuple = c.node<PatTuple>();
  tuple->paren = group;
  tuple->elems = elems;
  return static_cast<Pat*>(tuple);
}

}  // namespace

Result<Pat*> parse_pat(Cursor& c) {
  // Nested patterns come back through this function, so the one guard here limits the depth for
  // the helpers above as well.
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  const Token* t = c.peek();
  if (!t) return c.error("expected pattern");

  if (t->kind == TokenKind::Open && t->delimiter() != Delimiter::Brace) return parse_group_pat(c);
  if (t->is_punct('&')) {
    auto* ref = c.node<PatRef>();
    ref->and_tok = c.next();
    // Taken before the inner pattern is parsed, which would otherwise read `mut x` in `&mut x` as
    // a mutable binding.
    if (c.peek_ident("mut")) ref->mut_tok = c.next();
    VT_TRY_ASSIGN(sub, parse_pat(c));
    ref->pat = sub;
    return static_cast<Pat*>(ref);
  }
  if (t->is_ident("_")) {
    auto* wild = c.node<PatWild>();
    wild->underscore = c.next();
    return static_cast<Pat*>(wild);
  }
  // Has to be tested before the plain `..` below, which would match the first two dots of `..=9`
  // and leave the rest.
  if (c.peek_punct2('.', '.') && (c.peek_punct('=', 2) || c.peek_punct('.', 2))) {
    // `..=9`: a range with no lower bound.
    size_t mark = c.position();
    VT_TRY(skip_range_rest(c));
    return lit_from(c, mark);
  }
  if (c.peek_punct2('.', '.')) return rest_pat(c);
  if (is_literal_start(c)) {
    size_t mark = c.position();
    if (c.peek_punct('-')) c.next();
    c.next();
    // For `-1..=5` the mark is at the minus, so sign, literal and range land in one node.
    if (is_range_op(c)) VT_TRY(skip_range_rest(c));
    return lit_from(c, mark);
  }
  auto* ident = c.node<PatIdent>();
  if (t->is_ident("ref") || t->is_ident("mut")) {
    if (c.peek_ident("ref")) ident->by_ref = c.next();
    if (c.peek_ident("mut")) ident->mut_tok = c.next();
    const Token* name = c.peek();
    // `self` is a reserved word but may be bound, so `mut self` is accepted.
    if (!name || !name->is_ident() || (is_reserved_word(*name) && !name->is_ident("self")))
      return c.error("expected identifier");
    ident->ident = c.next();
  } else if (t->is_ident() && (!is_reserved_word(*t) || t->is_ident("self")) && !c.peek_punct2(':', ':')) {
    // A lone name binds, unless it continues as a path, a struct, a tuple struct, a macro or a range.
    Cursor ahead = c;
    // `Some(x)` goes on to the path parser because of its parenthesis. A lone `None` becomes a
    // binding, since its tokens alone can't tell a constant from a new name.
    ahead.next();
    bool binds = !(ahead.peek_punct2(':', ':') || ahead.peek_open(Delimiter::Parenthesis) ||
                   ahead.peek_open(Delimiter::Brace) || ahead.peek_punct('!') || is_range_op(ahead));
    if (!binds) return parse_path_pat(c);
    ident->ident = c.next();
  } else if (t->is_punct('<') || c.peek_punct2(':', ':') || can_begin_path_segment(t)) {
    return parse_path_pat(c);
  } else {
    return c.error("expected pattern");
  }
  // An identifier pattern may bind a sub-pattern: `name @ pat`.
  if (c.peek_punct('@')) {
    ident->at = c.next();
    // `x @ 1..=9` takes the whole range, but in `x @ 1 | 2` the sub-pattern ends before the bar,
    // which is left for the caller.
    VT_TRY_ASSIGN(sub, parse_pat(c));
    ident->sub = sub;
  }
  return static_cast<Pat*>(ident);
}

namespace {
void print_pat_ref(TokenStream& out, const Pat& pat) { print_pat(out, pat); }

void print_field(TokenStream& out, const FieldPat& field) {
  print_tokens(out, field.lead);
  print_pat(out, *field.pat);
}
}  // namespace

void print_pat(TokenStream& out, const Pat& pat) {
  // `kind` says which struct the node really is, so each cast has to match its case.
  switch (pat.kind) {
    case PatKind::Ident: {
      const auto& p = static_cast<const PatIdent&>(pat);
      print_token(out, p.by_ref);
      print_token(out, p.mut_tok);
      out.push_back(p.ident);
      print_token(out, p.at);
      if (p.sub) print_pat(out, *p.sub);
      return;
    }
    case PatKind::Ref: {
      const auto& p = static_cast<const PatRef&>(pat);
      out.push_back(p.and_tok);
      print_token(out, p.mut_tok);
      print_pat(out, *p.pat);
      return;
    }
    case PatKind::Wild:
      out.push_back(static_cast<const PatWild&>(pat).underscore);
      return;
    case PatKind::Rest:
      print_tokens(out, static_cast<const PatRest&>(pat).dots);
      return;
    case PatKind::Lit:
      print_tokens(out, static_cast<const PatLit&>(pat).tokens);
      return;
    case PatKind::Macro:
      print_tokens(out, static_cast<const PatMacro&>(pat).tokens);
      return;
    case PatKind::Path: {
      const auto& p = static_cast<const PatPath&>(pat);
      print_qself_path(out, p.qself, p.path);
      return;
    }
    case PatKind::TupleStruct: {
      const auto& p = static_cast<const PatTupleStruct&>(pat);
      print_qself_path(out, p.qself, p.path);
      print_punctuated_in_group(out, p.paren, p.elems, print_pat_ref);
      return;
    }
    case PatKind::Struct: {
      const auto& p = static_cast<const PatStruct&>(pat);
      print_qself_path(out, p.qself, p.path);
      print_punctuated_in_group(out, p.brace, p.fields, print_field);
      return;
    }
    case PatKind::Tuple: {
      const auto& p = static_cast<const PatTuple&>(pat);
      // The commas come from the list, a trailing one included, so `(a,)` doesn't turn into `(a)`.
      print_punctuated_in_group(out, p.paren, p.elems, print_pat_ref);
      return;
    }
    case PatKind::Slice: {
      const auto& p = static_cast<const PatSlice&>(pat);
      print_punctuated_in_group(out, p.bracket, p.elems, print_pat_ref);
      return;
    }
    case PatKind::Paren: {
      const auto& p = static_cast<const PatParen&>(pat);
      print_in_group(out, p.paren, *p.pat, print_pat_ref);
      return;
    }
    case PatKind::Group: {
      const auto& p = static_cast<const PatGroup&>(pat);
      print_in_group(out, p.group, *p.pat, print_pat_ref);
      return;
    }
    case PatKind::Or: {
      const auto& p = static_cast<const PatOr&>(pat);
      // The bars between cases are printed with the list; only a leading one is held apart.
      print_token(out, p.leading_vert);
      print_punctuated(out, p.cases, print_pat_ref);
      return;
    }
  }
}

}  // namespace vortelle::syntax
