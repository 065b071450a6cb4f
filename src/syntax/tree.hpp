// The syntax tree of one function item and everything in its signature, and
// of a trait or impl block, whose `async fn` items it holds parsed.
//
// Every node keeps the tokens it was parsed from (keywords, punctuation,
// delimiters) so that printing gives back the same tokens with the same spans
// and joint flags; only what a pass writes in is new. Parts of the language
// that no pass looks into (attributes, visibility, expressions, macro
// invocations, the body's statements) are kept as views of the tokens they
// were parsed from (`Tokens`), never copied.
//
// Nodes live in an arena (the parse cursor's) and are plain values: no node
// owns another, so nothing is freed node by node and no destructor recurses
// down a deep type. A family with many forms (types, patterns, generic
// arguments, bounds, generic parameters, where predicates, inputs) is a
// small header holding the kind, and one struct per kind with fields that
// mean one thing each; `as<TypeReference>(ty)` is the checked downcast. A
// node's kind is set once, when it is made (Arena::node), and every switch
// over a kind names every kind, so that the compiler finds each place a new
// kind must be handled.
//
// An optional token is a Token of kind None; an optional node is a null
// pointer; an optional delimiter has `present` false. All of these are zero
// bytes, and so is every default below: a node starts as zeroed memory
// (Arena::make), a node of a family with its kind set (Arena::node).
//
// Abbreviations: sig = signature, pat = pattern, ty = type, arg = argument,
// param = generic parameter, pred = where predicate, qself = the `<T as Trait>`
// of a qualified path, abi = `extern "C"`.
#pragma once

#include "tokens.hpp"

namespace vortelle::syntax {

struct Type;
struct Pat;
struct TypeParamBound;
struct GenericArgument;

// The delimiters of a group the tree holds structurally.
struct Delim {
  Delimiter delimiter = Delimiter::Parenthesis;
  bool present = false;
  Span span = kCallSite;
  Span open_span = kCallSite;
};
inline VT_INLINE Delim delim_of(const Token& open) { return Delim{open.delim, true, open.span, open.open_span}; }

// Two punctuation characters written together: `::`, `->`.
struct TokenPair {
  Token first;
  Token second;
  VT_INLINE bool present() const { return first.present(); }
};

// One element of a punctuated list and the separator that follows it, if any.
template <class T>
struct Entry {
  T* value;
  Token punct;
};

// A list whose elements may each be followed by a separator token. The
// entries live in the arena; a list is a plain value.
template <class T>
class Punctuated {
 public:
  using Elem = Entry<T>;
  VT_INLINE size_t size() const { return size_; }
  VT_INLINE bool empty() const { return size_ == 0; }
  VT_INLINE Elem* begin() { return static_cast<Elem*>(data_); }
  VT_INLINE Elem* end() { return begin() + size_; }
  VT_INLINE const Elem* begin() const { return static_cast<const Elem*>(data_); }
  VT_INLINE const Elem* end() const { return begin() + size_; }
  VT_INLINE Elem& operator[](size_t i) {
    VT_ASSERT(i < size_);
    return begin()[i];
  }
  VT_INLINE const Elem& operator[](size_t i) const {
    VT_ASSERT(i < size_);
    return begin()[i];
  }
  VT_INLINE Elem& back() {
    VT_ASSERT(size_ != 0);
    return begin()[size_ - 1];
  }
  VT_INLINE bool trailing_punct() const { return size_ != 0 && begin()[size_ - 1].punct.present(); }
  // Appends as parsed: the caller sets the separator afterwards.
  VT_INLINE void append(Arena& arena, T* value) {
    Elem e{value, Token{}};
    grow_append(arena, data_, size_, cap_, &e, sizeof e);
  }
  // List append: a separator (call-site span) goes in first unless the list is
  // empty or already ends with one; the new element has no separator.
  void push(Arena& arena, T* value, char sep = ',') {
    if (size_ != 0 && !back().punct.present()) back().punct = make_punct(sep, false);
    append(arena, value);
  }
  // Inserts an element without a separator before position `at`.
  VT_INLINE void insert(Arena& arena, size_t at, T* value) {
    Elem e{value, Token{}};
    grow_insert(arena, data_, size_, cap_, at, &e, sizeof e);
  }

 private:
  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// A list of nodes with nothing between them (attributes, path segments,
// which hold their own `::`): iterating gives the nodes themselves.
template <class T>
class List {
 public:
  VT_INLINE size_t size() const { return size_; }
  VT_INLINE bool empty() const { return size_ == 0; }
  VT_INLINE T** begin() { return static_cast<T**>(data_); }
  VT_INLINE T** end() { return begin() + size_; }
  VT_INLINE T* const* begin() const { return static_cast<T* const*>(data_); }
  VT_INLINE T* const* end() const { return begin() + size_; }
  VT_INLINE T* operator[](size_t i) const {
    VT_ASSERT(i < size_);
    return begin()[i];
  }
  VT_INLINE void append(Arena& arena, T* value) { grow_append(arena, data_, size_, cap_, &value, sizeof value); }
  VT_INLINE void insert(Arena& arena, size_t at, T* value) {
    grow_insert(arena, data_, size_, cap_, at, &value, sizeof value);
  }

 private:
  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// The checked downcast of a family header (Type, Pat, GenericArgument, ...)
// to one of its kinds.
template <class T, class Base>
inline VT_INLINE T* as(Base* node) {
  return node && node->kind == T::kKind ? static_cast<T*>(node) : nullptr;
}
template <class T, class Base>
inline VT_INLINE const T* as(const Base* node) {
  return node && node->kind == T::kKind ? static_cast<const T*>(node) : nullptr;
}

// `'a`: an apostrophe joint to an identifier; absent when the apostrophe is.
struct Lifetime {
  Token apostrophe;
  Token ident;
  bool generated = false;  // made by a pass, not parsed: the source had nothing here
  VT_INLINE bool present() const { return apostrophe.present(); }
  VT_INLINE bool is(const char* name) const { return ident.text == name; }
};
// `name` without the apostrophe; it must outlive the lifetime's tokens.
Lifetime make_lifetime(Text name, Span span = kCallSite);

// `#[..]` or `#![..]`.
struct Attribute {
  bool inner = false;
  Tokens tokens;
};

// `<` args `>`, with `::` before it when written as a turbofish.
struct AngleArgs {
  TokenPair colons;
  Token lt;
  Punctuated<GenericArgument> args;
  Token gt;
};

struct ReturnType {
  TokenPair arrow;  // `-` `>`; absent for the default return type
  Type* ty = nullptr;
};

// `Fn(A, B) -> C`
struct ParenArgs {
  Delim paren;
  Punctuated<Type> inputs;
  ReturnType output;
};

struct PathSegment {
  TokenPair colons;  // the `::` before it (a leading `::` on the first)
  Token ident;
  AngleArgs* angle = nullptr;  // at most one of angle and paren
  ParenArgs* paren = nullptr;
};

struct Path {
  List<PathSegment> segments;
  VT_INLINE bool empty() const { return segments.empty(); }
};

// `<T as Trait>` before `::rest`; `as` and the trait are optional (`<T>::X`).
struct QSelf {
  Token lt;
  Type* ty = nullptr;
  Token as_tok;
  Path trait;
  Token gt;
};

// ---------------------------------------------------------------------------
// Generic arguments: `'a`, `T`, `3`, `Item = T`, `N = 3`, `Item: Bound`.

enum class GenericArgumentKind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };

struct GenericArgument {
  GenericArgumentKind kind;
};

#define VT_ARG_KIND(Name) static constexpr GenericArgumentKind kKind = GenericArgumentKind::Name;

struct LifetimeArg : GenericArgument {
  VT_ARG_KIND(Lifetime)
  syntax::Lifetime lifetime;
};
struct TypeArg : GenericArgument {
  VT_ARG_KIND(Type)
  syntax::Type* ty = nullptr;
};
// A literal, `-literal`, `true`/`false`, a block, or an invisible group
// that holds no type.
struct ConstArg : GenericArgument {
  VT_ARG_KIND(Const)
  Tokens expr;
};
// `Item<'a> = T`
struct AssocType : GenericArgument {
  VT_ARG_KIND(AssocType)
  Token ident;
  AngleArgs* args = nullptr;
  Token eq;
  syntax::Type* ty = nullptr;
};
// `N = 3`
struct AssocConst : GenericArgument {
  VT_ARG_KIND(AssocConst)
  Token ident;
  AngleArgs* args = nullptr;
  Token eq;
  Tokens expr;
};
// `Item: Clone + 'a`
struct Constraint : GenericArgument {
  VT_ARG_KIND(Constraint)
  Token ident;
  AngleArgs* args = nullptr;
  Token colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};

#undef VT_ARG_KIND

// ---------------------------------------------------------------------------
// Bounds: `?Sized`, `for<'a> Fn(&'a T)`, `'a`, `use<'a, T>`.

enum class TypeParamBoundKind : uint8_t { Trait, Lifetime, Verbatim };

struct TypeParamBound {
  TypeParamBoundKind kind;
};

#define VT_BOUND_KIND(Name) static constexpr TypeParamBoundKind kKind = TypeParamBoundKind::Name;

// [`(`] modifiers [for<..>] path [`)`]
struct TraitBound : TypeParamBound {
  VT_BOUND_KIND(Trait)
  Delim paren;
  Tokens modifiers;  // `?`, `~const`, `const`, `async`
  Tokens binder;     // `for<'a>`, as tokens: no pass looks inside a binder
  Path path;
};
struct LifetimeBound : TypeParamBound {
  VT_BOUND_KIND(Lifetime)
  syntax::Lifetime lifetime;
};
// `use<..>`, or an invisible group: tokens no pass looks into.
struct VerbatimBound : TypeParamBound {
  VT_BOUND_KIND(Verbatim)
  Tokens tokens;
};

#undef VT_BOUND_KIND

struct BareFnArg {
  List<Attribute> attrs;
  TokenPair name;      // name and `:`
  Type* ty = nullptr;  // absent for a variadic `...`
  Tokens dots;         // variadic
};

// ---------------------------------------------------------------------------
// Types

enum class TypeKind : uint8_t {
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
  TypeKind kind;
};

#define VT_TYPE_KIND(Name) static constexpr TypeKind kKind = TypeKind::Name;

struct TypePath : Type {
  VT_TYPE_KIND(Path)
  QSelf* qself = nullptr;
  syntax::Path path;
};
struct TypeReference : Type {
  VT_TYPE_KIND(Reference)
  Token and_tok;
  syntax::Lifetime lifetime;
  Token mut_tok;
  Type* elem = nullptr;
};
struct TypePtr : Type {
  VT_TYPE_KIND(Ptr)
  Token star;
  Token const_or_mut;
  Type* elem = nullptr;
};
struct TypeSlice : Type {
  VT_TYPE_KIND(Slice)
  Delim bracket;
  Type* elem = nullptr;
};
struct TypeArray : Type {
  VT_TYPE_KIND(Array)
  Delim bracket;
  Type* elem = nullptr;
  Token semi;
  Tokens len;  // the length expression
};
struct TypeTuple : Type {
  VT_TYPE_KIND(Tuple)
  Delim paren;
  Punctuated<Type> elems;
};
struct TypeParen : Type {
  VT_TYPE_KIND(Paren)
  Delim paren;
  Type* elem = nullptr;
};
// A type in an invisible group (a macro's `$t:ty`).
struct TypeGroup : Type {
  VT_TYPE_KIND(Group)
  Delim group;
  Type* elem = nullptr;
};
struct TypeNever : Type {
  VT_TYPE_KIND(Never)
  Token bang;
};
struct TypeInfer : Type {
  VT_TYPE_KIND(Infer)
  Token underscore;
};
struct TypeImplTrait : Type {
  VT_TYPE_KIND(ImplTrait)
  Token impl_tok;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};
struct TypeTraitObject : Type {
  VT_TYPE_KIND(TraitObject)
  Token dyn_tok;  // absent for a bare trait object
  Punctuated<TypeParamBound> bounds;
};
struct TypeBareFn : Type {
  VT_TYPE_KIND(BareFn)
  Tokens binder;      // `for<'a>`
  Tokens qualifiers;  // `unsafe`, `extern "C"`
  Token fn_tok;
  Delim paren;
  Punctuated<BareFnArg> inputs;
  ReturnType output;
};
struct TypeMacro : Type {
  VT_TYPE_KIND(Macro)
  Tokens tokens;  // the whole invocation
};

#undef VT_TYPE_KIND

// ---------------------------------------------------------------------------
// Patterns

enum class PatKind : uint8_t {
  Ident,
  Wild,
  Rest,
  Lit,
  Ref,
  Tuple,
  Slice,
  TupleStruct,
  Struct,
  Path,
  Macro,
  Or,
  Paren,
  Group
};

struct Pat {
  PatKind kind;
};

#define VT_PAT_KIND(Name) static constexpr PatKind kKind = PatKind::Name;

// `ref mut name @ sub`
struct PatIdent : Pat {
  VT_PAT_KIND(Ident)
  Token by_ref;
  Token mut_tok;
  Token ident;
  Token at;
  Pat* sub = nullptr;
};
struct PatWild : Pat {
  VT_PAT_KIND(Wild)
  Token underscore;
};
struct PatRest : Pat {
  VT_PAT_KIND(Rest)
  Tokens dots;
};
// A literal, `-1`, or a range with its bounds.
struct PatLit : Pat {
  VT_PAT_KIND(Lit)
  Tokens tokens;
};
struct PatRef : Pat {
  VT_PAT_KIND(Ref)
  Token and_tok;
  Token mut_tok;
  Pat* pat = nullptr;
};
struct PatTuple : Pat {
  VT_PAT_KIND(Tuple)
  Delim paren;
  Punctuated<Pat> elems;
};
struct PatSlice : Pat {
  VT_PAT_KIND(Slice)
  Delim bracket;
  Punctuated<Pat> elems;
};
struct PatTupleStruct : Pat {
  VT_PAT_KIND(TupleStruct)
  QSelf* qself = nullptr;
  syntax::Path path;
  Delim paren;
  Punctuated<Pat> elems;
};
struct FieldPat {
  Tokens lead;         // attributes and `member :` (empty for shorthand `ref mut x`)
  Pat* pat = nullptr;  // the field's pattern, or a Rest pattern for `..`
};
struct PatStruct : Pat {
  VT_PAT_KIND(Struct)
  QSelf* qself = nullptr;
  syntax::Path path;
  Delim brace;
  Punctuated<FieldPat> fields;  // separated by `,`
};
struct PatPath : Pat {
  VT_PAT_KIND(Path)
  QSelf* qself = nullptr;
  syntax::Path path;
};
struct PatMacro : Pat {
  VT_PAT_KIND(Macro)
  Tokens tokens;  // the whole invocation
};
struct PatOr : Pat {
  VT_PAT_KIND(Or)
  Token leading_vert;
  Punctuated<Pat> cases;  // separated by `|`
};
struct PatParen : Pat {
  VT_PAT_KIND(Paren)
  Delim paren;
  Pat* pat = nullptr;
};
// A pattern in an invisible group (a macro's `$p:pat`).
struct PatGroup : Pat {
  VT_PAT_KIND(Group)
  Delim group;
  Pat* pat = nullptr;
};

#undef VT_PAT_KIND

// ---------------------------------------------------------------------------
// Generics and the signature

enum class GenericParamKind : uint8_t { Lifetime, Type, Const };

struct GenericParam {
  GenericParamKind kind;
};

#define VT_PARAM_KIND(Name) static constexpr GenericParamKind kKind = GenericParamKind::Name;

// `'a: 'b + 'c`
struct LifetimeParam : GenericParam {
  VT_PARAM_KIND(Lifetime)
  List<Attribute> attrs;
  syntax::Lifetime lifetime;
  Token colon;
  Punctuated<syntax::Lifetime> bounds;  // separated by `+`
};
// `T: Bound = Default`
struct TypeParam : GenericParam {
  VT_PARAM_KIND(Type)
  List<Attribute> attrs;
  Token ident;
  Token colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
  Token eq;
  syntax::Type* default_ty = nullptr;
};
// `const N: usize = 3`
struct ConstParam : GenericParam {
  VT_PARAM_KIND(Const)
  List<Attribute> attrs;
  Token const_tok;
  Token ident;
  Token colon;
  syntax::Type* ty = nullptr;
  Token eq;
  Tokens default_expr;
};

#undef VT_PARAM_KIND

enum class WherePredicateKind : uint8_t { Lifetime, Type };

struct WherePredicate {
  WherePredicateKind kind;
};

#define VT_PRED_KIND(Name) static constexpr WherePredicateKind kKind = WherePredicateKind::Name;

// `'a: 'b + 'c`
struct PredicateLifetime : WherePredicate {
  VT_PRED_KIND(Lifetime)
  syntax::Lifetime lifetime;
  Token colon;
  Punctuated<syntax::Lifetime> bounds;  // separated by `+`
};
// `for<'a> T: Bound`
struct PredicateType : WherePredicate {
  VT_PRED_KIND(Type)
  Tokens binder;
  syntax::Type* bounded_ty = nullptr;
  Token colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};

#undef VT_PRED_KIND

struct WhereClause {
  Token where_tok;
  Punctuated<WherePredicate> predicates;
};

struct Generics {
  TokenPair angles;  // `<` and `>` as written; absent when the source had none
  Punctuated<GenericParam> params;
  WhereClause* where_clause = nullptr;
};

// The inputs of a signature: a receiver (first only) or a typed pattern.
enum class FnArgKind : uint8_t { Receiver, Typed };

struct FnArg {
  FnArgKind kind;
};

#define VT_INPUT_KIND(Name) static constexpr FnArgKind kKind = FnArgKind::Name;

// The `&'a mut` of `&'a mut self`.
struct SelfReference {
  Token and_tok;
  syntax::Lifetime lifetime;
  Token mut_tok;  // the borrow is mutable
};

// `self`, `mut self`, `&'a mut self` or `mut self: Type`.
struct Receiver : FnArg {
  VT_INPUT_KIND(Receiver)
  List<Attribute> attrs;
  SelfReference* reference = nullptr;  // the reference form only
  Token mut_tok;                       // the binding is mutable: `mut self`, `mut self: Type`
  Token self_tok;
  Token colon;  // the typed form only
  syntax::Type* ty = nullptr;
  VT_INLINE bool is_reference() const { return reference != nullptr; }
};

// `pat: Type`
struct PatType : FnArg {
  VT_INPUT_KIND(Typed)
  List<Attribute> attrs;
  syntax::Pat* pat = nullptr;
  Token colon;
  syntax::Type* ty = nullptr;
};

#undef VT_INPUT_KIND

// `...` or `args: ...` after the inputs.
struct Variadic {
  Tokens tokens;
  Token comma;
};

struct Signature {
  Token default_tok;  // `default`, in an impl under specialization
  Token const_tok;
  Token async_tok;
  Token unsafe_tok;
  Tokens abi;  // `extern` and its optional string
  Token fn_tok;
  Token ident;
  Generics generics;
  Delim paren;
  Punctuated<FnArg> inputs;
  Variadic* variadic = nullptr;
  ReturnType output;
};

// The statements of a body are kept as tokens: they are moved, never re-parsed.
struct Block {
  Delim brace;
  Tokens stmts;
};

// How far parse_item_fn got, in source order: the last part it finished. A
// rejected item's fields hold what was written up to there, and what follows
// the error is decided from it, not from a second reading of the tokens.
enum class ItemProgress : uint8_t {
  None,
  Attributes,
  Visibility,
  Qualifiers,  // `const`, `async`, `unsafe` or `safe`, `extern "abi"`: `fn` comes next
  Fn,
  Signature,
  Body,  // the whole item
};

struct ItemFn {
  List<Attribute> attrs;  // outer, then the body's inner ones, in source order
  Tokens vis;             // empty when inherited
  Signature sig;
  Block block;  // absent (`brace.present` false) in a declaration
  Token semi;   // the `;` that ends a declaration, a trait's method without a body
  ItemProgress progress = ItemProgress::None;
  VT_INLINE bool is_declaration() const { return semi.present(); }
};

// An item inside a trait or impl block: kept as written, or an `async fn`
// parsed to be rewritten.
struct BlockItem {
  Tokens tokens;         // the item as written, its attributes included
  ItemFn* fn = nullptr;  // an `async fn`; null for anything else
};

// `trait Name<..>: Bounds where .. { .. }` or `impl<..> Trait for Type where .. { .. }`.
struct ItemBlock {
  bool is_trait = false;
  Token name;             // a trait's name
  List<Attribute> attrs;  // outer
  Tokens head;            // from the visibility to the brace, as written
  // A trait's supertraits and where clause, which may say already what a
  // default method's future needs of `Self`.
  Punctuated<TypeParamBound> supertraits;
  Generics generics;
  Delim brace;
  Tokens inner_attrs;  // `#![..]` at the top of the block
  List<BlockItem> items;
};

}  // namespace vortelle::syntax
