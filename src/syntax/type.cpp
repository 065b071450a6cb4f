// Types, paths, generic arguments and bounds: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

bool is_arrow(const Cursor& c) { return c.peek_punct2('-', '>'); }
bool is_path_sep(const Cursor& c) { return c.peek_punct2(':', ':'); }
// A lone `=`, not the start of `==` or `=>`.
bool is_eq(const Cursor& c, size_t n = 0) {
  const Token* t = c.peek_nth(n);
  if (!t || !t->is_punct('=')) return false;
  // A `=` that is not joint stands alone whatever follows; a joint one still counts before other
  // characters, as in `=-1`.
  if (!t->joint) return true;
  const Token* u = c.peek_nth(n + 1);
  return !(u && (u->is_punct('=') || u->is_punct('>')));
}

// Takes two tokens without looking at them: callers have already peeked `::`, `->`, or a name and
// its `:`.
TokenPair take_pair(Cursor& c) {
  TokenPair p;
  p.first = c.next();
  p.second = c.next();
  return p;
}

bool can_begin_const_arg(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (t->kind == TokenKind::Literal || t->is_open(Delimiter::Brace)) return true;
  if (t->is_ident("true") || t->is_ident("false")) return true;
  // `-` counts only before a literal: `-3` is a const argument, while `-N` goes on to parse_type
  // and is rejected there.
  const Token* u = c.peek_nth(1);
  return t->is_punct('-') && u && u->kind == TokenKind::Literal;
}

Result<GenericArgument*> parse_generic_argument(Cursor& c);
// A one-argument form of parse_type to pass as a callback, since a default argument is lost
// through a function pointer.
Result<Type*> parse_any_type(Cursor& c) { return parse_type(c); }

// Reads `<..>` or `::<..>`. Callers have peeked the `<`, so it is taken without a check.
Result<AngleArgs*> parse_angle_args(Cursor& c) {
  auto* args = c.make<AngleArgs>();
  if (is_path_sep(c)) args->colons = take_pair(c);
  args->lt = c.next();
  VT_TRY(parse_comma_separated_until_gt(c, args->args, parse_generic_argument));
  args->gt = c.next();
  return args;
}

// After `Item =` or `Item:`, with the name and its arguments already read.
Result<GenericArgument*> parse_binding(Cursor& c, Token ident, AngleArgs* args) {
  if (c.peek_punct(':')) {
    auto* constraint = c.node<Constraint>();
    constraint->ident = ident;
    constraint->args = args;
    constraint->colon = c.next();
    VT_TRY(parse_bounds(c, constraint->bounds));
    return static_cast<GenericArgument*>(constraint);
  }
  Token eq = c.next();
  // Constants are tried first, so `N = 3` and `N = { M }` give an AssocConst, while `N = M` parses
  // as a type and gives an AssocType even if `M` names a constant.
  if (can_begin_const_arg(c)) {
    auto* assoc = c.node<AssocConst>();
    assoc->ident = ident;
    assoc->args = args;
    assoc->eq = eq;
    assoc->expr = take_const_arg(c);
    return static_cast<GenericArgument*>(assoc);
  }
  auto* assoc = c.node<AssocType>();
  assoc->ident = ident;
  assoc->args = args;
  assoc->eq = eq;
  VT_TRY_ASSIGN(ty, parse_type(c));
  assoc->ty = ty;
  return static_cast<GenericArgument*>(assoc);
}

GenericArgument* const_arg(Cursor& c, Tokens expr) {
  auto* arg = c.node<ConstArg>();
  arg->expr = expr;
  return arg;
}

GenericArgument* type_arg(Cursor& c, Type* ty) {
  auto* arg = c.node<TypeArg>();
  arg->ty = ty;
  return arg;
}

Result<GenericArgument*> parse_generic_argument(Cursor& c) {
  // Must come before the invisible-group case below: a lifetime may itself be wrapped in such a
  // group, which parse_lifetime unwraps.
  if (c.peek_lifetime()) {
    auto* arg = c.node<LifetimeArg>();
    VT_TRY(parse_lifetime(c, arg->lifetime));
    return static_cast<GenericArgument*>(arg);
  }
  if (can_begin_const_arg(c)) return const_arg(c, take_const_arg(c));
  const Token* t = c.peek();
  // Looks past the name for a binding before anything is read. Reserved words cannot be bound, so
  // `Self` or `fn` goes on to parse_type.
  if (t && t->is_ident() && !is_reserved_word(*t) && (is_eq(c, 1) || (c.peek_punct(':', 1) && !c.peek_nth(1)->joint))) {
    // `Item = T`, `Item: Bound`
    Token ident = c.next();
    return parse_binding(c, ident, nullptr);
  }
  if (t && t->is_open(Delimiter::None)) {
    // An invisible group from a macro: a type if it is one, else an expression.
    Cursor ahead = c;
    // Tries the type on a copy of the cursor, so that `c` still stands before the group if this
    // fails.
    Result<Type*> ty = parse_type(ahead);
    // The argument must also end right after the group. A group holding `u8` or `N` before a `,`
    // becomes a TypeArg; one holding `1 + 2` fails in parse_type and is taken whole as a ConstArg.
    if (ty.ok() && (ahead.peek_punct(',') || ahead.peek_punct('>'))) {
      c = ahead;
      return type_arg(c, ty.value());
    }
    return const_arg(c, c.take_tree());
  }
  VT_TRY_ASSIGN(ty, parse_type(c));
  // `Item<'a> = T` starts like a type; it is a binding when `=` or `:` follows.
  bool binding = is_eq(c) || (c.peek_punct(':') && !is_path_sep(c));
  const TypePath* path = as<TypePath>(ty);
  // Only a lone name with arguments can be a binding here: `Item<'a> = T` passes, but
  // `a::Item<'a>` has two segments and `<T>::Item<'a>` has a qself. The name and arguments come
  // from the parsed segment and are not read again.
  if (binding && path && !path->qself && path->path.segments.size() == 1 && !path->path.segments[0]->colons.present() &&
      path->path.segments[0]->angle) {
    return parse_binding(c, path->path.segments[0]->ident, path->path.segments[0]->angle);
  }
  return type_arg(c, ty);
}

Result<ParenArgs*> parse_paren_args(Cursor& c) {
  auto* args = c.make<ParenArgs>();
  args->paren = delim_of(*c.peek());
  // enter() looks inside the group at the cursor, so it must run before next(), which steps `c`
  // over the whole group.
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_comma_separated(inner, args->inputs, parse_any_type));
  // `false` leaves a `+` after the output to the enclosing list: in `Fn() -> A + Send`, `Send` is
  // a second bound, not part of the return type.
  if (is_arrow(c)) VT_TRY(parse_return_type(c, args->output, false));
  return args;
}

// One segment: its name and, by the path's style, its generic arguments.
Status parse_segment(Cursor& c, Path& path, PathStyle style) {
  auto* seg = c.make<PathSegment>();
  // The `::` is stored with the segment after it, so in `::a::b` both segments hold one.
  if (is_path_sep(c)) seg->colons = take_pair(c);
  if (!can_begin_path_segment(c.peek())) return c.error("expected identifier");
  seg->ident = c.next();
  // In type style a bare `<` opens the arguments unless it starts `<=`. The turbofish tested next
  // works in every style, as `::<` cannot be taken for a comparison.
  if (style == PathStyle::Type && c.peek_punct('<') && !c.peek_punct2('<', '=')) {
    VT_TRY_ASSIGN(args, parse_angle_args(c));
    seg->angle = args;
  } else if (is_path_sep(c) && c.peek_punct('<', 2)) {
    VT_TRY_ASSIGN(args, parse_angle_args(c));
    seg->angle = args;
  } else if (style == PathStyle::Type && c.peek_open(Delimiter::Parenthesis)) {
    // `Fn(A) -> B` is read in type style only; otherwise the `(` stays unread for the caller.
    VT_TRY_ASSIGN(args, parse_paren_args(c));
    seg->paren = args;
  }
  // Appended last, so a segment that fails never joins the path.
  path.segments.append(c.arena(), seg);
  return ok();
}

// A first segment, and one more for each `::` that a segment follows.
Status parse_segments(Cursor& c, Path& path, PathStyle style) {
  // The first segment is required. After it, a `::` that no segment follows is left unread, with
  // no error from here.
  VT_TRY(parse_segment(c, path, style));
  while (is_path_sep(c) && can_begin_path_segment(c.peek_nth(2))) VT_TRY(parse_segment(c, path, style));
  return ok();
}

Result<BareFnArg*> parse_bare_fn_arg(Cursor& inner) {
  auto* arg = inner.make<BareFnArg>();
  VT_TRY(parse_outer_attributes(inner, arg->attrs));
  const Token* t = inner.peek();
  // `x: T` is named and `a::T` is not: a second `:` in third place means a path.
  bool named = t && t->is_ident() && inner.peek_punct(':', 1) && !inner.peek_punct(':', 2);
  if (named) arg->name = take_pair(inner);
  if (inner.peek_punct('.') && inner.peek_punct('.', 1) && inner.peek_punct('.', 2)) {
    // Both `...` and `args: ...` end up here; the dots are kept as one view and `ty` stays null.
    size_t mark = inner.position();
    for (int i = 0; i < 3; ++i) inner.next();
    arg->dots = inner.since(mark);
  } else {
    VT_TRY_ASSIGN(arg_ty, parse_type(inner));
    arg->ty = arg_ty;
  }
  return arg;
}

// `for<'a>`-led types: a function pointer or a bare trait object.
Result<Type*> parse_bare_fn(Cursor& c, Tokens binder) {
  auto* fn = c.node<TypeBareFn>();
  fn->binder = binder;
  // parse_abi is called for how far it moves the cursor: the view from `mark` then covers `unsafe
  // extern "C"` as one run, or is empty when neither is written.
  size_t mark = c.position();
  if (c.peek_ident("unsafe")) c.next();
  parse_abi(c);
  fn->qualifiers = c.since(mark);
  if (!c.peek_ident("fn")) return c.error("expected `fn`");
  fn->fn_tok = c.next();
  if (!c.peek_open(Delimiter::Parenthesis)) return c.error("expected parentheses");
  fn->paren = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_comma_separated(inner, fn->inputs, parse_bare_fn_arg));
  if (is_arrow(c)) VT_TRY(parse_return_type(c, fn->output, false));
  return static_cast<Type*>(fn);
}

// After a first bound, `+ more` makes a trait object or impl type's list.
Status parse_more_bounds(Cursor& c, Punctuated<TypeParamBound>& bounds) {
  while (c.peek_punct('+')) {
    // The list must not be empty, since the `+` is stored on the entry before it.
    bounds.back().punct = c.next();
    // A trailing `+` is accepted: with `A +` before a `>`, the loop stops and the `+` stays on the
    // entry for `A`.
    if (!can_begin_bound(c)) break;
    VT_TRY_ASSIGN(b, parse_bound(c));
    bounds.append(c.arena(), b);
  }
  return ok();
}

}  // namespace

// Returns a view of what it takes: one token for `3`, two for `-3`, the whole group for `{ N + 1
// }`, which next() crosses in one step.
Tokens take_const_arg(Cursor& c) {
  size_t mark = c.position();
  // A `-` with nothing after it is all there is (a const parameter's
  // default at the end of the input); what follows it reports the error.
  if (c.peek_punct('-') && c.peek_nth(1)) c.next();
  c.next();
  return c.since(mark);
}

Status parse_lifetime(Cursor& c, Lifetime& out) {
  if (!c.peek_lifetime()) return c.error("expected lifetime");
  if (c.peek()->is_open(Delimiter::None)) {
    // `$lt:lifetime` from a macro: the group adds nothing around one lifetime.
    Cursor inner = c.enter();
    // `c` moves past the group now, as the recursive call works on `inner` alone. The group is not
    // recorded, so print_lifetime writes just the two tokens of the lifetime.
    c.next();
    return parse_lifetime(inner, out);
  }
  out.apostrophe = c.next();
  out.ident = c.next();
  // Marks the lifetime as parsed; print_type changes the `&` before it only for generated ones.
  out.generated = false;
  return ok();
}

Lifetime make_lifetime(Text name, Span span) {
  Lifetime lt;
  // The apostrophe must be joint to the name for the two tokens to read as one lifetime.
  lt.apostrophe = make_punct('\'', true, span);
  lt.ident = make_ident(name, span);
  lt.generated = true;
  return lt;
}

// Looks without reading. parse_more_bounds relies on a false answer to stop after a trailing `+`,
// and type_start to refuse a `dyn` with no bound, so a new form of bound must be added here as
// well as in parse_bound.
bool can_begin_bound(const Cursor& c) {
  const Token* t = c.peek();
  if (!t) return false;
  if (c.peek_lifetime() || t->is_punct('?') || t->is_punct('~') || t->is_punct('<') || is_path_sep(c)) return true;
  if (t->is_open(Delimiter::Parenthesis) || t->is_open(Delimiter::None)) return true;
  // These four are reserved words, so can_begin_path_segment would turn them down.
  return t->is_ident("for") || t->is_ident("const") || t->is_ident("async") || t->is_ident("use") ||
         can_begin_path_segment(t);
}

namespace {
// `kw<..>` as tokens, for lists of lifetimes and names that no pass looks
// into: with nothing nested in them, the first `>` closes them.
Result<Tokens> take_keyword_list(Cursor& c) {
  size_t mark = c.position();
  c.next();
  if (!c.peek_punct('<')) return c.error("expected `<`");
  c.next();
  while (!c.peek_punct('>')) {
    // Without this test an unclosed list would keep the loop going at the end of the input.
    if (c.eof()) return c.error("expected `>`");
    c.next();
  }
  c.next();
  return c.since(mark);
}
}  // namespace

Result<Tokens> parse_bound_lifetimes(Cursor& c) {
  return take_keyword_list(c);  // `for<'a, 'b: 'a>`
}

Result<TypeParamBound*> parse_bound(Cursor& c) {
  // Bounds nest through their arguments, as in `A<B: C<D: E>>`, so each level is guarded and too
  // deep a nesting becomes an error.
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  // Comes before the invisible-group case, which would otherwise keep a wrapped lifetime as
  // verbatim tokens.
  if (c.peek_lifetime()) {
    auto* bound = c.node<LifetimeBound>();
    VT_TRY(parse_lifetime(c, bound->lifetime));
    return static_cast<TypeParamBound*>(bound);
  }
  if (c.peek_ident("use") && c.peek_punct('<', 1)) {
    auto* bound = c.node<VerbatimBound>();
    VT_TRY_ASSIGN(list, take_keyword_list(c));  // `use<'a, T>`
    bound->tokens = list;
    return static_cast<TypeParamBound*>(bound);
  }
  if (c.peek_open(Delimiter::None)) {
    auto* bound = c.node<VerbatimBound>();
    bound->tokens = c.take_tree();
    return static_cast<TypeParamBound*>(bound);
  }
  auto* bound = c.node<TraitBound>();
  // `in` is the cursor that the rest reads from: `c` itself, so that its position advances, or
  // `inner` when the bound is in parentheses and `c` has already passed them.
  Cursor* in = &c;
  Cursor inner = c;
  if (c.peek_open(Delimiter::Parenthesis)) {
    bound->paren = delim_of(*c.peek());
    inner = c.enter();
    c.next();
    in = &inner;
  }
  size_t mark = in->position();
  // Takes modifiers in whatever order they come; `~` counts only before `const`. With none, the
  // view taken below is empty.
  for (;;) {
    if (in->peek_punct('?') || in->peek_ident("const") || in->peek_ident("async")) {
      in->next();
    } else if (in->peek_punct('~') && in->peek_ident("const", 1)) {
      in->next();
      in->next();
    } else {
      break;
    }
  }
  bound->modifiers = in->since(mark);
  if (in->peek_ident("for") && in->peek_punct('<', 1)) {
    VT_TRY_ASSIGN(binder, parse_bound_lifetimes(*in));
    bound->binder = binder;
  }
  VT_TRY_ASSIGN(path, parse_path(*in, PathStyle::Type));
  bound->path = path;
  // One bound per pair of parentheses: in `(A + B)` the path ends at `A`, and the `+` left over is
  // an error.
  if (bound->paren.present) VT_TRY(inner.expect_end());
  return static_cast<TypeParamBound*>(bound);
}

// With `allow_plus` false just one bound is read and a following `+` stays for the caller. Either
// way, having no bound at all is an error.
Status parse_bounds(Cursor& c, Punctuated<TypeParamBound>& out, bool allow_plus) {
  VT_TRY_ASSIGN(first, parse_bound(c));
  out.append(c.arena(), first);
  if (allow_plus) VT_TRY(parse_more_bounds(c, out));
  return ok();
}

Result<Path> parse_path(Cursor& c, PathStyle style) {
  // The segments live in the cursor's arena, so the Path can be returned by value.
  Path path;
  VT_TRY(parse_segments(c, path, style));
  return path;
}

// Reads `<T>` or `<T as Trait>` and stops after the `>`; the `::` and what follows are left to
// parse_path_rest. The `<` is taken unchecked, so the caller must have seen it.
Result<QSelf*> parse_qself(Cursor& c) {
  auto* q = c.make<QSelf>();
  q->lt = c.next();
  VT_TRY_ASSIGN(ty, parse_type(c));
  q->ty = ty;
  if (c.peek_ident("as")) {
    q->as_tok = c.next();
    VT_TRY_ASSIGN(trait, parse_path(c, PathStyle::Type));
    q->trait = trait;
  }
  if (!c.peek_punct('>')) return c.error("expected `>`");
  q->gt = c.next();
  return q;
}

Status parse_path_rest(Cursor& c, Path& path, PathStyle style) {
  // Checks for the `::` but does not take it: the first segment stores it as its own colons.
  if (!is_path_sep(c)) return c.error("expected `::`");
  return parse_segments(c, path, style);
}

Status parse_return_type(Cursor& c, ReturnType& out, bool allow_plus) {
  // A missing arrow is not an error: `out.arrow` stays absent, and print_return_type then prints
  // nothing.
  if (!is_arrow(c)) return ok();
  out.arrow = take_pair(c);
  VT_TRY_ASSIGN(ty, parse_type(c, allow_plus));
  out.ty = ty;
  return ok();
}

namespace {

// What the first tokens say a type is. The switch in parse_type names every
// start, so a start added here is a start parse_type must handle.
enum class TypeStart : uint8_t {
  Paren,      // `(..)`: a tuple or a parenthesised type
  Bracket,    // `[..]`: a slice or an array
  Invisible,  // an invisible group: a macro's `$t:ty`
  Reference,  // `&`
  Ptr,        // `*`
  Never,      // `!`
  Infer,      // `_`
  Impl,       // `impl`
  Dyn,        // `dyn` and a bound
  BareFn,     // `fn`, `unsafe`, `extern`
  Binder,     // `for<..>`: a function pointer or a bare trait object
  QSelf,      // `<T as Trait>::X`
  Path,       // a path, a type macro or a bare trait object
  Unknown,
};

TypeStart type_start(const Cursor& c) {
  // Dereferenced without a check, so the cursor must not be at the end; parse_type tests that
  // first.
  const Token& t = *c.peek();
  if (t.is_open()) {
    switch (t.delimiter()) {
      case Delimiter::Parenthesis:
        return TypeStart::Paren;
      case Delimiter::Bracket:
        return TypeStart::Bracket;
      case Delimiter::None:
        return TypeStart::Invisible;
      case Delimiter::Brace:
        return TypeStart::Unknown;
    }
  }
  if (t.is_punct('&')) return TypeStart::Reference;
  if (t.is_punct('*')) return TypeStart::Ptr;
  if (t.is_punct('!')) return TypeStart::Never;
  if (t.is_punct('<')) return TypeStart::QSelf;
  // Has to be tested before paths: `_` is an identifier token and not among the reserved words, so
  // can_begin_path_segment would accept it.
  if (t.is_ident("_")) return TypeStart::Infer;
  if (t.is_ident("impl")) return TypeStart::Impl;
  if (t.is_ident("dyn")) {
    Cursor ahead = c;
    ahead.next();
    // `dyn` is a reserved word: without a bound after it, no type starts here.
    return can_begin_bound(ahead) ? TypeStart::Dyn : TypeStart::Unknown;
  }
  if (t.is_ident("fn") || t.is_ident("unsafe") || t.is_ident("extern")) return TypeStart::BareFn;
  if (t.is_ident("for") && c.peek_punct('<', 1)) return TypeStart::Binder;
  if (is_path_sep(c) || can_begin_path_segment(&t)) return TypeStart::Path;
  return TypeStart::Unknown;
}

// `(..)`: a tuple, or one type in parentheses.
Result<Type*> parse_paren_type(Cursor& c) {
  Delim paren = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  Punctuated<Type> elems;
  VT_TRY(parse_comma_separated(inner, elems, parse_any_type));
  // The trailing comma decides: `(T)` is a TypeParen, `(T,)` is a tuple of one, and `()` is a
  // tuple with no elements. The node is made only now because its kind is fixed when it is made.
  if (elems.size() == 1 && !elems.trailing_punct()) {
    auto* ty = c.node<TypeParen>();
    ty->paren = paren;
    ty->elem = elems[0].value;
    return static_cast<Type*>(ty);
  }
  auto* tuple = c.node<TypeTuple>();
  tuple->paren = paren;
  tuple->elems = elems;
  return static_cast<Type*>(tuple);
}

// `[T]` or `[T; N]`.
Result<Type*> parse_bracket_type(Cursor& c) {
  Delim bracket = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  VT_TRY_ASSIGN(elem, parse_type(inner));
  if (inner.peek_punct(';')) {
    auto* array = c.node<TypeArray>();
    array->bracket = bracket;
    array->elem = elem;
    array->semi = inner.next();
    // `[T;]` is refused here; any other length is taken unparsed, up to the end of the brackets.
    if (inner.eof()) return inner.error("expected an expression");
    array->len = inner.take_rest();
    return static_cast<Type*>(array);
  }
  auto* slice = c.node<TypeSlice>();
  slice->bracket = bracket;
  slice->elem = elem;
  // Without a `;` nothing may follow the element, so `[T U]` is an error.
  VT_TRY(inner.expect_end());
  return static_cast<Type*>(slice);
}

Result<Type*> parse_invisible_type(Cursor& c) {
  auto* group = c.node<TypeGroup>();
  group->group = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  VT_TRY_ASSIGN(elem, parse_type(inner));
  group->elem = elem;
  // The group must hold one type and nothing more. parse_generic_argument counts on this failure
  // to spot an expression such as `A * 2`, whose `A` alone parses as a type.
  VT_TRY(inner.expect_end());
  return static_cast<Type*>(group);
}

Result<Type*> parse_reference_type(Cursor& c) {
  auto* ref = c.node<TypeReference>();
  // Takes one `&` at a time: `&&T` becomes a reference to a reference, as each `&` is its own
  // token.
  ref->and_tok = c.next();
  if (c.peek_lifetime()) VT_TRY(parse_lifetime(c, ref->lifetime));
  if (c.peek_ident("mut")) ref->mut_tok = c.next();
  // The element stops before a `+`, so `&A + B` is never read as a reference to `A + B`. Raw
  // pointers do the same.
  VT_TRY_ASSIGN(elem, parse_type(c, false));
  ref->elem = elem;
  return static_cast<Type*>(ref);
}

Result<Type*> parse_ptr_type(Cursor& c) {
  auto* ptr = c.node<TypePtr>();
  ptr->star = c.next();
  if (!c.peek_ident("const") && !c.peek_ident("mut"))
    return c.error("expected `mut` or `const` keyword in raw pointer type");
  ptr->const_or_mut = c.next();
  VT_TRY_ASSIGN(elem, parse_type(c, false));
  ptr->elem = elem;
  return static_cast<Type*>(ptr);
}

// A trait object of one bound with `path` (and `binder`), and any `+ more`.
Result<Type*> bare_trait_object(Cursor& c, Tokens binder, const Path& path, bool allow_plus) {
  // `dyn_tok` is left absent, which marks the object as written without `dyn`.
  auto* obj = c.node<TypeTraitObject>();
  auto* bound = c.node<TraitBound>();
  bound->binder = binder;
  bound->path = path;
  obj->bounds.append(c.arena(), bound);
  if (allow_plus) VT_TRY(parse_more_bounds(c, obj->bounds));
  return static_cast<Type*>(obj);
}

// `for<'a>` and what it binds.
Result<Type*> parse_binder_type(Cursor& c, bool allow_plus) {
  VT_TRY_ASSIGN(binder, parse_bound_lifetimes(c));
  // The binder is already read, so it is handed on for the node to keep. These are the same three
  // keywords that type_start maps to BareFn when no binder comes first.
  if (c.peek_ident("fn") || c.peek_ident("unsafe") || c.peek_ident("extern")) return parse_bare_fn(c, binder);
  // `for<'a> Trait<'a>`: a trait object written without `dyn`.
  VT_TRY_ASSIGN(path, parse_path(c, PathStyle::Type));
  return bare_trait_object(c, binder, path, allow_plus);
}

Result<Type*> parse_qself_type(Cursor& c) {
  auto* ty = c.node<TypePath>();
  VT_TRY_ASSIGN(q, parse_qself(c));
  ty->qself = q;
  // `<T as Trait>` is not a type by itself, so at least one `::name` must follow.
  VT_TRY(parse_path_rest(c, ty->path, PathStyle::Type));
  return static_cast<Type*>(ty);
}

// A path, a type macro `m!(..)`, or `Trait + Send` written without `dyn`.
Result<Type*> parse_path_type(Cursor& c, bool allow_plus) {
  // Marked before the path, because a macro is recognised only once its path has been read, and
  // its view must cover the path too.
  size_t mark = c.position();
  VT_TRY_ASSIGN(path, parse_path(c, PathStyle::Type));
  const Token* bang = c.peek();
  // A `!` counts only with a group right after it; otherwise it is left unread and the path is
  // handled as if the `!` were not there.
  if (bang && bang->is_punct('!') && c.peek_nth(1) && c.peek_nth(1)->is_open()) {
    auto* mac = c.node<TypeMacro>();
    c.next();
    c.next();
    mac->tokens = c.since(mark);
    return static_cast<Type*>(mac);
  }
  // Where `+` is not allowed, as for the `A` in `&A + B`, the path is returned as a TypePath and
  // the `+` stays unread.
  if (allow_plus && c.peek_punct('+')) return bare_trait_object(c, Tokens{}, path, true);
  auto* ty = c.node<TypePath>();
  ty->path = path;
  return static_cast<Type*>(ty);
}

}  // namespace

Result<Type*> parse_type(Cursor& c, bool allow_plus) {
  // Nested types come back through this function, so a guard per call limits the depth of forms
  // like `&&&T` and `((T))`.
  NestingGuard guard(c);
  if (!guard.ok()) return nesting_error(c);
  // Must precede type_start, which reads the first token without a check.
  if (c.eof()) return c.error("expected type");
  switch (type_start(c)) {
    case TypeStart::Paren:
      return parse_paren_type(c);
    case TypeStart::Bracket:
      return parse_bracket_type(c);
    case TypeStart::Invisible:
      return parse_invisible_type(c);
    case TypeStart::Reference:
      return parse_reference_type(c);
    case TypeStart::Ptr:
      return parse_ptr_type(c);
    case TypeStart::Never: {
      auto* never = c.node<TypeNever>();
      never->bang = c.next();
      return static_cast<Type*>(never);
    }
    case TypeStart::Infer: {
      auto* infer = c.node<TypeInfer>();
      infer->underscore = c.next();
      return static_cast<Type*>(infer);
    }
    case TypeStart::Impl: {
      auto* impl = c.node<TypeImplTrait>();
      impl->impl_tok = c.next();
      // `allow_plus` is passed down, so the `impl` inside `&impl A + B` stops after `A`.
      VT_TRY(parse_bounds(c, impl->bounds, allow_plus));
      return static_cast<Type*>(impl);
    }
    case TypeStart::Dyn: {
      auto* obj = c.node<TypeTraitObject>();
      obj->dyn_tok = c.next();
      VT_TRY(parse_bounds(c, obj->bounds, allow_plus));
      return static_cast<Type*>(obj);
    }
    case TypeStart::BareFn:
      return parse_bare_fn(c, Tokens{});
    case TypeStart::Binder:
      return parse_binder_type(c, allow_plus);
    case TypeStart::QSelf:
      return parse_qself_type(c);
    case TypeStart::Path:
      return parse_path_type(c, allow_plus);
    case TypeStart::Unknown:
      return c.error("expected type");
  }
  return c.error("expected type");
}

// ---------------------------------------------------------------------------
// Printing

void print_lifetime(TokenStream& out, const Lifetime& lt) {
  // Pushes both tokens without a test, so a caller must skip an absent lifetime itself, as
  // print_type does for references.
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

// `Item<'a>` before the `=` or `:` of a binding.
void print_assoc_name(TokenStream& out, const Token& ident, const AngleArgs* args) {
  out.push_back(ident);
  if (args) print_angle_args(out, *args);
}

void print_generic_argument(TokenStream& out, const GenericArgument& arg) {
  // Each cast is chosen by `kind` and is unchecked, so `kind` must match the struct that the node
  // was made as.
  switch (arg.kind) {
    case GenericArgumentKind::Lifetime:
      print_lifetime(out, static_cast<const LifetimeArg&>(arg).lifetime);
      return;
    case GenericArgumentKind::Type:
      print_type(out, *static_cast<const TypeArg&>(arg).ty);
      return;
    case GenericArgumentKind::Const:
      print_tokens(out, static_cast<const ConstArg&>(arg).expr);
      return;
    case GenericArgumentKind::AssocType: {
      const auto& assoc = static_cast<const AssocType&>(arg);
      print_assoc_name(out, assoc.ident, assoc.args);
      out.push_back(assoc.eq);
      print_type(out, *assoc.ty);
      return;
    }
    case GenericArgumentKind::AssocConst: {
      const auto& assoc = static_cast<const AssocConst&>(arg);
      print_assoc_name(out, assoc.ident, assoc.args);
      out.push_back(assoc.eq);
      print_tokens(out, assoc.expr);
      return;
    }
    case GenericArgumentKind::Constraint: {
      const auto& constraint = static_cast<const Constraint&>(arg);
      print_assoc_name(out, constraint.ident, constraint.args);
      out.push_back(constraint.colon);
      print_bounds(out, constraint.bounds);
      return;
    }
  }
}

void print_bare_fn_arg(TokenStream& out, const BareFnArg& arg) {
  print_attributes(out, arg.attrs, false);
  print_pair(out, arg.name);
  // `ty` is null for a variadic argument, whose tokens are in `dots`; the parser fills just one of
  // the two.
  if (arg.ty) print_type(out, *arg.ty);
  print_tokens(out, arg.dots);
}

void print_bare_fn(TokenStream& out, const TypeBareFn& fn) {
  // Keeps the order in which parse_bare_fn reads the parts; the binder and the qualifiers may be
  // empty views.
  print_tokens(out, fn.binder);
  print_tokens(out, fn.qualifiers);
  out.push_back(fn.fn_tok);
  print_punctuated_in_group(out, fn.paren, fn.inputs, print_bare_fn_arg);
  print_return_type(out, fn.output);
}

void print_type_ref(TokenStream& out, const Type& ty) { print_type(out, ty); }

}  // namespace

void print_path(TokenStream& out, const Path& path) {
  for (const PathSegment* s : path.segments) {
    const PathSegment& seg = *s;
    print_pair(out, seg.colons);
    out.push_back(seg.ident);
    if (seg.angle) print_angle_args(out, *seg.angle);
    if (seg.paren) {
      print_punctuated_in_group(out, seg.paren->paren, seg.paren->inputs, print_type_ref);
      print_return_type(out, seg.paren->output);
    }
  }
}

void print_qself_path(TokenStream& out, const QSelf* qself, const Path& path) {
  if (qself) {
    out.push_back(qself->lt);
    print_type(out, *qself->ty);
    // `<T>::X` has no `as`, and its `trait` path is then empty.
    if (qself->as_tok.present()) {
      out.push_back(qself->as_tok);
      print_path(out, qself->trait);
    }
    out.push_back(qself->gt);
  }
  // The `::` after the `>` needs no step of its own, since the first segment carries it.
  print_path(out, path);
}

void print_bound(TokenStream& out, const TypeParamBound& bound) {
  switch (bound.kind) {
    case TypeParamBoundKind::Trait: {
      const auto& trait = static_cast<const TraitBound&>(bound);
      // The 0 is never used: print_close runs under the same test that makes print_open supply the
      // value.
      size_t open = trait.paren.present ? print_open(out, trait.paren) : 0;
      print_tokens(out, trait.modifiers);
      print_tokens(out, trait.binder);
      print_path(out, trait.path);
      if (trait.paren.present) print_close(out, open);
      return;
    }
    case TypeParamBoundKind::Lifetime:
      print_lifetime(out, static_cast<const LifetimeBound&>(bound).lifetime);
      return;
    case TypeParamBoundKind::Verbatim:
      print_tokens(out, static_cast<const VerbatimBound&>(bound).tokens);
      return;
  }
}

void print_bounds(TokenStream& out, const Punctuated<TypeParamBound>& bounds) {
  print_punctuated(out, bounds, print_bound);
}

void print_return_type(TokenStream& out, const ReturnType& ret) {
  if (!ret.arrow.present()) return;
  print_pair(out, ret.arrow);
  // An arrow implies a type: parse_return_type fills in both unless it fails. A pass that writes
  // in an arrow must set `ty` too.
  print_type(out, *ret.ty);
}

void print_type(TokenStream& out, const Type& ty) {
  switch (ty.kind) {
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      print_qself_path(out, path.qself, path.path);
      return;
    }
    case TypeKind::Reference: {
      const auto& ref = static_cast<const TypeReference&>(ty);
      // Works on a copy of the token, so that printing leaves the tree as it was.
      Token and_tok = ref.and_tok;
      // A lifetime written in by a pass separates `&` from what it joined.
      if (ref.lifetime.generated) and_tok.joint = false;
      out.push_back(and_tok);
      if (ref.lifetime.present()) print_lifetime(out, ref.lifetime);
      // `mut` may be absent, and a token of kind None must not reach a stream, so this goes
      // through print_token and not push_back.
      print_token(out, ref.mut_tok);
      print_type(out, *ref.elem);
      return;
    }
    case TypeKind::Ptr: {
      const auto& ptr = static_cast<const TypePtr&>(ty);
      out.push_back(ptr.star);
      out.push_back(ptr.const_or_mut);
      print_type(out, *ptr.elem);
      return;
    }
    case TypeKind::Slice: {
      const auto& slice = static_cast<const TypeSlice&>(ty);
      print_in_group(out, slice.bracket, *slice.elem, print_type_ref);
      return;
    }
    case TypeKind::Array: {
      const auto& array = static_cast<const TypeArray&>(ty);
      // Written out by hand because three parts lie between the brackets; `open` has to be kept
      // until all of them are printed.
      size_t open = print_open(out, array.bracket);
      print_type(out, *array.elem);
      out.push_back(array.semi);
      print_tokens(out, array.len);
      print_close(out, open);
      return;
    }
    case TypeKind::Paren: {
      const auto& paren = static_cast<const TypeParen&>(ty);
      print_in_group(out, paren.paren, *paren.elem, print_type_ref);
      return;
    }
    case TypeKind::Group: {
      // The invisible group is printed back as a group, which keeps a type like `A + B` together
      // as one unit behind a `&`.
      const auto& group = static_cast<const TypeGroup&>(ty);
      print_in_group(out, group.group, *group.elem, print_type_ref);
      return;
    }
    case TypeKind::Tuple: {
      const auto& tuple = static_cast<const TypeTuple&>(ty);
      print_punctuated_in_group(out, tuple.paren, tuple.elems, print_type_ref);
      return;
    }
    case TypeKind::Never:
      out.push_back(static_cast<const TypeNever&>(ty).bang);
      return;
    case TypeKind::Infer:
      out.push_back(static_cast<const TypeInfer&>(ty).underscore);
      return;
    case TypeKind::ImplTrait: {
      const auto& impl = static_cast<const TypeImplTrait&>(ty);
      out.push_back(impl.impl_tok);
      print_bounds(out, impl.bounds);
      return;
    }
    case TypeKind::TraitObject: {
      const auto& obj = static_cast<const TypeTraitObject&>(ty);
      // Absent for a bare trait object such as `A + Send`, which then prints as its bounds alone.
      print_token(out, obj.dyn_tok);
      print_bounds(out, obj.bounds);
      return;
    }
    case TypeKind::BareFn:
      print_bare_fn(out, static_cast<const TypeBareFn&>(ty));
      return;
    case TypeKind::Macro:
      print_tokens(out, static_cast<const TypeMacro&>(ty).tokens);
      return;
  }
}

}  // namespace vortelle::syntax
