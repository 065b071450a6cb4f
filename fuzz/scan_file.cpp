// Fuzz target: the file scanner of vortelle-expand, on hostile source text.
//
// The input is a whole source file. Text that does not lex is skipped (the
// tool reports it and prints nothing); for the rest, beyond not crashing:
// - every item found is a run of whole token trees that starts at an outer
//   attribute, in order and apart from the others, with the attribute and
//   its arguments inside it;
// - its bytes, cut out of the file, lex to exactly its tokens, and the file
//   with every item's bytes replaced by a blank lexes to exactly the tokens
//   outside the items, so the byte offsets neither clip an item nor take in
//   a byte of what surrounds it;
// - the output, assembled from the file and the expansions as the tool does
//   it, holds every byte outside the items unchanged and each expansion in
//   its item's place;
// - each expansion is a well-formed stream.
//
// Byte-level mutation of Rust text mostly breaks the lexing, so the mutator
// also inserts whole pieces of the syntax the scanner looks at (attributes,
// trait and impl headers, comments, literals, lifetimes, balanced groups).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "attributed.hpp"
#include "support.hpp"
#include "syntax/text.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using vortelle::fuzz::fail;
using vortelle::syntax::Lexed;
using vortelle::syntax::Token;
using vortelle::syntax::TokenKind;
using vortelle::syntax::TokenStream;
using vortelle::tool::AttributedItem;
using vortelle::tool::ByteRange;

// Two tokens lexed from different texts are the same token, joint flag
// aside (`joint` says what follows, which a cut changes), and a group's
// size aside unless `sizes` (outside the items, a group loses those it held).
bool same_token(const Token& a, const Token& b, bool sizes) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokenKind::Ident:
      return a.raw == b.raw && a.text == b.text;
    case TokenKind::Literal:
      return a.text == b.text;
    case TokenKind::Punct:
      return a.ch == b.ch;
    case TokenKind::Open:
      return a.delim == b.delim && (!sizes || a.skip == b.skip);
    case TokenKind::Close:
      return a.delim == b.delim;
    case TokenKind::None:
      return true;
  }
  return false;
}

bool same_tokens(const std::vector<const Token*>& want, const TokenStream& got, bool sizes) {
  if (want.size() != got.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!same_token(*want[i], got[i], sizes)) return false;
  }
  return true;
}

// Whether `ts[begin, end)` is a run of whole token trees.
bool whole_trees(const Token* ts, size_t begin, size_t end) {
  size_t k = begin;
  while (k < end) {
    if (ts[k].kind == TokenKind::Close) return false;
    k = vortelle::syntax::tree_end(ts, k);
  }
  return k == end;
}

void check_items(const Token* ts, size_t n, const std::vector<AttributedItem>& found) {
  size_t last_end = 0;
  for (const AttributedItem& item : found) {
    if (item.begin < last_end) fail("items overlap or are out of order");
    if (!(item.begin <= item.attr_begin && item.attr_begin < item.attr_end && item.attr_end <= item.end &&
          item.end <= n))
      fail("an item's attribute lies outside it");
    if (!ts[item.begin].is_punct('#') || !ts[item.attr_begin].is_punct('#') ||
        !ts[item.attr_begin + 1].is_open(vortelle::syntax::Delimiter::Bracket) ||
        vortelle::syntax::tree_end(ts, item.attr_begin + 1) != item.attr_end)
      fail("an item does not start at an outer attribute, or its attribute is not `#[..]`");
    if (!(item.attr_begin + 2 <= item.args_begin && item.args_begin <= item.args_end && item.args_end < item.attr_end))
      fail("an attribute's arguments lie outside its brackets");
    if (!whole_trees(ts, item.begin, item.end)) fail("an item is not a run of whole token trees");
    last_end = item.end;
  }
}

void check_bytes(const std::string& text, const Lexed& lexed, const std::vector<AttributedItem>& found,
                 const std::vector<ByteRange>& bytes) {
  const TokenStream& ts = lexed.tokens;
  size_t last_end = 0;
  std::string blanked;
  std::vector<const Token*> outside;
  size_t token = 0;
  for (size_t k = 0; k < found.size(); ++k) {
    const ByteRange& b = bytes[k];
    if (b.begin < last_end || b.begin >= b.end || b.end > text.size()) fail("item bytes overlap or lie outside");
    vortelle::syntax::LexResult cut = vortelle::syntax::lex(text.data() + b.begin, b.end - b.begin);
    if (!cut.ok()) fail("an item's bytes do not lex on their own");
    std::vector<const Token*> want;
    for (size_t i = found[k].begin; i < found[k].end; ++i) want.push_back(&ts[i]);
    if (!same_tokens(want, cut.value().tokens, true)) fail("an item's bytes lex to other tokens than the item's");
    blanked.append(text, last_end, b.begin - last_end);
    blanked += ' ';
    for (; token < found[k].begin; ++token) outside.push_back(&ts[token]);
    token = found[k].end;
    last_end = b.end;
  }
  blanked.append(text, last_end, std::string::npos);
  for (; token < ts.size(); ++token) outside.push_back(&ts[token]);
  vortelle::syntax::LexResult rest = vortelle::syntax::lex(blanked);
  if (!rest.ok()) fail("the text outside the items does not lex");
  if (!same_tokens(outside, rest.value().tokens, false)) fail("the text outside the items lexes to other tokens");
}

void check_output(const std::string& text, const std::vector<ByteRange>& bytes,
                  const std::vector<vortelle::tool::Replacement>& replacements) {
  std::string out = vortelle::tool::replace_ranges(text, replacements);
  size_t pos = 0;
  size_t at = 0;
  for (size_t k = 0; k < bytes.size(); ++k) {
    size_t gap = bytes[k].begin - pos;
    if (out.compare(at, gap, text, pos, gap) != 0) fail("a byte outside the items changed");
    at += gap;
    const std::string& t = replacements[k].text;
    if (out.compare(at, t.size(), t) != 0) fail("an expansion is not in its item's place");
    at += t.size();
    pos = bytes[k].end;
  }
  if (out.compare(at, std::string::npos, text, pos, std::string::npos) != 0) fail("a byte after the last item changed");
}

void scan(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  vortelle::syntax::LexResult lexed = vortelle::syntax::lex(text);
  if (!lexed.ok()) return;
  const Lexed& l = lexed.value();
  const TokenStream& ts = l.tokens;
  std::vector<AttributedItem> found = vortelle::tool::find_attributed(ts.data(), ts.size());
  check_items(ts.data(), ts.size(), found);
  vortelle::tool::SourceMap map(text);
  std::vector<ByteRange> bytes;
  for (const AttributedItem& item : found) bytes.push_back(vortelle::tool::item_bytes(map, l, item));
  check_bytes(text, l, found, bytes);
  std::vector<vortelle::tool::Replacement> replacements;
  for (size_t k = 0; k < found.size(); ++k) {
    TokenStream expansion = vortelle::tool::expand_item(ts.data(), found[k]);
    if (!vortelle::syntax::is_well_formed(expansion)) fail("an expansion is not well formed");
    replacements.push_back({bytes[k], vortelle::syntax::to_text(expansion)});
  }
  check_output(text, bytes, replacements);
}

struct Input {
  const uint8_t* data;
  size_t size;
};

// Pieces of the syntax the scanner reads; each lexes on its own, so that
// one inserted between two tokens leaves the text lexing.
const char* const kPieces[] = {
    "#[vortelle]",
    "#[vortelle(?Send)]",
    "#[vortelle(impl)]",
    "#[vortelle('_, Sync)]",
    "#[::vortelle::vortelle]",
    "#[cfg_attr(all(), vortelle)]",
    "#![vortelle]",
    "#[inline]",
    "/// doc\n",
    "//! inner\n",
    "/** block doc */",
    "// #[vortelle]\n",
    "/* #[vortelle] /* nested */ */",
    "\"#[vortelle] fn s() {}\"",
    "r#\"#[vortelle]\"#",
    "b\"x\"",
    "'a'",
    "'\\''",
    "'a",
    "'static",
    "r#trait",
    "async fn f(&self) -> u8;",
    "async fn g() {}",
    "fn h<'a>(x: &'a u8) -> impl Fn() -> u8 { }",
    "trait T",
    "pub trait T: Send + Sync",
    "pub(crate) unsafe trait T<X>",
    "impl T for S",
    "unsafe impl<T: X> Tr<T> for S<T> where T: Fn() -> u8",
    "impl<const N: usize> S<{ N }>",
    "impl Tr for m! { X }",
    "default",
    "pub",
    "unsafe",
    "where Self: Sized",
    "{ }",
    "{ #[vortelle] async fn i(); }",
    "( )",
    "[ ]",
    "< >",
    "->",
    "=>",
    "=",
    ";",
    ",",
    "!",
    "m! { }",
    "macro_rules! m { () => {} }",
    "mod m { }",
    "\r\n",
    "\n",
    "\xC3\xA9",
    "\xEF\xBB\xBF",
};

size_t insert_piece(uint8_t* data, size_t size, size_t max_size, uint64_t& rng) {
  auto next = [&rng] {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>(rng >> 33);
  };
  const char* piece = kPieces[next() % (sizeof kPieces / sizeof kPieces[0])];
  size_t len = std::strlen(piece);
  if (size + len + 1 > max_size) return size;
  // At a character boundary, with a blank after so the piece does not join
  // the token that follows.
  size_t pos = size == 0 ? 0 : next() % (size + 1);
  while (pos < size && (data[pos] & 0xC0) == 0x80) ++pos;
  std::memmove(data + pos + len + 1, data + pos, size - pos);
  std::memcpy(data + pos, piece, len);
  data[pos + len] = ' ';
  return size + len + 1;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  uint64_t rng = seed * 0x9E3779B97F4A7C15ull + 1;
  if ((rng >> 60) < 6) return insert_piece(data, size, max_size, rng);
  return LLVMFuzzerMutate(data, size, max_size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The core recurses through deep items; the scan itself does not.
  Input in{data, size};
  if (vortelle::fuzz::big_main_stack() || size < 512) {
    scan(data, size);
  } else if (!vortelle::run_on_big_stack(
                 [](void* p) {
                   auto* i = static_cast<Input*>(p);
                   scan(i->data, i->size);
                 },
                 &in)) {
    fail("cannot start a thread with a big stack");
  }
  return 0;
}
