// The front end's typed view of its two inputs: the annotated item, accepted
// only when it is an `async fn` with a body, and the attribute's arguments.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/tree.hpp"

namespace vortelle {

// One async function item; the passes rewrite it in place.
struct AsyncItem {
  syntax::ItemFn item;
};

[[nodiscard]] syntax::Result<AsyncItem> parse_async_item(syntax::Cursor& c);
// The whole stream as one item: tokens after it are "unexpected token".
[[nodiscard]] syntax::Result<AsyncItem> parse_async_item(const syntax::TokenStream& tokens);
// The same, moving the body's statements out of `tokens` instead of copying them.
[[nodiscard]] syntax::Result<AsyncItem> parse_async_item(syntax::TokenStream&& tokens);
// The expander's parse. An item whose head (attributes, visibility and the
// markers before `fn`) holds `async` is parsed as above, moving its body. Any
// other item, and an `async fn` declared without a body, can only be
// rejected: it is parsed from a copy, and when its head ends at `fn` or at
// some other item's keyword, the error comes with the item exactly as written
// in `unchanged`, for the expander to emit after the error so that the rest
// of the crate still finds it.
[[nodiscard]] syntax::Result<AsyncItem> parse_async_item(syntax::TokenStream&& tokens, syntax::TokenStream& unchanged);

// Keyword markers: each matches one identifier by exact text and remembers its span.
namespace kw {
struct Send {
  syntax::Span span = syntax::kCallSite;
};
struct Sync {
  syntax::Span span = syntax::kCallSite;
};
[[nodiscard]] syntax::Result<Send> parse_send(syntax::Cursor& c);
[[nodiscard]] syntax::Result<Sync> parse_sync(syntax::Cursor& c);
}  // namespace kw

// One attribute argument: `?Send` or `Sync`.
enum class Arg : uint8_t { OmitSend, AddSync };
const char* display(Arg arg);
[[nodiscard]] syntax::Result<Arg> parse_arg(syntax::Cursor& c);

// The auto-trait bounds the returned future gets.
struct RecursionArgs {
  bool require_send = true;
  bool require_sync = false;
};

[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(syntax::Cursor& c);
[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(const syntax::TokenStream& tokens);

}  // namespace vortelle
