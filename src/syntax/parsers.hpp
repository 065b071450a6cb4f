// Parsers and printers of the syntax tree (tree.hpp).
//
// A parser takes a cursor positioned at the start of its node, consumes the
// node and returns it, or returns one SyntaxError and leaves the cursor
// wherever the error was found. A printer appends the node's tokens to a
// stream: the tokens it was parsed from, plus whatever a pass wrote in.
//
// Printing follows three rules that the expansion depends on: generic
// parameters print lifetimes first (each with its own comma, then one more
// comma if a type or const parameter follows a last lifetime that had none);
// an empty where clause prints nothing, not even `where`; the where clause
// prints after the return type.
#pragma once

#include <memory>

#include "cursor.hpp"
#include "error.hpp"
#include "tree.hpp"

namespace vortelle::syntax {

// Type paths take `Vec<T>` and `Fn(A) -> B`; expression paths (in patterns)
// take generic arguments only after `::`.
enum class PathStyle { Type, Expr };

// The error a recursive parser gives past kMaxNesting.
SyntaxError nesting_error(const Cursor& c);

// Is `t` a keyword that cannot name a path segment or a binding?
bool is_reserved_word(const Token& t);

// type.cpp: types, paths, generic arguments, bounds.
Result<Lifetime> parse_lifetime(Cursor& c);
Result<std::unique_ptr<Type>> parse_type(Cursor& c, bool allow_plus = true);
Result<Path> parse_path(Cursor& c, PathStyle style);
Result<std::unique_ptr<QSelf>> parse_qself(Cursor& c);  // `<T as Trait>`, the cursor at `<`
// `::rest` after a qualified self: appends segments to `path`.
Status parse_path_rest(Cursor& c, Path& path, PathStyle style);
Result<std::unique_ptr<TypeParamBound>> parse_bound(Cursor& c);
Status parse_bounds(Cursor& c, Punctuated<TypeParamBound>& out, bool allow_plus = true);
Result<std::unique_ptr<BoundLifetimes>> parse_bound_lifetimes(Cursor& c);  // `for<..>`
Result<ReturnType> parse_return_type(Cursor& c, bool allow_plus = true);
bool can_begin_bound(const Cursor& c);

void print_lifetime(TokenStream& out, const Lifetime& lt);
void print_type(TokenStream& out, const Type& ty);
void print_path(TokenStream& out, const Path& path);
void print_qself_path(TokenStream& out, const QSelf* qself, const Path& path);
void print_bound(TokenStream& out, const TypeParamBound& bound);
void print_bounds(TokenStream& out, const Punctuated<TypeParamBound>& bounds);
void print_return_type(TokenStream& out, const ReturnType& ret);

// pat.cpp: patterns of function arguments.
Result<std::unique_ptr<Pat>> parse_pat(Cursor& c);
void print_pat(TokenStream& out, const Pat& pat);

// generics.cpp: generic parameters and where clauses.
Result<std::unique_ptr<GenericParam>> parse_generic_param(Cursor& c);
Status parse_generics(Cursor& c, Generics& out);  // `<..>`, when present
Result<std::unique_ptr<WherePredicate>> parse_where_predicate(Cursor& c);
Status parse_where_clause(Cursor& c, Generics& out);  // `where ..`, when present
void print_generic_param(TokenStream& out, const GenericParam& param);
void print_generic_params(TokenStream& out, const Generics& generics);
void print_where_clause(TokenStream& out, const Generics& generics);

// item.cpp: attributes, visibility, signature, function item, block.
Status parse_outer_attributes(Cursor& c, std::vector<Attribute>& out);
Status parse_visibility(Cursor& c, TokenStream& out);
Result<Signature> parse_signature(Cursor& c);
Result<ItemFn> parse_item_fn(Cursor& c);
Result<Block> parse_block(Cursor& c);  // the body of a function; inner attributes stay in its statements
void print_attributes(TokenStream& out, const std::vector<Attribute>& attrs, bool inner);
void print_signature(TokenStream& out, const Signature& sig);
void print_fn_arg(TokenStream& out, const FnArg& arg);
void print_item_fn(TokenStream& out, const ItemFn& item);
void print_item_fn(TokenStream& out, ItemFn&& item);  // moves the body's statements
void print_block(TokenStream& out, const Block& block);

// Shared printing helpers.
size_t print_open(TokenStream& out, const Delim& d);
inline void print_close(TokenStream& out, size_t open) { close_group(out, open); }
inline void print_token(TokenStream& out, const Token& t) { out.push_back(t); }
inline void print_token(TokenStream& out, const std::optional<Token>& t) {
  if (t) out.push_back(*t);
}
inline void print_tokens(TokenStream& out, const TokenStream& ts) { out.insert(out.end(), ts.begin(), ts.end()); }
inline void print_pair(TokenStream& out, const std::optional<std::pair<Token, Token>>& p) {
  if (p) {
    out.push_back(p->first);
    out.push_back(p->second);
  }
}
template <class T, class F>
void print_punctuated(TokenStream& out, const Punctuated<T>& list, F print_elem) {
  for (const auto& e : list.elems) {
    print_elem(out, *e.value);
    print_token(out, e.punct);
  }
}

// Elements separated by commas to the end of a group; a trailing comma is allowed.
template <class T, class F>
Status parse_comma_separated(Cursor& inner, Punctuated<T>& out, F parse_elem) {
  while (!inner.eof()) {
    auto elem = parse_elem(inner);
    if (!elem.ok()) return elem.error();
    out.elems.push_back({elem.take(), std::nullopt});
    if (inner.eof()) break;
    if (!inner.peek_punct(',')) return inner.error("expected `,`");
    out.elems.back().punct = inner.next();
  }
  return ok();
}

// Elements separated by commas up to a closing `>`, which is left for the caller.
template <class T, class F>
Status parse_comma_separated_until_gt(Cursor& c, Punctuated<T>& out, F parse_elem) {
  while (!c.peek_punct('>')) {
    if (c.eof()) return c.error("expected `>`");
    auto elem = parse_elem(c);
    if (!elem.ok()) return elem.error();
    out.elems.push_back({elem.take(), std::nullopt});
    if (c.peek_punct(',')) {
      out.elems.back().punct = c.next();
    } else if (!c.peek_punct('>')) {
      return c.error("expected `,` or `>`");
    }
  }
  return ok();
}

// Parses the whole of `ts` with `parse`; tokens left over are "unexpected token".
template <class T>
Result<T> parse_all(const TokenStream& ts, Result<T> (*parse)(Cursor&)) {
  Cursor c(ts);
  Result<T> r = parse(c);
  if (!r.ok()) return r;
  Status end = c.expect_end();
  if (!end.ok()) return end.error();
  return r;
}

}  // namespace vortelle::syntax
