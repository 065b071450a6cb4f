// The syntax tree of one function item and everything in its signature.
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
// down a deep type. A family with many forms (Type, Pat) is a small header
// holding the kind, and one struct per kind with fields that mean one thing
// each; `as<TypeReference>(ty)` is the checked downcast.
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

// One element of a list and the separator that follows it, if any.
template <class T>
struct Entry {
  T* value;
  Token punct;
};

// Appends an entry to a list's entries, growing them in the arena (all
// entries have one size, whatever they point to).
void append_entry(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, void* value);
// Inserts an entry without a separator before position `at`.
void insert_entry(Arena& arena, void*& data, uint32_t& size, uint32_t& cap, size_t at, void* value);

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
  VT_INLINE Elem& operator[](size_t i) { return begin()[i]; }
  VT_INLINE const Elem& operator[](size_t i) const { return begin()[i]; }
  VT_INLINE Elem& back() { return begin()[size_ - 1]; }
  VT_INLINE bool trailing_punct() const { return size_ != 0 && begin()[size_ - 1].punct.present(); }
  // Appends as parsed: the caller sets the separator afterwards.
  VT_INLINE void append(Arena& arena, T* value) { append_entry(arena, data_, size_, cap_, value); }
  // List append: a separator (call-site span) goes in first unless the list is
  // empty or already ends with one; the new element has no separator.
  void push(Arena& arena, T* value, char sep = ',') {
    if (size_ != 0 && !back().punct.present()) back().punct = make_punct(sep, false);
    append(arena, value);
  }
  // Inserts an element without a separator before position `at`.
  VT_INLINE void insert(Arena& arena, size_t at, T* value) { insert_entry(arena, data_, size_, cap_, at, value); }
  VT_INLINE void clear() { size_ = 0; }

 private:
  void* data_ = nullptr;
  uint32_t size_ = 0;
  uint32_t cap_ = 0;
};

// A list without separators.
template <class T>
using List = Punctuated<T>;

// The checked downcast of a family header (Type, Pat) to one of its kinds.
template <class T, class Base>
T* as(Base* node) {
  return node && node->kind == T::kKind ? static_cast<T*>(node) : nullptr;
}
template <class T, class Base>
const T* as(const Base* node) {
  return node && node->kind == T::kKind ? static_cast<const T*>(node) : nullptr;
}

// `'a`: an apostrophe joint to an identifier; absent when the apostrophe is.
struct Lifetime {
  Token apostrophe;
  Token ident;
  bool written = false;  // made by a pass, not parsed: the source had nothing here
  VT_INLINE bool present() const { return apostrophe.present(); }
  VT_INLINE bool is(const char* name) const { return ident.text == name; }
};
// `name` without the apostrophe; it must outlive the lifetime's tokens.
Lifetime make_lifetime(const char* name, Span span = kCallSite);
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

struct GenericArgument {
  enum Kind : uint8_t { Lifetime, Type, Const, AssocType, AssocConst, Constraint };
  Kind kind = Type;
  syntax::Lifetime lifetime;          // Lifetime
  syntax::Type* ty = nullptr;         // Type, AssocType
  Tokens expr;                        // Const, AssocConst: the expression's tokens
  Token ident;                        // Assoc*, Constraint: the associated item's name
  AngleArgs* ident_args = nullptr;    // `Item<'a> = T`
  Token eq_or_colon;                  // Assoc*: `=`; Constraint: `:`
  Punctuated<TypeParamBound> bounds;  // Constraint, separated by `+`
};

struct TypeParamBound {
  enum Kind : uint8_t { Trait, Lifetime, Verbatim };
  Kind kind = Trait;
  syntax::Lifetime lifetime;  // Lifetime
  // Trait: [`(`] modifiers [for<..>] path [`)`]
  Delim paren;
  Tokens modifiers;  // `?`, `~const`, `const`, `async`
  Tokens binder;     // `for<'a>`, kept as tokens: no pass looks inside a binder
  Path path;
  Tokens tokens;  // Verbatim: `use<..>`, or an invisible group
};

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
  Token comma;
};
struct PatStruct : Pat {
  VT_PAT_KIND(Struct)
  QSelf* qself = nullptr;
  syntax::Path path;
  Delim brace;
  List<FieldPat> fields;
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

struct GenericParam {
  enum Kind : uint8_t { Lifetime, Type, Const };
  Kind kind = Type;
  List<Attribute> attrs;
  syntax::Lifetime lifetime;  // Lifetime
  Token const_tok;            // Const
  Token ident;                // Type, Const
  Token colon;
  Punctuated<TypeParamBound> bounds;  // Type, Lifetime (lifetime bounds), separated by `+`
  syntax::Type* ty = nullptr;         // Const: its type
  Token eq;
  syntax::Type* default_ty = nullptr;  // Type
  Tokens default_expr;                 // Const
};

struct WherePredicate {
  enum Kind : uint8_t { Lifetime, Type };
  Kind kind = Type;
  Tokens binder;                       // Type: `for<'a>`
  syntax::Lifetime lifetime;           // Lifetime
  syntax::Type* bounded_ty = nullptr;  // Type
  Token colon;
  Punctuated<TypeParamBound> bounds;  // separated by `+`
};

struct WhereClause {
  Token where_tok;
  Punctuated<WherePredicate> predicates;
};

struct Generics {
  TokenPair angles;  // `<` and `>` as written; absent when the source had none
  Punctuated<GenericParam> params;
  WhereClause* where_clause = nullptr;
};

struct Receiver {
  List<Attribute> attrs;
  Token and_tok;              // the reference form
  syntax::Lifetime lifetime;  // reference form only
  Token mut_tok;
  Token self_tok;
  Token colon;  // the typed form
  syntax::Type* ty = nullptr;
  VT_INLINE bool is_reference() const { return and_tok.present(); }
};

struct PatType {
  List<Attribute> attrs;
  syntax::Pat* pat = nullptr;
  Token colon;
  syntax::Type* ty = nullptr;
};

struct FnArg {
  enum Kind : uint8_t { Receiver, Typed };
  Kind kind = Typed;
  syntax::Receiver receiver;
  PatType typed;
};

// `...` or `args: ...` after the inputs.
struct Variadic {
  Tokens tokens;
  Token comma;
};

struct Signature {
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
  Block block;
  ItemProgress progress = ItemProgress::None;
};

}  // namespace vortelle::syntax
