// The front end's typed view of its two inputs: the annotated item (an
// `async fn`, with a body or declared without one, or a trait or impl
// block), and the attribute's arguments.
#pragma once

#include "syntax/cursor.hpp"
#include "syntax/tree.hpp"

namespace vortelle {

// One async function item, with a body or declared without one; or a trait
// or impl block, whose `async fn` items are each rewritten as if each had
// the attribute. The passes rewrite it in place. Its nodes, and whatever the
// passes add, live in `arena`.
struct AsyncItem {
  syntax::ItemFn item;
  syntax::ItemBlock* block = nullptr;  // a trait or impl block; `item` is then unused
  syntax::Arena* arena = nullptr;
};

// Parses the rest of `c` as one `async fn` (with a body, or a declaration
// ending in `;`) or one trait or impl block: tokens after the item are
// "unexpected token". On an error the cursor stays where the error was
// found, and `out.item.progress` says how far the item parser got.
[[nodiscard]] syntax::Status parse_async_item(syntax::Cursor& c, AsyncItem& out);

// What the expander prints after the compile error, so that one mistake
// gives one error rather than a cascade through the code that uses the item.
enum class Recovery : uint8_t {
  // The item parsed, so the error is the arguments': it is expanded as with
  // none, and its callers get the future they expect.
  Expansion,
  // Not an `async fn` (a plain `fn`, a plain method declared without a
  // body, another item), or a trait or impl block that does not parse: the
  // rest of the crate still finds it.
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

// One attribute argument: `?Send`, `Sync`, `impl`, or a lifetime.
enum class Arg : uint8_t { OmitSend, AddSync, ImplFuture, Lifetime };
// How messages name an argument; a lifetime by its own text, which this does not give.
const char* display(Arg arg);

// An argument as written: its kind, where it stands, and for a lifetime the
// lifetime itself, with the user's spans.
struct ParsedArg {
  Arg kind = Arg::OmitSend;
  syntax::Span start = syntax::kCallSite;
  syntax::Span end = syntax::kCallSite;
  syntax::Lifetime lifetime;  // Lifetime
};
[[nodiscard]] syntax::Result<ParsedArg> parse_arg(syntax::Cursor& c);

// What the rewritten function returns.
enum class ReturnForm : uint8_t {
  // The boxed future, bounded by a generated `'vortelle` that every borrow
  // and type parameter outlives.
  Boxed,
  // `impl Future`, the signature otherwise as written: it fits a trait's
  // `async fn` or `-> impl Future`, and `Send` can be decided per use.
  ImplFuture,
  // The boxed future with the lifetime the attribute gives, the signature
  // otherwise as written: its lifetimes stay late-bound, so it fits a trait
  // that declares the boxed future and higher-ranked fn pointers.
  BoxedWithLifetime,
};

// The auto-trait bounds the returned future gets, and its form.
struct RecursionArgs {
  bool require_send = true;
  bool require_sync = false;
  ReturnForm form = ReturnForm::Boxed;
  syntax::Lifetime lifetime;  // BoxedWithLifetime: as written in the attribute
};

// The expander's parse. On failure `out` holds what the item is expanded
// with beside the error: the defaults, or for a second return form (`impl`
// twice, two lifetimes, both) the arguments before it.
[[nodiscard]] syntax::Status parse_recursion_args(const syntax::TokenStream& tokens, syntax::Arena& arena,
                                                  RecursionArgs& out);

}  // namespace vortelle
