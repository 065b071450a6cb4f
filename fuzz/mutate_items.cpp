// Fuzz target: real async fn items, mutated a token tree at a time.
//
// Byte-level mutation of Rust source mostly breaks the lexing and never gets
// past it, so this target's mutator works on tokens: it lexes the input,
// deletes, duplicates, moves, wraps, nests or replaces token trees, inserts
// words and punctuation that items are made of, and prints the tokens back
// as text. The result always lexes, so nearly every run reaches the parser
// and the expansion passes with an item that is almost right, which is where
// the interesting errors and the deep recursion live. The format is the one
// expand_text reads (arguments, NUL, item), and the seeds in corpus/items are
// items of every shape the tests use.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support.hpp"
#include "syntax/text.hpp"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

namespace {

using vortelle::syntax::Delimiter;
using vortelle::syntax::Token;
using vortelle::syntax::TokenKind;
using vortelle::syntax::TokenStream;

// The mutations work on a plain vector of tokens, whose text lives in the
// streams it was lexed into; `keep` holds those for one mutation.
using Toks = std::vector<Token>;
std::vector<TokenStream> keep;

TokenStream stream(const Toks& ts) {
  TokenStream out;
  out.append(ts.data(), ts.data() + ts.size());
  return out;
}

// What items are made of, as source text; each entry lexes on its own.
const char* const kWords[] = {
    "async",
    "fn",
    "unsafe",
    "extern \"C\"",
    "pub",
    "pub(crate)",
    "const",
    "self",
    "Self",
    "mut",
    "ref",
    "&",
    "&&",
    "*",
    "dyn",
    "impl",
    "for<'a>",
    "where",
    "'a",
    "'static",
    "'_",
    "move",
    "Send",
    "Sync",
    "?Send",
    "?Sized",
    "?",
    "!",
    "::",
    "->",
    "=>",
    "<",
    ">",
    ">>",
    ",",
    ";",
    ":",
    "=",
    "+",
    "_",
    "..",
    "...",
    "#[doc = \"d\"]",
    "#![inner]",
    "#[cfg(x)]",
    "r#type",
    "r#fn",
    "1",
    "\"s\"",
    "b'x'",
    "T",
    "U",
    "x",
    "y",
    "Vec<T>",
    "&self",
    "&mut self",
    "self: Box<Self>",
    "x: &u8",
    "(a, b): (u8, u8)",
    "<T: Tr>",
    "-> impl Tr",
    "-> &'a str",
    "impl Fn(&u8) -> u8",
    "[u8; N]",
    "[T]",
    "*const T",
    "fn(u8) -> u8",
    "<T as Tr>::X",
    "Tr<X = u8>",
    "use<'a>",
    "~const",
    "S { a, .. }",
    "S(x)",
    "x @ 1..=2",
    "|",
    "mut x",
    "ref mut x",
    "'life0",
    "'vortelle",
    "__arg0",
    "Box::pin",
    "await",
    ".await",
    "return",
    "loop {}",
    "{ }",
    "( )",
    "[ ]",
    "$crate",
    "Sized",
    "core::marker::Send",
    "'a: 'b",
    "T: 'a",
    "for<'a> Fn(&'a u8)",
};

struct Rng {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// The starts of the token trees of a stream, at every level.
std::vector<size_t> tree_starts(const Toks& ts) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].kind != TokenKind::Close) starts.push_back(i);
  }
  return starts;
}

// Where a balanced run of tokens may go: anywhere in a flat preorder stream,
// since inserting a balanced run keeps every group balanced.
size_t any_gap(const Toks& ts, Rng& rng) { return rng.below(ts.size() + 1); }

Toks lexed(const char* text) {
  vortelle::syntax::LexResult r = vortelle::syntax::lex(text, std::strlen(text));
  if (!r.ok()) return Toks{};
  keep.push_back(std::move(r.value().tokens));
  return Toks(keep.back().begin(), keep.back().end());
}

void insert(Toks& ts, size_t at, const Toks& run) {
  ts.insert(ts.begin() + static_cast<long>(at), run.begin(), run.end());
}

Toks slice(const Toks& ts, size_t begin, size_t end) {
  return Toks(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end));
}

// Recomputes every Open's `skip` after tokens moved.
void fix_skips(Toks& ts) {
  std::vector<size_t> opens;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].kind == TokenKind::Open) {
      opens.push_back(i);
    } else if (ts[i].kind == TokenKind::Close && !opens.empty()) {
      ts[opens.back()].skip = static_cast<uint32_t>(i - opens.back());
      opens.pop_back();
    }
  }
}

void mutate_tokens(Toks& ts, Rng& rng, size_t max_size) {
  fix_skips(ts);
  std::vector<size_t> starts = tree_starts(ts);
  auto pick_tree = [&](size_t& begin, size_t& end) {
    if (starts.empty()) return false;
    begin = starts[rng.below(starts.size())];
    end = vortelle::syntax::tree_end(ts.data(), begin);
    return true;
  };
  size_t begin = 0, end = 0;
  switch (rng.below(9)) {
    case 0:  // delete a tree
      if (pick_tree(begin, end)) ts.erase(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end));
      break;
    case 1:  // duplicate a tree somewhere
      if (pick_tree(begin, end)) {
        Toks copy = slice(ts, begin, end);
        insert(ts, any_gap(ts, rng), copy);
      }
      break;
    case 2:  // move a tree
      if (pick_tree(begin, end)) {
        Toks copy = slice(ts, begin, end);
        ts.erase(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end));
        insert(ts, any_gap(ts, rng), copy);
      }
      break;
    case 3:  // wrap a tree in a group or angle brackets
      if (pick_tree(begin, end)) {
        static const char* const kWraps[][2] = {{"(", ")"}, {"[", "]"},    {"{", "}"},  {"<", ">"},
                                                {"&", ""},  {"Vec<", ">"}, {"(", ",)"}, {"impl Tr<", ">"}};
        const auto& w = kWraps[rng.below(sizeof kWraps / sizeof kWraps[0])];
        Toks inner = slice(ts, begin, end);
        std::string text = std::string(w[0]) + " " + vortelle::syntax::to_text(stream(inner)) + " " + w[1];
        Toks wrapped = lexed(text.c_str());
        if (wrapped.empty()) break;
        ts.erase(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end));
        insert(ts, begin, wrapped);
      }
      break;
    case 4:  // nest: a tree replaced by a copy of a tree that contains it, many times over
      if (pick_tree(begin, end)) {
        size_t outer_begin = 0, outer_end = 0;
        for (int tries = 0; tries < 8; ++tries) {
          if (!pick_tree(outer_begin, outer_end)) break;
          if (outer_begin <= begin && end <= outer_end && outer_end - outer_begin > end - begin) break;
          outer_end = 0;
        }
        if (outer_end == 0) break;
        Toks outer = slice(ts, outer_begin, outer_end);
        Toks nested = slice(ts, begin, end);
        size_t levels = 1 + rng.below(rng.below(4) == 0 ? 3000 : 8);
        const size_t prefix = begin - outer_begin, suffix = outer_end - end;
        // Every token prints as at least one byte: more would not fit.
        if (levels > max_size / (prefix + suffix)) levels = max_size / (prefix + suffix);
        Toks out;
        out.reserve(nested.size() + levels * (prefix + suffix));
        for (size_t l = 0; l < levels; ++l)
          out.insert(out.end(), outer.begin(), outer.begin() + static_cast<long>(prefix));
        out.insert(out.end(), nested.begin(), nested.end());
        for (size_t l = 0; l < levels; ++l) out.insert(out.end(), outer.end() - static_cast<long>(suffix), outer.end());
        ts.erase(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end));
        insert(ts, begin, out);
      }
      break;
    case 5:  // replace a lone token by a word
    case 6:  // insert a word
    {
      Toks word = lexed(kWords[rng.below(sizeof kWords / sizeof kWords[0])]);
      if (rng.below(2) == 0 && pick_tree(begin, end) && ts[begin].kind != TokenKind::Open) {
        ts.erase(ts.begin() + static_cast<long>(begin));
        insert(ts, begin, word);
      } else {
        insert(ts, any_gap(ts, rng), word);
      }
      break;
    }
    case 7:  // flip a punctuation's joint flag, or a raw identifier
      if (pick_tree(begin, end) && ts[begin].kind != TokenKind::Open) {
        if (ts[begin].kind == TokenKind::Punct) ts[begin].joint = !ts[begin].joint;
        if (ts[begin].kind == TokenKind::Ident && ts[begin].text != "_") ts[begin].raw = !ts[begin].raw;
      }
      break;
    default:  // swap two adjacent trees
      if (pick_tree(begin, end) && end < ts.size() && ts[end].kind != TokenKind::Close) {
        size_t end2 = vortelle::syntax::tree_end(ts.data(), end);
        Toks first = slice(ts, begin, end), second = slice(ts, end, end2);
        ts.erase(ts.begin() + static_cast<long>(begin), ts.begin() + static_cast<long>(end2));
        insert(ts, begin, first);
        insert(ts, begin, second);
      }
      break;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
  Rng rng{seed * 0x9E3779B97F4A7C15ull + 1};
  // Now and then a byte-level change, which also reaches text that no token
  // mutation can (comments, literal contents, broken lexing).
  if (rng.below(8) == 0) return LLVMFuzzerMutate(data, size, max_size);
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
  std::string args = nul ? std::string(text, static_cast<const char*>(nul) - text) : std::string();
  size_t item_start = nul ? args.size() + 1 : 0;
  vortelle::syntax::LexResult item = vortelle::syntax::lex(text + item_start, size - item_start);
  if (!item.ok()) return LLVMFuzzerMutate(data, size, max_size);
  keep.clear();
  Toks ts(item.value().tokens.begin(), item.value().tokens.end());
  if (rng.below(16) == 0) {
    static const char* const kArgs[] = {"",       "?Send",     "Sync",        "?Send, Sync", "Send",    "?Sync",
                                        "?Send,", "Sync Sync", "x",           "?",           "(?Send)", "impl",
                                        "'_",     "'a, Sync",  "impl, ?Send", "impl, 'a",    "'a, 'b"};
    args = kArgs[rng.below(sizeof kArgs / sizeof kArgs[0])];
  } else {
    for (size_t n = 1 + rng.below(3); n > 0; --n) mutate_tokens(ts, rng, max_size);
  }
  std::string out = args.empty() ? std::string() : args + '\0';
  out += vortelle::syntax::to_text(stream(ts));
  if (out.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vortelle::fuzz::expand_text(data, size);
  return 0;
}
