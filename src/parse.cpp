#include "parse.hpp"

#include "syntax/parsers.hpp"

namespace vortelle {

using namespace syntax;

Status parse_async_item(Cursor& c, AsyncItem& out) {
  out.arena = &c.arena();
  VT_TRY(parse_item_fn(c, out.item));
  if (!out.item.sig.async_tok.present()) return error_at(c.arena(), kCallSite, "expected an async function");
  return c.expect_end();
}

Status parse_async_item(Tokens tokens, Arena& arena, AsyncItem& out) {
  Cursor c(tokens, arena);
  return parse_async_item(c, out);
}

Recovery recovery(const Status& parsed, const AsyncItem& async_item, const Cursor& stop) {
  if (parsed.ok()) return Recovery::Expansion;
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
      // No body. An `async fn` is kept only as a declaration, a trait's
      // method, whose final `;` stands where the body would: not
      // `async fn f(); struct S;`.
      if (!async) return Recovery::AsWritten;
      return stop.peek_punct(';') && !stop.peek_nth(1) ? Recovery::AsWritten : Recovery::Nothing;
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

namespace {

// The arguments the attribute takes, one row each: how it is written (an
// optional `?` and a word), how messages name it, and what it changes.
struct ArgSpec {
  Arg arg;
  bool question;  // written `?Word`
  Result<Span> (*word)(Cursor&);
  const char* display;
  void (*apply)(RecursionArgs&);
};

Result<Span> send_word(Cursor& c) {
  VT_TRY_ASSIGN(send, kw::parse_send(c));
  return send.span;
}

Result<Span> sync_word(Cursor& c) {
  VT_TRY_ASSIGN(sync, kw::parse_sync(c));
  return sync.span;
}

const ArgSpec kArgs[] = {
    {Arg::OmitSend, true, send_word, "?Send", [](RecursionArgs& a) { a.require_send = false; }},
    {Arg::AddSync, false, sync_word, "Sync", [](RecursionArgs& a) { a.require_sync = true; }},
};
constexpr size_t kArgCount = sizeof(kArgs) / sizeof(kArgs[0]);

const ArgSpec& spec(Arg arg) {
  for (const ArgSpec& s : kArgs) {
    if (s.arg == arg) return s;
  }
  return kArgs[0];
}

}  // namespace

const char* display(Arg arg) { return spec(arg).display; }

Result<Arg> parse_arg(Cursor& c) {
  bool question = c.peek_punct('?');
  if (question) c.next();
  // The first row written this way whose word is next; failing all, the
  // first row's error.
  const ArgSpec* first = nullptr;
  for (const ArgSpec& s : kArgs) {
    if (s.question != question) continue;
    if (!first) first = &s;
    Cursor ahead = c;
    if (s.word(ahead).ok()) {
      c = ahead;
      return s.arg;
    }
  }
  VT_TRY(first->word(c));
  return first->arg;
}

Result<RecursionArgs> parse_recursion_args(Cursor& c) {
  Arg args[kArgCount + 1];
  size_t count = 0;
  // A comma-separated list with an optional trailing comma; one argument
  // past the number of rows is enough to know there are too many.
  while (!c.eof()) {
    Result<Arg> arg = parse_arg(c);
    if (!arg.ok()) {
      const SyntaxError& inner = arg.error();
      Failure f = c.error("failed to parse macro arguments: ");
      f.error->suffix(inner.parts[0]).suffix(inner.parts[1]);
      return f;
    }
    if (count <= kArgCount) args[count] = arg.value();
    ++count;
    if (c.eof()) break;
    if (!c.peek_punct(',')) return c.error("failed to parse macro arguments: expected `,`");
    c.next();
  }
  if (count > kArgCount) return error_at(c.arena(), kCallSite, "received too many arguments");
  RecursionArgs out;
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (args[j] == args[i]) {
        Failure f = error_at(c.arena(), kCallSite, "received duplicate argument: `");
        f.error->suffix(text_of(display(args[i]))).suffix(text_of("`"));
        return f;
      }
    }
    spec(args[i]).apply(out);
  }
  return out;
}

Result<RecursionArgs> parse_recursion_args(const TokenStream& tokens, Arena& arena) {
  Cursor c(tokens, arena);
  return parse_recursion_args(c);
}

}  // namespace vortelle
