// The lexer, checked through the token text it produces, its errors with
// their positions, its span table, and its behaviour on deep or random input.
#include "syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "driver.hpp"
#include "syntax/text.hpp"

namespace vortelle::syntax {
namespace {

// One source text and the text its tokens must print as. The printer puts spaces between tokens,
// except after a joint punctuation character and inside a literal, so the expected text also shows
// where the lexer split the input.
struct TextCase {
  const char* in;
  const char* out;
};

// Lexes and prints every case. It returns void because ASSERT_TRUE leaves the function on failure:
// the first input that fails to lex ends the table, while a wrong text is reported and the loop
// goes on.
void check_text(const TextCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].in);
    LexResult r = lex(cases[i].in);
    // The error is read only when the assertion fails, which is the only time the result holds
    // one.
    ASSERT_TRUE(r.ok()) << r.error().line << ":" << r.error().column << ": " << r.error().message;
    EXPECT_TRUE(is_well_formed(r.value().tokens));
    EXPECT_EQ(to_text(r.value().tokens), cases[i].out);
  }
}

// Bytes outside ASCII pass through as written: an e followed by a combining accent is not folded
// into one character. A leading byte order mark vanishes, and a carriage return alone separates
// tokens like any other white space. The mark stands in a literal of its own because the hex
// escape would otherwise take in the letter a after it.
TEST(LexerTest, IdentifiersAndGroups) {
  const TextCase cases[] = {
      {"fn foo_bar() {}", "fn foo_bar ( ) { }"},
      {"f(a, [b], {c})", "f ( a , [ b ] , { c } )"},
      {"_ _x x1", "_ _x x1"},
      {"r#type r#fn r#async", "r#type r#fn r#async"},
      {"h\xC3\xA9llo \xE5\x90\x8D\xE5\x89\x8D e\xCC\x81", "h\xC3\xA9llo \xE5\x90\x8D\xE5\x89\x8D e\xCC\x81"},
      {"\xEF\xBB\xBF"
       "a",
       "a"},
      {"  \t\n\r\n  ", ""},
      {"a\r\nb\rc", "a b c"},
  };
  check_text(cases, std::size(cases));
}

// The printed gaps show the joint flags: `a+-b` gives `+-` without a space because the plus is
// joint to the minus. A comment in between clears the flag, and so does a doc comment, although
// that one leaves tokens behind.
TEST(LexerTest, Punctuation) {
  const TextCase cases[] = {
      {"a::b -> c => d >>= e", "a :: b -> c => d >>= e"},
      {"a + b", "a + b"},
      {"a+-b", "a +- b"},
      {"Vec<Vec<u8>>", "Vec < Vec < u8 >>"},
      {"#[x] #![y] $z ? ~ @ ^ % |", "# [ x ] #! [ y ] $ z ? ~ @ ^ % |"},
      {"a..b ..= ...", "a .. b ..= ..."},
      // A comment between two characters keeps them apart.
      {"a+/* c */-b +// c\n-", "a + - b + -"},
      {"a +/// doc\nb", "a + # [ doc = \" doc\" ] b"},
  };
  check_text(cases, std::size(cases));
}

// A quote starts either a lifetime or a character literal, and the closing quote decides: `'a T`
// is a lifetime, `'a'` is a literal, and `'a'b` is one literal with the suffix b.
TEST(LexerTest, LifetimesAndCharacters) {
  const TextCase cases[] = {
      {"&'a T", "& 'a T"},
      {"<'a, 'b: 'a>", "< 'a , 'b : 'a >"},
      {"'static '_ 'r#a", "'static '_ 'r#a"},
      {"'a' ' ' '\\'' '\\\\' '\\n' '\\u{1F600}' '\xF0\x9F\x98\x80'",
       "'a' ' ' '\\'' '\\\\' '\\n' '\\u{1F600}' '\xF0\x9F\x98\x80'"},
      {"b'x' b'\\'' b'\\x7f'", "b'x' b'\\'' b'\\x7f'"},
      {"'a'b", "'a'b"},
      {"x: &'a mut &'b [u8]", "x : & 'a mut & 'b [ u8 ]"},
  };
  check_text(cases, std::size(cases));
}

// Literals keep their escapes, prefixes, hashes and suffixes as written. The exception is a line
// ending: CR LF inside a string becomes a single LF in the token.
TEST(LexerTest, Strings) {
  const TextCase cases[] = {
      {"\"a\\\"b\" \"\" \"x\\\\\"", "\"a\\\"b\" \"\" \"x\\\\\""},
      {"b\"x\" c\"y\" \"s\"suffix", "b\"x\" c\"y\" \"s\"suffix"},
      {"r\"raw\\\" r#\"a \"b\" c\"# br##\"x\"#y\"## cr\"z\" cr#\"w\"#",
       "r\"raw\\\" r#\"a \"b\" c\"# br##\"x\"#y\"## cr\"z\" cr#\"w\"#"},
      {"\"two\nlines\"", "\"two\nlines\""},
      {"\"crlf\r\nline\"", "\"crlf\nline\""},
      {"\"// not a comment\" \"/* nor */\"", "\"// not a comment\" \"/* nor */\""},
  };
  check_text(cases, std::size(cases));
}

// What follows the dot decides whether it belongs to the number. In `1.` before a space or a
// parenthesis it does; in `1..2`, `1.foo()` and `1.e3` it does not, so those start with the
// integer 1.
TEST(LexerTest, Numbers) {
  const TextCase cases[] = {
      {"0 1_000 0xFF_u8 0o17 0b1010 1u64 0usize", "0 1_000 0xFF_u8 0o17 0b1010 1u64 0usize"},
      {"2.5f32 1e10 1E-3 1.0e+5 1_0.0_1 0x1f32", "2.5f32 1e10 1E-3 1.0e+5 1_0.0_1 0x1f32"},
      {"1. (1.)", "1. ( 1. )"},
      {"1..2 1..=2", "1 .. 2 1 ..= 2"},
      {"1.foo() 1.e3", "1 . foo ( ) 1 . e3"},
      // The compiler's lexer knows nothing of tuple fields.
      {"x.0.1 x.0 .1", "x . 0.1 x . 0 . 1"},
      {"-1", "- 1"},
  };
  check_text(cases, std::size(cases));
}

TEST(LexerTest, Comments) {
  const TextCase cases[] = {
      {"a // c\nb /* x /* nested */ y */ c", "a b c"},
      {"//// four\n/***/ /**/ /*** three */ a", "a"},
      {"/* a */ /* b **/ x", "x"},
      {"a // unterminated line comment at the end", "a"},
  };
  check_text(cases, std::size(cases));
}

// A doc comment becomes the tokens of a doc attribute, with its text escaped into a string
// literal: quotes, backslashes and control characters are escaped, while é stays as it is. The
// text is otherwise kept whole, including the leading stars of a block's lines, with CR LF turned
// into LF.
TEST(LexerTest, DocComments) {
  const TextCase cases[] = {
      {"/// text\nfn f() {}", "# [ doc = \" text\" ] fn f ( ) { }"},
      {"//! inner", "# ! [ doc = \" inner\" ]"},
      {"/** block */", "# [ doc = \" block \" ]"},
      {"/*! inner */", "# ! [ doc = \" inner \" ]"},
      {"///", "# [ doc = \"\" ]"},
      {"///it's \"q\" \\ \t\x01\x7f", "# [ doc = \"it\\'s \\\"q\\\" \\\\ \\t\\u{1}\\u{7f}\" ]"},
      {"/*!\r\n*/", "# ! [ doc = \"\\n\" ]"},
      {"/*!\r\n*/", "# ! [ doc = \"\\n\" ]"},
      {"/// caf\xC3\xA9", "# [ doc = \" caf\xC3\xA9\" ]"},
      {"/** a /* b */ c */", "# [ doc = \" a /* b */ c \" ]"},
      {"/**\n * x\n */", "# [ doc = \"\\n * x\\n \" ]"},
      {"/*!*/", "# ! [ doc = \"\" ]"},
      {"/// a\r\nb", "# [ doc = \" a\" ] b"},
      {"f(/// in a group\nx)", "f ( # [ doc = \" in a group\" ] x )"},
  };
  check_text(cases, std::size(cases));
}

// The flags the printer does not show: an inner doc comment's `!` is not
// joint to its bracket, a lifetime's quote always is.
TEST(LexerTest, JointFlags) {
  LexResult r = lex("//! d\n'a &'b ::");
  ASSERT_TRUE(r.ok());
  const TokenStream& ts = r.value().tokens;
  // The doc comment gives seven tokens (`#`, `!`, `[`, `doc`, `=`, the literal, `]`), each
  // lifetime two, and `&` and the two colons one each: 7 + 2 + 1 + 2 + 2 = 14. The indexes below
  // rest on this count.
  ASSERT_EQ(ts.size(), 14u);
  EXPECT_TRUE(ts[0].is_punct('#') && !ts[0].joint);
  EXPECT_TRUE(ts[1].is_punct('!') && !ts[1].joint);
  EXPECT_TRUE(ts[7].is_punct('\'') && ts[7].joint);
  EXPECT_TRUE(ts[8].is_ident("a"));
  // The ampersand touches the quote in the source and still is not joint, so `&'b` prints as `&
  // 'b`.
  EXPECT_TRUE(ts[9].is_punct('&') && !ts[9].joint);
  EXPECT_TRUE(ts[10].is_punct('\'') && ts[10].joint);
  EXPECT_TRUE(ts[12].is_punct(':') && ts[12].joint);
  EXPECT_TRUE(ts[13].is_punct(':') && !ts[13].joint);
}

// The `r#` prefix is kept in the flag and not in the text, so code that compares words must look
// at both to tell `r#match` from the keyword.
TEST(LexerTest, RawIdentifierKeepsWordAndFlag) {
  LexResult r = lex("r#match 'r#loop");
  ASSERT_TRUE(r.ok());
  const TokenStream& ts = r.value().tokens;
  ASSERT_EQ(ts.size(), 3u);
  EXPECT_EQ(ts[0].kind, TokenKind::Ident);
  EXPECT_EQ(ts[0].text, "match");
  EXPECT_TRUE(ts[0].raw);
  EXPECT_TRUE(ts[1].is_punct('\'') && ts[1].joint);
  EXPECT_EQ(ts[2].text, "loop");
  EXPECT_TRUE(ts[2].raw);
}

// A source text that must not lex, with the exact message and the position it is reported at.
// Lines and columns count from 1.
struct ErrorCase {
  const char* in;
  const char* message;
  uint32_t line;
  uint32_t column;
};

// Columns count characters, not bytes: in `é (]` the bracket is at column 4 although é takes two
// bytes. The position is that of the culprit: the opening delimiter when unclosed, the closing one
// when mismatched, the start of an unterminated literal, but the digit itself in `0b102` (column
// 5) and the `e` of an empty exponent.
TEST(LexerTest, Errors) {
  const ErrorCase cases[] = {
      {"(", "unclosed delimiter: `(`", 1, 1},
      {"a\n  ( [ ]", "unclosed delimiter: `(`", 2, 3},
      {"{ ( }", "mismatched closing delimiter: `}`", 1, 5},
      {")", "unexpected closing delimiter: `)`", 1, 1},
      {"()\n]", "unexpected closing delimiter: `]`", 2, 1},
      {"\xC3\xA9 (]", "mismatched closing delimiter: `]`", 1, 4},
      {"\"abc", "unterminated double quote string", 1, 1},
      {"x\n  b\"abc\\\"", "unterminated double quote byte string", 2, 3},
      {"c\"x", "unterminated C string", 1, 1},
      {" r#\"abc\"", "unterminated raw string", 1, 2},
      {"r##\"a\"#", "unterminated raw string", 1, 1},
      {"br#", "unterminated raw string", 1, 1},
      {"r#$", "found invalid character; only `#` is allowed in raw string delimitation: `$`", 1, 3},
      {"/* a /* b */", "unterminated block comment", 1, 1},
      {"x /** a", "unterminated block doc-comment", 1, 3},
      {"'", "unterminated character literal", 1, 1},
      {"'\n'", "unterminated character literal", 1, 1},
      {"'+", "unterminated character literal", 1, 1},
      {"'\\u{41", "unterminated character literal", 1, 1},
      {"'ab'", "character literal may only contain one codepoint", 1, 1},
      {"'+-'", "character literal may only contain one codepoint", 1, 1},
      {"''", "empty character literal", 1, 1},
      {"'''", "character constant must be escaped: `'`", 1, 1},
      {"'1a", "lifetimes cannot start with a number", 1, 1},
      {"b'", "unterminated byte constant", 1, 1},
      {"b'ab'", "unterminated byte constant", 1, 1},
      {"b''", "empty byte constant", 1, 1},
      {"0x", "no valid digits found for number", 1, 1},
      {"0b_", "no valid digits found for number", 1, 1},
      {"0b102", "invalid digit for a base 2 literal", 1, 5},
      {"0o8", "invalid digit for a base 8 literal", 1, 3},
      {"1e", "expected at least one digit in exponent", 1, 2},
      {"1.5e+x", "expected at least one digit in exponent", 1, 4},
      {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 1, 3},
      {"x\n b\"\r\r\n\"", "bare CR not allowed in string, use `\\r` instead", 2, 4},
      {"r#\"\r\"#", "bare CR not allowed in raw string", 1, 4},
      {"a\n/// x\ry", "bare CR not allowed in doc-comment", 2, 6},
      {"/** \n\r */", "bare CR not allowed in doc-comment", 2, 1},
      {"r#self", "`self` cannot be a raw identifier", 1, 1},
      {"r#_", "`_` cannot be a raw identifier", 1, 1},
      {"'r#crate", "`crate` cannot be a raw identifier", 1, 2},
      {"a \\ b", "unknown start of token: `\\`", 1, 3},
      {"\x01", "unknown start of token: `\\u{1}`", 1, 1},
      {"a\xC2\xA0"
       "b",
       "unknown start of token: `\\u{a0}`", 1, 2},
      {"\xE2\x86\x92", "unknown start of token: `\xE2\x86\x92`", 1, 1},
      {"ab\xFF", "invalid UTF-8", 1, 3},
      {"\n\xC0\x80", "invalid UTF-8", 2, 1},
      {"\xED\xA0\x80", "invalid UTF-8", 1, 1},
      {"\xE2\x82", "invalid UTF-8", 1, 1},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.in);
    LexResult r = lex(c.in);
    ASSERT_FALSE(r.ok()) << to_text(r.value().tokens);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().line, c.line);
    EXPECT_EQ(r.error().column, c.column);
  }
}

TEST(LexerTest, NulByteIsAnErrorNotTheEnd) {
  // The length is passed explicitly because a string built from the bare literal would stop at the
  // NUL byte and lose the b.
  LexResult r = lex(std::string("a\0b", 3));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unknown start of token: `\\u{0}`");
  EXPECT_EQ(r.error().column, 2u);
}

// Checks the range a span stands for. A span is an index into the table of ranges, and the end
// column is the one after the last character: `fn` at the start of a line runs from 1 to 3.
void expect_range(const Lexed& lexed, Span span, uint32_t l1, uint32_t c1, uint32_t l2, uint32_t c2) {
  // Stops this helper before it indexes past the table; the calling test goes on.
  ASSERT_LT(span, lexed.spans.size());
  const SourceRange& r = lexed.spans[span];
  EXPECT_EQ(r.start_line, l1);
  EXPECT_EQ(r.start_column, c1);
  EXPECT_EQ(r.end_line, l2);
  EXPECT_EQ(r.end_column, c2);
}

TEST(LexerTest, Spans) {
  LexResult r = lex("fn f(x: &'a u8) {\n  \xC3\xA9\n}");
  ASSERT_TRUE(r.ok());
  const Lexed& lexed = r.value();
  const TokenStream& ts = lexed.tokens;
  ASSERT_EQ(ts.size(), 13u);
  // Two reserved entries, nine tokens outside the delimiters, and two entries for each of the two
  // groups, one for the whole group and one for its opening delimiter: 2 + 9 + 4 = 15.
  EXPECT_EQ(lexed.spans.size(), 15u);
  // The call site and the mixed site name no source text.
  for (Span reserved : {kCallSite, kMixedSite}) {
    const SourceRange& r = lexed.spans[reserved];
    EXPECT_EQ(r.start_line + r.start_column + r.end_line + r.end_column, 0u);
  }
  EXPECT_EQ(ts[0].span, kFirstInputSpan);
  expect_range(lexed, ts[0].span, 1, 1, 1, 3);  // fn
  expect_range(lexed, ts[1].span, 1, 4, 1, 5);  // f
  ASSERT_TRUE(ts[2].is_open(Delimiter::Parenthesis));
  expect_range(lexed, ts[2].span, 1, 5, 1, 16);      // (x: &'a u8)
  expect_range(lexed, ts[2].open_span, 1, 5, 1, 6);  // (
  // `skip` is the distance from an opening token to its close, so adding it to the index lands on
  // the matching delimiter.
  EXPECT_EQ(ts[2 + ts[2].skip].span, ts[2].span);    // the close carries the group's span
  expect_range(lexed, ts[6].span, 1, 10, 1, 11);     // '
  expect_range(lexed, ts[7].span, 1, 11, 1, 12);     // a
  ASSERT_TRUE(ts[10].is_open(Delimiter::Brace));
  expect_range(lexed, ts[10].span, 1, 17, 3, 2);
  expect_range(lexed, ts[11].span, 2, 3, 2, 4);  // é is one column wide
  // Every token has a span of its own.
  for (size_t i = 1; i < ts.size(); ++i) {
    // A close repeats its group's span, which was numbered before the group's contents, so it can
    // never be greater than the span before it.
    if (ts[i].kind != TokenKind::Close) {
      EXPECT_GT(ts[i].span, ts[i - 1].span) << i;
    }
  }
}

TEST(LexerTest, DocCommentTokensShareTheCommentSpan) {
  LexResult r = lex("x\n  /// d\ny");
  ASSERT_TRUE(r.ok());
  const Lexed& lexed = r.value();
  const TokenStream& ts = lexed.tokens;
  ASSERT_EQ(ts.size(), 8u);
  Span doc = ts[1].span;
  expect_range(lexed, doc, 2, 3, 2, 8);
  // Tokens 1 to 6 are the attribute made from the comment, closing bracket included. None of them
  // has source text of its own, so all point at the whole comment.
  for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(ts[i].span, doc) << i;
  EXPECT_EQ(ts[2].open_span, doc);
}

// A lexer or printer that recursed once per group would risk running out of stack at this depth.
TEST(LexerTest, DeepNesting) {
  const size_t depth = 100000;
  std::string src(depth, '(');
  src += 'x';
  src.append(depth, ')');
  LexResult r = lex(src);
  ASSERT_TRUE(r.ok());
  const TokenStream& ts = r.value().tokens;
  ASSERT_EQ(ts.size(), 2 * depth + 1);
  EXPECT_TRUE(is_well_formed(ts));
  EXPECT_EQ(ts[0].skip, 2 * depth);
  // Each of the 2 * depth + 1 tokens prints as one character, with 2 * depth spaces between them,
  // which makes 4 * depth + 1.
  EXPECT_EQ(to_text(ts).size(), 4 * depth + 1);

  LexResult unclosed = lex(std::string(depth, '['));
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error().message, "unclosed delimiter: `[`");
  // With every bracket left open, the innermost one is reported, and on a single line its column
  // equals the depth.
  EXPECT_EQ(unclosed.error().column, depth);
}

// Random text over an alphabet of characters that start and end tokens: the
// lexer must never crash, must return well-formed streams with valid spans,
// and its printed text must lex back to the same text.
TEST(LexerTest, RandomInputRoundTrips) {
  const char alphabet[] = "ab r#'\"\\/*!.0e19x_+-:<>=()[]{}\n\t,;&$?";
  // The generator starts from a fixed state, so every run tries the same inputs and a failure can
  // be repeated. The state must not be zero, since shifts and exclusive ors would then give zero
  // forever.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  size_t lexed_ok = 0;
  for (int iter = 0; iter < 20000; ++iter) {
    std::string src;
    size_t len = next() % 24;
    // Subtracting one leaves out the NUL that ends the array, so it is never drawn from the
    // alphabet.
    for (size_t i = 0; i < len; ++i) src += alphabet[next() % (sizeof alphabet - 1)];
    // About one input in eight gets an arbitrary last byte. From 0x80 up it is invalid UTF-8 after
    // ASCII text, which exercises the error path.
    if (next() % 8 == 0) src += static_cast<char>(next() % 256);
    LexResult r = lex(src);
    // Most random text need not lex; a rejected input only has to carry a real position, and it
    // takes no part in the round trip.
    if (!r.ok()) {
      EXPECT_GE(r.error().line, 1u) << src;
      EXPECT_GE(r.error().column, 1u) << src;
      continue;
    }
    ++lexed_ok;
    const Lexed& lexed = r.value();
    ASSERT_TRUE(is_well_formed(lexed.tokens)) << src;
    for (const Token& t : lexed.tokens) {
      ASSERT_LT(t.span, lexed.spans.size()) << src;
      // This is checked on every token, not only on opening ones, so `open_span` must hold a valid
      // index everywhere.
      ASSERT_LT(t.open_span, lexed.spans.size()) << src;
    }
    std::string text = to_text(lexed.tokens);
    LexResult again = lex(text);
    ASSERT_TRUE(again.ok()) << src << " printed as " << text << ": " << again.error().message;
    // The texts are compared and not the tokens, because spans of the second pass refer to the
    // printed text. The source itself is no yardstick either, since its comments and spacing are
    // gone after the first pass.
    EXPECT_EQ(to_text(again.value().tokens), text) << src;
  }
  // The alphabet is meant to lex often enough for the round trip to count.
  EXPECT_GT(lexed_ok, 1000u);
}

}  // namespace
}  // namespace vortelle::syntax
