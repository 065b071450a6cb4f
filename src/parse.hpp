// The front end's typed view of its two inputs: the annotated item, accepted
// only when it is an `async fn` with a body, and the attribute's arguments.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/tree.hpp"

namespace vortelle {

// One async function item; the passes rewrite it in place. Its nodes, and
// whatever the passes add, live in `arena`.
struct AsyncItem {
  syntax::ItemFn item;
  syntax::Arena* arena = nullptr;
};

[[nodiscard]] syntax::Status parse_async_item(syntax::Cursor& c, AsyncItem& out);
// The whole run of tokens as one item: tokens after it are "unexpected
// token". The item keeps views of `tokens`, which must outlive it.
[[nodiscard]] syntax::Status parse_async_item(syntax::Tokens tokens, syntax::Arena& arena, AsyncItem& out);
// The expander's parse. When the item is rejected, `keep_unchanged` says
// whether the expander emits it as written after the error, so that the rest
// of the crate still finds it: yes for an item whose head (attributes,
// visibility and the markers before `fn`) ends at `fn` without `async` or at
// some other item's keyword, and for an `async fn` declared without a body;
// no for an `async fn` that does not parse, or for tokens that are no item.
[[nodiscard]] syntax::Status parse_async_item(syntax::Tokens tokens, syntax::Arena& arena, AsyncItem& out,
                                              bool& keep_unchanged);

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
// An error goes in `arena`.
[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(const syntax::TokenStream& tokens,
                                                                 syntax::Arena& arena);

}  // namespace vortelle
