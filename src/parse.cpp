#include "parse.hpp"

#include "syntax/parsers.hpp"

namespace vortelle {

using namespace syntax;

Status parse_async_item(Cursor& c, AsyncItem& out) {
  out.arena = &c.arena();
  if (peek_item_block(c)) {
    out.block = c.make<ItemBlock>();
    VT_TRY(parse_item_block(c, *out.block));
    return c.expect_end();
  }
  VT_TRY(parse_item_fn(c, out.item));
  if (!out.item.sig.async_tok.present()) return error_at(c.arena(), kCallSite, "expected an async function");
  return c.expect_end();
}

Recovery recovery(const Status& parsed, const AsyncItem& async_item, const Cursor& stop) {
  if (parsed.ok()) return Recovery::Expansion;
  if (async_item.block) return Recovery::AsWritten;
  const ItemFn& item = async_item.item;
  const bool async = item.sig.async_tok.present();
  switch (item.progress) {
    case ItemProgress::None:
    case ItemProgress::Attributes:
    case ItemProgress::Visibility:
      // The attributes or the visibility do not parse (`pub(in)`); the
      // qualifiers cannot fail.
      return Recovery::Nothing;
    case ItemProgress::Qualifiers: {
      // No `fn`. Another item's keyword (`struct`, `impl`, `X` after `const`,
      // `crate` after `extern`, a macro's name) or an extern block's braces
      // keep the item; a token no item starts with, or the end, is no item.
      if (async) return Recovery::Nothing;
      const Token* t = stop.peek();
      bool other_item = (t && t->is_ident()) || (item.sig.abi.size != 0 && stop.peek_open(Delimiter::Brace));
      return other_item ? Recovery::AsWritten : Recovery::Nothing;
    }
    case ItemProgress::Fn:
    case ItemProgress::Body:
      // A signature that does not parse, or a whole item that is not async
      // or has tokens after it.
      return async ? Recovery::Nothing : Recovery::AsWritten;
    case ItemProgress::Signature:
      // No body, and for an `async fn` no `;` either, which would have
      // made it a declaration. A plain fn declared without a body is a
      // trait's method: the trait keeps it.
      return async ? Recovery::Nothing : Recovery::AsWritten;
  }
  return Recovery::Nothing;
}

namespace kw {

namespace {
Result<Span> parse_keyword(Cursor& c, const char* word, const char* message) {
  const Token* t = c.peek();
  if (!t || !t->is_ident(word)) return c.error(message);
  return c.next().span;
}
}  // namespace

Result<Send> parse_send(Cursor& c) {
  VT_TRY_ASSIGN(span, parse_keyword(c, "Send", "expected `Send`"));
  return Send{span};
}

Result<Sync> parse_sync(Cursor& c) {
  VT_TRY_ASSIGN(span, parse_keyword(c, "Sync", "expected `Sync`"));
  return Sync{span};
}

}  // namespace kw

const char* display(Arg arg) {
  switch (arg) {
    case Arg::OmitSend:
      return "?Send";
    case Arg::AddSync:
      return "Sync";
    case Arg::ImplFuture:
      return "impl";
    case Arg::Lifetime:
      return "a lifetime";
  }
  return "";
}

Result<ParsedArg> parse_arg(Cursor& c) {
  ParsedArg out;
  const Token* first = c.peek();
  if (first) out.start = first->span;
  if (c.peek_punct('?')) {
    c.next();
    VT_TRY_ASSIGN(send, kw::parse_send(c));
    out.kind = Arg::OmitSend;
    out.end = send.span;
  } else if (c.peek_ident("impl")) {
    out.kind = Arg::ImplFuture;
    out.end = c.next().span;
  } else if (c.peek_lifetime()) {
    out.kind = Arg::Lifetime;
    VT_TRY(parse_lifetime(c, out.lifetime));
    out.start = out.lifetime.apostrophe.span;
    out.end = out.lifetime.ident.span;
  } else {
    // Anything else is measured against the plainest word.
    VT_TRY_ASSIGN(sync, kw::parse_sync(c));
    out.kind = Arg::AddSync;
    out.end = sync.span;
  }
  return out;
}

namespace {

// At most one of each: `?Send`, `Sync`, and one return form.
constexpr size_t kMaxArgs = 3;
// Three or more of `?Send` and `Sync` are too many, even when two agree.
constexpr size_t kMaxAutoTraitArgs = 2;

bool is_form(Arg arg) { return arg == Arg::ImplFuture || arg == Arg::Lifetime; }

Failure at_arg(Arena& arena, const ParsedArg& arg, const char* message) {
  Failure f = error_at(arena, arg.start, message);
  f.error->end = arg.end;
  return f;
}

// `?Send` and `Sync` twice are reported at the call site, as they always
// were; a return form given twice, or both forms, at the later argument.
Status check_repeat(Arena& arena, const ParsedArg& earlier, const ParsedArg& later) {
  if (!is_form(later.kind)) {
    if (earlier.kind != later.kind) return ok();
    Failure f = error_at(arena, kCallSite, "received duplicate argument: `");
    f.error->suffix(text_of(display(later.kind))).suffix(text_of("`"));
    return f;
  }
  if (!is_form(earlier.kind)) return ok();
  if (later.kind == Arg::ImplFuture && earlier.kind == Arg::ImplFuture)
    return at_arg(arena, later, "received duplicate argument: `impl`");
  const ParsedArg& lifetime = later.kind == Arg::Lifetime ? later : earlier;
  Failure f = later.kind == earlier.kind ? at_arg(arena, later, "received a second lifetime: `'")
                                         : at_arg(arena, later, "received both `impl` and `'");
  f.error->suffix(lifetime.lifetime.ident.text).suffix(text_of("`"));
  return f;
}

void apply(RecursionArgs& out, const ParsedArg& arg) {
  switch (arg.kind) {
    case Arg::OmitSend:
      out.require_send = false;
      break;
    case Arg::AddSync:
      out.require_sync = true;
      break;
    case Arg::ImplFuture:
      out.form = ReturnForm::ImplFuture;
      break;
    case Arg::Lifetime:
      out.form = ReturnForm::BoxedWithLifetime;
      out.lifetime = arg.lifetime;
      break;
  }
}

}  // namespace

namespace {

// Into `out`: on failure it holds the defaults, or, when the mistake is a
// second return form, the arguments before it, so that the item is expanded
// in the form its user asked for first and its callers do not fail too.
Status parse_into(Cursor& c, RecursionArgs& out) {
  out = RecursionArgs{};
  ParsedArg args[kMaxArgs + 1];
  size_t count = 0, auto_traits = 0;
  // A comma-separated list with an optional trailing comma; one argument
  // past the most there can be is enough to know there are too many.
  while (!c.eof()) {
    Result<ParsedArg> arg = parse_arg(c);
    if (!arg.ok()) {
      const SyntaxError& inner = arg.error();
      Failure f = c.error("failed to parse macro arguments: ");
      f.error->suffix(inner.parts[0]).suffix(inner.parts[1]);
      return f;
    }
    if (count <= kMaxArgs) args[count] = arg.value();
    ++count;
    if (!is_form(arg.value().kind)) ++auto_traits;
    if (c.eof()) break;
    if (!c.peek_punct(',')) return c.error("failed to parse macro arguments: expected `,`");
    c.next();
  }
  if (count > kMaxArgs || auto_traits > kMaxAutoTraitArgs)
    return error_at(c.arena(), kCallSite, "received too many arguments");
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < i; ++j) {
      Status repeat = check_repeat(c.arena(), args[j], args[i]);
      if (repeat.ok()) continue;
      if (!is_form(args[i].kind)) out = RecursionArgs{};
      return repeat;
    }
    apply(out, args[i]);
  }
  return ok();
}

}  // namespace

Status parse_recursion_args(const TokenStream& tokens, Arena& arena, RecursionArgs& out) {
  Cursor c(tokens, arena);
  return parse_into(c, out);
}

}  // namespace vortelle
