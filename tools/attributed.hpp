// Items that carry the attribute, found in a token stream the way the
// compiler would find them, and expanded in place.
//
// A source file read by the filter holds the attribute where users write it:
// on items at any depth, among ordinary items, with other attributes beside
// it. The scan walks the flat stream once with a stack of open groups (never
// by recursion, so any nesting is safe) and finds each outer attribute whose
// path is `vortelle` or ends in `::vortelle`. The item under it runs from
// its first outer attribute to its end, whatever it is: a function's body,
// the `;` of a declaration without one, the closing brace of a trait or impl
// block (the attribute stands on all of these). Attribute brackets and macro
// invocation bodies are not looked into: their tokens are the macro's to
// place, and the compiler does not expand what it has not been handed yet.
// Comments and literals are already single tokens, or gone.
//
// Token indices here point into one stream; `SourceMap` turns the lexer's
// lines and columns back into byte offsets, so that everything outside the
// expanded items can be printed exactly as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "syntax/lexer.hpp"
#include "syntax/tokens.hpp"

namespace vortelle::tool {

// An item carrying the attribute, as indices into the stream it was found in.
struct AttributedItem {
  size_t begin = 0;       // the item's first outer attribute (doc comments count)
  size_t attr_begin = 0;  // the attribute's `#`
  size_t attr_end = 0;    // one past the attribute's bracket group
  // The tokens inside the attribute's argument group; empty when it has none.
  size_t args_begin = 0;
  size_t args_end = 0;
  size_t end = 0;  // one past the item's last token
};

// The outermost items carrying the attribute, in order; an item nested in
// one of them (a method in an attributed impl) is among its tokens, and its
// expansion's business (see expand_item).
std::vector<AttributedItem> find_attributed(const syntax::Token* ts, size_t n);

// What the item becomes: the expander's answer for the item without that
// attribute (other attributes stay on it) and the attribute's own arguments,
// with every item carrying the attribute in that answer expanded in turn, as
// the compiler expands them next.
syntax::TokenStream expand_item(const syntax::Token* ts, const AttributedItem& item);

// Byte offsets of the lexer's positions in the text it lexed (which must
// have lexed): the same leading byte-order mark skipped, the same CRLF
// counted as one break, columns counted in characters.
class SourceMap {
 public:
  explicit SourceMap(const std::string& text);
  // Where the range's first character starts.
  size_t start_of(const syntax::SourceRange& r) const;
  // One past the range's last character.
  size_t end_of(const syntax::SourceRange& r) const;

 private:
  size_t index(uint32_t line, uint32_t column) const;
  const std::string& text_;
  std::vector<uint32_t> chars_;  // byte offset of each character, then of the end
  std::vector<uint32_t> lines_;  // index in chars_ of each line's first character, from line 1
};

// Byte offsets in a text: where a range starts and one past its end.
struct ByteRange {
  size_t begin = 0;
  size_t end = 0;
};

// Where an item found in the lexed text lies in it: from the first byte of
// its first token (a doc comment's `///` included) to the last byte of its
// last.
ByteRange item_bytes(const SourceMap& map, const syntax::Lexed& lexed, const AttributedItem& item);

// Text that takes the place of a range of a file's bytes.
struct Replacement {
  ByteRange bytes;
  std::string text;
};

// `source` with each range replaced by its text and every other byte as it
// was. The ranges are in order and apart, as the items that find_attributed
// gives lie.
std::string replace_ranges(const std::string& source, const std::vector<Replacement>& replacements);

}  // namespace vortelle::tool
