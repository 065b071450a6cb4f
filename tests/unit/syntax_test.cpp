// The syntax library's parts that the expansion leans on: where a cursor's
// errors point, list append, the printing rules for generics and where
// clauses, token templates, and the nesting limit that keeps hostile input
// from exhausting the stack.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "syntax/build.hpp"
#include "syntax/parsers.hpp"

namespace vortelle::syntax {
namespace {

// Source text and its tokens, so that a test can name where a span points.
struct Source {
  std::string text;
  Lexed lexed;
  explicit Source(const char* src) : text(src), lexed(test::lex_or_fail(src)) {}
  const TokenStream& tokens() const { return lexed.tokens; }
  std::string at(Span span) const {
    if (span == kCallSite) return "<call site>";
    if (span >= lexed.spans.size()) return "<span out of range>";
    return test::slice_source(text, lexed.spans[span]);
  }
};

TEST(CursorTest, ErrorsPointAtTheNextToken) {
  struct Case {
    const char* src;
    size_t skip;  // token trees consumed first
    const char* message;
    const char* at;
  };
  const Case cases[] = {
      {"a b", 0, "expected x", "a"},
      {"a b", 1, "expected x", "b"},
      // A group: its opening delimiter.
      {"a (b c)", 1, "expected x", "("},
      {"[b] c", 0, "expected x", "["},
      {"{ b }", 0, "expected x", "{"},
      // Nothing left: the call site, and the message says so.
      {"a b", 2, "unexpected end of input, expected x", "<call site>"},
      {"", 0, "unexpected end of input, expected x", "<call site>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("`") + c.src + "` after " + std::to_string(c.skip));
    Source src(c.src);
    Cursor cur(src.tokens());
    for (size_t i = 0; i < c.skip; ++i) cur.next();
    SyntaxError e = cur.error("expected x");
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(src.at(e.start), c.at);
    EXPECT_EQ(e.start, e.end);
  }
}

TEST(CursorTest, EndOfInputInsideAGroupPointsAtTheGroup) {
  Source src("f(a)");
  Cursor c(src.tokens());
  c.next();
  Cursor inner = c.enter();
  EXPECT_EQ(src.at(inner.error("expected x").start), "a");
  inner.next();
  SyntaxError e = inner.error("expected x");
  EXPECT_EQ(e.message, "unexpected end of input, expected x");
  EXPECT_EQ(src.at(e.start), "(a)");
}

TEST(CursorTest, ExpectEnd) {
  Source src("a (b)");
  Cursor c(src.tokens());
  c.next();
  Status s = c.expect_end();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "unexpected token");
  EXPECT_EQ(src.at(s.error().start), "(");
  c.next();
  EXPECT_TRUE(c.expect_end().ok());
  EXPECT_TRUE(c.eof());
  EXPECT_EQ(c.peek(), nullptr);
}

TEST(CursorTest, StepsOverWholeGroups) {
  Source src("a (b [c] d) e");
  Cursor c(src.tokens());
  EXPECT_TRUE(c.peek_ident("a"));
  EXPECT_TRUE(c.peek_open(Delimiter::Parenthesis, 1));
  EXPECT_TRUE(c.peek_ident("e", 2));
  EXPECT_EQ(c.peek_nth(3), nullptr);
  c.next();
  TokenStream taken;
  c.take_tree(taken);
  EXPECT_EQ(to_text(taken), "( b [ c ] d )");
  EXPECT_TRUE(is_well_formed(taken));
  EXPECT_TRUE(c.peek_ident("e"));
}

// Parse errors of the syntax library, each at the token it is about.
TEST(ParseErrorTest, Positions) {
  struct Case {
    const char* src;
    const char* message;
    const char* at;
  };
  const Case cases[] = {
      {"fn f[] {}", "expected parentheses", "["},
      {"fn f() -> {}", "expected type", "{"},
      {"fn f(x u8) {}", "expected `:`", "u8"},
      {"fn f(x: u8 y: u8) {}", "expected `,`", "y"},
      {"fn f(x: ) {}", "unexpected end of input, expected type", "(x: )"},
      {"fn f(x: *u8) {}", "expected `mut` or `const` keyword in raw pointer type", "u8"},
      {"fn f<T u8>() {}", "expected `,` or `>`", "u8"},
      {"fn f(x: Vec<u8) {}", "unexpected end of input, expected `,` or `>`", "(x: Vec<u8)"},
      {"fn f(x: [u8; ]) {}", "unexpected end of input, expected an expression", "[u8; ]"},
      {"fn f(x: [u8 u8]) {}", "unexpected token", "u8"},
      {"fn f() -> u8 x {}", "expected curly braces", "x"},
      {"fn f() [x]", "expected curly braces", "["},
      {"fn fn() {}", "expected identifier", "fn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Source src(c.src);
    Cursor cur(src.tokens());
    Result<ItemFn> r = parse_item_fn(cur);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(src.at(r.error().start), c.at);
  }
}

TEST(ParseErrorTest, NestingIsLimited) {
  struct Case {
    std::string prefix;
    std::string suffix;
  };
  const Case cases[] = {{"&", ""}, {"(", ",)"}, {"Vec<", ">"}, {"[", "]"}, {"*const ", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    std::string item = "async fn f(x: ";
    for (int i = 0; i < 5000; ++i) item += c.prefix;
    item += "u8";
    for (int i = 0; i < 5000; ++i) item += c.suffix;
    item += ") {}";
    test::Call call("", item);
    TokenStream out;
    // Reaching the limit takes more stack than a test's main thread has.
    test::on_big_stack([&] { out = call.run(); });
    test::CompileError e = test::read_compile_error(out);
    ASSERT_EQ(e.shape, "");
    EXPECT_EQ(e.message, "nesting too deep: types and patterns may nest at most 4096 levels");
  }
  // Within the limit, deep nesting is fine.
  std::string item = "async fn f(x: ";
  item += "&";
  for (int i = 0; i < 500; ++i) item += "Vec<";
  item += "u8";
  for (int i = 0; i < 500; ++i) item += ">";
  item += ") {}";
  EXPECT_EQ(to_text(test::Call("", item).run()).substr(0, 22), "fn f < 'life0 , 'vorte");
}

// ---------------------------------------------------------------------------
// List append

std::string printed(const Punctuated<GenericParam>& list) {
  TokenStream out;
  print_punctuated(out, list, print_generic_param);
  return to_text(out);
}

std::unique_ptr<GenericParam> lifetime_param(const char* name) {
  return parse_template(TokenBuilder().lifetime(name).tokens(), parse_generic_param);
}

TEST(PunctuatedTest, PushInsertsACommaOnlyWhereNoneIs) {
  Punctuated<GenericParam> list;
  list.push(lifetime_param("a"));
  EXPECT_EQ(printed(list), "'a");
  EXPECT_FALSE(list.trailing_punct());
  list.push(lifetime_param("b"));
  EXPECT_EQ(printed(list), "'a , 'b");
  ASSERT_TRUE(list.elems[0].punct.has_value());
  EXPECT_EQ(list.elems[0].punct->span, kCallSite);
  EXPECT_FALSE(list.elems[0].punct->flag);
  // A list that already ends in a separator gets no second one.
  list.elems.back().punct = make_punct(',', false, 7);
  list.push(lifetime_param("c"));
  EXPECT_EQ(printed(list), "'a , 'b , 'c");
  EXPECT_EQ(list.elems[1].punct->span, 7u);
  EXPECT_FALSE(list.trailing_punct());
  EXPECT_EQ(list.size(), 3u);
}

TEST(PunctuatedTest, PushWithAnotherSeparator) {
  Punctuated<TypeParamBound> bounds;
  TokenStream ts = test::lex_tokens("Clone");
  Cursor c(ts);
  Result<std::unique_ptr<TypeParamBound>> b = parse_bound(c);
  ASSERT_TRUE(b.ok());
  bounds.push(b.take(), '+');
  TokenStream ts2 = test::lex_tokens("'a");
  Cursor c2(ts2);
  Result<std::unique_ptr<TypeParamBound>> b2 = parse_bound(c2);
  ASSERT_TRUE(b2.ok());
  bounds.push(b2.take(), '+');
  TokenStream out;
  print_bounds(out, bounds);
  EXPECT_EQ(to_text(out), "Clone + 'a");
}

// ---------------------------------------------------------------------------
// Printing rules

std::string print_sig_of(const char* src, void (*edit)(Signature&) = nullptr) {
  TokenStream ts = test::lex_tokens(src);
  Cursor c(ts);
  Result<ItemFn> item = parse_item_fn(c);
  if (!item.ok()) return "parse error: " + item.error().message;
  if (edit) edit(item.value().sig);
  TokenStream out;
  print_signature(out, item.value().sig);
  return to_text(out);
}

TEST(PrintTest, GenericParametersLifetimesFirst) {
  struct Case {
    const char* src;
    const char* out;
  };
  const Case cases[] = {
      {"fn f<'a, T>() {}", "fn f < 'a , T > ( )"},
      {"fn f<T, 'a>() {}", "fn f < 'a , T , > ( )"},
      {"fn f<T, 'a,>() {}", "fn f < 'a ,T , > ( )"},
      {"fn f<T, const N: usize, 'a, 'b: 'a>() {}", "fn f < 'a , 'b : 'a , T , const N : usize , > ( )"},
      {"fn f<const N: usize, 'a>() {}", "fn f < 'a , const N : usize , > ( )"},
      {"fn f<T, U>() {}", "fn f < T , U > ( )"},
      {"fn f<'a, 'b>() {}", "fn f < 'a , 'b > ( )"},
      {"fn f<'a,>() {}", "fn f < 'a ,> ( )"},
      {"fn f<#[x] T, #[y] 'a>() {}", "fn f <# [ y ] 'a , # [ x ] T , > ( )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    EXPECT_EQ(print_sig_of(c.src), c.out);
  }
}

TEST(PrintTest, EmptyListsPrintNothing) {
  EXPECT_EQ(print_sig_of("fn f<>() {}"), "fn f ( )");
  EXPECT_EQ(print_sig_of("fn f() where {}"), "fn f ( )");
  EXPECT_EQ(print_sig_of("fn f<>() -> u8 where {}"), "fn f ( ) -> u8");
  // A where clause given no predicates prints nothing either.
  EXPECT_EQ(print_sig_of("fn f() {}",
                         [](Signature& sig) {
                           sig.generics.where_clause = WhereClause{make_ident("where"), {}};
                         }),
            "fn f ( )");
}

TEST(PrintTest, AnglesAppearWhenParametersAreAdded) {
  EXPECT_EQ(print_sig_of("fn f() {}", [](Signature& sig) { sig.generics.params.push(lifetime_param("a")); }),
            "fn f < 'a > ( )");
  // The written `<` was joint to `>`, and still is.
  EXPECT_EQ(print_sig_of("fn f<>() {}", [](Signature& sig) { sig.generics.params.push(lifetime_param("a")); }),
            "fn f <'a > ( )");
  EXPECT_EQ(print_sig_of("fn f<T>() {}", [](Signature& sig) { sig.generics.params.push(lifetime_param("a")); }),
            "fn f < 'a , T , > ( )");
  // New angle brackets are on the call site; written ones keep their spans.
  TokenStream ts = test::lex_tokens("fn f() {}");
  Cursor c(ts);
  Result<ItemFn> item = parse_item_fn(c);
  ASSERT_TRUE(item.ok());
  item.value().sig.generics.params.push(lifetime_param("a"));
  TokenStream out;
  print_signature(out, item.value().sig);
  ASSERT_GE(out.size(), 6u);
  EXPECT_TRUE(out[2].is_punct('<'));
  EXPECT_EQ(out[2].span, kCallSite);
  EXPECT_FALSE(out[2].flag);
  EXPECT_TRUE(out[5].is_punct('>'));
  EXPECT_EQ(out[5].span, kCallSite);
}

TEST(PrintTest, WhereClauseFollowsTheReturnType) {
  EXPECT_EQ(print_sig_of("fn f<T>() -> T where T: Clone {}"), "fn f < T > ( ) -> T where T : Clone");
  EXPECT_EQ(print_sig_of("fn f<T>() -> T {}",
                         [](Signature& sig) {
                           sig.generics.where_clause = WhereClause{make_ident("where"), {}};
                           sig.generics.where_clause->predicates.push(parse_template(
                               TokenBuilder().ident("T").punct(":").lifetime("x").tokens(), parse_where_predicate));
                           sig.output = ReturnType{};
                         }),
            "fn f < T > ( ) where T : 'x");
}

// ---------------------------------------------------------------------------
// Token templates

TEST(TemplateTest, PunctuationJoinsAsWritten) {
  TokenBuilder b(3);
  b.punct("::").ident("a").punct("->").punct(">>").punct(",").lifetime("x");
  const TokenStream& ts = b.tokens();
  EXPECT_EQ(to_text(ts), ":: a -> >> , 'x");
  ASSERT_EQ(ts.size(), 10u);
  const bool joint[] = {true, false, false, true, false, true, false, false, true, false};
  for (size_t i = 0; i < ts.size(); ++i) {
    EXPECT_EQ(ts[i].flag, joint[i]) << i;
    EXPECT_EQ(ts[i].span, 3u) << i;
  }
}

TEST(TemplateTest, GroupsAndParsedNodes) {
  TokenBuilder b;
  b.ident("f").group(Delimiter::Parenthesis, [](TokenBuilder& in) { in.ident("x"); });
  EXPECT_EQ(to_text(b.tokens()), "f ( x )");
  EXPECT_TRUE(is_well_formed(b.tokens()));
  EXPECT_EQ(b.tokens()[1].open_span, kCallSite);

  std::unique_ptr<WherePredicate> pred =
      parse_template(TokenBuilder().lifetime("a").punct(":").lifetime("b").tokens(), parse_where_predicate);
  EXPECT_EQ(pred->kind, WherePredicate::Lifetime);
  EXPECT_TRUE(pred->lifetime.is("a"));
  ASSERT_EQ(pred->bounds.size(), 1u);
  EXPECT_TRUE(pred->bounds.elems[0].value->lifetime.is("b"));

  Result<ReturnType> ret = parse_all(
      TokenBuilder().punct("->").ident("u8").tokens(), +[](Cursor& c) { return parse_return_type(c); });
  ASSERT_TRUE(ret.ok());
  ASSERT_TRUE(ret.value().ty);
  EXPECT_EQ(ret.value().ty->kind, TypeKind::Path);
}

TEST(TemplateTest, ParseAllRejectsLeftovers) {
  Source src("'a 'b");
  Result<std::unique_ptr<GenericParam>> r = parse_all(src.tokens(), parse_generic_param);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "unexpected token");
  EXPECT_EQ(src.at(r.error().start), "'");
  EXPECT_EQ(r.error().start, src.tokens()[2].span);
}

}  // namespace
}  // namespace vortelle::syntax
