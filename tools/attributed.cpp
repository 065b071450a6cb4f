#include "attributed.hpp"

#include <cassert>

#include "driver.hpp"

namespace vortelle::tool {
namespace {

using syntax::Delimiter;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::tree_end;

bool is_path_separator(const Token* ts, size_t i, size_t end) {
  return i + 1 < end && ts[i].is_punct(':') && ts[i].joint && ts[i + 1].is_punct(':');
}

// Whether the tokens of `#[...]` from `first` up to the bracket's close
// `last` are a path ending in `vortelle`, alone or followed by one delimited
// group (the arguments, whose inside it sets).
bool is_vortelle_attribute(const Token* ts, size_t first, size_t last, AttributedItem& item) {
  size_t i = first;
  if (is_path_separator(ts, i, last)) i += 2;
  const Token* name = nullptr;
  for (;;) {
    if (i >= last || !ts[i].is_ident()) return false;
    name = &ts[i++];
    if (!is_path_separator(ts, i, last)) break;
    i += 2;
  }
  // `r#vortelle` names the same attribute.
  if (name->text != "vortelle") return false;
  if (i == last) {
    item.args_begin = item.args_end = last;
    return true;
  }
  if (!ts[i].is_open() || tree_end(ts, i) != last) return false;
  item.args_begin = i + 1;
  item.args_end = i + ts[i].skip;
  return true;
}

// Words that can stand before `!(` without naming a macro: `if !(a && b)`.
bool is_keyword(const Token& t) {
  static const char* const kWords[] = {"as",     "async", "await", "break",  "const", "continue", "crate", "dyn",
                                       "else",   "enum",  "false", "fn",     "for",   "if",       "impl",  "in",
                                       "let",    "loop",  "match", "mod",    "move",  "mut",      "pub",   "ref",
                                       "return", "self",  "Self",  "static", "super", "trait",    "true",  "type",
                                       "unsafe", "use",   "where", "while",  "yield"};
  if (t.raw) return false;
  for (const char* w : kWords) {
    if (t.text == w) return true;
  }
  return false;
}

// One past a macro invocation's body when `ts[i]` is the last segment of its
// path (`name!(..)`, `name![..]`, `name! {..}`, `macro_rules! name {..}`),
// else `i`.
size_t skip_macro_call(const Token* ts, size_t i, size_t limit) {
  if (!ts[i].is_ident() || is_keyword(ts[i])) return i;
  size_t k = i + 1;
  if (k >= limit || !ts[k].is_punct('!')) return i;
  ++k;
  if (k < limit && ts[i].is_ident("macro_rules") && ts[k].is_ident()) ++k;
  if (k >= limit || !ts[k].is_open()) return i;
  return tree_end(ts, k);
}

// Words that open an item's header: past one of them, `name! { .. }` is a
// macro invocation in a type (`impl Tr for ty! { .. } { .. }`), not the body.
bool opens_header(const Token& t) {
  static const char* const kWords[] = {"const", "enum", "fn", "impl", "static", "struct", "trait", "type", "union"};
  for (const char* w : kWords) {
    if (t.is_ident(w)) return true;
  }
  return false;
}

// One past the item whose tokens after its attributes start at `i`: its
// first `;`, or its first brace group outside angle brackets unless an `=`
// came first (`const X: T = { .. };`). So a function ends at its body or at
// the `;` of a declaration, and a trait or an impl at its block, whatever
// the header holds (`-> impl Fn() -> u8`, `Foo<{ N }>`,
// `impl<T: Tr<A = u8>> Tr<T> for S<T> where T: Fn() -> u8`); the `>` of `->`
// and `=>` closes nothing. Without either the item runs to the end of its
// group. Past the word that opens the header, a macro invocation in a type
// is stepped over whole (`impl Tr for ty! { X } { .. }`); an item that is
// itself one (`m! { .. }`, `macro_rules! m { .. }`) ends at its body.
size_t item_end(const Token* ts, size_t i, size_t limit) {
  size_t angles = 0;
  bool assigned = false;
  bool header = false;
  size_t k = i;
  while (k < limit) {
    const Token& t = ts[k];
    if (header) {
      size_t after = skip_macro_call(ts, k, limit);
      if (after > k) {
        k = after;
        continue;
      }
    }
    if (t.is_punct(';')) return k + 1;
    if (t.is_open(Delimiter::Brace) && angles == 0 && !assigned) return tree_end(ts, k);
    if (t.is_punct('<')) {
      ++angles;
    } else if (t.is_punct('>')) {
      bool arrow = k > i && ts[k - 1].joint && (ts[k - 1].is_punct('-') || ts[k - 1].is_punct('='));
      if (!arrow && angles > 0) --angles;
    } else if (t.is_punct('=') && angles == 0) {
      assigned = true;
    } else if (opens_header(t)) {
      header = true;
    }
    k = tree_end(ts, k);
  }
  return limit;
}

// Rebuilds every group's `skip` after a splice has changed what groups hold.
void fix_skips(TokenStream& ts) {
  std::vector<size_t> open;
  for (size_t i = 0; i < ts.size(); ++i) {
    switch (ts[i].kind) {
      case TokenKind::Open:
        open.push_back(i);
        break;
      case TokenKind::Close:
        assert(!open.empty());
        ts[open.back()].skip = static_cast<uint32_t>(i - open.back());
        open.pop_back();
        break;
      case TokenKind::None:
      case TokenKind::Ident:
      case TokenKind::Punct:
      case TokenKind::Literal:
        break;
    }
  }
}

}  // namespace

std::vector<AttributedItem> find_attributed(const Token* ts, size_t n) {
  std::vector<AttributedItem> found;
  // The Close of each group the walk is inside, innermost last.
  std::vector<size_t> closes;
  size_t i = 0;
  while (i < n) {
    const Token& t = ts[i];
    if (t.kind == TokenKind::Close) {
      if (!closes.empty()) closes.pop_back();
      ++i;
      continue;
    }
    if (t.kind == TokenKind::Open) {
      closes.push_back(i + t.skip);
      ++i;
      continue;
    }
    size_t limit = closes.empty() ? n : closes.back();
    if (t.is_punct('#') && i + 2 < limit && ts[i + 1].is_punct('!') && ts[i + 2].is_open(Delimiter::Bracket)) {
      i = tree_end(ts, i + 2);  // an inner attribute, whatever it holds
      continue;
    }
    if (t.is_punct('#') && i + 1 < limit && ts[i + 1].is_open(Delimiter::Bracket)) {
      // A run of outer attributes: the item starts at the first, whichever
      // of them is ours.
      AttributedItem item;
      item.begin = i;
      bool ours = false;
      size_t j = i;
      while (j + 1 < limit && ts[j].is_punct('#') && ts[j + 1].is_open(Delimiter::Bracket)) {
        size_t close = j + 1 + ts[j + 1].skip;
        if (!ours && is_vortelle_attribute(ts, j + 2, close, item)) {
          ours = true;
          item.attr_begin = j;
          item.attr_end = close + 1;
        }
        j = close + 1;
      }
      if (!ours) {
        i = j;
        continue;
      }
      item.end = item_end(ts, j, limit);
      found.push_back(item);
      i = item.end;
      continue;
    }
    size_t after = skip_macro_call(ts, i, limit);
    i = after > i ? after : i + 1;
  }
  return found;
}

TokenStream expand_item(const Token* ts, const AttributedItem& item) {
  TokenStream args;
  args.append(ts + item.args_begin, ts + item.args_end);
  TokenStream rest;
  rest.append(ts + item.begin, ts + item.attr_begin);
  rest.append(ts + item.attr_end, ts + item.end);
  TokenStream result = vortelle::vortelle(args, rest);
  std::vector<AttributedItem> nested = find_attributed(result.data(), result.size());
  if (nested.empty()) return result;
  TokenStream out;
  syntax::Tokens all = result.release_into(out.arena());
  size_t pos = 0;
  for (const AttributedItem& n : nested) {
    out.append(all.data + pos, all.data + n.begin);
    TokenStream inner = expand_item(all.data, n);
    out.append(inner.release_into(out.arena()));
    pos = n.end;
  }
  out.append(all.data + pos, all.data + all.size);
  fix_skips(out);
  return out;
}

namespace {

size_t utf8_length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

}  // namespace

SourceMap::SourceMap(const std::string& text) : text_(text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  size_t n = text.size();
  size_t i = n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF ? 3 : 0;
  lines_.push_back(0);  // no line 0
  lines_.push_back(0);
  while (i < n) {
    if (s[i] == '\r' && i + 1 < n && s[i + 1] == '\n') {
      ++i;
      continue;
    }
    chars_.push_back(static_cast<uint32_t>(i));
    if (s[i] == '\n') lines_.push_back(static_cast<uint32_t>(chars_.size()));
    i += utf8_length(s[i]);
  }
  chars_.push_back(static_cast<uint32_t>(n));
}

size_t SourceMap::index(uint32_t line, uint32_t column) const {
  assert(line >= 1 && line < lines_.size() && column >= 1);
  size_t i = lines_[line] + column - 1;
  assert(i < chars_.size());
  return i;
}

size_t SourceMap::start_of(const syntax::SourceRange& r) const { return chars_[index(r.start_line, r.start_column)]; }

size_t SourceMap::end_of(const syntax::SourceRange& r) const {
  // From the last character rather than the next one: before a CRLF the
  // next one is the `\n`, past the `\r` that still belongs to the text.
  size_t i = index(r.end_line, r.end_column);
  if (i == 0) return chars_[0];
  size_t last = chars_[i - 1];
  return last + utf8_length(static_cast<unsigned char>(text_[last]));
}

ByteRange item_bytes(const SourceMap& map, const syntax::Lexed& lexed, const AttributedItem& item) {
  assert(item.begin < item.end);
  const TokenStream& ts = lexed.tokens;
  return ByteRange{map.start_of(lexed.spans[ts[item.begin].span]), map.end_of(lexed.spans[ts[item.end - 1].span])};
}

std::string replace_ranges(const std::string& source, const std::vector<Replacement>& replacements) {
  std::string out;
  size_t pos = 0;
  for (const Replacement& r : replacements) {
    assert(pos <= r.bytes.begin && r.bytes.begin <= r.bytes.end && r.bytes.end <= source.size());
    out.append(source, pos, r.bytes.begin - pos);
    out += r.text;
    pos = r.bytes.end;
  }
  out.append(source, pos, std::string::npos);
  return out;
}

}  // namespace vortelle::tool
