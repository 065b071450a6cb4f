#include "parse.hpp"

#include "syntax/parsers.hpp"

namespace vortelle {

using namespace syntax;

Status parse_async_item(Cursor& c, AsyncItem& out) {
  out.arena = &c.arena();
  VT_TRY(parse_item_fn(c, out.item));
  if (!out.item.sig.async_tok.present()) return error_at(c.arena(), kCallSite, "expected an async function");
  return ok();
}

Status parse_async_item(Tokens tokens, Arena& arena, AsyncItem& out) {
  Cursor c(tokens, arena);
  VT_TRY(parse_async_item(c, out));
  return c.expect_end();
}

namespace {
// What an item's head says it is.
enum class Head {
  Async,        // holds `async` (or a visibility that does not parse): may be expanded
  Declaration,  // holds `async` and ends in `;`: maybe a trait's method without a body
  Fn,           // a function without `async`
  NotFn,        // another item: `struct`, `impl`, `const X`, `extern crate`, a macro call
  NotItem,      // ends before any keyword, or at a token no item starts with
};

// `async fn f(&self) -> T;`, not `async fn f() {};`. A `;` that ends the
// stream is outside every group.
bool ends_in_semicolon(Tokens tokens) {
  size_t n = tokens.size;
  if (n == 0 || !tokens.data[n - 1].is_punct(';')) return false;
  return n < 2 || !(tokens.data[n - 2].kind == TokenKind::Close && tokens.data[n - 2].delimiter() == Delimiter::Brace);
}

// Reads what parse_item_fn reads before `fn`, and nothing after it, so that
// it costs the accepted item next to nothing.
Head read_head(Tokens tokens, Arena& arena) {
  Cursor c(tokens, arena);
  while (c.peek_punct('#') && c.peek_open(Delimiter::Bracket, 1)) {
    c.next();
    c.next();
  }
  if (!parse_visibility(c).ok()) return Head::Async;
  if (c.peek_ident("const")) c.next();
  if (c.peek_ident("async")) return ends_in_semicolon(tokens) ? Head::Declaration : Head::Async;
  if (c.peek_ident("unsafe") || c.peek_ident("safe")) c.next();
  if (c.peek_ident("extern")) {
    c.next();
    if (c.peek() && c.peek()->kind == TokenKind::Literal) c.next();
    if (c.peek_open(Delimiter::Brace)) return Head::NotFn;  // an extern block
  }
  if (c.eof() || !c.peek()->is_ident()) return Head::NotItem;
  return c.peek_ident("fn") ? Head::Fn : Head::NotFn;
}
}  // namespace

Status parse_async_item(Tokens tokens, Arena& arena, AsyncItem& out, bool& keep_unchanged) {
  keep_unchanged = false;
  Status parsed = parse_async_item(tokens, arena, out);
  if (parsed.ok()) return parsed;
  Head head = read_head(tokens, arena);
  // A declaration is kept when its signature parsed and only the body is
  // missing, where the final `;` stands: not `async fn f() {} struct S;`.
  if (head == Head::Declaration) {
    keep_unchanged = parsed.error().start == tokens.data[tokens.size - 1].span;
  } else {
    keep_unchanged = head != Head::Async && head != Head::NotItem;
  }
  return parsed;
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
