/*
 * Builds tokens and the flat streams that hold them, and tells keywords from plain names. The
 * token makers keep only a view of their text, while copying a stream copies each text into the
 * new stream's arena; release_into hands both the array and that arena to another owner. A group
 * is written in two steps: open_group returns an index, the caller appends the contents, and
 * close_group uses the index to set `skip`.
 */
#include "tokens.hpp"

namespace vortelle::syntax {

Token make_ident(Text text, Span span, bool raw) {
  Token t;
  t.kind = TokenKind::Ident;
  t.raw = raw;
  t.span = span;
  t.text = text;
  return t;
}

Token make_ident(const char* text, Span span, bool raw) { return make_ident(text_of(text), span, raw); }

Token make_punct(char ch, bool joint, Span span) {
  Token t;
  t.kind = TokenKind::Punct;
  t.joint = joint;
  t.ch = ch;
  t.span = span;
  return t;
}

Token make_literal(Text text, Span span) {
  Token t;
  t.kind = TokenKind::Literal;
  t.span = span;
  t.text = text;
  return t;
}

void TokenStream::push_back(const Token& t) { tokens_.push_back(t); }

TokenStream::TokenStream(std::initializer_list<Token> init) {
  for (const Token& t : init) push_back(t);
}

TokenStream::TokenStream(const TokenStream& other) { copy_from(other); }

TokenStream& TokenStream::operator=(const TokenStream& other) {
  if (this != &other) {
    TokenStream copy(other);
    *this = static_cast<TokenStream&&>(copy);
  }
  return *this;
}

void TokenStream::copy_from(const TokenStream& other) {
  tokens_.reserve(other.size());
  for (Token t : other) {
    // Without this, the copied view would still point at the text that `other` relies on.
    if (!t.text.empty()) t.text = copy_text(t.text.data, t.text.size);
    push_back(t);
  }
}

Tokens TokenStream::release_into(Arena& arena) {
  arena.adopt(static_cast<Arena&&>(arena_));
  // Read the count before release() gives the array away.
  const auto n = static_cast<uint32_t>(size());
  Token* tokens = tokens_.release();
  arena.own(tokens);
  return Tokens{tokens, n};
}

size_t open_group(TokenStream& out, Delimiter delim, Span span, Span open_span) {
  Token t;
  t.kind = TokenKind::Open;
  t.delim = delim;
  t.span = span;
  t.open_span = open_span;
  out.push_back(t);
  return out.size() - 1;
}

void close_group(TokenStream& out, size_t open_index) {
  VT_ASSERT(out[open_index].is_open());
  out.push_back(close_of(out[open_index]));
  // An open at 2 with two tokens inside puts the Close at 5; size is then 6, and skip = 6 - 1 - 2
  // = 3.
  out[open_index].skip = static_cast<uint32_t>(out.size() - 1 - open_index);
}

bool is_reserved_word(const Token& t) {
  if (t.kind != TokenKind::Ident || t.raw) return false;
  // Asked of almost every identifier in a signature, so the words are kept
  // by length, and a word is compared only with those of its own length
  // and first character.
  static const char* const kByLength[] = {
      nullptr,
      nullptr,
      "as do fn if in",
      "box dyn for let mod mut pub ref try use",
      "else enum impl loop move priv self Self true type",
      "async await break const crate false final macro match super trait where while yield",
      "become extern return static struct typeof unsafe",
      "unsized virtual",
      "abstract continue override",
  };
  const size_t n = t.text.size;
  if (n >= sizeof kByLength / sizeof kByLength[0] || !kByLength[n]) return false;
  const char* word = t.text.data;
  // Words of one length lie n + 1 apart: for n = 2, `as` is at 0 and `do` at 3. A zero at w[n]
  // ends the last word, and stopping there keeps the step from passing the terminator.
  for (const char* w = kByLength[n]; *w; w += n + 1) {
    if (w[0] == word[0] && std::memcmp(w, word, n) == 0) return true;
    if (w[n] == 0) break;
  }
  return false;
}

bool is_path_keyword(const Token& t) {
  return t.is_ident("self") || t.is_ident("Self") || t.is_ident("super") || t.is_ident("crate");
}

bool can_begin_path_segment(const Token* t) {
  return t && t->is_ident() && (!is_reserved_word(*t) || is_path_keyword(*t));
}

}  // namespace vortelle::syntax
