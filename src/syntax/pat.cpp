// Patterns of function arguments: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

Result<std::unique_ptr<Pat>> parse_pat_alt(Cursor& c);

bool is_literal_start(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Literal || t->is_ident("true") || t->is_ident("false")) return true;
  const Token* u = c.peek_nth(1);
  return t->is_punct('-') && u && u->kind == TokenKind::Literal;
}

bool is_range_op(const Cursor& c) {
  return c.peek_punct2('.', '.');  // `..`, `..=`, `...`
}

// `..=`, `...` or `..` and the upper bound, if any, appended to a literal or path pattern.
Status take_range_rest(Cursor& c, TokenStream& out) {
  c.take_tree(out);
  c.take_tree(out);
  if (c.peek_punct('=') || c.peek_punct('.')) c.take_tree(out);
  if (is_literal_start(c)) {
    if (c.peek_punct('-')) c.take_tree(out);
    c.take_tree(out);
  } else if (c.peek_punct('<') || c.peek_punct2(':', ':') ||
             (c.peek() && c.peek()->is_ident() && !is_reserved_word(*c.peek()))) {
    std::unique_ptr<QSelf> qself;
    Path path;
    if (c.peek_punct('<')) {
      VT_TRY_ASSIGN(q, parse_qself(c));
      qself = std::move(q);
      VT_TRY(parse_path_rest(c, path, PathStyle::Expr));
    } else {
      VT_TRY_ASSIGN(p, parse_path(c, PathStyle::Expr));
      path = std::move(p);
    }
    print_qself_path(out, qself.get(), path);
  }
  return ok();
}

// Elements of a tuple, slice or tuple-struct pattern.
Status parse_elems(Cursor& inner, Punctuated<Pat>& out) { return parse_comma_separated(inner, out, parse_pat_alt); }

Status parse_fields(Cursor& inner, std::vector<FieldPat>& out) {
  while (!inner.eof()) {
    FieldPat field;
    while (inner.peek_punct('#') && (inner.peek_open(Delimiter::Bracket, 1))) {
      inner.take_tree(field.lead);
      inner.take_tree(field.lead);
    }
    const Token* t = inner.peek();
    bool named = t && (t->is_ident() || t->kind == TokenKind::Literal) && inner.peek_punct(':', 1) &&
                 !(inner.peek_nth(1)->flag && inner.peek_punct(':', 2));
    if (inner.peek_punct2('.', '.')) {
      field.pat = std::make_unique<Pat>();
      field.pat->kind = PatKind::Rest;
      inner.take_tree(field.pat->tokens);
      inner.take_tree(field.pat->tokens);
    } else if (named) {
      inner.take_tree(field.lead);
      inner.take_tree(field.lead);
      VT_TRY_ASSIGN(p, parse_pat_alt(inner));
      field.pat = std::move(p);
    } else {
      VT_TRY_ASSIGN(p, parse_pat(inner));
      field.pat = std::move(p);
    }
    bool last = inner.eof();
    if (!last) {
      if (!inner.peek_punct(',')) return inner.error("expected `,`");
      field.comma = inner.next();
    }
    out.push_back(std::move(field));
  }
  return ok();
}

// A path-led pattern: a path, a tuple struct, a struct, a macro or a range.
Result<std::unique_ptr<Pat>> parse_path_pat(Cursor& c, std::unique_ptr<Pat> pat) {
  if (c.peek_punct('<')) {
    VT_TRY_ASSIGN(q, parse_qself(c));
    pat->qself = std::move(q);
    VT_TRY(parse_path_rest(c, pat->path, PathStyle::Expr));
  } else {
    VT_TRY_ASSIGN(path, parse_path(c, PathStyle::Expr));
    pat->path = std::move(path);
  }
  const Token* t = c.peek();
  if (t && t->is_punct('!') && !pat->qself && c.peek_nth(1) && c.peek_nth(1)->is_open()) {
    pat->kind = PatKind::Macro;
    print_path(pat->tokens, pat->path);
    pat->path.segments.clear();
    c.take_tree(pat->tokens);
    c.take_tree(pat->tokens);
    return pat;
  }
  if (t && (t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::Brace))) {
    bool tuple = t->is_open(Delimiter::Parenthesis);
    pat->kind = tuple ? PatKind::TupleStruct : PatKind::Struct;
    pat->group = Delim{t->delimiter(), t->span, t->open_span};
    Cursor inner = c.enter();
    c.next();
    if (tuple) {
      VT_TRY(parse_elems(inner, pat->elems));
    } else {
      VT_TRY(parse_fields(inner, pat->fields));
    }
    return pat;
  }
  if (is_range_op(c)) {
    pat->kind = PatKind::Lit;
    print_qself_path(pat->tokens, pat->qself.get(), pat->path);
    pat->qself.reset();
    pat->path.segments.clear();
    VT_TRY(take_range_rest(c, pat->tokens));
    return pat;
  }
  pat->kind = PatKind::Path;
  return pat;
}

Result<std::unique_ptr<Pat>> parse_pat_alt(Cursor& c) {
  std::optional<Token> leading;
  if (c.peek_punct('|')) leading = c.next();
  VT_TRY_ASSIGN(first, parse_pat(c));
  if (!c.peek_punct('|') && !leading) return first;
  auto pat = std::make_unique<Pat>();
  pat->kind = PatKind::Or;
  pat->leading_vert = leading;
  pat->elems.elems.push_back({std::move(first), std::nullopt});
  while (c.peek_punct('|')) {
    pat->elems.elems.back().punct = c.next();
    VT_TRY_ASSIGN(next, parse_pat(c));
    pat->elems.elems.push_back({std::move(next), std::nullopt});
  }
  return pat;
}

}  // namespace

Result<std::unique_ptr<Pat>> parse_pat(Cursor& c) {
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  const Token* t = c.peek();
  if (!t) return c.error("expected pattern");
  auto pat = std::make_unique<Pat>();

  if (t->kind == TokenKind::Open && t->delimiter() != Delimiter::Brace) {
    pat->group = Delim{t->delimiter(), t->span, t->open_span};
    Cursor inner = c.enter();
    c.next();
    if (pat->group.delimiter == Delimiter::None) {
      pat->kind = PatKind::Group;
      VT_TRY_ASSIGN(sub, parse_pat_alt(inner));
      pat->sub = std::move(sub);
      VT_TRY(inner.expect_end());
      return pat;
    }
    VT_TRY(parse_elems(inner, pat->elems));
    if (pat->group.delimiter == Delimiter::Bracket) {
      pat->kind = PatKind::Slice;
    } else if (pat->elems.size() == 1 && !pat->elems.trailing_punct() &&
               pat->elems.elems[0].value->kind != PatKind::Rest) {
      pat->kind = PatKind::Paren;
      pat->sub = std::move(pat->elems.elems[0].value);
      pat->elems.elems.clear();
    } else {
      pat->kind = PatKind::Tuple;
    }
    return pat;
  }
  if (t->is_punct('&')) {
    pat->kind = PatKind::Ref;
    c.take_tree(pat->tokens);
    if (c.peek_ident("mut")) c.take_tree(pat->tokens);
    VT_TRY_ASSIGN(sub, parse_pat(c));
    pat->sub = std::move(sub);
    return pat;
  }
  if (t->is_ident("_")) {
    pat->kind = PatKind::Wild;
    c.take_tree(pat->tokens);
    return pat;
  }
  if (c.peek_punct2('.', '.') && (c.peek_punct('=', 2) || c.peek_punct('.', 2))) {
    // `..=9`: a range with no lower bound.
    pat->kind = PatKind::Lit;
    VT_TRY(take_range_rest(c, pat->tokens));
    return pat;
  }
  if (c.peek_punct2('.', '.')) {
    pat->kind = PatKind::Rest;
    c.take_tree(pat->tokens);
    c.take_tree(pat->tokens);
    return pat;
  }
  if (is_literal_start(c)) {
    pat->kind = PatKind::Lit;
    if (c.peek_punct('-')) c.take_tree(pat->tokens);
    c.take_tree(pat->tokens);
    if (is_range_op(c)) VT_TRY(take_range_rest(c, pat->tokens));
    return pat;
  }
  if (t->is_ident("ref") || t->is_ident("mut")) {
    pat->kind = PatKind::Ident;
    if (c.peek_ident("ref")) c.take_tree(pat->tokens);
    if (c.peek_ident("mut")) c.take_tree(pat->tokens);
    const Token* name = c.peek();
    if (!name || !name->is_ident() || (is_reserved_word(*name) && !name->is_ident("self")))
      return c.error("expected identifier");
    c.take_tree(pat->tokens);
  } else if (t->is_ident() && (!is_reserved_word(*t) || t->is_ident("self")) && !c.peek_punct2(':', ':')) {
    // A lone name binds, unless it continues as a path, a struct, a tuple struct, a macro or a range.
    Cursor ahead = c;
    ahead.next();
    bool binds = !(ahead.peek_punct2(':', ':') || ahead.peek_open(Delimiter::Parenthesis) ||
                   ahead.peek_open(Delimiter::Brace) || ahead.peek_punct('!') || is_range_op(ahead));
    if (!binds) return parse_path_pat(c, std::move(pat));
    pat->kind = PatKind::Ident;
    c.take_tree(pat->tokens);
  } else if (t->is_punct('<') || c.peek_punct2(':', ':') ||
             (t->is_ident() && (!is_reserved_word(*t) || t->is_ident("Self") || t->is_ident("crate") ||
                                t->is_ident("super") || t->is_ident("self")))) {
    return parse_path_pat(c, std::move(pat));
  } else {
    return c.error("expected pattern");
  }
  // An identifier pattern may bind a sub-pattern: `name @ pat`.
  if (c.peek_punct('@')) {
    c.take_tree(pat->tokens);
    VT_TRY_ASSIGN(sub, parse_pat(c));
    pat->sub = std::move(sub);
  }
  return pat;
}

void print_pat(TokenStream& out, const Pat& pat) {
  switch (pat.kind) {
    case PatKind::Ident:
    case PatKind::Ref:
      print_tokens(out, pat.tokens);
      if (pat.sub) print_pat(out, *pat.sub);
      return;
    case PatKind::Wild:
    case PatKind::Rest:
    case PatKind::Lit:
    case PatKind::Macro:
      print_tokens(out, pat.tokens);
      return;
    case PatKind::Path:
      print_qself_path(out, pat.qself.get(), pat.path);
      return;
    case PatKind::TupleStruct:
    case PatKind::Struct: {
      print_qself_path(out, pat.qself.get(), pat.path);
      size_t open = print_open(out, pat.group);
      print_punctuated(out, pat.elems, print_pat);
      for (const FieldPat& f : pat.fields) {
        print_tokens(out, f.lead);
        print_pat(out, *f.pat);
        print_token(out, f.comma);
      }
      print_close(out, open);
      return;
    }
    case PatKind::Tuple:
    case PatKind::Slice:
    case PatKind::Paren:
    case PatKind::Group: {
      size_t open = print_open(out, pat.group);
      print_punctuated(out, pat.elems, print_pat);
      if (pat.sub) print_pat(out, *pat.sub);
      print_close(out, open);
      return;
    }
    case PatKind::Or:
      print_token(out, pat.leading_vert);
      print_punctuated(out, pat.elems, print_pat);
      return;
  }
}

}  // namespace vortelle::syntax
