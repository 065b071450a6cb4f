// The buffer codec between the Rust adapter and the core, and the C ABI
// around the expander: round trips of every token shape, deep nesting, and
// malformed buffers that must be rejected with a value rather than trusted.
#include "wire_std.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "driver.hpp"
#include "lib.hpp"

namespace vortelle::wire {
namespace {

using syntax::Delimiter;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;

// Every token kind, every delimiter, raw and plain identifiers, joint and
// alone punctuation, a distinct span everywhere and open spans that differ
// from group spans: `r#type 'a :: -> >> ( [ { «x» } ] ) "s" 1u8`.
TokenStream every_shape() {
  // Spans run from 1 to 19 in order, so a codec that mixes up two tokens or two span fields shows
  // up as a wrong number. The last literal uses 0, the call site, which has to survive the trip
  // like the others.
  TokenStream ts;
  ts.push_back(syntax::make_ident("type", 1, true));
  ts.push_back(syntax::make_punct('\'', true, 2));
  ts.push_back(syntax::make_ident("a", 3));
  ts.push_back(syntax::make_punct(':', true, 4));
  ts.push_back(syntax::make_punct(':', false, 5));
  ts.push_back(syntax::make_punct('-', true, 6));
  ts.push_back(syntax::make_punct('>', false, 7));
  ts.push_back(syntax::make_punct('>', true, 8));
  ts.push_back(syntax::make_punct('>', false, 9));
  // open_group returns the index of the Open, and close_group needs that index back. The groups
  // are therefore closed in the reverse order, innermost first. All four delimiters are nested
  // here, the invisible one included.
  size_t paren = syntax::open_group(ts, Delimiter::Parenthesis, 10, 11);
  size_t bracket = syntax::open_group(ts, Delimiter::Bracket, 12, 13);
  size_t brace = syntax::open_group(ts, Delimiter::Brace, 14, 15);
  size_t none = syntax::open_group(ts, Delimiter::None, 16, 17);
  ts.push_back(syntax::make_ident("x", 18));
  syntax::close_group(ts, none);
  syntax::close_group(ts, brace);
  syntax::close_group(ts, bracket);
  syntax::close_group(ts, paren);
  // The literal's text is its five source bytes: quote, s, backslash, quote, quote. The escape
  // must come back as written and not be interpreted.
  ts.push_back(syntax::make_literal("\"s\\\"\"", 19));
  ts.push_back(syntax::make_literal("1u8", 0));
  return ts;
}

// Compares two streams field by field, spans and group skips included. The size check comes first,
// so the loop never indexes past the end of `actual`. Being an ASSERT, it leaves only this helper
// when it fails, and the calling test goes on.
void expect_same(const TokenStream& expected, const TokenStream& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("token " + std::to_string(i));
    const Token& e = expected[i];
    const Token& a = actual[i];
    EXPECT_EQ(e.kind, a.kind);
    EXPECT_EQ(e.raw, a.raw);
    EXPECT_EQ(e.joint, a.joint);
    EXPECT_EQ(e.ch, a.ch);
    EXPECT_EQ(e.delim, a.delim);
    EXPECT_EQ(e.span, a.span);
    EXPECT_EQ(e.open_span, a.open_span);
    EXPECT_EQ(e.skip, a.skip);
    EXPECT_EQ(e.text, a.text);
  }
}

// Encodes both streams into one input buffer. It uses EXPECT because an ASSERT needs a function
// that returns void, so after a failed encode the caller still receives whatever is in the buffer.
std::vector<uint8_t> input_buffer(const TokenStream& args, const TokenStream& item) {
  std::vector<uint8_t> buffer;
  EXPECT_EQ(encode_input(args, item, buffer), WireError::None);
  return buffer;
}

// Checks the exact size of an input buffer, then decodes it and compares both streams. Identifiers
// and literals put their bytes in the text area, while a punctuation character sits inside its
// record.
TEST(WireRoundTrip, InputCarriesEveryShapeInBothStreams) {
  TokenStream args = {syntax::make_punct('?', false, 20), syntax::make_ident("Send", 21)};
  TokenStream item = every_shape();
  std::vector<uint8_t> buffer = input_buffer(args, item);
  // There are 2 + 20 records, and the text is `Send`, `type`, `a`, `x`, the escaped string and
  // `1u8`, or 4 + 4 + 1 + 1 + 5 + 3 = 18 bytes. No separators, terminators or padding are allowed
  // for.
  EXPECT_EQ(buffer.size(), kHeaderSize + (args.size() + item.size()) * kRecordSize + 4 + 4 + 1 + 1 + 5 + 3);

  // `args2` starts with a leftover token, so decoding has to replace the contents of the streams.
  // If it appended, the size check in expect_same would fail.
  TokenStream args2 = {syntax::make_ident("stale")}, item2;
  ASSERT_EQ(decode_input(buffer.data(), buffer.size(), args2, item2), WireError::None);
  // The streams keep their own copy of the text, not views of the buffer.
  std::fill(buffer.begin(), buffer.end(), uint8_t{'!'});
  // Dropping the storage after overwriting it makes a view left in a token either show `!` bytes
  // or read freed memory, which a memory checker can report.
  buffer = std::vector<uint8_t>();
  expect_same(args, args2);
  expect_same(item, item2);
  EXPECT_TRUE(syntax::is_well_formed(item2));
}

// With no tokens the buffer is the bare header: no records and no text area. Decoding that is a
// success with two empty streams, not a truncation.
TEST(WireRoundTrip, EmptyStreams) {
  std::vector<uint8_t> buffer = input_buffer({}, {});
  EXPECT_EQ(buffer.size(), kHeaderSize);
  TokenStream args, item;
  ASSERT_EQ(decode_input(buffer.data(), buffer.size(), args, item), WireError::None);
  EXPECT_TRUE(args.empty());
  EXPECT_TRUE(item.empty());
}

TEST(WireRoundTrip, OutputCarriesEveryShape) {
  TokenStream tokens = every_shape();
  std::vector<uint8_t> buffer;
  ASSERT_EQ(encode_output(tokens, buffer), WireError::None);
  // 99 is no valid status and `message` holds a leftover, so the checks below pass only if
  // decode_output sets both, clearing the message when the buffer carries tokens.
  uint32_t status = 99;
  TokenStream decoded;
  std::string message = "stale";
  ASSERT_EQ(decode_output(buffer.data(), buffer.size(), status, decoded, message), WireError::None);
  EXPECT_EQ(status, kStatusTokens);
  EXPECT_EQ(message, "");
  expect_same(tokens, decoded);
}

// A failure buffer carries a message and no records. Decoding it still returns WireError::None,
// because the buffer itself is well formed; the failure is told by `status` alone.
TEST(WireRoundTrip, FailureCarriesItsMessage) {
  std::vector<uint8_t> buffer = encode_failure("internal error in vortelle: out of memory");
  uint32_t status = 99;
  TokenStream tokens;
  std::string message;
  ASSERT_EQ(decode_output(buffer.data(), buffer.size(), status, tokens, message), WireError::None);
  EXPECT_EQ(status, kStatusFailure);
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(message, "internal error in vortelle: out of memory");
}

// A Close takes its Open's span when encoded, so a pass that moves a group
// to another span only has to update the Open.
TEST(WireRoundTrip, CloseRepeatsItsOpensSpan) {
  TokenStream tokens;
  size_t open = syntax::open_group(tokens, Delimiter::Brace, 3, 4);
  syntax::close_group(tokens, open);
  // Only the Open is changed, after the group was closed, so the Close in `tokens` is out of date.
  // Both decoded ends must still read 7, while the opening span stays 4.
  tokens[open].span = 7;
  std::vector<uint8_t> buffer;
  ASSERT_EQ(encode_output(tokens, buffer), WireError::None);
  uint32_t status;
  TokenStream decoded;
  std::string message;
  ASSERT_EQ(decode_output(buffer.data(), buffer.size(), status, decoded, message), WireError::None);
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0].span, 7u);
  EXPECT_EQ(decoded[0].open_span, 4u);
  EXPECT_EQ(decoded[1].span, 7u);
}

// 100,000 nested groups of alternating delimiters around one identifier:
// anything recursive in the codec would overflow the stack here.
TEST(WireRoundTrip, HundredThousandNestedGroups) {
  // The test must not recurse either, so the open groups are kept in a vector used as a stack.
  const size_t depth = 100000;
  TokenStream tokens;
  std::vector<size_t> opens;
  // `i % 4` steps through the four Delimiter values, 0 to 3. Each group's span is its depth, so a
  // Close paired with the wrong Open would differ in its span as well as, usually, its delimiter.
  for (size_t i = 0; i < depth; ++i)
    opens.push_back(syntax::open_group(tokens, static_cast<Delimiter>(i % 4), static_cast<uint32_t>(i)));
  tokens.push_back(syntax::make_ident("deep"));
  while (!opens.empty()) {
    syntax::close_group(tokens, opens.back());
    opens.pop_back();
  }

  std::vector<uint8_t> buffer = input_buffer({}, tokens);
  TokenStream args, item;
  ASSERT_EQ(decode_input(buffer.data(), buffer.size(), args, item), WireError::None);
  // One Open and one Close for each level plus the identifier, or 200,001 tokens. `skip` is the
  // distance from an Open to its Close: 200,000 for the outermost at index 0, and 2 for the
  // innermost at index 99,999, whose Close is at 100,001.
  ASSERT_EQ(item.size(), 2 * depth + 1);
  EXPECT_EQ(item[0].skip, 2 * depth);
  EXPECT_EQ(item[depth - 1].skip, 2u);
  EXPECT_EQ(item[depth].text, "deep");
  EXPECT_TRUE(syntax::is_well_formed(item));

  // The decoded stream is sent on through the output codec, so one run covers the depth of both
  // encoders and both decoders. The final comparison is with the original tokens, not with the
  // intermediate ones.
  std::vector<uint8_t> out;
  ASSERT_EQ(encode_output(item, out), WireError::None);
  uint32_t status;
  TokenStream decoded;
  std::string message;
  ASSERT_EQ(decode_output(out.data(), out.size(), status, decoded, message), WireError::None);
  expect_same(tokens, decoded);
}

// The encoders must refuse a stream whose groups do not pair up, and name the kind of mismatch.
// The tokens are built by hand because open_group and close_group are meant for balanced groups.
TEST(WireEncode, RejectsUnbalancedStreams) {
  Token open;
  open.kind = TokenKind::Open;
  open.delim = Delimiter::Brace;
  Token close = open;
  close.kind = TokenKind::Close;
  Token close_paren = close;
  close_paren.delim = Delimiter::Parenthesis;
  // At the mixed site, the tokens cannot go as text, and the writer checks
  // them on its other path.
  Token mixed_open = open, mixed_close = close, mixed_close_paren = close_paren;
  mixed_open.span = mixed_close.span = mixed_close_paren.span = syntax::kMixedSite;
  struct Case {
    const char* name;
    TokenStream tokens;
    WireError expected;
  };
  // The mixed cases cover both paths of the writer, and a group that starts on one and ends on the
  // other. In the last case a balanced group comes first, so it is the second Close, with no group
  // left open, that must be caught.
  const Case cases[] = {
      {"close without open", {close}, WireError::UnmatchedClose},
      {"open without close", {open}, WireError::UnclosedGroup},
      {"brace closed by parenthesis", {open, close_paren}, WireError::MismatchedClose},
      {"mixed-site close without open", {mixed_close}, WireError::UnmatchedClose},
      {"mixed-site open without close", {mixed_open}, WireError::UnclosedGroup},
      {"mixed-site brace closed by parenthesis", {mixed_open, mixed_close_paren}, WireError::MismatchedClose},
      {"brace closed by a mixed-site parenthesis", {open, mixed_close_paren}, WireError::MismatchedClose},
      {"a close too many after a group", {open, close, close}, WireError::UnmatchedClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    size_t size = 0;
    // The same unbalanced stream also serves as the input trees, so building InputTrees has to
    // cope with it too and leave the error for measure to report.
    const InputTrees inputs(c.tokens, {});
    OutputWriter writer(c.tokens, inputs);
    // measure has to find the error itself, since it runs before there is a buffer to write to.
    // The calls below expect the same error from the whole encoder, with the bad stream as output,
    // as args and as item in turn.
    EXPECT_EQ(writer.measure(size), c.expected);
    EXPECT_EQ(encode_output(c.tokens, out), c.expected);
    EXPECT_EQ(encode_input(c.tokens, {}, out), c.expected);
    EXPECT_EQ(encode_input({}, c.tokens, out), c.expected);
  }
}

// A record kind's name, by a switch so that the compiler names it for a new
// kind.
const char* kind_name(uint8_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::Ident:
      return "ident";
    case Kind::Punct:
      return "punct";
    case Kind::Literal:
      return "literal";
    case Kind::Open:
      return "open";
    case Kind::Close:
      return "close";
    case Kind::Kept:
      return "kept";
    case Kind::Text:
      return "text";
  }
  // Reached only for a byte that matches no enumerator, such as one from a damaged record.
  return "unknown";
}

// The output names the input trees it repeats unchanged, by span, so that
// the adapter can hand back the compiler's own trees. The input: args `Send`,
// item `walk 1u8 : ( x ) [ ( y ) ]` with a span each (the group spans and
// their opening spans are distinct), and `dup dup` sharing one span.
TEST(WireOutput, KeptTrees) {
  // Spans are what name the trees, so the tokens meant to be found again each have their own.
  // `dup` twice at 14 and `at_call_site` at 0 are the exceptions: neither span picks out a single
  // input tree, so those tokens must be written out in full.
  TokenStream args = {syntax::make_ident("Send", 2)};
  TokenStream item = {syntax::make_ident("walk", 3), syntax::make_literal("1u8", 4), syntax::make_punct(':', true, 5)};
  size_t params = syntax::open_group(item, Delimiter::Parenthesis, 6, 7);
  item.push_back(syntax::make_ident("x", 8));
  syntax::close_group(item, params);
  size_t outer = syntax::open_group(item, Delimiter::Bracket, 9, 10);
  size_t inner = syntax::open_group(item, Delimiter::Parenthesis, 11, 12);
  item.push_back(syntax::make_ident("y", 13));
  syntax::close_group(item, inner);
  syntax::close_group(item, outer);
  item.push_back(syntax::make_ident("dup", 14));
  item.push_back(syntax::make_ident("dup", 14));
  item.push_back(syntax::make_ident("at_call_site", 0));

  using syntax::make_ident;
  using syntax::make_literal;
  using syntax::make_punct;
  // Builders for the output streams: a group around `inside`.
  auto group = [](TokenStream& out, Delimiter d, syntax::Span span, syntax::Span open_span,
                  std::initializer_list<Token> inside) {
    // The index returned by open_group stays usable while tokens are pushed, where a pointer into
    // the stream might not.
    size_t open = syntax::open_group(out, d, span, open_span);
    for (const Token& t : inside) out.push_back(t);
    syntax::close_group(out, open);
  };
  const Token x = make_ident("x", 8), y = make_ident("y", 13);
  struct Case {
    const char* name;
    // Appends the case's output tokens to an empty stream. `records` is the expected list of kinds
    // and spans in buffer order.
    std::function<void(TokenStream&)> build;
    const char* records;
  };
  const Case cases[] = {
      {"input tokens unchanged",
       [&](TokenStream& o) {
         // Three loose tokens give three Kept records, each naming one tree. Neighbouring input
         // tokens are not joined into a single record.
         o.push_back(item[0]);
         o.push_back(item[1]);
         o.push_back(item[2]);
       },
       "kept 3, kept 4, kept 5"},
      {"an argument", [&](TokenStream& o) { o.push_back(args[0]); }, "kept 2"},
      {"an input span with a new word", [&](TokenStream& o) { o.push_back(make_ident("run", 3)); }, "ident 3"},
      {"made raw", [&](TokenStream& o) { o.push_back(make_ident("walk", 3, true)); }, "ident 3"},
      {"an input literal with new text", [&](TokenStream& o) { o.push_back(make_literal("2u8", 4)); }, "literal 4"},
      {"an input punctuation with new spacing", [&](TokenStream& o) { o.push_back(make_punct(':', false, 5)); },
       "punct 5"},
      {"an input group unchanged", [&](TokenStream& o) { group(o, Delimiter::Parenthesis, 6, 7, {x}); }, "kept 6"},
      // A generated token after a matching one: the fuzzer once found the
      // writer stepping past a null input token here.
      {"an input group with a token added",
       [&](TokenStream& o) {
         // The group no longer equals its input tree, so its Open and Close are written out. The
         // match is then tried again for each token inside, which is why `x` still goes as `kept
         // 8`.
         group(o, Delimiter::Parenthesis, 6, 7, {x, make_punct(',', false, 0)});
       },
       "open 6, kept 8, punct 0, close 6"},
      {"an input group with its token removed", [&](TokenStream& o) { group(o, Delimiter::Parenthesis, 6, 7, {}); },
       "open 6, close 6"},
      {"an input group with a token twice",
       [&](TokenStream& o) {
         // The input tree 8 is named twice. A tree is not used up by its first Kept record.
         group(o, Delimiter::Parenthesis, 6, 7, {x, x});
       },
       "open 6, kept 8, kept 8, close 6"},
      {"an input group with its opening span changed",
       [&](TokenStream& o) { group(o, Delimiter::Parenthesis, 6, 0, {x}); }, "open 6, kept 8, close 6"},
      {"an input group under another delimiter", [&](TokenStream& o) { group(o, Delimiter::Bracket, 6, 7, {x}); },
       "open 6, kept 8, close 6"},
      {"another group's token inside", [&](TokenStream& o) { group(o, Delimiter::Parenthesis, 6, 7, {y}); },
       "open 6, kept 13, close 6"},
      {"a nested group unchanged",
       [&](TokenStream& o) {
         // The outer group and all it holds match the input, so a single record stands for five
         // tokens: the bracket, the parenthesis, `y` and the two Closes. Nothing is written for
         // the inner group.
         size_t open = syntax::open_group(o, Delimiter::Bracket, 9, 10);
         group(o, Delimiter::Parenthesis, 11, 12, {y});
         syntax::close_group(o, open);
       },
       "kept 9"},
      {"an unchanged group inside a changed one",
       [&](TokenStream& o) {
         // Only the added `;` differs. The outer group has to be opened up, but the inner one
         // still goes whole as `kept 11`.
         size_t open = syntax::open_group(o, Delimiter::Bracket, 9, 10);
         group(o, Delimiter::Parenthesis, 11, 12, {y});
         o.push_back(make_punct(';', false, 0));
         syntax::close_group(o, open);
       },
       "open 9, kept 11, punct 0, close 9"},
      {"a changed group inside an unchanged one",
       [&](TokenStream& o) {
         // The outer group's own fields are unchanged, yet it cannot be kept, because a Kept
         // record would bring back the input's single `y`. A change at any depth opens up each
         // group around it.
         size_t open = syntax::open_group(o, Delimiter::Bracket, 9, 10);
         group(o, Delimiter::Parenthesis, 11, 12, {y, y});
         syntax::close_group(o, open);
       },
       "open 9, open 11, kept 13, kept 13, close 11, close 9"},
      {"an input group inside a generated one",
       [&](TokenStream& o) {
         // A group at the call site matches no input tree, but its contents are still compared, so
         // the parenthesis inside goes as `kept 6`.
         size_t open = syntax::open_group(o, Delimiter::Brace, 0, 0);
         group(o, Delimiter::Parenthesis, 6, 7, {x});
         syntax::close_group(o, open);
       },
       "open 0, kept 6, close 0"},
      {"a span two input tokens carry", [&](TokenStream& o) { o.push_back(make_ident("dup", 14)); }, "ident 14"},
      {"an input token at the call site", [&](TokenStream& o) { o.push_back(make_ident("at_call_site", 0)); },
       "ident 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TokenStream out;
    c.build(out);
    std::vector<uint8_t> buffer;
    ASSERT_EQ(encode_output(out, args, item, buffer), WireError::None);
    // The header and the records are copied out with memcpy, as nothing promises that the bytes of
    // the vector are aligned for these structs.
    OutputHeader h;
    std::memcpy(&h, buffer.data(), kHeaderSize);
    std::string records;
    for (uint32_t i = 0; i < h.n_records; ++i) {
      Record r;
      std::memcpy(&r, buffer.data() + kHeaderSize + i * kRecordSize, kRecordSize);
      // For a Kept record the span is the name of the input tree. For the others it is the token's
      // own span, and for a Close that of its Open.
      records += std::string(records.empty() ? "" : ", ") + kind_name(r.kind) + " " + std::to_string(r.span);
    }
    EXPECT_EQ(records, c.records);
    // Decoded against the same input, the output is the stream written.
    uint32_t status = 9;
    TokenStream decoded;
    std::string message;
    ASSERT_EQ(decode_output(buffer.data(), buffer.size(), args, item, status, decoded, message), WireError::None);
    for (Token& t : out)
      if (t.kind == TokenKind::Close) t.span = 0;  // only the Open's span is written
    for (Token& t : decoded)
      if (t.kind == TokenKind::Close) t.span = 0;
    expect_same(out, decoded);
  }
}

// Output streams for the Text run cases, built a token at a time.
struct Out {
  TokenStream tokens;
  // Indices of the groups still open, innermost last, so that close() needs no argument.
  std::vector<size_t> opens;
  // The builder methods return the object itself so that a case can be written as one chain. The
  // chain starts from a temporary, which is copied into the case before it goes away.
  Out& ident(const char* word, syntax::Span span = 0, bool raw = false) {
    tokens.push_back(syntax::make_ident(word, span, raw));
    return *this;
  }
  Out& punct(char ch, bool joint, syntax::Span span = 0) {
    tokens.push_back(syntax::make_punct(ch, joint, span));
    return *this;
  }
  Out& literal(const char* text) {
    tokens.push_back(syntax::make_literal(text, 0));
    return *this;
  }
  // `::name`
  Out& path(const char* name) { return punct(':', true).punct(':', false).ident(name); }
  // Uses one span for both the group and its opening delimiter. Span 0 makes a generated group; a
  // nonzero one makes a group that looks like input.
  Out& open(Delimiter d, syntax::Span span = 0) {
    opens.push_back(syntax::open_group(tokens, d, span, span));
    return *this;
  }
  // Must follow an open() that has not been closed yet: `opens` is not checked for being empty.
  Out& close() {
    syntax::close_group(tokens, opens.back());
    opens.pop_back();
    return *this;
  }
  // Appends a ready-made token with the span it already has, which is how an input token gets into
  // a stream of generated ones.
  Out& token(const Token& t) {
    tokens.push_back(t);
    return *this;
  }
};

// The records of an output buffer, one a line: "text ` :: a `", "kept 2",
// "ident a @0", "punct : joint @0", "open 0 @0", "close 0".
std::string render_records(const std::vector<uint8_t>& buffer) {
  // Reads the raw buffer instead of calling decode_output, because decoding turns Kept and Text
  // records back into tokens and would hide which records were chosen. It checks no bounds, so it
  // is only for buffers the encoder has just made.
  OutputHeader h;
  std::memcpy(&h, buffer.data(), kHeaderSize);
  // The text area follows the last record. The count is widened to size_t first so that the
  // product is not computed in 32 bits.
  const char* text = reinterpret_cast<const char*>(buffer.data()) + kHeaderSize + size_t{h.n_records} * kRecordSize;
  std::string out;
  for (uint32_t i = 0; i < h.n_records; ++i) {
    Record r;
    std::memcpy(&r, buffer.data() + kHeaderSize + i * kRecordSize, kRecordSize);
    // `a` is the offset of the record's text in the text area and `b` its length. The word is
    // built for each kind, but is used only for those that have text.
    const std::string word(text + r.a, r.b);
    const std::string at = " @" + std::to_string(r.span);
    if (!out.empty()) out += "\n";
    switch (static_cast<Kind>(r.kind)) {
      case Kind::Ident:
        // The flag means raw on an identifier and joint on a punctuation.
        out += (r.flag ? "raw " : "ident ") + word + at;
        break;
      case Kind::Punct:
        out += std::string("punct ") + static_cast<char>(r.ch) + (r.flag ? " joint" : "") + at;
        break;
      case Kind::Literal:
        out += "literal " + word + at;
        break;
      case Kind::Open:
        // `ch` holds the Delimiter as a number: 0 for parentheses, 1 for braces, 2 for brackets
        // and 3 for the invisible group.
        out += "open " + std::to_string(r.ch) + at;
        break;
      case Kind::Close:
        out += "close " + std::to_string(r.ch);
        // The span is left out here, unlike for an Open.
        break;
      case Kind::Kept:
        out += "kept " + std::to_string(r.span);
        break;
      case Kind::Text:
        // The backquotes make the spaces at both ends of a run visible in the expected strings.
        out += "text `" + word + "`";
        break;
    }
  }
  return out;
}

// Runs of generated tokens go as source text for the compiler to lex, when
// the text reads back as exactly those tokens, and the others token by token
// beside them. Each case's buffer must also decode (the runs lexed back) to
// the stream it was written from.
TEST(WireOutput, RunsOfTokens) {
  // The two input tokens are at spans 2 and 3. The generated tokens in the cases are at 0, so even
  // an `x` among them is not taken for the input's `x`.
  TokenStream item = {syntax::make_ident("walk", 2), syntax::make_ident("x", 3)};
  const Token walk = item[0];
  const Delimiter paren = Delimiter::Parenthesis, brace = Delimiter::Brace, none = Delimiter::None;
  struct Case {
    const char* name;
    Out out;
    const char* records;
  };
  // In a run each token is followed by a space, except an opening delimiter and a joint
  // punctuation, so `f`, `(`, `a`, `,`, `b`, `)` become ` f (a , b ) `. The least length is four
  // tokens: `:: pin` is three and goes as records, `Box :: pin` is four and goes as text. A token
  // that cannot be text ends the run, and what remains on each side is measured by itself; this is
  // why the literal in `:: a 1 :: b` leaves two runs of three and no text at all.
  const Case cases[] = {
      {"a run of generated tokens", Out().path("core").path("pin").path("Pin"), "text ` :: core :: pin :: Pin `"},
      {"a run too short for text", Out().path("pin"), "punct : joint @0\npunct : @0\nident pin @0"},
      {"the shortest run as text", Out().ident("Box").path("pin"), "text ` Box :: pin `"},
      {"runs either side of an input token", Out().path("a").path("b").token(walk).path("c").path("d"),
       "text ` :: a :: b `\nkept 2\ntext ` :: c :: d `"},
      {"a generated group goes in whole", Out().ident("f").open(paren).ident("a").punct(',', false).ident("b").close(),
       "text ` f (a , b ) `"},
      {"a generated group holding an input token", Out().ident("f").ident("g").open(paren).token(walk).close(),
       "ident f @0\nident g @0\nopen 0 @0\nkept 2\nclose 0"},
      {"an input group around generated tokens", Out().open(brace, 3).path("a").path("b").close(),
       "open 1 @3\ntext ` :: a :: b `\nclose 1"},
      {"an invisible group is never text", Out().open(none).path("a").path("b").close(),
       "open 3 @0\ntext ` :: a :: b `\nclose 3"},
      {"a lifetime", Out().punct('\'', true).ident("vortelle").punct('+', false).ident("Send"),
       "text ` 'vortelle + Send `"},
      {"a lone apostrophe", Out().punct('\'', false).path("a").path("b"), "punct ' @0\ntext ` :: a :: b `"},
      {"an apostrophe joint to punctuation", Out().punct('\'', true).punct(':', false).path("a").path("b"),
       "punct ' joint @0\ntext ` : :: a :: b `"},
      {"joint before an apostrophe", Out().punct('&', true).punct('\'', true).ident("a").path("b"),
       "punct & joint @0\ntext ` 'a :: b `"},
      {"joint before an input token", Out().path("a").path("b").punct(':', true).token(walk),
       "text ` :: a :: b `\npunct : joint @0\nkept 2"},
      {"joint at the end of a group", Out().path("a").open(paren).punct('-', true).close(),
       "punct : joint @0\npunct : @0\nident a @0\nopen 0 @0\npunct - joint @0\nclose 0"},
      {"joint at the end", Out().path("a").path("b").punct('-', true), "text ` :: a :: b `\npunct - joint @0"},
      {"slashes that would open a comment", Out().punct('/', true).punct('/', false).path("a").path("b"),
       "punct / joint @0\ntext ` / :: a :: b `"},
      {"slash and star", Out().punct('/', true).punct('*', false).path("a").path("b"),
       "punct / joint @0\ntext ` * :: a :: b `"},
      {"star and slash", Out().punct('*', true).punct('/', false).path("a").path("b"),
       "punct * joint @0\ntext ` / :: a :: b `"},
      {"two joint dashes", Out().punct('-', true).punct('-', false).path("a").path("b"),
       "punct - joint @0\ntext ` - :: a :: b `"},
      {"two joint hashes", Out().punct('#', true).punct('#', false).path("a").path("b"),
       "punct # joint @0\ntext ` # :: a :: b `"},
      {"a shebang-like start", Out().punct('#', true).punct('!', false).ident("a").ident("b"), "text ` #! a b `"},
      {"joint chains", Out().punct('.', true).punct('.', true).punct('=', false).ident("a"), "text ` ..= a `"},
      {"generated literals are never text", Out().path("a").literal("1").path("b"),
       "punct : joint @0\npunct : @0\nident a @0\nliteral 1 @0\npunct : joint @0\npunct : @0\nident b @0"},
      {"mixed-site names are built one by one",
       Out().ident("let").ident("__a", syntax::kMixedSite).punct('=', false).ident("x").ident("y").ident("z"),
       "ident let @0\nident __a @1\ntext ` = x y z `"},
      {"raw identifiers are not text", Out().ident("type", 0, true).path("a").path("b"),
       "raw type @0\ntext ` :: a :: b `"},
      {"words that are not plain ASCII identifiers",
       Out().ident("$crate").ident("\xC3\xA9t\xC3\xA9").path("a").path("b"),
       "ident $crate @0\nident \xC3\xA9t\xC3\xA9 @0\ntext ` :: a :: b `"},
      {"an empty output", Out(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer;
    // The args are empty, so a Kept record can only refer to `item`. The same two streams must be
    // given to decode_output below, or the spans would name nothing.
    ASSERT_EQ(encode_output(c.out.tokens, {}, item, buffer), WireError::None);
    EXPECT_EQ(render_records(buffer), c.records);
    uint32_t status = 9;
    TokenStream decoded;
    std::string message;
    ASSERT_EQ(decode_output(buffer.data(), buffer.size(), {}, item, status, decoded, message), WireError::None);
    // The case is const, so the Close spans are cleared in a copy. As in KeptTrees, they take no
    // part in the comparison.
    TokenStream expected = c.out.tokens;
    for (Token& t : expected)
      if (t.kind == TokenKind::Close) t.span = 0;
    for (Token& t : decoded)
      if (t.kind == TokenKind::Close) t.span = 0;
    expect_same(expected, decoded);
  }
}

// A case of tests/wire/text_runs.txt, the table the adapter's test reads.
struct TextRunCase {
  std::string verdict;  // written, accepted or refused
  // The text between the outer bars, spaces included, with its escapes undone.
  std::string text;
};

// Reads lines of the form `verdict | text |`, skipping empty ones and those that start with `#`.
// Bad lines are reported with EXPECT, since the function returns a value, and the reading goes on
// to the next line.
std::vector<TextRunCase> text_run_cases() {
  std::ifstream in(VORTELLE_TEXT_RUNS);
  EXPECT_TRUE(in) << "cannot read " << VORTELLE_TEXT_RUNS;
  std::vector<TextRunCase> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // The text runs from the first bar to the last, so it may itself contain bars without an
    // escape.
    const size_t first = line.find('|'), last = line.rfind('|');
    EXPECT_TRUE(first != std::string::npos && first < last) << "no run in " << line;
    // The check above does not stop the function, so a line without two bars has to be skipped
    // here before its positions are used.
    if (first == std::string::npos || first >= last) continue;
    TextRunCase c;
    // Cuts the padding before the bar. In `written  | a |` the bar is at 9 and the last byte
    // before it that is not a space at 6, so the first 7 bytes are taken. A line with nothing
    // before its bar gives something that is no verdict and fails the check further down.
    c.verdict = line.substr(0, line.find_last_not_of(' ', first - 1) + 1);
    for (size_t k = first + 1; k < last; ++k) {
      if (line[k] != '\\') {
        c.text += line[k];
        continue;
      }
      // Reading one byte ahead stays inside the line, because `k` is below `last`. A backslash
      // right before the closing bar picks up the bar itself and is reported as an unknown escape.
      const char e = line[++k];
      EXPECT_TRUE(e == 'n' || e == '\\') << "unknown escape in " << line;
      c.text += e == 'n' ? '\n' : e;
    }
    EXPECT_TRUE(c.verdict == "written" || c.verdict == "accepted" || c.verdict == "refused") << line;
    cases.push_back(c);
  }
  // Without this check, an unreadable or empty table would leave the test that loops over the
  // cases with nothing to do, and it would pass.
  EXPECT_GT(cases.size(), 1u) << "the table is read";
  return cases;
}

// Bytes from 0x80 up count as word bytes, so a UTF-8 letter of several bytes stays in one word.
// The parameter is unsigned because std::isalnum is undefined for negative values.
bool is_word_byte(unsigned char c) { return c >= 0x80 || c == '_' || std::isalnum(c) != 0; }

// The tokens `text` stands for, all at the call site, read the way the
// writer writes them: after a leading space, a word, a delimiter, or a
// punctuation joint to a byte right after it that is not a space. False
// for text the writer could not have written for any tokens (no leading
// space, unbalanced groups).
bool tokens_of(const std::string& text, TokenStream& out) {
  if (text.empty() || text[0] != ' ') return false;
  // The position of a character in these strings is the value of its Delimiter, so both must keep
  // the order of the enum: parenthesis 0, brace 1, bracket 2. The invisible group has no character
  // and cannot occur in a run.
  static const char kOpen[] = "({[", kClose[] = ")}]";  // by Delimiter
  std::vector<size_t> opens;
  for (size_t k = 1; k < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c == ' ') {
      ++k;
    } else if (is_word_byte(c)) {
      // Takes the longest stretch of word bytes. A word that begins with a digit, such as `1u8`,
      // becomes an identifier here too, not a literal.
      size_t end = k;
      while (end < text.size() && is_word_byte(static_cast<unsigned char>(text[end]))) ++end;
      // The identifier is made with a stand-by word, then given the bytes from `k` to `end`, which
      // `out` copies, so that the token does not depend on `text` staying alive.
      Token t = syntax::make_ident("_", syntax::kCallSite);
      t.text = out.copy_text(text.data() + k, static_cast<uint32_t>(end - k));
      out.push_back(t);
      k = end;
    } else if (const char* open = std::strchr(kOpen, c)) {
      const Delimiter d = static_cast<Delimiter>(open - kOpen);
      opens.push_back(syntax::open_group(out, d, syntax::kCallSite, syntax::kCallSite));
      ++k;
    } else if (const char* close = std::strchr(kClose, c)) {
      // The test for an open group must come first, as `opens.back()` on an empty vector is
      // undefined. A false return leaves the tokens read so far in `out`, so the caller must not
      // use them.
      if (opens.empty() || out[opens.back()].delim != static_cast<Delimiter>(close - kClose)) return false;
      syntax::close_group(out, opens.back());
      opens.pop_back();
      ++k;
    } else {
      ++k;
      // In ` :: a` the first colon is followed by a colon and is joint; the second is followed by
      // a space and is alone. A punctuation that ends the text is alone as well.
      const bool joint = k < text.size() && text[k] != ' ';
      out.push_back(syntax::make_punct(static_cast<char>(c), joint, syntax::kCallSite));
    }
  }
  // A group still open at the end means the text is unbalanced.
  return opens.empty();
}

// The core's side of the text-run rule, on the table the adapter's test
// shares: the tokens of a `written` case go as one Text record of exactly
// that text, and those of any other case never do. A case shorter than a
// Text record's least length is repeated until it is long enough.
TEST(WireOutput, TextRuns) {
  for (const TextRunCase& c : text_run_cases()) {
    SCOPED_TRACE("`" + c.text + "`");
    TokenStream once;
    if (!tokens_of(c.text, once)) {
      // Text that cannot be split into tokens needs no encoding: it is enough that the table does
      // not claim the writer produces it.
      EXPECT_NE(c.verdict, "written") << "the writer cannot have written it";
      continue;
    }
    std::string text = c.text;
    // Each repeat drops the leading space, since the text so far supplies the gap. With a least
    // length of four, the three tokens of ` :: a ` are repeated once to give ` :: a :: a `. The
    // test for zero keeps a case without tokens from looping forever.
    for (size_t n = once.size(); n != 0 && n < kMinTextRun; n += once.size()) text += c.text.substr(1);
    TokenStream tokens;
    ASSERT_TRUE(tokens_of(text, tokens));
    std::vector<uint8_t> buffer;
    // Some refused cases may hold tokens that the encoder rejects. That counts as not being sent
    // as text, so it leaves `records` empty instead of failing the test; for a `written` case the
    // comparison below then fails.
    const bool encoded = encode_output(tokens, buffer) == WireError::None;
    const std::string records = encoded ? render_records(buffer) : std::string();
    const std::string whole_run = "text `" + text + "`";
    if (c.verdict == "written") {
      EXPECT_EQ(records, whole_run);
    } else {
      // The line breaks added on both sides make the search match a complete record line, not a
      // part of a longer one. The run may still go in pieces, as long as it does not go whole.
      EXPECT_EQ(("\n" + records + "\n").find("\n" + whole_run + "\n"), std::string::npos) << records;
    }
  }
}

// Sets the u32 at `offset` in the first record of an output buffer (its
// fields: kind, flag, ch, reserved, then span, a, b).
void set_first_record_field(std::vector<uint8_t>& buffer, size_t offset, uint32_t v) {
  // The offsets in use are 4 for the span, 8 for `a` and 12 for `b`. The field is written with
  // memcpy because the vector's bytes need not be aligned for a u32.
  std::memcpy(buffer.data() + kHeaderSize + offset, &v, sizeof v);
}

TEST(WireOutput, KeptRecordsAreChecked) {
  // The same stream is passed as output and as args, so the result is a single Kept record with
  // span 2 and no text, which the size check confirms. The mutations below rely on that record
  // being the first.
  TokenStream item = {syntax::make_ident("f", 2)};
  std::vector<uint8_t> valid;
  ASSERT_EQ(encode_output(item, item, {}, valid), WireError::None);
  ASSERT_EQ(valid.size(), kHeaderSize + kRecordSize);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> mutate;
    // What decoding says when it is given the input trees, and when it is not. Without them a Kept
    // record is an unknown kind whatever its fields hold, so the kind is judged before the fields.
    WireError with_input, without_input;
  };
  const Case cases[] = {
      {"valid", [](std::vector<uint8_t>&) {}, WireError::None, WireError::BadKind},
      {"no such input tree", [](std::vector<uint8_t>& b) { set_first_record_field(b, 4, 3); }, WireError::BadKept,
       WireError::BadKind},
      {"the call site", [](std::vector<uint8_t>& b) { set_first_record_field(b, 4, 0); }, WireError::BadKept,
       WireError::BadKind},
      {"a flag", [](std::vector<uint8_t>& b) { b[kHeaderSize + 1] = 1; }, WireError::BadField, WireError::BadKind},
      {"a text range", [](std::vector<uint8_t>& b) { set_first_record_field(b, 12, 1); }, WireError::BadField,
       WireError::BadKind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so one fault never hides another.
    std::vector<uint8_t> buffer = valid;
    c.mutate(buffer);
    uint32_t status;
    TokenStream tokens;
    std::string message;
    EXPECT_EQ(decode_output(buffer.data(), buffer.size(), item, {}, status, tokens, message), c.with_input);
    EXPECT_EQ(decode_output(buffer.data(), buffer.size(), status, tokens, message), c.without_input);
  }
  // The core never reads one in its input.
  TokenStream a, i;
  // With empty args the first record is the item's identifier, and its first byte is the kind.
  // Kept and Text are valid in an output only, so both must be refused here.
  std::vector<uint8_t> input = input_buffer({}, item);
  input[kHeaderSize] = static_cast<uint8_t>(Kind::Kept);
  EXPECT_EQ(decode_input(input.data(), input.size(), a, i), WireError::BadKind);
  input[kHeaderSize] = static_cast<uint8_t>(Kind::Text);
  EXPECT_EQ(decode_input(input.data(), input.size(), a, i), WireError::BadKind);
}

// A fault made in a copy of a valid output buffer, and what decoding says.
struct OutputFault {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> mutate;
  WireError expected;
};

// Decodes without input trees, so it suits buffers that have no Kept record. `valid` is copied for
// each fault and is never changed itself.
void expect_output_faults(const std::vector<uint8_t>& valid, const std::vector<OutputFault>& faults) {
  for (const OutputFault& f : faults) {
    SCOPED_TRACE(f.name);
    std::vector<uint8_t> buffer = valid;
    f.mutate(buffer);
    uint32_t status;
    TokenStream tokens;
    std::string message;
    EXPECT_EQ(decode_output(buffer.data(), buffer.size(), status, tokens, message), f.expected);
  }
}

// A Text record must lie in the text area, sit at the call site and lex.
TEST(WireOutput, TextRecordsAreChecked) {
  std::vector<uint8_t> valid;
  ASSERT_EQ(encode_output(Out().path("a").path("b").tokens, valid), WireError::None);
  // Makes sure the buffer really starts with a Text record, or the faults below would be testing
  // some other kind.
  ASSERT_EQ(render_records(valid), "text ` :: a :: b `");
  // The run is 11 bytes long, so a length of 99 reaches past the text area, and a length of 0 is
  // refused too. The last fault puts a quote over the final space, which starts a string literal
  // that never ends.
  expect_output_faults(
      valid, {
                 {"past the text area", [](std::vector<uint8_t>& b) { set_first_record_field(b, 12, 99); },
                  WireError::BadText},
                 {"empty", [](std::vector<uint8_t>& b) { set_first_record_field(b, 12, 0); }, WireError::BadText},
                 {"not at the call site", [](std::vector<uint8_t>& b) { set_first_record_field(b, 4, 2); },
                  WireError::BadField},
                 {"a flag", [](std::vector<uint8_t>& b) { b[kHeaderSize + 1] = 1; }, WireError::BadField},
                 {"text that does not lex", [](std::vector<uint8_t>& b) { b.back() = '"'; }, WireError::BadTextRun},
             });
}

// Field access into a buffer made by input_buffer: record i starts at
// kHeaderSize + i * kRecordSize.
uint8_t* record(std::vector<uint8_t>& b, size_t i) { return b.data() + kHeaderSize + i * kRecordSize; }
// Writes a u32 at any address, aligned or not; the header fields are set with it too.
void put(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

TEST(WireDecode, RejectsMalformedInput) {
  // args: `Send`; item: `f ( ; ) "s"`. Records 0..5, text "Sendf\"s\"".
  TokenStream args = {syntax::make_ident("Send", 1)};
  // The records are 0 `Send`, 1 `f`, 2 the Open, 3 `;`, 4 the Close and 5 the literal. The cases
  // below address them by these numbers, so a change to the streams means renumbering the cases.
  TokenStream item = {syntax::make_ident("f", 2)};
  size_t open = syntax::open_group(item, Delimiter::Parenthesis, 3, 4);
  item.push_back(syntax::make_punct(';', false, 5));
  syntax::close_group(item, open);
  item.push_back(syntax::make_literal("\"s\"", 6));
  const std::vector<uint8_t> valid = input_buffer(args, item);
  // `Send` is at offset 0 of the text, `f` at 4 and the literal at 5, 8 bytes in all.
  const size_t text_len = 4 + 1 + 3;
  ASSERT_EQ(valid.size(), kHeaderSize + 6 * kRecordSize + text_len);

  using Mutate = std::function<void(std::vector<uint8_t>&)>;
  struct Case {
    const char* name;
    Mutate mutate;
    WireError expected;
  };
  // The header has the magic at 0, the version at 4, the record counts of args and item at 8 and
  // 12, and the text length at 16. Each case aims at one check, so its other fields must stay
  // valid or a different error would be reported. For the text offset that wraps, 0xFFFFFFFF + 1
  // is 0 in 32 bits and would seem to lie inside the text. Likewise 0x10000000 records of 16 bytes
  // take 2^32 bytes, which is 0 in 32 bits.
  const Case cases[] = {
      {"unchanged", [](std::vector<uint8_t>&) {}, WireError::None},
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, WireError::BadMagic},
      {"bad version", [](std::vector<uint8_t>& b) { put(b.data() + 4, kVersion + 1); }, WireError::BadVersion},
      {"empty buffer", [](std::vector<uint8_t>& b) { b.clear(); }, WireError::Truncated},
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(kHeaderSize - 1); }, WireError::Truncated},
      {"truncated records", [](std::vector<uint8_t>& b) { b.resize(kHeaderSize + 3 * kRecordSize); },
       WireError::Truncated},
      {"truncated text", [](std::vector<uint8_t>& b) { b.pop_back(); }, WireError::Truncated},
      {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }, WireError::TrailingBytes},
      {"text length beyond the buffer", [](std::vector<uint8_t>& b) { put(b.data() + 16, text_len + 1); },
       WireError::Truncated},
      {"record counts that overflow 32 bits",
       [](std::vector<uint8_t>& b) {
         // Added in 32 bits, the two counts would wrap to 0xFFFFFFFE, so the sum has to be formed
         // in a wider type before it is compared with the buffer's size.
         put(b.data() + 8, 0xFFFFFFFFu);
         put(b.data() + 12, 0xFFFFFFFFu);
       },
       WireError::Truncated},
      {"record count whose size overflows 32 bits", [](std::vector<uint8_t>& b) { put(b.data() + 12, 0x10000000u); },
       WireError::Truncated},
      {"text range past the end", [](std::vector<uint8_t>& b) { put(record(b, 1) + 12, text_len); },
       WireError::BadText},
      {"text offset that wraps", [](std::vector<uint8_t>& b) { put(record(b, 1) + 8, 0xFFFFFFFFu); },
       WireError::BadText},
      {"empty identifier", [](std::vector<uint8_t>& b) { put(record(b, 0) + 12, 0); }, WireError::BadText},
      {"empty literal", [](std::vector<uint8_t>& b) { put(record(b, 5) + 12, 0); }, WireError::BadText},
      {"unknown kind", [](std::vector<uint8_t>& b) { record(b, 3)[0] = 5; }, WireError::BadKind},
      {"nonzero reserved byte", [](std::vector<uint8_t>& b) { record(b, 3)[3] = 1; }, WireError::BadField},
      {"identifier flag above 1", [](std::vector<uint8_t>& b) { record(b, 1)[1] = 2; }, WireError::BadField},
      {"raw literal flag", [](std::vector<uint8_t>& b) { record(b, 5)[1] = 1; }, WireError::BadField},
      {"identifier with a character", [](std::vector<uint8_t>& b) { record(b, 1)[2] = 'x'; }, WireError::BadField},
      {"punctuation with text", [](std::vector<uint8_t>& b) { put(record(b, 3) + 12, 1); }, WireError::BadField},
      {"open with a length", [](std::vector<uint8_t>& b) { put(record(b, 2) + 12, 1); }, WireError::BadField},
      {"close with a field", [](std::vector<uint8_t>& b) { put(record(b, 4) + 8, 1); }, WireError::BadField},
      {"punctuation NUL", [](std::vector<uint8_t>& b) { record(b, 3)[2] = 0; }, WireError::BadPunct},
      {"punctuation space", [](std::vector<uint8_t>& b) { record(b, 3)[2] = ' '; }, WireError::BadPunct},
      {"punctuation DEL", [](std::vector<uint8_t>& b) { record(b, 3)[2] = 0x7F; }, WireError::BadPunct},
      {"punctuation beyond ASCII", [](std::vector<uint8_t>& b) { record(b, 3)[2] = 0xC3; }, WireError::BadPunct},
      // Printable, but no punctuation the compiler makes.
      {"punctuation letter", [](std::vector<uint8_t>& b) { record(b, 3)[2] = 'a'; }, WireError::BadPunct},
      {"punctuation quote", [](std::vector<uint8_t>& b) { record(b, 3)[2] = '"'; }, WireError::BadPunct},
      {"punctuation bracket", [](std::vector<uint8_t>& b) { record(b, 3)[2] = '('; }, WireError::BadPunct},
      {"open with delimiter 4", [](std::vector<uint8_t>& b) { record(b, 2)[2] = 4; }, WireError::BadDelimiter},
      {"close with delimiter 4", [](std::vector<uint8_t>& b) { record(b, 4)[2] = 4; }, WireError::BadDelimiter},
      {"close of another delimiter", [](std::vector<uint8_t>& b) { record(b, 4)[2] = 1; }, WireError::MismatchedClose},
      {"close of another span", [](std::vector<uint8_t>& b) { put(record(b, 4) + 4, 9); }, WireError::MismatchedClose},
      {"close turned into an open", [](std::vector<uint8_t>& b) { record(b, 4)[0] = 3; }, WireError::UnclosedGroup},
      {"open turned into a close",
       [](std::vector<uint8_t>& b) {
         // Kind 4 is a Close. An Open keeps its opening span in the field at offset 8, where a
         // Close must have zero, so the field is cleared; otherwise the answer would be BadField
         // and the balance would not be tested.
         record(b, 2)[0] = 4;
         put(record(b, 2) + 8, 0);
       },
       WireError::UnmatchedClose},
      // Moving the split between the streams into the group: each stream
      // must be balanced on its own, even when the two together are.
      {"args ending inside a group",
       [](std::vector<uint8_t>& b) {
         // The counts were 1 and 5 and become 3 and 3. The total is still 6, so the size checks
         // pass, but args is now `Send f (` and ends with its group open.
         put(b.data() + 8, 3);
         put(b.data() + 12, 3);
       },
       WireError::UnclosedGroup},
      {"args starting with a close",
       [](std::vector<uint8_t>& b) {
         // `Send` becomes a Close at the very start of args. Its text offset and length are
         // cleared so that the record is valid in itself and only the missing Open is wrong.
         record(b, 0)[0] = 4;
         put(record(b, 0) + 8, 0);
         put(record(b, 0) + 12, 0);
       },
       WireError::UnmatchedClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> buffer = valid;
    c.mutate(buffer);
    TokenStream a, i;
    // After clear() a vector may still return a non-null pointer, so the empty case passes nullptr
    // explicitly: a null buffer of length zero must be reported as truncated without being read.
    EXPECT_EQ(decode_input(buffer.empty() ? nullptr : buffer.data(), buffer.size(), a, i), c.expected);
  }
}

TEST(WireDecode, RejectsMalformedOutput) {
  std::vector<uint8_t> valid;
  // No input trees are given, so the output is one Ident record and the single text byte `f`.
  // Removing the last byte therefore cuts the text short.
  ASSERT_EQ(encode_output({syntax::make_ident("f", 1)}, valid), WireError::None);
  expect_output_faults(
      valid, {
                 {"unknown status", [](std::vector<uint8_t>& b) { put(b.data() + 8, 2); }, WireError::BadStatus},
                 {"failure with records", [](std::vector<uint8_t>& b) { put(b.data() + 8, kStatusFailure); },
                  WireError::BadField},
                 {"bad magic", [](std::vector<uint8_t>& b) { put(b.data(), 0); }, WireError::BadMagic},
                 {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }, WireError::Truncated},
             });
}

// The C ABI: whatever arrives, an answer comes back as a buffer.
struct Expanded {
  // Neither -1 nor 99 is a value the tests expect, so a field that is never set cannot pass for an
  // answer.
  int32_t code = -1;
  uint32_t status = 99;
  TokenStream tokens;
  std::string message;
};

// Runs one request through the C ABI and decodes the reply. Code 0 means that there is a reply
// buffer, even if what it carries is a failure message; with any other code the output pointer
// must be null.
Expanded call_expand(const std::vector<uint8_t>& input) {
  Expanded result;
  uint8_t* output = reinterpret_cast<uint8_t*>(&result);  // must be overwritten
  size_t output_len = 12345;
  // The length also starts as a wrong value. Both are overwritten by the call, and the pair is
  // what has to go back to vortelle_v1_free.
  result.code = vortelle_v1_expand(input.data(), input.size(), &output, &output_len);
  if (result.code == 0) {
    EXPECT_EQ(
        decode_reply(input.data(), input.size(), output, output_len, result.status, result.tokens, result.message),
        WireError::None);
  } else {
    EXPECT_EQ(output, nullptr);
  }
  // Called on both paths, so freeing a null output has to be allowed. The callers read `result`
  // after this, so its tokens and message must not point into the freed buffer.
  vortelle_v1_free(output, output_len);
  return result;
}

TEST(CAbi, MalformedInputBecomesAFailureMessage) {
  struct Case {
    const char* name;
    std::vector<uint8_t> input;
    const char* message;
  };
  std::vector<uint8_t> bad_magic = input_buffer({}, {syntax::make_ident("f")});
  // Flipping one bit is sure to change the byte, whatever the magic number is.
  bad_magic[0] ^= 1;
  std::vector<uint8_t> bad_kind = input_buffer({}, {syntax::make_ident("f")});
  bad_kind[kHeaderSize] = 9;
  const Case cases[] = {
      {"empty", {}, "internal error in vortelle: malformed input buffer: truncated buffer"},
      {"bad magic", bad_magic, "internal error in vortelle: malformed input buffer: bad magic number"},
      {"bad kind", bad_kind, "internal error in vortelle: malformed input buffer: unknown token kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Expanded result = call_expand(c.input);
    // The call itself succeeds: a malformed input is reported by the status and message inside the
    // reply, not by the return code.
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.status, kStatusFailure);
    // The whole message is compared, so a change to the prefix or to the text for a WireError has
    // to be made here too.
    EXPECT_EQ(result.message, c.message);
  }
}

TEST(CAbi, WellFormedInputComesBackAsTokens) {
  // `fn f() {}` is not async: the answer is a compile error, then the item
  // as written, as tokens.
  TokenStream item = {syntax::make_ident("fn", 1), syntax::make_ident("f", 2)};
  // The two empty groups add an Open and a Close each, which makes the item six tokens long.
  syntax::append_group(item, Delimiter::Parenthesis, {}, 3, 4);
  syntax::append_group(item, Delimiter::Brace, {}, 5, 6);
  Expanded result = call_expand(input_buffer({}, item));
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.status, kStatusTokens);
  // Ten tokens of the compile error, with its message at index 8, then the six of the item from
  // index 10. This has to be an ASSERT, because the lines below index into the stream.
  ASSERT_EQ(result.tokens.size(), 10u + item.size());
  EXPECT_TRUE(result.tokens[2].is_ident("core"));
  EXPECT_EQ(result.tokens[8].text, "\"expected an async function\"");
  EXPECT_TRUE(result.tokens[10].is_ident("fn"));
  // The item's tokens come back with the spans they had in the input, so `f` still has 2.
  EXPECT_EQ(result.tokens[11].span, 2u);
}

TEST(CAbi, NullOutputPointersAreRefused) {
  std::vector<uint8_t> input = input_buffer({}, {});
  size_t len = 0;
  uint8_t* out = nullptr;
  // Without both output pointers there is nowhere to put a reply, so this is refused by the return
  // code. Each pointer is left out in turn while the rest of the call is valid.
  EXPECT_NE(vortelle_v1_expand(input.data(), input.size(), nullptr, &len), 0);
  EXPECT_NE(vortelle_v1_expand(input.data(), input.size(), &out, nullptr), 0);
  // Freeing a null pointer of length zero must do nothing; call_expand depends on this when a call
  // is refused.
  vortelle_v1_free(nullptr, 0);
}

}  // namespace
}  // namespace vortelle::wire
