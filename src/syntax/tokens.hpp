// Tokens: the flat token stream every phase reads and writes.
//
// A stream is an array of tokens in preorder. A group is an `Open` token, the
// tokens inside it, and a matching `Close` token; `Open::skip` is the distance
// from the open token to its close, so a whole group can be stepped over in
// O(1). Keeping groups flat means no phase (codec, cursor, printer,
// destructor) needs recursion to cross a deeply nested body.
//
// A token is a small plain value: its text is a view (see Text) into an
// arena, the stream's own or one that outlives the stream. Copying a token
// never copies text, so the printer moves a body of a million tokens as one
// block copy.
//
// Spans are indices into a table that the adapter keeps for the length of one
// call: a compiler span cannot cross a C ABI. Span 0 is the call site;
// span 1 is the mixed site, for names the expansion binds for itself, which
// the user's code can neither see nor clash with.
#pragma once

#include "base.hpp"

namespace vortelle::syntax {

using Span = uint32_t;
inline constexpr Span kCallSite = 0;
inline constexpr Span kMixedSite = 1;
// The first span of an input token.
inline constexpr Span kFirstInputSpan = 2;
// A generated token located at the user's code: the call site's resolution
// (the mixed site's, with kLocatedMixed too) at input span `span & kSpanIndex`.
inline constexpr Span kLocatedAt = 0x80000000u;
inline constexpr Span kLocatedMixed = 0x40000000u;
inline constexpr Span kSpanIndex = 0x3FFFFFFFu;

// `None` is no token at all: an optional keyword the source left out. It
// never appears in a stream. It is zero, so that zeroed memory is a tree of
// absent tokens (see Arena::make); the wire numbers kinds its own way.
enum class TokenKind : uint8_t { None, Ident, Punct, Literal, Open, Close };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

struct Token {
  TokenKind kind = TokenKind::None;
  Delimiter delim = Delimiter::Parenthesis;  // Open, Close
  char ch = 0;                               // Punct: the character
  bool raw = false;                          // Ident: `r#type` (text holds `type`)
  bool joint = false;                        // Punct: joint to the next token
  // Ident, Punct, Literal: the token's span. Open/Close: the group's whole span.
  Span span = kCallSite;
  // Open: the span of the opening delimiter alone (where errors point).
  Span open_span = kCallSite;
  // Open: index distance to the matching Close (so close = this + skip).
  uint32_t skip = 0;
  // Ident: the word without any `r#`. Literal: the literal exactly as written.
  Text text;

  VT_INLINE bool present() const { return kind != TokenKind::None; }
  VT_INLINE bool is_ident() const { return kind == TokenKind::Ident; }
  VT_INLINE bool is_ident(const char* word) const { return kind == TokenKind::Ident && !raw && text == word; }
  VT_INLINE bool is_punct(char c) const { return kind == TokenKind::Punct && ch == c; }
  VT_INLINE bool is_open() const { return kind == TokenKind::Open; }
  VT_INLINE bool is_open(Delimiter d) const { return kind == TokenKind::Open && delim == d; }
  VT_INLINE Delimiter delimiter() const { return delim; }
  // Where a diagnostic about this token points.
  VT_INLINE Span error_span() const { return kind == TokenKind::Open ? open_span : span; }
};

// `text` must outlive every copy of the token (a string literal does).
Token make_ident(const char* text, Span span = kCallSite, bool raw = false);
Token make_ident(Text text, Span span = kCallSite, bool raw = false);
Token make_punct(char ch, bool joint, Span span = kCallSite);
Token make_literal(Text text, Span span = kCallSite);

// A run of tokens that some stream or arena holds.
struct Tokens {
  const Token* data = nullptr;
  uint32_t size = 0;
  VT_INLINE bool empty() const { return size == 0; }
  VT_INLINE const Token* begin() const { return data; }
  VT_INLINE const Token* end() const { return data + size; }
};

class TokenStream {
 public:
  TokenStream() = default;
  TokenStream(std::initializer_list<Token> init);
  // A copy owns copies of all its text, so it can outlive the original.
  TokenStream(const TokenStream& other);
  TokenStream& operator=(const TokenStream& other);
  TokenStream(TokenStream&&) = default;
  TokenStream& operator=(TokenStream&&) = default;

  VT_INLINE size_t size() const { return tokens_.size(); }
  VT_INLINE bool empty() const { return tokens_.empty(); }
  VT_INLINE Token* begin() { return tokens_.begin(); }
  VT_INLINE Token* end() { return tokens_.end(); }
  VT_INLINE const Token* begin() const { return tokens_.begin(); }
  VT_INLINE const Token* end() const { return tokens_.end(); }
  VT_INLINE Token* data() { return tokens_.data(); }
  VT_INLINE const Token* data() const { return tokens_.data(); }
  VT_INLINE Token& operator[](size_t i) { return tokens_[i]; }
  VT_INLINE const Token& operator[](size_t i) const { return tokens_[i]; }
  VT_INLINE Token& back() { return tokens_.back(); }
  VT_INLINE const Token& back() const { return tokens_.back(); }
  VT_INLINE Tokens all() const { return Tokens{data(), static_cast<uint32_t>(size())}; }

  void push_back(const Token& t);
  VT_INLINE void pop_back() { tokens_.pop_back(); }
  VT_INLINE void clear() { tokens_.clear(); }
  VT_INLINE void reserve(size_t n) { tokens_.reserve(n); }
  VT_INLINE void append(Tokens ts) { tokens_.append(ts.data, ts.size); }
  VT_INLINE void append(const Token* first, const Token* last) {
    tokens_.append(first, static_cast<size_t>(last - first));
  }

  // Tokens whose text this stream keeps.
  VT_INLINE Text copy_text(const char* data, size_t size) { return arena_.copy(data, size); }
  // The arena that holds this stream's text; what is allocated in it lives
  // as long as the stream.
  VT_INLINE Arena& arena() { return arena_; }
  // Hands the tokens and their text over to `arena` without copying them;
  // the stream is left empty.
  Tokens release_into(Arena& arena);

 private:
  void copy_from(const TokenStream& other);
  Vec<Token> tokens_;
  Arena arena_;
};

// The Close token of the group that `open` opens.
inline Token close_of(const Token& open) {
  Token t;
  t.kind = TokenKind::Close;
  t.delim = open.delim;
  t.span = open.span;
  return t;
}

// Appends an open token and returns its index; close_group fills in `skip`.
size_t open_group(TokenStream& out, Delimiter delim, Span span = kCallSite, Span open_span = kCallSite);
void close_group(TokenStream& out, size_t open_index);

// The words of the language, asked of identifiers by every parser.
// Is `t` a keyword that cannot name a path segment or a binding?
bool is_reserved_word(const Token& t);
// `self`, `Self`, `super`, `crate`: keywords that do name a path segment.
bool is_path_keyword(const Token& t);
bool can_begin_path_segment(const Token* t);

// Index one past the token tree that starts at `ts[i]` (a lone token or a whole group).
inline VT_INLINE size_t tree_end(const Token* ts, size_t i) {
  return ts[i].kind == TokenKind::Open ? i + ts[i].skip + 1 : i + 1;
}
inline VT_INLINE size_t tree_end(const TokenStream& ts, size_t i) { return tree_end(ts.data(), i); }

}  // namespace vortelle::syntax
