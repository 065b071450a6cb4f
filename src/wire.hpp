// Wire: the byte buffers that carry token streams across the C ABI between
// the Rust adapter (src/bridge.rs) and the C++ core. This header is the one
// description of the format; src/bridge.rs mirrors its constants and layout and
// pins the same sizes, so a change here is a change there.
//
// Why a flat buffer: a compiler token handle cannot cross a C ABI, and one
// contiguous buffer each way means one call and one allocation per expansion
// instead of a call per token. Spans cross as u32 indices into a table the
// adapter keeps for the length of the call (index 0 is the call site, index
// 1 the mixed site, for names the expansion binds for itself); the
// core never sees a compiler handle.
//
// The adapter knows one piece of syntax, the only exception to the rule that
// it never sees any: an item's body is its last token tree when that is a
// brace group. It sends the body's inner attributes (leading `#![..]`) as
// tokens and everything after them as one identifier with a span index of
// its own, which the core moves without looking inside; where that index
// comes back, the adapter puts the statements back. So the core sees a body
// of one placeholder, and must copy it, never read it.
//
// Both sides live in one process and are built together, so integers are
// native-endian u32 (little-endian on every host we build for). They sit at
// unaligned offsets: read them with memcpy (C++) or from_ne_bytes (Rust).
//
// Input buffer, adapter -> core:
//   header   u32 magic = kMagic ("VRTL": bytes 'V' 'R' 'T' 'L' on a
//                                 little-endian host)
//            u32 version = kVersion
//            u32 n_args   token records of the attribute's arguments
//            u32 n_item   token records of the annotated item
//            u32 text_len bytes in the text area
//   records  (n_args + n_item) records of kRecordSize bytes, args first
//   text     text_len bytes of UTF-8 (identifier and literal text)
//
// Output buffer, core -> adapter:
//   header   u32 magic, u32 version,
//            u32 status   kStatusTokens: records follow;
//                         kStatusFailure: no records, the text is a message
//            u32 n_tokens, u32 text_len
//   records, then text, as above.
//
// Token record, kRecordSize = 16 bytes:
//   offset 0  u8  kind      0 Ident, 1 Punct, 2 Literal, 3 Open, 4 Close
//   offset 1  u8  flag      Ident: raw (`r#type`, text is `type`);
//                           Punct: joint to the next token; otherwise 0
//   offset 2  u8  ch        Punct: the character (printable ASCII);
//                           Open/Close: 0 Parenthesis, 1 Brace, 2 Bracket,
//                           3 None (invisible); otherwise 0
//   offset 3  u8  reserved  0
//   offset 4  u32 span      Ident/Punct/Literal: the token's span;
//                           Open/Close: the whole group's span (a Close
//                           repeats its Open's span)
//   offset 8  u32 a         Ident/Literal: text offset; Open: the span of the
//                           opening delimiter alone; otherwise 0
//   offset 12 u32 b         Ident/Literal: text length; otherwise 0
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

inline constexpr uint32_t kMagic = 0x4C545256;  // 'V' 'R' 'T' 'L' as little-endian bytes
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderSize = 5 * sizeof(uint32_t);
inline constexpr size_t kRecordSize = 16;

inline constexpr uint32_t kStatusTokens = 0;
inline constexpr uint32_t kStatusFailure = 1;

// The header and record as laid out in memory. They are never cast onto the
// buffer (it has no alignment); the structs only pin the layout at compile time.
struct Header {
  uint32_t magic;
  uint32_t version;
  uint32_t count1;  // input: n_args; output: status
  uint32_t count2;  // input: n_item; output: n_tokens
  uint32_t text_len;
};
struct Record {
  uint8_t kind;
  uint8_t flag;
  uint8_t ch;
  uint8_t reserved;
  uint32_t span;
  uint32_t a;
  uint32_t b;
};
static_assert(sizeof(Header) == kHeaderSize, "the wire header is five u32");
static_assert(sizeof(Record) == kRecordSize, "a wire token record is 16 bytes");
static_assert(offsetof(Record, span) == 4 && offsetof(Record, a) == 8 && offsetof(Record, b) == 12,
              "wire record fields sit at offsets 0, 1, 2, 3, 4, 8, 12");

// The first fault found in a buffer, or a reason an encoding is impossible.
enum class WireError : uint8_t {
  None,
  Truncated,      // shorter than its header says
  TrailingBytes,  // longer than its header says
  BadMagic,
  BadVersion,
  BadStatus,        // output status neither kStatusTokens nor kStatusFailure
  BadKind,          // record kind > 4
  BadField,         // a flag, reserved or unused field that is not 0/allowed
  BadDelimiter,     // delimiter > 3
  BadPunct,         // punctuation character not printable ASCII
  BadText,          // text range outside the text area, or empty text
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

// The output buffer for `tokens`, written in two steps so that the C ABI can
// allocate the exact size with malloc and hand the bytes to the adapter
// without a copy. output_size checks that the stream is balanced (by its
// Open/Close order; `skip` is not read) and that everything fits in u32.
[[nodiscard]] WireError output_size(const syntax::TokenStream& tokens, size_t& size);
// Writes exactly `output_size` bytes; only call after output_size succeeded.
void write_output(const syntax::TokenStream& tokens, uint8_t* out);

// The header of a status-kStatusFailure buffer whose message of `message_len`
// bytes the caller writes at out + kHeaderSize. Split this way so the C ABI
// can report running out of memory without building a std::string.
void write_failure_header(uint32_t message_len, uint8_t* out);

// Convenience forms with standard containers, for tests and tools, are in
// wire_std.hpp.

// Decodes an output buffer. On kStatusTokens fills `tokens` (skips included,
// text copied into the stream); on kStatusFailure sets `message` to the
// message inside the buffer and leaves `tokens` empty.
[[nodiscard]] WireError decode_output(const uint8_t* data, size_t size, uint32_t& status, syntax::TokenStream& tokens,
                                      syntax::Text& message);
// The input buffer for two streams, in two steps as for the output.
[[nodiscard]] WireError input_size(const syntax::TokenStream& args, const syntax::TokenStream& item, size_t& size);
void write_input(const syntax::TokenStream& args, const syntax::TokenStream& item, uint8_t* out);

}  // namespace vortelle::wire
