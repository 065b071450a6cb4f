// What the C++ programs around the core use and the macro does not: the
// command-line filter, the unit tests, the fuzz targets and the benchmarks
// drive the core through these, beside its C ABI. Everything under src/
// ships and is compiled into the macro, so conveniences for these programs
// alone live here: the expander over token streams with a result that owns
// its text, the front end's parsers over a whole run of tokens, and small
// helpers over tokens.
#pragma once

#include "lib.hpp"
#include "parse.hpp"
#include "syntax/tokens.hpp"
#include "syntax/tree.hpp"

namespace vortelle {

// Takes the tokens inside the attribute's parentheses and the annotated item;
// returns the tokens that replace the item, as the C ABI does (see
// expand_tokens). The result owns its text, so it outlives the inputs.
syntax::TokenStream vortelle(const syntax::TokenStream& args, const syntax::TokenStream& item);

// parse_async_item over a whole run of tokens. The item keeps views of
// `tokens`, which must outlive it.
[[nodiscard]] syntax::Status parse_async_item(syntax::Tokens tokens, syntax::Arena& arena, AsyncItem& out);

// The attribute's arguments, or the error (in `arena`) the expander reports.
[[nodiscard]] syntax::Result<RecursionArgs> parse_recursion_args(const syntax::TokenStream& tokens,
                                                                 syntax::Arena& arena);

}  // namespace vortelle

namespace vortelle::syntax {

// `text` must outlive every copy of the token (a string literal does).
Token make_literal(const char* text, Span span = kCallSite);

// `'name`: `name` without the apostrophe, which must outlive the tokens.
Lifetime make_lifetime(const char* name, Span span = kCallSite);
// The same as the two tokens a template appends (TokenBuilder::append).
TokenStream lifetime_tokens(const char* name, Span span = kCallSite);

// Appends a group around `inner` (already balanced) to `out`.
void append_group(TokenStream& out, Delimiter delim, const TokenStream& inner, Span span = kCallSite,
                  Span open_span = kCallSite);

// Checks that opens and closes pair up and that every `skip` is right.
bool is_well_formed(const TokenStream& ts);

}  // namespace vortelle::syntax
