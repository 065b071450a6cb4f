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

// Parses the rest of `c` as one `async fn` with a body: tokens after the item
// are "unexpected token". On an error the cursor stays where the error was
// found, and `out.item.progress` says how far the item parser got.
[[nodiscard]] syntax::Status parse_async_item(syntax::Cursor& c, AsyncItem& out);
// The same over a whole run of tokens. The item keeps views of `tokens`,
// which must outlive it.
[[nodiscard]] syntax::Status parse_async_item(syntax::Tokens tokens, syntax::Arena& arena, AsyncItem& out);

// What the expander prints after the compile error, so that one mistake
// gives one error rather than a cascade through the code that uses the item.
enum class Recovery : uint8_t {
  // The item parsed, so the error is the arguments': it is expanded as with
  // none, and its callers get the future they expect.
  Expansion,
  // Not an `async fn` with a body (a plain `fn`, a trait's method declared
  // without one, another item): the rest of the crate still finds it.
  AsWritten,
  // An `async fn` that does not parse, or tokens that are no item: it cannot
  // be expanded, and as written it would bring back the error the attribute
  // exists to avoid.
  Nothing,
};

// The one place that decides it, from what parse_async_item returned: how
// far the item parser got, and `stop`, its cursor, where it stopped. An item
// that parsed is expanded whatever its arguments say.
Recovery recovery(const syntax::Status& parsed, const AsyncItem& item, const syntax::Cursor& stop);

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
