// Attributes, visibility, signature and function item: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

bool peek_dots3(const Cursor& c) { return c.peek_punct('.') && c.peek_punct('.', 1) && c.peek_punct('.', 2); }

// `#![..]` at the top of a body.
bool peek_inner_attribute(const Cursor& c) {
  return c.peek_punct('#') && c.peek_punct('!', 1) && c.peek_open(Delimiter::Bracket, 2);
}

// A receiver starts the inputs: `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`.
bool peek_receiver(const Cursor& c) {
  size_t n = 0;
  if (c.peek_punct('&')) {
    n = 1;
    if (c.peek_lifetime(n)) n += c.peek_nth(n)->is_open() ? 1 : 2;
  }
  if (c.peek_ident("mut", n)) ++n;
  if (!c.peek_ident("self", n)) return false;
  // `self::Path` would be a pattern path.
  const Token* after = c.peek_nth(n + 1);
  return !(after && after->is_punct(':') && after->flag && c.peek_punct(':', n + 2));
}

Result<Receiver> parse_receiver(Cursor& c) {
  Receiver r;
  if (c.peek_punct('&')) {
    r.and_tok = c.next();
    if (c.peek_lifetime()) {
      VT_TRY_ASSIGN(lt, parse_lifetime(c));
      r.lifetime = std::move(lt);
    }
  }
  if (c.peek_ident("mut")) r.mut_tok = c.next();
  r.self_tok = c.next();
  if (!r.and_tok && c.peek_punct(':')) {
    r.colon = c.next();
    VT_TRY_ASSIGN(ty, parse_type(c));
    r.ty = std::move(ty);
  }
  return r;
}

Status parse_inputs(Cursor& inner, Signature& sig) {
  bool first = true;
  while (!inner.eof()) {
    std::vector<Attribute> attrs;
    VT_TRY(parse_outer_attributes(inner, attrs));
    // `...` or `args: ...` ends a C-variadic list.
    Cursor ahead = inner;
    bool variadic = peek_dots3(ahead);
    if (!variadic) {
      Result<std::unique_ptr<Pat>> pat = parse_pat(ahead);
      variadic = pat.ok() && ahead.peek_punct(':') && (ahead.next(), peek_dots3(ahead));
    }
    if (variadic) {
      auto v = std::make_unique<Variadic>();
      print_attributes(v->tokens, attrs, false);
      while (!peek_dots3(inner)) inner.take_tree(v->tokens);
      for (int i = 0; i < 3; ++i) inner.take_tree(v->tokens);
      if (inner.peek_punct(',')) v->comma = inner.next();
      VT_TRY(inner.expect_end());
      sig.variadic = std::move(v);
      return ok();
    }
    auto arg = std::make_unique<FnArg>();
    if (first && peek_receiver(inner)) {
      arg->kind = FnArg::Receiver;
      VT_TRY_ASSIGN(r, parse_receiver(inner));
      arg->receiver = std::move(r);
      arg->receiver.attrs = std::move(attrs);
    } else {
      arg->kind = FnArg::Typed;
      arg->typed.attrs = std::move(attrs);
      VT_TRY_ASSIGN(pat, parse_pat(inner));
      arg->typed.pat = std::move(pat);
      if (!inner.peek_punct(':') || inner.peek_punct2(':', ':')) return inner.error("expected `:`");
      arg->typed.colon = inner.next();
      VT_TRY_ASSIGN(ty, parse_type(inner));
      arg->typed.ty = std::move(ty);
    }
    first = false;
    sig.inputs.elems.push_back({std::move(arg), std::nullopt});
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,`");
    sig.inputs.elems.back().punct = inner.next();
  }
  return ok();
}

}  // namespace

Status parse_outer_attributes(Cursor& c, std::vector<Attribute>& out) {
  while (c.peek_punct('#') && c.peek_open(Delimiter::Bracket, 1)) {
    Attribute attr;
    c.take_tree(attr.tokens);
    c.take_tree(attr.tokens);
    out.push_back(std::move(attr));
  }
  return ok();
}

Status parse_visibility(Cursor& c, TokenStream& out) {
  const Token* t = c.peek();
  if (t && t->is_open(Delimiter::None)) {
    // `$vis:vis` from a macro arrives as an invisible group, empty for inherited visibility.
    Cursor inner = c.enter();
    if (inner.eof() || inner.peek_ident("pub")) {
      TokenStream inner_vis;
      VT_TRY(parse_visibility(inner, inner_vis));
      VT_TRY(inner.expect_end());
      c.take_tree(out);
    }
    return ok();
  }
  if (!c.peek_ident("pub")) return ok();
  c.take_tree(out);
  if (c.peek_open(Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    if (inner.peek_ident("crate") || inner.peek_ident("self") || inner.peek_ident("super")) {
      inner.next();
      VT_TRY(inner.expect_end());
      c.take_tree(out);
    } else if (inner.peek_ident("in")) {
      inner.next();
      VT_TRY_ASSIGN(path, parse_path(inner, PathStyle::Expr));
      (void)path;
      VT_TRY(inner.expect_end());
      c.take_tree(out);
    }
  }
  return ok();
}

Result<Signature> parse_signature(Cursor& c) {
  Signature sig;
  if (c.peek_ident("const")) sig.const_tok = c.next();
  if (c.peek_ident("async")) sig.async_tok = c.next();
  if (c.peek_ident("unsafe") || c.peek_ident("safe")) sig.unsafe_tok = c.next();
  if (c.peek_ident("extern")) {
    c.take_tree(sig.abi);
    const Token* abi = c.peek();
    if (abi && abi->kind == TokenKind::Literal) c.take_tree(sig.abi);
  }
  if (!c.peek_ident("fn")) return c.error("expected `fn`");
  sig.fn_tok = c.next();
  const Token* name = c.peek();
  if (!name || !name->is_ident() || is_reserved_word(*name)) return c.error("expected identifier");
  sig.ident = c.next();
  VT_TRY(parse_generics(c, sig.generics));
  if (!c.peek_open(Delimiter::Parenthesis)) return c.error("expected parentheses");
  const Token& open = *c.peek();
  sig.paren = Delim{Delimiter::Parenthesis, open.span, open.open_span};
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_inputs(inner, sig));
  VT_TRY_ASSIGN(ret, parse_return_type(c));
  sig.output = std::move(ret);
  VT_TRY(parse_where_clause(c, sig.generics));
  return sig;
}

Result<Block> parse_block(Cursor& c) {
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected curly braces");
  const Token& open = *c.peek();
  Block block;
  block.brace = Delim{Delimiter::Brace, open.span, open.open_span};
  Cursor inner = c.enter();
  c.next();
  inner.take_rest(block.stmts);
  return block;
}

Result<ItemFn> parse_item_fn(Cursor& c) {
  ItemFn item;
  VT_TRY(parse_outer_attributes(c, item.attrs));
  VT_TRY(parse_visibility(c, item.vis));
  VT_TRY_ASSIGN(sig, parse_signature(c));
  item.sig = std::move(sig);
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected curly braces");
  const Token& open = *c.peek();
  item.block.brace = Delim{Delimiter::Brace, open.span, open.open_span};
  Cursor inner = c.enter();
  c.next();
  // Inner attributes belong to the item, not to its body.
  while (peek_inner_attribute(inner)) {
    Attribute attr;
    attr.inner = true;
    for (int i = 0; i < 3; ++i) inner.take_tree(attr.tokens);
    item.attrs.push_back(std::move(attr));
  }
  inner.take_rest(item.block.stmts);
  return item;
}

// ---------------------------------------------------------------------------
// Printing

void print_attributes(TokenStream& out, const std::vector<Attribute>& attrs, bool inner) {
  for (const Attribute& a : attrs) {
    if (a.inner == inner) print_tokens(out, a.tokens);
  }
}

void print_fn_arg(TokenStream& out, const FnArg& arg) {
  if (arg.kind == FnArg::Receiver) {
    const Receiver& r = arg.receiver;
    print_attributes(out, r.attrs, false);
    print_token(out, r.and_tok);
    if (r.lifetime) print_lifetime(out, *r.lifetime);
    print_token(out, r.mut_tok);
    out.push_back(r.self_tok);
    print_token(out, r.colon);
    if (r.ty) print_type(out, *r.ty);
    return;
  }
  print_attributes(out, arg.typed.attrs, false);
  print_pat(out, *arg.typed.pat);
  out.push_back(arg.typed.colon);
  print_type(out, *arg.typed.ty);
}

void print_signature(TokenStream& out, const Signature& sig) {
  print_token(out, sig.const_tok);
  print_token(out, sig.async_tok);
  print_token(out, sig.unsafe_tok);
  print_tokens(out, sig.abi);
  out.push_back(sig.fn_tok);
  out.push_back(sig.ident);
  print_generic_params(out, sig.generics);
  size_t open = print_open(out, sig.paren);
  print_punctuated(out, sig.inputs, print_fn_arg);
  if (sig.variadic) {
    print_tokens(out, sig.variadic->tokens);
    print_token(out, sig.variadic->comma);
  }
  print_close(out, open);
  print_return_type(out, sig.output);
  print_where_clause(out, sig.generics);
}

void print_block(TokenStream& out, const Block& block) {
  size_t open = print_open(out, block.brace);
  print_tokens(out, block.stmts);
  print_close(out, open);
}

namespace {
// `stmts` is the body's statements, to be moved, or null to copy them.
void print_item_fn(TokenStream& out, const ItemFn& item, TokenStream* stmts) {
  print_attributes(out, item.attrs, false);
  print_tokens(out, item.vis);
  print_signature(out, item.sig);
  size_t open = print_open(out, item.block.brace);
  print_attributes(out, item.attrs, true);
  if (stmts) {
    out.reserve(out.size() + stmts->size() + 1);
    out.insert(out.end(), std::make_move_iterator(stmts->begin()), std::make_move_iterator(stmts->end()));
  } else {
    print_tokens(out, item.block.stmts);
  }
  print_close(out, open);
}
}  // namespace

void print_item_fn(TokenStream& out, const ItemFn& item) { print_item_fn(out, item, nullptr); }

void print_item_fn(TokenStream& out, ItemFn&& item) { print_item_fn(out, item, &item.block.stmts); }

}  // namespace vortelle::syntax
