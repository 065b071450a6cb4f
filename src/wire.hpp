// Wire: the byte buffers that carry token streams across the C ABI between
// the Rust adapter (src/bridge.rs) and the C++ core. Its numbers and layouts
// are written once, in wire.def, from which this header and the adapter's
// generated src/bridge/wire.rs both take them; this header says what they
// mean.
//
// Why a flat buffer: a compiler token handle cannot cross a C ABI, and one
// contiguous buffer each way means one call and one allocation per expansion
// instead of a call per token. Spans cross as u32 indices into a table the
// adapter keeps for the length of the call (index 0 is the call site, index
// 1 the mixed site, for names the expansion binds for itself; an index with
// the LocatedAt bit is a generated token located at the input span of its
// low bits, as each method's expansion in a block is at the method); the
// core never sees a compiler handle.
//
// The adapter knows one piece of syntax, the only exception to the rule that
// it never sees any: an item's body is its last token tree when that is a
// brace group, unless `trait` or `impl` comes before any `fn` among the
// item's words, when the braces hold a block's items and go whole. It sends the body's inner attributes (leading
// `#![..]`) as tokens and everything after them as one identifier with a span index of its own, which the core moves
// without looking inside; where that index comes back, the adapter puts the statements back. So the core sees a body of
// one placeholder, and must copy it, never read it.
//
// Both sides live in one process and are built together, so integers are
// native-endian u32 (little-endian on every host we build for). They sit at
// unaligned offsets: copy them out (memcpy in C++, unaligned reads and
// one copy of all records in Rust).
//
// Input buffer, adapter -> core: an InputHeader (magic, version, n_args,
// n_item, text_len), then the n_args records of the attribute's arguments
// and the n_item records of the annotated item, then text_len bytes of UTF-8
// text (identifier and literal text).
//
// Output buffer, core -> adapter: an OutputHeader (magic, version, status,
// n_records, text_len), then the records and the text as above. With
// kStatusFailure there are no records and the text is a message.
//
// Token record, kRecordSize bytes. Which of flag, ch, a and b each kind
// uses is written in wire.def beside the kind, and every field a kind does
// not use is 0 (both decoders check it). A raw identifier (`r#type`) has
// the text `type`. A Kept record (output only) is the input tree, token or
// whole group, whose span is `span`, handed back unchanged; a Text record
// (output only) is a run of generated tokens at the call site (span 0)
// written as source text. `span` is the token's span, or the whole
// group's (a Close repeats its Open's). A Kept record lets the adapter return the compiler's own tree,
// which keeps what no rebuilt tree can carry (the separate spans of a
// group's delimiters; an invisible group standing for one expression), and
// saves rebuilding it: the core finds these runs by span index when it
// writes the output, since its passes copy input token views unchanged.
//
// A Text record saves the adapter a check and a constructor call per token:
// the compiler lexes the whole run in one call, and every token it gives
// back has the call-site span. So a run holds only what reads back from
// text exactly as it was: plain ASCII identifiers (not raw, not `$crate`),
// punctuation whose jointness the text can say (a joint `'` only before an
// identifier, as a lifetime; any other joint character only before
// punctuation other than `'`, and never as the start of a comment `//`,
// `/*`, `*/` or of `--`, `##`), and whole groups in visible delimiters made
// of such tokens; never a literal. The text starts with a space (so that
// `#!` is never a shebang), each identifier and each punctuation that is
// not joint is followed by one, and so is each closing delimiter. The
// adapter checks that a run's bytes keep to this before the compiler sees
// them, since text the compiler cannot lex stops the whole build.
//
// Groups are written in preorder, an Open record, the group's tokens, then a
// Close record: the same flat shape as syntax::TokenStream, so neither side
// needs recursion, however deep the nesting. The decoder trusts nothing: it
// checks every length, range, kind, delimiter, character, unused field and
// the pairing of groups (each stream balanced on its own) and reports the
// first fault as a WireError value.
#pragma once

#include "syntax/tokens.hpp"

namespace vortelle::wire {

#define VORTELLE_WIRE_U32(name, value) inline constexpr uint32_t k##name = value;
#define VORTELLE_WIRE_SIZE(name, value) inline constexpr size_t k##name = value;
#define VORTELLE_WIRE_STATUS(name, value) inline constexpr uint32_t kStatus##name = value;
#include "wire.def"

enum class Kind : uint8_t {
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) name = value,
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) name = value,
#include "wire.def"
};
inline constexpr uint8_t kKinds = 0
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) +1
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) +1
#include "wire.def"
    ;
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) \
  static_assert((value) < kKinds, "kinds are numbered without gaps");
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) VORTELLE_WIRE_KIND(name, value, flag, ch, ab)
#include "wire.def"

static_assert(kLocatedAt == syntax::kLocatedAt && kLocatedMixed == syntax::kLocatedMixed &&
                  kSpanIndex == syntax::kSpanIndex,
              "the core's located spans are the buffer's");

// The headers and the record as laid out in memory. They are copied out of
// and into the buffer with memcpy, never cast onto it (it has no alignment).
struct InputHeader {
#define VORTELLE_WIRE_INPUT_HEADER(field) uint32_t field;
#include "wire.def"
};
struct OutputHeader {
#define VORTELLE_WIRE_OUTPUT_HEADER(field) uint32_t field;
#include "wire.def"
};
struct Record {
#define VORTELLE_WIRE_RECORD(type, field) type field;
#include "wire.def"
};
inline constexpr size_t kHeaderSize = sizeof(InputHeader);
static_assert(sizeof(OutputHeader) == kHeaderSize, "both headers have the same size");
static_assert(sizeof(Record) == kRecordSize, "a record has no padding");

// The wire's delimiter codes are syntax::Delimiter's, and its first five
// kinds are TokenKind's less one (TokenKind keeps 0 for "no token").
#define VORTELLE_WIRE_DELIMITER(name, value) \
  static_assert(static_cast<uint8_t>(syntax::Delimiter::name) == (value), "delimiter codes agree");
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) \
  static_assert(static_cast<uint8_t>(syntax::TokenKind::name) == (value) + 1, "kind codes agree");
#include "wire.def"

// What a kind uses of a record's flag, ch and a/b (wire.def).
enum class FlagUse : uint8_t { Unused, Bit };
enum class ChUse : uint8_t { Unused, Char, Delim };
enum class PairUse : uint8_t { Unused, Span, TextRange };
struct FieldUse {
  FlagUse flag;
  ChUse ch;
  PairUse ab;
};
// By kind code: a table, not a switch, since the decoder looks it up once
// per record in code built without optimisation.
struct FieldUses {
  FieldUse of[kKinds];
  constexpr FieldUses() : of() {
#define VORTELLE_WIRE_KIND(name, value, flag, ch, ab) of[value] = FieldUse{FlagUse::flag, ChUse::ch, PairUse::ab};
#define VORTELLE_WIRE_OUTPUT_KIND(name, value, flag, ch, ab) VORTELLE_WIRE_KIND(name, value, flag, ch, ab)
#include "wire.def"
  }
};
inline constexpr FieldUses kFieldUses{};

// Whether every field of `r` that its kind does not use is 0, and a flag
// that is a bit is 0 or 1. `r.kind` must be a kind.
VT_INLINE inline bool unused_fields_clear(const Record& r) {
  VT_ASSERT(r.kind < kKinds);
  const FieldUse use = kFieldUses.of[r.kind];
  return r.reserved == 0 && r.flag <= (use.flag == FlagUse::Bit ? 1 : 0) && (use.ch != ChUse::Unused || r.ch == 0) &&
         (use.ab != PairUse::Unused || r.a == 0) && (use.ab == PairUse::TextRange || r.b == 0);
}

// The punctuation characters of wire.def, by byte.
struct PunctChars {
  bool of[256];
  constexpr PunctChars() : of() {
#define VORTELLE_WIRE_PUNCT(chars) \
  for (const char* c = chars; *c != 0; ++c) of[static_cast<unsigned char>(*c)] = true;
#include "wire.def"
  }
};
inline constexpr PunctChars kPunctChars{};

// The first fault found in a buffer, or a reason an encoding is impossible.
enum class WireError : uint8_t {
  None,
  Truncated,      // shorter than its header says
  TrailingBytes,  // longer than its header says
  BadMagic,
  BadVersion,
  BadStatus,        // output status neither kStatusTokens nor kStatusFailure
  BadKind,          // unknown record kind, or Kept or Text where nothing can read it
  BadField,         // a flag, reserved or unused field that is not 0/allowed
  BadDelimiter,     // delimiter > 3
  BadPunct,         // punctuation character not one of wire.def's
  BadText,          // text range outside the text area, or empty text
  BadKept,          // a Kept record whose span is no input tree's
  BadTextRun,       // a Text record whose text does not lex as such a run
  UnmatchedClose,   // a Close with no open group in its stream
  MismatchedClose,  // a Close whose delimiter or span differs from its Open
  UnclosedGroup,    // a stream ends inside a group
  TooLarge,         // a count or the text does not fit in u32
};

// Short lower-case description ("truncated buffer"), for internal-failure messages.
const char* describe(WireError error);

// Decodes an input buffer into the two streams (replacing their contents),
// with every Open's `skip` filled in and the text copied into the streams.
// On an error the streams hold garbage.
[[nodiscard]] WireError decode_input(const uint8_t* data, size_t size, syntax::TokenStream& args,
                                     syntax::TokenStream& item);

// The input trees an output may hand back, by span index: a span that
// exactly one input token or group carries (and not the call site or the
// mixed site). The streams must outlive it and keep their tokens in place.
class InputTrees {
 public:
  InputTrees(const syntax::TokenStream& args, const syntax::TokenStream& item);
  // The input token (an Open: the whole group) with this span, or null.
  VT_INLINE const syntax::Token* find(syntax::Span span) const {
    // Most output tokens are generated, at the call site: one compare.
    if (span >= where_.size() || where_[span] == 0 || where_[span] == kShared) return nullptr;
    const size_t k = where_[span] - 1;
    return k < args_.size() ? &args_[k] : &item_[k - args_.size()];
  }

 private:
  const syntax::TokenStream& args_;
  const syntax::TokenStream& item_;
  // By span: 0 for none, else the position in args then item, plus one;
  // kShared when several tokens carry the span.
  static constexpr uint32_t kShared = UINT32_MAX;
  syntax::Vec<uint32_t> where_;
};

// A run of output tokens [start, end) that goes as one record: Kept (it
// repeats an input tree) or Text (generated tokens that read back from text).
struct Run {
  uint32_t start, end;
  Kind kind;
};

// Runs of generated tokens shorter than this go token by token: each text
// the compiler lexes is a source file of its own, which costs about what
// building a few tokens does.
inline constexpr uint32_t kMinTextRun = 4;

// An output buffer being made from `tokens`, in two steps so that the C ABI
// can allocate the exact size with malloc and hand the bytes to the adapter
// without a copy. `measure` checks that the stream is balanced (by its
// Open/Close order; `skip` is not read), finds the input trees it repeats
// unchanged, which go as Kept records, and the runs of generated tokens that
// go as Text records, and checks that everything fits in u32.
class OutputWriter {
 public:
  OutputWriter(const syntax::TokenStream& tokens, const InputTrees& inputs) : tokens_(tokens), inputs_(inputs) {}
  [[nodiscard]] WireError measure(size_t& size);
  // Writes exactly the measured bytes; only call after measure succeeded.
  void write(uint8_t* out) const;

 private:
  const syntax::TokenStream& tokens_;
  const InputTrees& inputs_;
  // Sets ok[i] for each token that may go in a Text record.
  void mark_text(uint8_t* ok) const;
  // Checks the pairing of the groups and fills runs_.
  [[nodiscard]] WireError find_runs(const uint8_t* ok);
  // The runs that go as one record each, in order, none inside another.
  syntax::Vec<Run> runs_;
  uint32_t records_ = 0;
  uint32_t text_ = 0;
  bool measured_ = false;  // measure succeeded, so write may run
};

// The header of a status-kStatusFailure buffer whose message of `message_len`
// bytes the caller writes at out + kHeaderSize. Split this way so the C ABI
// can report running out of memory without building a std::string.
void write_failure_header(uint32_t message_len, uint8_t* out);

// The record codec both directions share; the adapter's side in C++ (for
// tests and tools, tools/wire_std.*) is built on it.
//
// Whether a stream of `records` records and `text` bytes of text fits the
// format's u32 counts and this host's size_t.
[[nodiscard]] WireError check_fits(uint64_t records, uint64_t text);
// Checks the magic and the version (the first two fields of either header)
// and that the buffer is exactly as long as its header says.
[[nodiscard]] WireError check_header(const uint8_t* data, size_t size, uint64_t n_records, uint32_t text_len);
// Writes the records of a measured stream (balanced, no TokenKind::None),
// each of the `n_runs` runs in `runs` (in order, none overlapping another)
// as one record, and appends their text at text_base + text_offset; returns
// the end of the records.
uint8_t* write_records(const syntax::TokenStream& tokens, const Run* runs, size_t n_runs, uint8_t* rec,
                       uint8_t* text_base, uint32_t& text_offset);
// Reads a record of a kind only the core writes (Kept, Text), for a decoder
// of output buffers: the core itself reads only input, where they are
// refused. `read` appends the tokens the record stands for to `out`.
class OutputKindReader {
 public:
  [[nodiscard]] virtual WireError read(const Record& r, const uint8_t* text, uint32_t text_len,
                                       syntax::TokenStream& out) const = 0;

 protected:
  ~OutputKindReader() = default;
};
// Decodes `count` records into `out`, which is replaced. The caller has
// checked that the records and the text area lie inside the buffer. Kept
// and Text records are refused unless `output` reads them.
[[nodiscard]] WireError decode_records(const uint8_t* rec, uint32_t count, const uint8_t* text, uint32_t text_len,
                                       const OutputKindReader* output, syntax::TokenStream& out);

}  // namespace vortelle::wire
