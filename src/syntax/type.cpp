// Types, paths, generic arguments and bounds: parsing and printing.
#include <cstring>

#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

bool is_arrow(const Cursor& c) { return c.peek_punct2('-', '>'); }
bool is_path_sep(const Cursor& c) { return c.peek_punct2(':', ':'); }
// A lone `=`, not the start of `==` or `=>`.
bool is_eq(const Cursor& c, size_t n = 0) {
  const Token* t = c.peek_nth(n);
  if (!t || !t->is_punct('=')) return false;
  if (!t->flag) return true;
  const Token* u = c.peek_nth(n + 1);
  return !(u && (u->is_punct('=') || u->is_punct('>')));
}

std::pair<Token, Token> take_pair(Cursor& c) {
  Token a = c.next();
  Token b = c.next();
  return {a, b};
}

bool is_path_keyword(const Token& t) {
  return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

bool can_begin_path_segment(const Token* t) {
  return t && t->is_ident() && (!is_reserved_word(*t) || is_path_keyword(*t));
}

bool can_begin_const_arg(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Literal || t->is_open(Delimiter::Brace)) return true;
  if (t->is_ident("true") || t->is_ident("false")) return true;
  const Token* u = c.peek_nth(1);
  return t->is_punct('-') && u && u->kind == TokenKind::Literal;
}

// A literal, `-literal`, `true`/`false` or a block.
void take_const_arg(Cursor& c, TokenStream& out) {
  if (c.peek_punct('-')) c.take_tree(out);
  c.take_tree(out);
}

Result<std::unique_ptr<GenericArgument>> parse_generic_argument(Cursor& c);
Result<std::unique_ptr<Type>> parse_any_type(Cursor& c) { return parse_type(c); }

Result<std::unique_ptr<AngleArgs>> parse_angle_args(Cursor& c) {
  auto args = std::make_unique<AngleArgs>();
  if (is_path_sep(c)) args->colons = take_pair(c);
  args->lt = c.next();
  VT_TRY(parse_comma_separated_until_gt(c, args->args, parse_generic_argument));
  args->gt = c.next();
  return args;
}

// After `Item =` or `Item:` (the name and its arguments already in `arg`).
Result<std::unique_ptr<GenericArgument>> parse_binding(Cursor& c, std::unique_ptr<GenericArgument> arg) {
  bool colon = c.peek_punct(':');
  arg->eq_or_colon = c.next();
  if (colon) {
    arg->kind = GenericArgument::Constraint;
    VT_TRY(parse_bounds(c, arg->bounds));
  } else if (can_begin_const_arg(c)) {
    arg->kind = GenericArgument::AssocConst;
    take_const_arg(c, arg->expr);
  } else {
    arg->kind = GenericArgument::AssocType;
    VT_TRY_ASSIGN(ty, parse_type(c));
    arg->ty = std::move(ty);
  }
  return arg;
}

Result<std::unique_ptr<GenericArgument>> parse_generic_argument(Cursor& c) {
  auto arg = std::make_unique<GenericArgument>();
  if (c.peek_lifetime()) {
    arg->kind = GenericArgument::Lifetime;
    VT_TRY_ASSIGN(lt, parse_lifetime(c));
    arg->lifetime = std::move(lt);
    return arg;
  }
  if (can_begin_const_arg(c)) {
    arg->kind = GenericArgument::Const;
    take_const_arg(c, arg->expr);
    return arg;
  }
  const Token* t = c.peek();
  if (t && t->is_ident() && !is_reserved_word(*t) && (is_eq(c, 1) || (c.peek_punct(':', 1) && !c.peek_nth(1)->flag))) {
    // `Item = T`, `Item: Bound`
    arg->ident = c.next();
    return parse_binding(c, std::move(arg));
  }
  if (t && t->is_open(Delimiter::None)) {
    // An invisible group from a macro: a type if it is one, else an expression.
    Cursor ahead = c;
    Result<std::unique_ptr<Type>> ty = parse_type(ahead);
    if (ty.ok() && (ahead.peek_punct(',') || ahead.peek_punct('>'))) {
      c = ahead;
      arg->kind = GenericArgument::Type;
      arg->ty = ty.take();
      return arg;
    }
    arg->kind = GenericArgument::Const;
    c.take_tree(arg->expr);
    return arg;
  }
  arg->kind = GenericArgument::Type;
  VT_TRY_ASSIGN(ty, parse_type(c));
  // `Item<'a> = T` starts like a type; it is a binding when `=` or `:` follows.
  bool binding = is_eq(c) || (c.peek_punct(':') && !is_path_sep(c));
  if (binding && ty->kind == TypeKind::Path && !ty->qself && ty->path.segments.size() == 1 &&
      !ty->path.segments[0].colons && ty->path.segments[0].angle) {
    arg->ident = ty->path.segments[0].ident;
    arg->ident_args = std::move(ty->path.segments[0].angle);
    return parse_binding(c, std::move(arg));
  }
  arg->ty = std::move(ty);
  return arg;
}

Result<std::unique_ptr<ParenArgs>> parse_paren_args(Cursor& c) {
  auto args = std::make_unique<ParenArgs>();
  const Token& open = *c.peek();
  args->paren = Delim{Delimiter::Parenthesis, open.span, open.open_span};
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_comma_separated(inner, args->inputs, parse_any_type));
  if (is_arrow(c)) {
    VT_TRY_ASSIGN(ret, parse_return_type(c, false));
    args->output = std::move(ret);
  }
  return args;
}

// One segment: its name and, by the path's style, its generic arguments.
Status parse_segment(Cursor& c, Path& path, PathStyle style) {
  PathSegment seg;
  if (is_path_sep(c)) seg.colons = take_pair(c);
  if (!can_begin_path_segment(c.peek())) return c.error("expected identifier");
  seg.ident = c.next();
  if (style == PathStyle::Type && c.peek_punct('<') && !c.peek_punct2('<', '=')) {
    VT_TRY_ASSIGN(args, parse_angle_args(c));
    seg.angle = std::move(args);
  } else if (is_path_sep(c) && c.peek_punct('<', 2)) {
    VT_TRY_ASSIGN(args, parse_angle_args(c));
    seg.angle = std::move(args);
  } else if (style == PathStyle::Type && c.peek_open(Delimiter::Parenthesis)) {
    VT_TRY_ASSIGN(args, parse_paren_args(c));
    seg.paren = std::move(args);
  }
  path.segments.push_back(std::move(seg));
  return ok();
}

bool path_continues(const Cursor& c) { return is_path_sep(c) && can_begin_path_segment(c.peek_nth(2)); }

// `for<'a>`-led types: a function pointer or a bare trait object.
Result<std::unique_ptr<Type>> parse_bare_fn(Cursor& c, std::unique_ptr<BoundLifetimes> binder) {
  auto ty = std::make_unique<Type>();
  ty->kind = TypeKind::BareFn;
  auto fn = std::make_unique<BareFn>();
  fn->binder = std::move(binder);
  if (c.peek_ident("unsafe")) c.take_tree(fn->qualifiers);
  if (c.peek_ident("extern")) {
    c.take_tree(fn->qualifiers);
    const Token* abi = c.peek();
    if (abi && abi->kind == TokenKind::Literal) c.take_tree(fn->qualifiers);
  }
  if (!c.peek_ident("fn")) return c.error("expected `fn`");
  fn->fn_tok = c.next();
  if (!c.peek_open(Delimiter::Parenthesis)) return c.error("expected parentheses");
  const Token& open = *c.peek();
  fn->paren = Delim{Delimiter::Parenthesis, open.span, open.open_span};
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_comma_separated(inner, fn->inputs, [](Cursor& inner) -> Result<std::unique_ptr<BareFnArg>> {
    auto arg = std::make_unique<BareFnArg>();
    VT_TRY(parse_outer_attributes(inner, arg->attrs));
    const Token* t = inner.peek();
    bool named = t && t->is_ident() && inner.peek_punct(':', 1) && !inner.peek_punct(':', 2);
    if (named) arg->name = take_pair(inner);
    if (inner.peek_punct('.') && inner.peek_punct('.', 1) && inner.peek_punct('.', 2)) {
      for (int i = 0; i < 3; ++i) inner.take_tree(arg->dots);
    } else {
      VT_TRY_ASSIGN(arg_ty, parse_type(inner));
      arg->ty = std::move(arg_ty);
    }
    return arg;
  }));
  if (is_arrow(c)) {
    VT_TRY_ASSIGN(ret, parse_return_type(c, false));
    fn->output = std::move(ret);
  }
  ty->bare_fn = std::move(fn);
  return ty;
}

// After a first bound, `+ more` makes a trait object or impl type's list.
Status parse_more_bounds(Cursor& c, Punctuated<TypeParamBound>& bounds) {
  while (c.peek_punct('+')) {
    bounds.elems.back().punct = c.next();
    if (!can_begin_bound(c)) break;
    VT_TRY_ASSIGN(b, parse_bound(c));
    bounds.elems.push_back({std::move(b), std::nullopt});
  }
  return ok();
}

}  // namespace

SyntaxError nesting_error(const Cursor& c) {
  return c.error("nesting too deep: types and patterns may nest at most 4096 levels");
}

bool is_reserved_word(const Token& t) {
  if (t.kind != TokenKind::Ident || t.flag) return false;
  static const char* const kWords[] = {
      "as",       "break", "const",  "continue", "crate",   "else",     "enum",   "extern", "false", "fn",     "for",
      "if",       "impl",  "in",     "let",      "loop",    "match",    "mod",    "move",   "mut",   "pub",    "ref",
      "return",   "self",  "Self",   "static",   "struct",  "super",    "trait",  "true",   "type",  "unsafe", "use",
      "where",    "while", "async",  "await",    "dyn",     "abstract", "become", "box",    "do",    "final",  "macro",
      "override", "priv",  "typeof", "unsized",  "virtual", "yield",    "try"};
  // Asked of almost every identifier in a signature: a first-character
  // test spares nearly every string compare.
  if (t.text.empty()) return false;
  for (const char* w : kWords) {
    if (w[0] == t.text[0] && t.text == w) return true;
  }
  return false;
}

Result<Lifetime> parse_lifetime(Cursor& c) {
  if (!c.peek_lifetime()) return c.error("expected lifetime");
  if (c.peek()->is_open(Delimiter::None)) {
    // `$lt:lifetime` from a macro: the group adds nothing around one lifetime.
    Cursor inner = c.enter();
    c.next();
    return parse_lifetime(inner);
  }
  Lifetime lt;
  lt.apostrophe = c.next();
  lt.ident = c.next();
  return lt;
}

Lifetime make_lifetime(const char* name, Span span) {
  Lifetime lt;
  lt.apostrophe = make_punct('\'', true, span);
  lt.ident = make_ident(name, span);
  return lt;
}

bool can_begin_bound(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (c.peek_lifetime() || t->is_punct('?') || t->is_punct('~') || t->is_punct('<') || is_path_sep(c)) return true;
  if (t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::None)) return true;
  return t->is_ident("for") || t->is_ident("const") || t->is_ident("async") || t->is_ident("use") ||
         can_begin_path_segment(t);
}

namespace {
// `kw<..>` as tokens, for lists of lifetimes and names that no pass looks
// into: with nothing nested in them, the first `>` closes them.
Status take_keyword_list(Cursor& c, TokenStream& out) {
  c.take_tree(out);
  if (!c.peek_punct('<')) return c.error("expected `<`");
  c.take_tree(out);
  while (!c.peek_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    c.take_tree(out);
  }
  c.take_tree(out);
  return ok();
}
}  // namespace

Result<std::unique_ptr<BoundLifetimes>> parse_bound_lifetimes(Cursor& c) {
  auto binder = std::make_unique<BoundLifetimes>();
  VT_TRY(take_keyword_list(c, binder->tokens));  // `for<'a, 'b: 'a>`
  return binder;
}

Result<std::unique_ptr<TypeParamBound>> parse_bound(Cursor& c) {
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  auto bound = std::make_unique<TypeParamBound>();
  if (c.peek_lifetime()) {
    bound->kind = TypeParamBound::Lifetime;
    VT_TRY_ASSIGN(lt, parse_lifetime(c));
    bound->lifetime = std::move(lt);
    return bound;
  }
  if (c.peek_ident("use") && c.peek_punct('<', 1)) {
    bound->kind = TypeParamBound::Verbatim;
    VT_TRY(take_keyword_list(c, bound->tokens));  // `use<'a, T>`
    return bound;
  }
  if (c.peek_open(Delimiter::None)) {
    bound->kind = TypeParamBound::Verbatim;
    c.take_tree(bound->tokens);
    return bound;
  }
  bound->kind = TypeParamBound::Trait;
  Cursor* in = &c;
  Cursor inner = c;
  if (c.peek_open(Delimiter::Parenthesis)) {
    const Token& open = *c.peek();
    bound->paren = Delim{Delimiter::Parenthesis, open.span, open.open_span};
    inner = c.enter();
    c.next();
    in = &inner;
  }
  for (;;) {
    if (in->peek_punct('?') || in->peek_ident("const") || in->peek_ident("async")) {
      in->take_tree(bound->modifiers);
    } else if (in->peek_punct('~') && in->peek_ident("const", 1)) {
      in->take_tree(bound->modifiers);
      in->take_tree(bound->modifiers);
    } else {
      break;
    }
  }
  if (in->peek_ident("for") && in->peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(*in));
    bound->binder = std::move(binder);
  }
  VT_TRY_ASSIGN(path, parse_path(*in, PathStyle::Type));
  bound->path = std::move(path);
  if (bound->paren) VT_TRY(inner.expect_end());
  return bound;
}

Status parse_bounds(Cursor& c, Punctuated<TypeParamBound>& out, bool allow_plus) {
  VT_TRY_ASSIGN(first, parse_bound(c));
  out.elems.push_back({std::move(first), std::nullopt});
  if (allow_plus) VT_TRY(parse_more_bounds(c, out));
  return ok();
}

Result<Path> parse_path(Cursor& c, PathStyle style) {
  Path path;
  VT_TRY(parse_segment(c, path, style));
  while (path_continues(c)) VT_TRY(parse_segment(c, path, style));
  return path;
}

Result<std::unique_ptr<QSelf>> parse_qself(Cursor& c) {
  auto q = std::make_unique<QSelf>();
  q->lt = c.next();
  VT_TRY_ASSIGN(ty, parse_type(c));
  q->ty = std::move(ty);
  if (c.peek_ident("as")) {
    q->as_tok = c.next();
    VT_TRY_ASSIGN(trait, parse_path(c, PathStyle::Type));
    q->trait = std::move(trait);
  }
  if (!c.peek_punct('>')) return c.error("expected `>`");
  q->gt = c.next();
  return q;
}

Status parse_path_rest(Cursor& c, Path& path, PathStyle style) {
  if (!is_path_sep(c)) return c.error("expected `::`");
  VT_TRY(parse_segment(c, path, style));
  while (path_continues(c)) VT_TRY(parse_segment(c, path, style));
  return ok();
}

Result<ReturnType> parse_return_type(Cursor& c, bool allow_plus) {
  ReturnType ret;
  if (!is_arrow(c)) return ret;
  ret.arrow = take_pair(c);
  VT_TRY_ASSIGN(ty, parse_type(c, allow_plus));
  ret.ty = std::move(ty);
  return ret;
}

Result<std::unique_ptr<Type>> parse_type(Cursor& c, bool allow_plus) {
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  const Token* t = c.peek();
  if (!t) return c.error("expected type");
  auto ty = std::make_unique<Type>();

  if (t->kind == TokenKind::Open && t->delimiter() != Delimiter::Brace) {
    ty->group = Delim{t->delimiter(), t->span, t->open_span};
    Cursor inner = c.enter();
    c.next();
    switch (ty->group.delimiter) {
      case Delimiter::Parenthesis: {
        ty->kind = TypeKind::Tuple;
        VT_TRY(parse_comma_separated(inner, ty->elems, parse_any_type));
        if (ty->elems.size() == 1 && !ty->elems.trailing_punct()) {
          ty->kind = TypeKind::Paren;
          ty->elem = std::move(ty->elems.elems[0].value);
          ty->elems.elems.clear();
        }
        return ty;
      }
      case Delimiter::Bracket: {
        VT_TRY_ASSIGN(elem, parse_type(inner));
        ty->elem = std::move(elem);
        if (inner.peek_punct(';')) {
          ty->kind = TypeKind::Array;
          ty->tok2 = inner.next();
          if (inner.eof()) return inner.error("expected an expression");
          inner.take_rest(ty->tokens);
          return ty;
        }
        ty->kind = TypeKind::Slice;
        VT_TRY(inner.expect_end());
        return ty;
      }
      default: {
        ty->kind = TypeKind::Group;
        VT_TRY_ASSIGN(elem, parse_type(inner));
        ty->elem = std::move(elem);
        VT_TRY(inner.expect_end());
        return ty;
      }
    }
  }
  if (t->is_punct('&')) {
    ty->kind = TypeKind::Reference;
    ty->tok = c.next();
    if (c.peek_lifetime()) {
      VT_TRY_ASSIGN(lt, parse_lifetime(c));
      ty->lifetime = std::move(lt);
    }
    if (c.peek_ident("mut")) ty->tok2 = c.next();
    VT_TRY_ASSIGN(elem, parse_type(c, false));
    ty->elem = std::move(elem);
    return ty;
  }
  if (t->is_punct('*')) {
    ty->kind = TypeKind::Ptr;
    ty->tok = c.next();
    if (!c.peek_ident("const") && !c.peek_ident("mut"))
      return c.error("expected `mut` or `const` keyword in raw pointer type");
    ty->tok2 = c.next();
    VT_TRY_ASSIGN(elem, parse_type(c, false));
    ty->elem = std::move(elem);
    return ty;
  }
  if (t->is_punct('!')) {
    ty->kind = TypeKind::Never;
    ty->tok = c.next();
    return ty;
  }
  if (t->is_ident("_")) {
    ty->kind = TypeKind::Infer;
    ty->tok = c.next();
    return ty;
  }
  if (t->is_ident("impl")) {
    ty->kind = TypeKind::ImplTrait;
    ty->tok = c.next();
    VT_TRY(parse_bounds(c, ty->bounds, allow_plus));
    return ty;
  }
  if (t->is_ident("dyn")) {
    Cursor ahead = c;
    ahead.next();
    if (can_begin_bound(ahead)) {
      ty->kind = TypeKind::TraitObject;
      ty->tok = c.next();
      VT_TRY(parse_bounds(c, ty->bounds, allow_plus));
      return ty;
    }
  }
  if (t->is_ident("fn") || t->is_ident("unsafe") || t->is_ident("extern")) return parse_bare_fn(c, nullptr);
  if (t->is_ident("for") && c.peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(c));
    if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern"))
      return parse_bare_fn(c, std::move(binder));
    // `for<'a> Trait<'a>`: a trait object written without `dyn`.
    ty->kind = TypeKind::TraitObject;
    auto bound = std::make_unique<TypeParamBound>();
    bound->binder = std::move(binder);
    VT_TRY_ASSIGN(path, parse_path(c, PathStyle::Type));
    bound->path = std::move(path);
    ty->bounds.elems.push_back({std::move(bound), std::nullopt});
    if (allow_plus) VT_TRY(parse_more_bounds(c, ty->bounds));
    return ty;
  }
  if (t->is_punct('<')) {
    ty->kind = TypeKind::Path;
    VT_TRY_ASSIGN(q, parse_qself(c));
    ty->qself = std::move(q);
    VT_TRY(parse_path_rest(c, ty->path, PathStyle::Type));
    return ty;
  }
  if (is_path_sep(c) || can_begin_path_segment(t)) {
    ty->kind = TypeKind::Path;
    VT_TRY_ASSIGN(path, parse_path(c, PathStyle::Type));
    ty->path = std::move(path);
    const Token* bang = c.peek();
    if (bang && bang->is_punct('!') && c.peek_nth(1) && c.peek_nth(1)->is_open()) {
      ty->kind = TypeKind::Macro;
      print_path(ty->tokens, ty->path);
      ty->path.segments.clear();
      c.take_tree(ty->tokens);
      c.take_tree(ty->tokens);
      return ty;
    }
    if (allow_plus && c.peek_punct('+')) {
      // `Trait + Send` written without `dyn`.
      auto bound = std::make_unique<TypeParamBound>();
      bound->path = std::move(ty->path);
      ty->path.segments.clear();
      ty->kind = TypeKind::TraitObject;
      ty->bounds.elems.push_back({std::move(bound), std::nullopt});
      VT_TRY(parse_more_bounds(c, ty->bounds));
    }
    return ty;
  }
  return c.error("expected type");
}

// ---------------------------------------------------------------------------
// Printing

size_t print_open(TokenStream& out, const Delim& d) { return open_group(out, d.delimiter, d.span, d.open_span); }

void print_lifetime(TokenStream& out, const Lifetime& lt) {
  out.push_back(lt.apostrophe);
  out.push_back(lt.ident);
}

namespace {

void print_generic_argument(TokenStream& out, const GenericArgument& arg);

void print_angle_args(TokenStream& out, const AngleArgs& args) {
  print_pair(out, args.colons);
  out.push_back(args.lt);
  print_punctuated(out, args.args, print_generic_argument);
  out.push_back(args.gt);
}

void print_generic_argument(TokenStream& out, const GenericArgument& arg) {
  switch (arg.kind) {
    case GenericArgument::Lifetime:
      print_lifetime(out, arg.lifetime);
      return;
    case GenericArgument::Type:
      print_type(out, *arg.ty);
      return;
    case GenericArgument::Const:
      print_tokens(out, arg.expr);
      return;
    case GenericArgument::AssocType:
    case GenericArgument::AssocConst:
    case GenericArgument::Constraint:
      out.push_back(arg.ident);
      if (arg.ident_args) print_angle_args(out, *arg.ident_args);
      out.push_back(arg.eq_or_colon);
      if (arg.kind == GenericArgument::AssocType) print_type(out, *arg.ty);
      if (arg.kind == GenericArgument::AssocConst) print_tokens(out, arg.expr);
      if (arg.kind == GenericArgument::Constraint) print_bounds(out, arg.bounds);
      return;
  }
}

void print_bare_fn(TokenStream& out, const BareFn& fn) {
  if (fn.binder) print_tokens(out, fn.binder->tokens);
  print_tokens(out, fn.qualifiers);
  out.push_back(fn.fn_tok);
  size_t open = print_open(out, fn.paren);
  print_punctuated(out, fn.inputs, [](TokenStream& o, const BareFnArg& arg) {
    print_attributes(o, arg.attrs, false);
    print_pair(o, arg.name);
    if (arg.ty) print_type(o, *arg.ty);
    print_tokens(o, arg.dots);
  });
  print_close(out, open);
  print_return_type(out, fn.output);
}

}  // namespace

void print_path(TokenStream& out, const Path& path) {
  for (const PathSegment& seg : path.segments) {
    print_pair(out, seg.colons);
    out.push_back(seg.ident);
    if (seg.angle) print_angle_args(out, *seg.angle);
    if (seg.paren) {
      size_t open = print_open(out, seg.paren->paren);
      print_punctuated(out, seg.paren->inputs, print_type);
      print_close(out, open);
      print_return_type(out, seg.paren->output);
    }
  }
}

void print_qself_path(TokenStream& out, const QSelf* qself, const Path& path) {
  if (qself) {
    out.push_back(qself->lt);
    print_type(out, *qself->ty);
    if (qself->as_tok) {
      out.push_back(*qself->as_tok);
      print_path(out, qself->trait);
    }
    out.push_back(qself->gt);
  }
  print_path(out, path);
}

void print_bound(TokenStream& out, const TypeParamBound& bound) {
  switch (bound.kind) {
    case TypeParamBound::Lifetime:
      print_lifetime(out, bound.lifetime);
      return;
    case TypeParamBound::Verbatim:
      print_tokens(out, bound.tokens);
      return;
    case TypeParamBound::Trait: {
      size_t open = bound.paren ? print_open(out, *bound.paren) : 0;
      print_tokens(out, bound.modifiers);
      if (bound.binder) print_tokens(out, bound.binder->tokens);
      print_path(out, bound.path);
      if (bound.paren) print_close(out, open);
      return;
    }
  }
}

void print_bounds(TokenStream& out, const Punctuated<TypeParamBound>& bounds) {
  print_punctuated(out, bounds, print_bound);
}

void print_return_type(TokenStream& out, const ReturnType& ret) {
  if (!ret.arrow) return;
  print_pair(out, ret.arrow);
  print_type(out, *ret.ty);
}

void print_type(TokenStream& out, const Type& ty) {
  switch (ty.kind) {
    case TypeKind::Path:
      print_qself_path(out, ty.qself.get(), ty.path);
      return;
    case TypeKind::Reference:
      print_token(out, ty.tok);
      if (ty.lifetime) print_lifetime(out, *ty.lifetime);
      print_token(out, ty.tok2);
      print_type(out, *ty.elem);
      return;
    case TypeKind::Ptr:
      print_token(out, ty.tok);
      print_token(out, ty.tok2);
      print_type(out, *ty.elem);
      return;
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Paren:
    case TypeKind::Group: {
      size_t open = print_open(out, ty.group);
      print_type(out, *ty.elem);
      print_token(out, ty.tok2);
      print_tokens(out, ty.tokens);
      print_close(out, open);
      return;
    }
    case TypeKind::Tuple: {
      size_t open = print_open(out, ty.group);
      print_punctuated(out, ty.elems, print_type);
      print_close(out, open);
      return;
    }
    case TypeKind::Never:
    case TypeKind::Infer:
      print_token(out, ty.tok);
      return;
    case TypeKind::ImplTrait:
    case TypeKind::TraitObject:
      print_token(out, ty.tok);
      print_bounds(out, ty.bounds);
      return;
    case TypeKind::BareFn:
      print_bare_fn(out, *ty.bare_fn);
      return;
    case TypeKind::Macro:
      print_tokens(out, ty.tokens);
      return;
  }
}

}  // namespace vortelle::syntax
