// Attributes, visibility, signature and function item: parsing and printing.
#include "parsers.hpp"

namespace vortelle::syntax {

namespace {

// A word that may stand before `fn`, or `fn` itself.
bool peek_qualifier(const Cursor& c, size_t n) {
  // Tests only the token at index `n`, not what follows it. `parse_signature` passes 1: in
  // `default async fn` that token is `async`, so `default` counts as a qualifier.
  for (const char* word : {"fn", "const", "async", "unsafe", "safe", "extern"}) {
    if (c.peek_ident(word, n)) return true;
  }
  return false;
}

bool peek_dots3(const Cursor& c) { return c.peek_punct('.') && c.peek_punct('.', 1) && c.peek_punct('.', 2); }

// `#![..]` at the top of a body.
bool peek_inner_attribute(const Cursor& c) {
  return c.peek_punct('#') && c.peek_punct('!', 1) && c.peek_open(Delimiter::Bracket, 2);
}

// A receiver starts the inputs: `self`, `mut self`, `&self`, `&'a mut self`, `self: Type`.
bool peek_receiver(const Cursor& c) {
  // `n` is the index of the next token to test; the cursor doesn't move. For `&'a mut self` it is
  // 1 past the `&`, 3 past the lifetime and 4 past `mut`, where `self` must stand.
  size_t n = 0;
  if (c.peek_punct('&')) {
    n = 1;
    if (c.peek_lifetime(n)) n += c.peek_nth(n)->is_open() ? 1 : 2;
  }
  if (c.peek_ident("mut", n)) ++n;
  if (!c.peek_ident("self", n)) return false;
  // `self::Path` would be a pattern path.
  const Token* after = c.peek_nth(n + 1);
  // Only a colon joint with a second one makes `::`. So `self: ::a::B` is still a receiver, while
  // `self::A` is left to the pattern parser.
  return !(after && after->is_punct(':') && after->joint && c.peek_punct(':', n + 2));
}

// Call this only after `peek_receiver` has said yes: the `self` token is taken without a check.
Result<FnArg*> parse_receiver(Cursor& c, const List<Attribute>& attrs) {
  auto* r = c.node<Receiver>();
  r->attrs = attrs;
  if (c.peek_punct('&')) {
    auto* ref = c.make<SelfReference>();
    ref->and_tok = c.next();
    if (c.peek_lifetime()) VT_TRY(parse_lifetime(c, ref->lifetime));
    if (c.peek_ident("mut")) ref->mut_tok = c.next();
    r->reference = ref;
  } else if (c.peek_ident("mut")) {
    r->mut_tok = c.next();
  }
  r->self_tok = c.next();
  // Only a receiver by value takes a type. After `&self` a colon stays on the cursor, and
  // `parse_inputs` then reports that it expected a comma.
  if (!r->reference && c.peek_punct(':')) {
    r->colon = c.next();
    VT_TRY_ASSIGN(ty, parse_type(c));
    r->ty = ty;
  }
  return static_cast<FnArg*>(r);
}

// `...`, after its attributes and maybe a pattern and `:`, from `mark`: the
// end of a C-variadic list.
Status parse_variadic(Cursor& inner, size_t mark, Signature& sig) {
  auto* v = inner.make<Variadic>();
  for (int i = 0; i < 3; ++i) inner.next();
  // The range starts at `mark`, so it holds the attributes and any `args:` as well as the dots.
  // The comma is stored apart, and nothing may follow it.
  v->tokens = inner.since(mark);
  if (inner.peek_punct(',')) v->comma = inner.next();
  VT_TRY(inner.expect_end());
  sig.variadic = v;
  return ok();
}

Status parse_inputs(Cursor& inner, Signature& sig) {
  // Only the first argument may be a receiver. A `self` further on is read as a plain pattern and
  // so needs `:` and a type.
  bool first = true;
  while (!inner.eof()) {
    size_t mark = inner.position();
    List<Attribute> attrs;
    VT_TRY(parse_outer_attributes(inner, attrs));
    if (peek_dots3(inner)) return parse_variadic(inner, mark, sig);
    FnArg* arg = nullptr;
    if (first && peek_receiver(inner)) {
      VT_TRY_ASSIGN(receiver, parse_receiver(inner, attrs));
      arg = receiver;
    } else {
      auto* typed = inner.node<PatType>();
      typed->attrs = attrs;
      VT_TRY_ASSIGN(pat, parse_pat(inner));
      typed->pat = pat;
      if (!inner.peek_punct(':') || inner.peek_punct2(':', ':')) return inner.error("expected `:`");
      typed->colon = inner.next();
      // `args: ...` ends a C-variadic list too.
      if (peek_dots3(inner)) return parse_variadic(inner, mark, sig);
      VT_TRY_ASSIGN(ty, parse_type(inner));
      typed->ty = ty;
      arg = typed;
    }
    first = false;
    sig.inputs.append(inner.arena(), arg);
    // A trailing comma is allowed: for `(a: T,)` it is stored with its argument, and the loop then
    // stops at the end of the group.
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,`");
    sig.inputs.back().punct = inner.next();
  }
  return ok();
}

}  // namespace

void skip_outer_attributes(Cursor& c) {
  while (peek_outer_attribute(c)) {
    c.next();
    c.next();
  }
}

// Appends to `out` without clearing it. With no attribute next, nothing is consumed and the result
// is still ok.
Status parse_outer_attributes(Cursor& c, List<Attribute>& out) {
  while (peek_outer_attribute(c)) {
    auto* attr = c.make<Attribute>();
    size_t mark = c.position();
    c.next();
    c.next();
    attr->tokens = c.since(mark);
    out.append(c.arena(), attr);
  }
  return ok();
}

Result<Tokens> parse_visibility(Cursor& c) {
  const Token* t = c.peek();
  size_t mark = c.position();
  if (t && t->is_open(Delimiter::None)) {
    // `$vis:vis` from a macro arrives as an invisible group, empty for inherited visibility.
    Cursor inner = c.enter();
    // Any other invisible group, such as one holding a type, is not a visibility: the cursor stays
    // in front of it and the returned range is empty.
    if (inner.eof() || inner.peek_ident("pub")) {
      VT_TRY_ASSIGN(inner_vis, parse_visibility(inner));
      (void)inner_vis;
      VT_TRY(inner.expect_end());
      c.next();
    }
    return c.since(mark);
  }
  if (!c.peek_ident("pub")) return Tokens{};
  c.next();
  // Parentheses belong to `pub` only if they open with one of the words below. In a tuple field
  // `pub (A, B)` they start a type, so they stay on the cursor.
  if (c.peek_open(Delimiter::Parenthesis)) {
    Cursor inner = c.enter();
    if (inner.peek_ident("crate") || inner.peek_ident("self") || inner.peek_ident("super")) {
      inner.next();
      VT_TRY(inner.expect_end());
      c.next();
    } else if (inner.peek_ident("in")) {
      inner.next();
      VT_TRY_ASSIGN(path, parse_path(inner, PathStyle::Expr));
      (void)path;
      VT_TRY(inner.expect_end());
      c.next();
    }
  }
  return c.since(mark);
}

Tokens parse_abi(Cursor& c) {
  size_t mark = c.position();
  if (c.peek_ident("extern")) {
    c.next();
    const Token* abi = c.peek();
    if (abi && abi->kind == TokenKind::Literal) c.next();
  }
  return c.since(mark);
}

Status parse_signature(Cursor& c, Signature& sig, ItemProgress* progress) {
  ItemProgress ignored = ItemProgress::None;
  ItemProgress& reached = progress ? *progress : ignored;
  // `default`, under specialization, is a word of its own only before a qualifier or `fn`.
  if (c.peek_ident("default") && peek_qualifier(c, 1)) sig.default_tok = c.next();
  // The words are taken in this fixed order. In `unsafe async fn` the `unsafe` is taken, `async`
  // is left over and the check for `fn` fails.
  if (c.peek_ident("const")) sig.const_tok = c.next();
  if (c.peek_ident("async")) sig.async_tok = c.next();
  if (c.peek_ident("unsafe") || c.peek_ident("safe")) sig.unsafe_tok = c.next();
  sig.abi = parse_abi(c);
  // Says that the place for qualifiers has been passed, not that there were some: a plain `fn f()`
  // gets here too.
  reached = ItemProgress::Qualifiers;
  if (!c.peek_ident("fn")) return c.error("expected `fn`");
  sig.fn_tok = c.next();
  reached = ItemProgress::Fn;
  const Token* name = c.peek();
  if (!name || !name->is_ident() || is_reserved_word(*name)) return c.error("expected identifier");
  sig.ident = c.next();
  VT_TRY(parse_generics(c, sig.generics));
  if (!c.peek_open(Delimiter::Parenthesis)) return c.error("expected parentheses");
  sig.paren = delim_of(*c.peek());
  // `inner` walks the parentheses while `c` steps past the whole group, so the return type can be
  // read from `c` once the inputs are done.
  Cursor inner = c.enter();
  c.next();
  VT_TRY(parse_inputs(inner, sig));
  VT_TRY(parse_return_type(c, sig.output));
  VT_TRY(parse_where_clause(c, sig.generics));
  return ok();
}

Status parse_item_fn(Cursor& c, ItemFn& item) {
  // `progress` names the last step completed, so after an early error return it still tells how
  // much of `item` was filled in. `parse_signature` moves it on between Visibility and Signature.
  item.progress = ItemProgress::None;
  VT_TRY(parse_outer_attributes(c, item.attrs));
  item.progress = ItemProgress::Attributes;
  VT_TRY_ASSIGN(vis, parse_visibility(c));
  item.vis = vis;
  item.progress = ItemProgress::Visibility;
  VT_TRY(parse_signature(c, item.sig, &item.progress));
  item.progress = ItemProgress::Signature;
  // An `async fn` without a body declares a trait's method.
  if (item.sig.async_tok.present() && c.peek_punct(';')) {
    item.semi = c.next();
    item.progress = ItemProgress::Body;
    return ok();
  }
  // A function without `async` gets here even when it ends in `;`, so `fn f();` is an error.
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected curly braces");
  item.block.brace = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  // Inner attributes belong to the item, not to its body.
  while (peek_inner_attribute(inner)) {
    auto* attr = c.make<Attribute>();
    // Outer and inner attributes share one list, and this flag tells them apart. `print_item_fn`
    // uses it to put the inner ones back behind the opening brace.
    attr->inner = true;
    size_t mark = inner.position();
    for (int i = 0; i < 3; ++i) inner.next();
    attr->tokens = inner.since(mark);
    item.attrs.append(c.arena(), attr);
  }
  item.block.stmts = inner.take_rest();
  item.progress = ItemProgress::Body;
  return ok();
}

// ---------------------------------------------------------------------------
// Trait and impl blocks

namespace {

// After the attributes and the visibility: `unsafe`, `auto`, then `trait` or `impl`?
size_t block_keyword(const Cursor& c, size_t n) {
  // The result is the index of the token after these words. Counted from 0, as in
  // `parse_item_block`, it is also the number of words to step over.
  if (c.peek_ident("unsafe", n)) ++n;
  if (c.peek_ident("auto", n)) ++n;
  return n;
}

// An `async fn` comes next, after its attributes: the visibility, then the
// words that may stand before `fn`, one of them `async`.
bool peek_async_fn(const Cursor& c) {
  // Works on a copy, so the caller's cursor stays at the start of the item whatever the answer is.
  Cursor ahead = c;
  skip_outer_attributes(ahead);
  Result<Tokens> vis = parse_visibility(ahead);
  if (!vis.ok()) return false;
  bool async = false;
  // Each word is tried once, in the order `parse_signature` takes them. For `unsafe async fn` the
  // loop passes only `unsafe`, so `async` stands where `fn` should and the answer is false.
  for (const char* word : {"default", "const", "async", "unsafe", "safe"}) {
    if (!ahead.peek_ident(word)) continue;
    async |= ahead.peek_ident("async");
    ahead.next();
  }
  (void)parse_abi(ahead);
  return async && ahead.peek_ident("fn");
}

// Any other item, stepped over as tokens: up to its `;`, or up to a brace
// group when no `=` came before (a fn's body, a macro's braces). What it
// holds is printed as written, so only where it ends matters.
void skip_item(Cursor& c) {
  bool assigned = false;
  while (!c.eof()) {
    // A group is stepped over as one token, so the `;` inside `[u8; 4]` doesn't end the item.
    const Token& t = c.next();
    if (t.is_punct(';')) return;
    if (t.is_punct('=')) assigned = true;
    if (t.is_open(Delimiter::Brace) && !assigned) return;
  }
}

Status parse_block_items(Cursor& inner, ItemBlock& block) {
  size_t mark = inner.position();
  while (peek_inner_attribute(inner)) {
    for (int i = 0; i < 3; ++i) inner.next();
  }
  block.inner_attrs = inner.since(mark);
  while (!inner.eof()) {
    auto* item = inner.make<BlockItem>();
    mark = inner.position();
    if (peek_async_fn(inner)) {
      // Set only for methods that are parsed; `print_item_block` tells the two sorts of item apart
      // by it. An error in one method ends the whole block.
      item->fn = inner.make<ItemFn>();
      VT_TRY(parse_item_fn(inner, *item->fn));
    } else {
      skip_item(inner);
    }
    item->tokens = inner.since(mark);
    block.items.append(inner.arena(), item);
  }
  return ok();
}

}  // namespace

bool peek_item_block(const Cursor& c) {
  // Counts tokens ahead, a group being one. For `#[a] pub(crate) unsafe trait` the count goes 2,
  // 3, 4, 5, and `trait` is at index 5.
  size_t n = 0;
  while (c.peek_punct('#', n) && c.peek_open(Delimiter::Bracket, n + 1)) n += 2;
  if (c.peek_ident("pub", n)) {
    ++n;
    if (c.peek_open(Delimiter::Parenthesis, n)) ++n;
  } else if (c.peek_open(Delimiter::None, n)) {
    ++n;
  }
  n = block_keyword(c, n);
  return c.peek_ident("trait", n) || c.peek_ident("impl", n);
}

Status parse_item_block(Cursor& c, ItemBlock& block) {
  VT_TRY(parse_outer_attributes(c, block.attrs));
  // Set after the attributes, which are printed from their own list; with an earlier mark they
  // would be printed twice.
  const size_t mark = c.position();
  VT_TRY_ASSIGN(vis, parse_visibility(c));
  (void)vis;
  for (size_t i = block_keyword(c, 0); i > 0; --i) c.next();
  if (c.peek_ident("trait")) {
    block.is_trait = true;
    c.next();
    const Token* name = c.peek();
    if (!name || !name->is_ident() || is_reserved_word(*name)) return c.error("expected identifier");
    block.name = c.next();
    VT_TRY(parse_generics(c, block.generics));
    if (c.peek_punct(':')) {
      c.next();
      // `trait T: {}` is a list of no supertraits.
      if (!c.peek_ident("where") && !c.peek_open(Delimiter::Brace)) VT_TRY(parse_bounds(c, block.supertraits));
    }
  } else {
    // Taken unchecked: whatever isn't `trait` passes for `impl`, so `peek_item_block` must have
    // said yes first.
    c.next();  // `impl`
    if (c.peek_punct('<')) VT_TRY(parse_generics(c, block.generics));
    if (c.peek_ident("const")) c.next();
    if (c.peek_punct('!')) c.next();
    // Only a following `for` shows that this was the trait. Both results are dropped, because
    // parsing them here just finds where they end.
    VT_TRY_ASSIGN(trait_or_type, parse_type(c));
    (void)trait_or_type;
    if (c.peek_ident("for")) {
      c.next();
      VT_TRY_ASSIGN(self_type, parse_type(c));
      (void)self_type;
    }
  }
  VT_TRY(parse_where_clause(c, block.generics));
  if (!c.peek_open(Delimiter::Brace)) return c.error("expected curly braces");
  // Runs from the visibility up to the brace, where clause included. The block is printed from
  // this range, so a change to `generics` or `supertraits` alone doesn't show in the output.
  block.head = c.since(mark);
  block.brace = delim_of(*c.peek());
  Cursor inner = c.enter();
  c.next();
  return parse_block_items(inner, block);
}

// ---------------------------------------------------------------------------
// Printing

void print_attributes(TokenStream& out, const List<Attribute>& attrs, bool inner) {
  for (const Attribute* attr : attrs) {
    if (attr->inner == inner) print_tokens(out, attr->tokens);
  }
}

void print_fn_arg(TokenStream& out, const FnArg& arg) {
  switch (arg.kind) {
    case FnArgKind::Receiver: {
      const auto& r = static_cast<const Receiver&>(arg);
      print_attributes(out, r.attrs, false);
      if (r.reference) {
        // Tokens the node must have are pushed directly; optional ones go through `print_token`,
        // which skips those not present.
        out.push_back(r.reference->and_tok);
        if (r.reference->lifetime.present()) print_lifetime(out, r.reference->lifetime);
        print_token(out, r.reference->mut_tok);
      }
      print_token(out, r.mut_tok);
      out.push_back(r.self_tok);
      print_token(out, r.colon);
      if (r.ty) print_type(out, *r.ty);
      return;
    }
    case FnArgKind::Typed: {
      const auto& typed = static_cast<const PatType&>(arg);
      print_attributes(out, typed.attrs, false);
      print_pat(out, *typed.pat);
      out.push_back(typed.colon);
      print_type(out, *typed.ty);
      return;
    }
  }
}

void print_signature(TokenStream& out, const Signature& sig) {
  print_token(out, sig.default_tok);
  print_token(out, sig.const_tok);
  print_token(out, sig.async_tok);
  print_token(out, sig.unsafe_tok);
  print_tokens(out, sig.abi);
  out.push_back(sig.fn_tok);
  out.push_back(sig.ident);
  print_generic_params(out, sig.generics);
  size_t open = print_open(out, sig.paren);
  print_punctuated(out, sig.inputs, print_fn_arg);
  // In `(a: T, ...)` the comma before the dots was stored with `a`, so the list above has already
  // printed it.
  if (sig.variadic) {
    print_tokens(out, sig.variadic->tokens);
    print_token(out, sig.variadic->comma);
  }
  print_close(out, open);
  print_return_type(out, sig.output);
  print_where_clause(out, sig.generics);
}

void print_item_fn(TokenStream& out, const ItemFn& item) {
  print_attributes(out, item.attrs, false);
  print_tokens(out, item.vis);
  print_signature(out, item.sig);
  if (item.is_declaration()) {
    out.push_back(item.semi);
    return;
  }
  out.reserve(out.size() + item.block.stmts.size + 2);
  size_t open = print_open(out, item.block.brace);
  // Has to come right after the opening brace, since inner attributes must stand before the
  // statements.
  print_attributes(out, item.attrs, true);
  print_tokens(out, item.block.stmts);
  print_close(out, open);
}

void print_item_block(TokenStream& out, const ItemBlock& block) {
  print_attributes(out, block.attrs, false);
  print_tokens(out, block.head);
  size_t open = print_open(out, block.brace);
  print_tokens(out, block.inner_attrs);
  for (const BlockItem* item : block.items) {
    if (item->fn) {
      // What the expansion made for the method is located at its name, so
      // that an error in it says which method it is about; it still
      // resolves names as made.
      const size_t first = out.size();
      print_item_fn(out, *item->fn);
      const Span at = item->fn->sig.ident.span & kSpanIndex;
      // Starts at `first`, so the head and earlier items aren't touched. Spans from
      // `kFirstInputSpan` up stay as they are.
      for (size_t i = first; i < out.size(); ++i) {
        Token& t = out[i];
        if (t.span < kFirstInputSpan) t.span = kLocatedAt | (t.span == kMixedSite ? kLocatedMixed : 0) | at;
        // An `Open` token carries two spans, and each is tested and replaced on its own.
        if (t.kind == TokenKind::Open && t.open_span < kFirstInputSpan)
          t.open_span = kLocatedAt | (t.open_span == kMixedSite ? kLocatedMixed : 0) | at;
      }
    } else {
      print_tokens(out, item->tokens);
    }
  }
  print_close(out, open);
}

}  // namespace vortelle::syntax
