// The token text printer, on hand-built streams: the cases the lexer cannot
// produce (joint punctuation before a delimiter, invisible groups) included.
#include "syntax/text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "driver.hpp"

namespace vortelle::syntax {
namespace {

// Pins the exact text to_text prints for token streams written out by hand. Each row of the table
// pairs a stream with its expected text; group wraps a stream in one delimiter pair and cat joins
// streams end to end, so the two nest to build any shape a row needs. The single loop in the test
// then prints each stream and compares the whole string, so a space too many or too few fails the
// row.
TokenStream group(Delimiter d, const TokenStream& inner) {
  TokenStream out;
  append_group(out, d, inner);
  return out;
}

// Copies the tokens of each part in order, which leaves no trace of where one part ended. Spacing
// in the printed text therefore comes from the tokens alone. Empty parts add nothing.
TokenStream cat(std::initializer_list<TokenStream> parts) {
  TokenStream out;
  for (const TokenStream& p : parts) out.append(p.begin(), p.end());
  return out;
}

// The name serves only to label a failure.
struct Case {
  const char* name;
  TokenStream tokens;
  const char* text;
};

TEST(TextTest, Cases) {
  // The flag marks a punctuation token as joint, which suppresses the space after it. A joint
  // colon followed by a plain one prints as "::", and the plain one then gets its space before the
  // next word.
  const Token colon_joint = make_punct(':', true);
  const Token colon = make_punct(':', false);
  const Case cases[] = {
      {"empty", {}, ""},
      {"words", {make_ident("pub"), make_ident("fn"), make_ident("f")}, "pub fn f"},
      {"path", {colon_joint, colon, make_ident("core"), colon_joint, colon, make_ident("pin")}, ":: core :: pin"},
      {"alone punct is spaced", {make_ident("a"), make_punct('+', false), make_ident("b")}, "a + b"},
      {"shift", {make_punct('>', true), make_punct('>', false), make_punct('>', false)}, ">> >"},
      {"lifetime", {make_punct('&', false), make_punct('\'', true), make_ident("a"), make_ident("u8")}, "& 'a u8"},
      {"raw identifier", {make_ident("type", kCallSite, true), make_ident("r")}, "r#type r"},
      {"literal as written",
       {make_literal("\"a  b\""), make_literal("1u8"), make_literal("r#\"x\"#")},
       "\"a  b\" 1u8 r#\"x\"#"},
      {"empty groups",
       cat({group(Delimiter::Parenthesis, {}), group(Delimiter::Brace, {}), group(Delimiter::Bracket, {})}),
       "( ) { } [ ]"},
      {"nested groups",
       group(Delimiter::Bracket, group(Delimiter::Brace, group(Delimiter::Parenthesis, {make_ident("x")}))),
       "[ { ( x ) } ]"},
      {"call", cat({{make_ident("f")}, group(Delimiter::Parenthesis, {make_ident("x"), make_punct(',', false)})}),
       "f ( x , )"},
      // Joint glues to whatever comes next, a delimiter included.
      {"joint before close", group(Delimiter::Parenthesis, {make_ident("x"), make_punct(',', true)}), "( x ,)"},
      {"joint before open", cat({{make_punct('#', true)}, group(Delimiter::Bracket, {make_ident("a")})}), "#[ a ]"},
      {"invisible group shows its contents",
       cat({{make_ident("a")}, group(Delimiter::None, {make_ident("b"), make_ident("c")}), {make_ident("d")}}),
       "a b c d"},
      {"empty invisible group", cat({{make_ident("a")}, group(Delimiter::None, {}), {make_ident("d")}}), "a d"},
      {"only invisible", group(Delimiter::None, group(Delimiter::None, {})), ""},
      {"joint across invisible open", cat({{make_punct('\'', true)}, group(Delimiter::None, {make_ident("a")})}), "'a"},
      {"joint across empty invisible group", cat({{make_punct(':', true)}, group(Delimiter::None, {}), {colon}}), "::"},
      {"invisible around groups", group(Delimiter::None, cat({group(Delimiter::Parenthesis, {}), {make_ident("x")}})),
       "( ) x"},
      {"trailing joint", {make_ident("a"), make_punct('-', true)}, "a -"},
  };
  for (const Case& c : cases) {
    // The rows share one EXPECT_EQ, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_text(c.tokens), c.text);
  }
}

}  // namespace
}  // namespace vortelle::syntax
