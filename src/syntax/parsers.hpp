// Parsers and printers of the syntax tree (tree.hpp).
//
// A parser takes a cursor positioned at the start of its node, consumes the
// node and returns it (allocated in the cursor's arena), or returns one
// SyntaxError and leaves the cursor wherever the error was found. A printer
// appends the node's tokens to a stream: the tokens it was parsed from, plus
// whatever a pass wrote in.
//
// Printing follows three rules that the expansion depends on: generic
// parameters print lifetimes first (each with its own comma, then one more
// comma if a type or const parameter follows a last lifetime that had none);
// an empty where clause prints nothing, not even `where`; the where clause
// prints after the return type. And one rule of joining: a reference's `&`
// joins nothing once a pass has written a lifetime after it (`&&T` becomes
// `& 'life0 &T`, not a `&'` pair).
#pragma once

#include "cursor.hpp"
#include "error.hpp"
#include "tree.hpp"

namespace vortelle::syntax {

// Type paths take `Vec<T>` and `Fn(A) -> B`; expression paths (in patterns)
// take generic arguments only after `::`.
enum class PathStyle : uint8_t { Type, Expr };

// type.cpp: types, paths, generic arguments, bounds.
Status parse_lifetime(Cursor& c, Lifetime& out);
Result<Type*> parse_type(Cursor& c, bool allow_plus = true);
Result<Path> parse_path(Cursor& c, PathStyle style);
Result<QSelf*> parse_qself(Cursor& c);  // `<T as Trait>`, the cursor at `<`
// `::rest` after a qualified self: appends segments to `path`.
Status parse_path_rest(Cursor& c, Path& path, PathStyle style);
Result<TypeParamBound*> parse_bound(Cursor& c);
Status parse_bounds(Cursor& c, Punctuated<TypeParamBound>& out, bool allow_plus = true);
Result<Tokens> parse_bound_lifetimes(Cursor& c);  // `for<..>`
Status parse_return_type(Cursor& c, ReturnType& out, bool allow_plus = true);
bool can_begin_bound(const Cursor& c);
// A const generic argument or a const parameter's default, as tokens: one
// token tree (a literal, `true`, a block, an invisible group, a name), or
// `-` and the tree after it. The cursor must not be at the end.
Tokens take_const_arg(Cursor& c);

void print_lifetime(TokenStream& out, const Lifetime& lt);
void print_type(TokenStream& out, const Type& ty);
void print_path(TokenStream& out, const Path& path);
void print_qself_path(TokenStream& out, const QSelf* qself, const Path& path);
void print_bound(TokenStream& out, const TypeParamBound& bound);
void print_bounds(TokenStream& out, const Punctuated<TypeParamBound>& bounds);
void print_return_type(TokenStream& out, const ReturnType& ret);

// pat.cpp: patterns of function arguments.
Result<Pat*> parse_pat(Cursor& c);
void print_pat(TokenStream& out, const Pat& pat);

// generics.cpp: generic parameters and where clauses.
Result<GenericParam*> parse_generic_param(Cursor& c);
Status parse_generics(Cursor& c, Generics& out);  // `<..>`, when present
Result<WherePredicate*> parse_where_predicate(Cursor& c);
Status parse_where_clause(Cursor& c, Generics& out);  // `where ..`, when present
void print_generic_param(TokenStream& out, const GenericParam& param);
void print_generic_params(TokenStream& out, const Generics& generics);
void print_where_clause(TokenStream& out, const Generics& generics);

// item.cpp: attributes, visibility, signature, function item.
// `#[..]` next?
inline bool peek_outer_attribute(const Cursor& c) { return c.peek_punct('#') && c.peek_open(Delimiter::Bracket, 1); }
// Steps over every `#[..]` next.
void skip_outer_attributes(Cursor& c);
Status parse_outer_attributes(Cursor& c, List<Attribute>& out);
Result<Tokens> parse_visibility(Cursor& c);
// `extern` and its optional ABI string, when present (a signature's, a
// function pointer's).
Tokens parse_abi(Cursor& c);
// Sets `progress`, when given, to Qualifiers and then Fn as it passes them.
Status parse_signature(Cursor& c, Signature& out, ItemProgress* progress = nullptr);
// A function with a body, or an `async fn` declared without one (a trait's method).
Status parse_item_fn(Cursor& c, ItemFn& out);
// A trait or impl block comes next, after its attributes and visibility.
bool peek_item_block(const Cursor& c);
// Its `async fn` items are parsed; every other item is kept as its tokens.
Status parse_item_block(Cursor& c, ItemBlock& out);
void print_attributes(TokenStream& out, const List<Attribute>& attrs, bool inner);
void print_signature(TokenStream& out, const Signature& sig);
void print_fn_arg(TokenStream& out, const FnArg& arg);
void print_item_fn(TokenStream& out, const ItemFn& item);
void print_item_block(TokenStream& out, const ItemBlock& block);

// Shared printing helpers.
inline size_t print_open(TokenStream& out, const Delim& d) { return open_group(out, d.delimiter, d.span, d.open_span); }
inline void print_close(TokenStream& out, size_t open) { close_group(out, open); }
inline void print_token(TokenStream& out, const Token& t) {
  if (t.present()) out.push_back(t);
}
inline void print_tokens(TokenStream& out, Tokens ts) { out.append(ts); }
inline void print_pair(TokenStream& out, const TokenPair& p) {
  if (p.present()) {
    out.push_back(p.first);
    out.push_back(p.second);
  }
}
template <class T>
void print_punctuated(TokenStream& out, const Punctuated<T>& list, void (*print_elem)(TokenStream&, const T&)) {
  for (const auto& e : list) {
    print_elem(out, *e.value);
    print_token(out, e.punct);
  }
}
// One node inside the group a node holds as a Delim: `(T)`, `[T]`, `(pat)`.
template <class T>
void print_in_group(TokenStream& out, const Delim& d, const T& node, void (*print)(TokenStream&, const T&)) {
  size_t open = print_open(out, d);
  print(out, node);
  print_close(out, open);
}
// A list inside such a group: `(A, B)`, `[a, b]`.
template <class T>
void print_punctuated_in_group(TokenStream& out, const Delim& d, const Punctuated<T>& list,
                               void (*print_elem)(TokenStream&, const T&)) {
  size_t open = print_open(out, d);
  print_punctuated(out, list, print_elem);
  print_close(out, open);
}

// Elements separated by commas to the end of a group; a trailing comma is allowed.
template <class T>
Status parse_comma_separated(Cursor& inner, Punctuated<T>& out, Result<T*> (*parse_elem)(Cursor&)) {
  while (!inner.eof()) {
    VT_TRY_ASSIGN(elem, parse_elem(inner));
    out.append(inner.arena(), elem);
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,`");
    out.back().punct = inner.next();
  }
  return ok();
}

// Elements separated by commas up to a closing `>`, which is left for the caller.
template <class T>
Status parse_comma_separated_until_gt(Cursor& c, Punctuated<T>& out, Result<T*> (*parse_elem)(Cursor&)) {
  while (!c.peek_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    VT_TRY_ASSIGN(elem, parse_elem(c));
    out.append(c.arena(), elem);
    if (c.peek_punct(',')) {
      out.back().punct = c.next();
    } else if (!c.peek_punct('>')) {
      return c.error("expected `,` or `>`");
    }
  }
  return ok();
}

}  // namespace vortelle::syntax
