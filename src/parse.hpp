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

// One attribute argument: `?Send`, `Sync`, `impl`, or a lifetime.
enum class Arg : uint8_t { OmitSend, AddSync, ImplFuture, Lifetime };
// How messages name an argument; a lifetime by its own text, which this does not give.
const char* display(Arg arg);

// An argument as written: its kind, where it stands, and for a lifetime the
// lifetime itself, with the user's spans.
struct ParsedArg {
  Arg arg = Arg::OmitSend;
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

[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(syntax::Cursor& c);
// An error goes in `arena`.
[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(const syntax::TokenStream& tokens,
                                                                 syntax::Arena& arena);
// The expander's parse. On failure `out` holds what the item is expanded
// with beside the error: the defaults, or for a second return form (`impl`
// twice, two lifetimes, both) the arguments before it.
[[nodiscard]] syntax::Status parse_recursion_args(const syntax::TokenStream& tokens, syntax::Arena& arena,
                                                  RecursionArgs& out);

}  // namespace vortelle
