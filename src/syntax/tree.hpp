// The syntax tree of one function item and everything in its signature.
//
// Every node keeps the tokens it was parsed from (keywords, punctuation,
// delimiters) so that printing gives back the same tokens with the same spans
// and joint flags; only what a pass writes in is new. Parts of the language
// that no pass looks into (attributes, visibility, expressions, macro
// invocations, the body's statements) are kept as plain tokens.
//
// Abbreviations: sig = signature, pat = pattern, ty = type, arg = argument,
// param = generic parameter, pred = where predicate, qself = the `<T as Trait>`
// of a qualified path, abi = `extern "C"`.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tokens.hpp"

namespace vortelle::syntax {

struct Type;
struct Pat;
struct Path;
struct TypeParamBound;
struct GenericArgument;
struct GenericParam;
struct WherePredicate;
struct FnArg;
struct BareFnArg;

// The delimiters of a group the tree holds structurally.
struct Delim {
  Delimiter delimiter = Delimiter::Parenthesis;
  Span span = kCallSite;
  Span open_span = kCallSite;
};

// A list whose elements may each be followed by a separator token.
template <class T>
struct Punctuated {
  struct Elem {
    std::unique_ptr<T> value;
    std::optional<Token> punct;
  };
  std::vector<Elem> elems;

  bool empty() const { return elems.empty(); }
  size_t size() const { return elems.size(); }
  bool trailing_punct() const { return !elems.empty() && elems.back().punct.has_value(); }
  // List append: a separator (call-site span) goes in first unless the list is
  // empty or already ends with one; the new element has no separator.
  void push(std::unique_ptr<T> value, char sep = ',') {
    if (!elems.empty() && !elems.back().punct) elems.back().punct = make_punct(sep, false);
    elems.push_back(Elem{std::move(value), std::nullopt});
  }
};

// `'a`: an apostrophe joint to an identifier.
struct Lifetime {
  Token apostrophe;
  Token ident;
  bool is(const char* name) const { return ident.text == name; }
};
Lifetime make_lifetime(const char* name, Span span = kCallSite);  // name without the apostrophe

// `#[..]` or `#![..]`, kept as tokens.
struct Attribute {
  bool inner = false;
  TokenStream tokens;
};

// `for<'a, 'b>`, kept as tokens: no pass looks inside a binder.
struct BoundLifetimes {
  TokenStream tokens;
};

// `<` args `>`, with `::` before it when written as a turbofish.
struct AngleArgs {
  std::optional<std::pair<Token, Token>> colons;
  Token lt;
  Punctuated<GenericArgument> args;
  Token gt;
};

struct ReturnType {
  std::optional<std::pair<Token, Token>> arrow;  // `-` `>`; absent for the default return type
  std::unique_ptr<Type> ty;
};

// `Fn(A, B) -> C`
struct ParenArgs {
  Delim paren;
  Punctuated<Type> inputs;
  ReturnType output;
};

struct PathSegment {
  std::optional<std::pair<Token, Token>> colons;  // the `::` before it (a leading `::` on the first)
  Token ident;
  std::unique_ptr<AngleArgs> angle;  // at most one of angle and paren
  std::unique_ptr<ParenArgs> paren;
};

struct Path {
  std::vector<PathSegment> segments;
};

// `<T as Trait>` before `::rest`; `as` and the trait are optional (`<T>::X`).
struct QSelf {
  Token lt;
  std::unique_ptr<Type> ty;
  std::optional<Token> as_tok;
  Path trait;
  Token gt;
};

struct GenericArgument {
  enum Kind { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Type;
  syntax::Lifetime lifetime;              // Lifetime
  std::unique_ptr<syntax::Type> ty;       // Type, AssocType
  TokenStream expr;                       // Const, AssocConst: the expression's tokens
  Token ident;                            // Assoc*, Constraint: the associated item's name
  std::unique_ptr<AngleArgs> ident_args;  // `Item<'a> = T`
  Token eq_or_colon;                      // Assoc*: `=`; Constraint: `:`
  Punctuated<TypeParamBound> bounds;      // Constraint, separated by `+`
};

struct TypeParamBound {
  enum Kind { Trait, Lifetime, Verbatim };
  Kind kind = Trait;
  syntax::Lifetime lifetime;  // Lifetime
  // Trait: [`(`] modifiers [for<..>] path [`)`]
  std::optional<Delim> paren;
  TokenStream modifiers;  // `?`, `~const`, `const`, `async`
  std::unique_ptr<BoundLifetimes> binder;
  Path path;
  TokenStream tokens;  // Verbatim: `use<..>`, or an invisible group
};

struct BareFnArg {
  std::vector<Attribute> attrs;
  std::optional<std::pair<Token, Token>> name;  // name and `:`
  std::unique_ptr<Type> ty;                     // absent for a variadic `...`
  TokenStream dots;                             // variadic
};

struct BareFn {
  std::unique_ptr<BoundLifetimes> binder;
  TokenStream qualifiers;  // `unsafe`, `extern "C"`
  Token fn_tok;
  Delim paren;
  Punctuated<BareFnArg> inputs;
  ReturnType output;
};

enum class TypeKind {
  Path,
  Reference,
  Ptr,
  Slice,
  Array,
  Tuple,
  Paren,
  Group,
  Never,
  Infer,
  ImplTrait,
  TraitObject,
  BareFn,
  Macro
};

struct Type {
  TypeKind kind = TypeKind::Infer;
  // Reference `&`, Ptr `*`, Never `!`, Infer `_`, ImplTrait `impl`, TraitObject `dyn` (absent for a bare
  // trait object).
  std::optional<Token> tok;
  std::optional<Token> tok2;                 // Reference `mut`; Ptr `const`/`mut`; Array `;`
  std::optional<syntax::Lifetime> lifetime;  // Reference
  Delim group;                               // Slice, Array, Tuple, Paren, Group
  std::unique_ptr<Type> elem;                // Reference, Ptr, Slice, Array, Paren, Group
  TokenStream tokens;                        // Array: the length expression; Macro: the whole invocation
  Punctuated<Type> elems;                    // Tuple
  std::unique_ptr<QSelf> qself;              // Path
  syntax::Path path;                         // Path
  Punctuated<TypeParamBound> bounds;         // ImplTrait, TraitObject, separated by `+`
  std::unique_ptr<syntax::BareFn> bare_fn;
};

enum class PatKind { Ident, Wild, Rest, Lit, Ref, Tuple, Slice, TupleStruct, Struct, Path, Macro, Or, Paren, Group };

struct FieldPat {
  TokenStream lead;          // attributes and `member :` (empty for shorthand `ref mut x`)
  std::unique_ptr<Pat> pat;  // the field's pattern, or a Rest pattern for `..`
  std::optional<Token> comma;
};

struct Pat {
  PatKind kind = PatKind::Wild;
  // Ident: `ref`/`mut`/the name/`@`; Wild `_`; Rest `..`; Lit: a literal, `-1`, a range; Ref: `&` [`mut`];
  // Macro: the whole invocation.
  TokenStream tokens;
  std::unique_ptr<Pat> sub;           // Ident's `@` pattern, Ref, Paren, Group
  Delim group;                        // Tuple, Slice, TupleStruct, Struct, Paren, Group
  Punctuated<Pat> elems;              // Tuple, Slice, TupleStruct (`,`); Or (`|`)
  std::optional<Token> leading_vert;  // Or
  std::unique_ptr<QSelf> qself;       // Path, TupleStruct, Struct
  syntax::Path path;                  // Path, TupleStruct, Struct
  std::vector<FieldPat> fields;       // Struct
};

struct GenericParam {
  enum Kind { Lifetime, Type, Const };
  Kind kind = Type;
  std::vector<Attribute> attrs;
  syntax::Lifetime lifetime;       // Lifetime
  std::optional<Token> const_tok;  // Const
  Token ident;                     // Type, Const
  std::optional<Token> colon;
  Punctuated<TypeParamBound> bounds;  // Type, Lifetime (lifetime bounds), separated by `+`
  std::unique_ptr<syntax::Type> ty;   // Const: its type
  std::optional<Token> eq;
  std::unique_ptr<syntax::Type> default_ty;  // Type
  TokenStream default_expr;                  // Const
};

struct WherePredicate {
  enum Kind { Lifetime, Type };
  Kind kind = Type;
  std::unique_ptr<BoundLifetimes> binder;    // Type
  syntax::Lifetime lifetime;                 // Lifetime
  std::unique_ptr<syntax::Type> bounded_ty;  // Type
  Token colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};

struct WhereClause {
  Token where_tok;
  Punctuated<WherePredicate> predicates;
};

struct Generics {
  std::optional<std::pair<Token, Token>> angles;  // `<` and `>` as written; absent when the source had none
  Punctuated<GenericParam> params;
  std::optional<WhereClause> where_clause;
};

struct Receiver {
  std::vector<Attribute> attrs;
  std::optional<Token> and_tok;              // the reference form
  std::optional<syntax::Lifetime> lifetime;  // reference form only
  std::optional<Token> mut_tok;
  Token self_tok;
  std::optional<Token> colon;  // the typed form
  std::unique_ptr<syntax::Type> ty;
  bool is_reference() const { return and_tok.has_value(); }
};

struct PatType {
  std::vector<Attribute> attrs;
  std::unique_ptr<Pat> pat;
  Token colon;
  std::unique_ptr<syntax::Type> ty;
};

struct FnArg {
  enum Kind { Receiver, Typed };
  Kind kind = Typed;
  syntax::Receiver receiver;
  PatType typed;
};

// `...` or `args: ...` after the inputs.
struct Variadic {
  TokenStream tokens;
  std::optional<Token> comma;
};

struct Signature {
  std::optional<Token> const_tok;
  std::optional<Token> async_tok;
  std::optional<Token> unsafe_tok;
  TokenStream abi;  // `extern` and its optional string
  Token fn_tok;
  Token ident;
  Generics generics;
  Delim paren;
  Punctuated<FnArg> inputs;
  std::unique_ptr<syntax::Variadic> variadic;
  ReturnType output;
};

// The statements of a body are kept as tokens: they are moved, never re-parsed.
struct Block {
  Delim brace{Delimiter::Brace};
  TokenStream stmts;
};

struct ItemFn {
  std::vector<Attribute> attrs;  // outer, then the body's inner ones, in source order
  TokenStream vis;               // empty when inherited
  Signature sig;
  Block block;
};

}  // namespace vortelle::syntax
