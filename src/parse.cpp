#include "parse.hpp"

#include "syntax/parsers.hpp"

namespace vortelle {

using namespace syntax;

Result<AsyncItem> parse_async_item(Cursor& c) {
  VT_TRY_ASSIGN(item, parse_item_fn(c));
  if (!item.sig.async_tok) return error_at(kCallSite, "expected an async function");
  return AsyncItem{std::move(item)};
}

namespace {
Result<AsyncItem> parse_whole_item(Cursor c) {
  VT_TRY_ASSIGN(item, parse_async_item(c));
  VT_TRY(c.expect_end());
  return item;
}
}  // namespace

Result<AsyncItem> parse_async_item(const TokenStream& tokens) { return parse_whole_item(Cursor(tokens)); }

Result<AsyncItem> parse_async_item(TokenStream&& tokens) { return parse_whole_item(Cursor::over_expiring(tokens)); }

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
bool ends_in_semicolon(const TokenStream& tokens) {
  size_t n = tokens.size();
  if (n == 0 || !tokens[n - 1].is_punct(';')) return false;
  return n < 2 || !(tokens[n - 2].kind == TokenKind::Close && tokens[n - 2].delimiter() == Delimiter::Brace);
}

// Reads what parse_item_fn reads before `fn`, and nothing after it, so that
// it costs the accepted item next to nothing.
Head read_head(const TokenStream& tokens) {
  Cursor c(tokens);
  while (c.peek_punct('#') && c.peek_open(Delimiter::Bracket, 1)) {
    c.next();
    c.next();
  }
  TokenStream vis;
  if (!parse_visibility(c, vis).ok()) return Head::Async;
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

Result<AsyncItem> parse_async_item(TokenStream&& tokens, TokenStream& unchanged) {
  Head head = read_head(tokens);
  if (head == Head::Async) return parse_async_item(std::move(tokens));
  Result<AsyncItem> parsed = parse_async_item(static_cast<const TokenStream&>(tokens));
  if (parsed.ok()) return parsed;
  // A declaration is kept when its signature parsed and only the body is
  // missing, where the final `;` stands: not `async fn f() {} struct S;`.
  bool keep = head == Head::Declaration ? parsed.error().start == tokens.back().span : head != Head::NotItem;
  if (keep) unchanged = std::move(tokens);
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

const char* display(Arg arg) { return arg == Arg::OmitSend ? "?Send" : "Sync"; }

Result<Arg> parse_arg(Cursor& c) {
  if (c.peek_punct('?')) {
    c.next();
    VT_TRY(kw::parse_send(c));
    return Arg::OmitSend;
  }
  VT_TRY(kw::parse_sync(c));
  return Arg::AddSync;
}

namespace {
// A comma-separated list with an optional trailing comma.
Status parse_arg_list(Cursor& c, std::vector<Arg>& out) {
  while (!c.eof()) {
    VT_TRY_ASSIGN(arg, parse_arg(c));
    out.push_back(arg);
    if (c.eof()) break;
    if (!c.peek_punct(',')) return c.error("expected `,`");
    c.next();
  }
  return ok();
}
}  // namespace

Result<RecursionArgs> parse_recursion_args(Cursor& c) {
  std::vector<Arg> args;
  Status list = parse_arg_list(c, args);
  if (!list.ok()) return c.error("failed to parse macro arguments: " + list.error().message);
  if (args.size() > 2) return error_at(kCallSite, "received too many arguments");
  if (args.size() == 2 && args[0] == args[1])
    return error_at(kCallSite, std::string("received duplicate argument: `") + display(args[0]) + "`");
  RecursionArgs out;
  for (Arg arg : args) {
    if (arg == Arg::OmitSend) out.require_send = false;
    if (arg == Arg::AddSync) out.require_sync = true;
  }
  return out;
}

Result<RecursionArgs> parse_recursion_args(const TokenStream& tokens) {
  Cursor c(tokens);
  return parse_recursion_args(c);
}

}  // namespace vortelle
