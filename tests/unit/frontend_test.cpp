// The front end: which inputs the expander accepts, the arguments each
// accepted form stands for, and for every rejected input the exact message
// and the place its compile error points at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "parse.hpp"
#include "support.hpp"
#include "syntax/error.hpp"

namespace vortelle {
namespace {

using syntax::Cursor;
using syntax::Result;
using test::Call;
using test::CompileError;
using test::read_compile_error;

const char kValidItem[] = "async fn f() {}";

// An error case: the two inputs, the message, and the source text that both
// ends of the error's span point at ("<call site>" for the attribute itself).
struct ErrorCase {
  const char* args;
  const char* item;
  const char* message;
  const char* at;
};

void check_errors(const ErrorCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string("args `") + cases[i].args + "`, item `" + cases[i].item + "`");
    Call call(cases[i].args, cases[i].item);
    // The error leads the output; what follows it is cascade_test.cpp's.
    syntax::TokenStream out = call.run();
    CompileError e = read_compile_error(test::slice(out, 0, 10));
    ASSERT_EQ(e.shape, "");
    EXPECT_EQ(e.message, cases[i].message);
    EXPECT_EQ(call.text_at(e.start), cases[i].at);
    EXPECT_EQ(call.text_at(e.end), cases[i].at);
  }
}

TEST(ArgumentsTest, Errors) {
  const ErrorCase cases[] = {
      // Not a keyword where an argument starts.
      {"Send", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:Send"},
      {"sync", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:sync"},
      {"SYNC", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:SYNC"},
      {"r#Sync", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:r#Sync"},
      {"Sync2", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:Sync2"},
      {"\"Sync\"", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:\"Sync\""},
      {"!Send", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:!"},
      {",", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:,"},
      {", Sync", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:,"},
      {"Sync,,", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:,"},
      {"?Send, , Sync", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:,"},
      // A group points at its opening delimiter.
      {"(Sync)", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:("},
      {"[?Send]", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:["},
      // Not `Send` after the question mark.
      {"?Sync", kValidItem, "failed to parse macro arguments: expected `Send`", "args:Sync"},
      {"?send", kValidItem, "failed to parse macro arguments: expected `Send`", "args:send"},
      {"?r#Send", kValidItem, "failed to parse macro arguments: expected `Send`", "args:r#Send"},
      {"??Send", kValidItem, "failed to parse macro arguments: expected `Send`", "args:?"},
      {"?(Send)", kValidItem, "failed to parse macro arguments: expected `Send`", "args:("},
      {"Sync, ?Sync", kValidItem, "failed to parse macro arguments: expected `Send`", "args:Sync"},
      // Input runs out inside an argument: both messages gain the prefix, at the call site.
      {"?", kValidItem,
       "unexpected end of input, failed to parse macro arguments: unexpected end of input, expected `Send`",
       "<call site>"},
      {"Sync, ?", kValidItem,
       "unexpected end of input, failed to parse macro arguments: unexpected end of input, expected `Send`",
       "<call site>"},
      // No comma between two arguments.
      // The return forms are written exactly so.
      {"r#impl", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:r#impl"},
      {"Impl", kValidItem, "failed to parse macro arguments: expected `Sync`", "args:Impl"},
      {"impl Future", kValidItem, "failed to parse macro arguments: expected `,`", "args:Future"},
      {"'a 'b", kValidItem, "failed to parse macro arguments: expected `,`", "args:'"},
      {"Sync Sync", kValidItem, "failed to parse macro arguments: expected `,`", "args:Sync"},
      {"?Send Sync", kValidItem, "failed to parse macro arguments: expected `,`", "args:Sync"},
      {"Sync ?Send", kValidItem, "failed to parse macro arguments: expected `,`", "args:?"},
      {"Sync; ?Send", kValidItem, "failed to parse macro arguments: expected `,`", "args:;"},
      {"?Send = 1", kValidItem, "failed to parse macro arguments: expected `,`", "args:="},
      {"Sync (?Send)", kValidItem, "failed to parse macro arguments: expected `,`", "args:("},
      // Too many: counted before duplicates are looked for.
      {"?Send, Sync, Sync", kValidItem, "received too many arguments", "<call site>"},
      {"Sync, Sync, Sync", kValidItem, "received too many arguments", "<call site>"},
      {"?Send, ?Send, ?Send,", kValidItem, "received too many arguments", "<call site>"},
      {"Sync, ?Send, Sync, ?Send", kValidItem, "received too many arguments", "<call site>"},
      // Duplicates.
      {"Sync, Sync", kValidItem, "received duplicate argument: `Sync`", "<call site>"},
      {"Sync, Sync,", kValidItem, "received duplicate argument: `Sync`", "<call site>"},
      {"?Send, ?Send", kValidItem, "received duplicate argument: `?Send`", "<call site>"},
  };
  check_errors(cases, std::size(cases));
}

// A second return form is reported at the argument that gives it, and the
// item is expanded with what came before: the form its user asked for first.
TEST(ArgumentsTest, ReturnFormGivenTwice) {
  struct Case {
    const char* args;
    const char* message;
    const char* at;
    const char* expanded_head;  // the start of what follows the error
  };
  const Case cases[] = {
      {"impl, impl", "received duplicate argument: `impl`", "args@7:impl", "fn f ( ) -> impl"},
      {"'a, 'b", "received a second lifetime: `'b`", "args@5:'b", "fn f ( ) -> :: core :: pin"},
      {"'a, 'a", "received a second lifetime: `'a`", "args@5:'a", "fn f ( ) -> :: core :: pin"},
      {"impl, 'a", "received both `impl` and `'a`", "args@7:'a", "fn f ( ) -> impl"},
      {"'static, ?Send, impl", "received both `impl` and `'static`", "args@17:impl", "fn f ( ) -> :: core :: pin"},
      {"?Send, impl, impl", "received duplicate argument: `impl`", "args@14:impl",
       "fn f ( ) -> impl :: core :: future :: Future < Output = ( ) > {"},
      // Only auto traits are counted on their own: three forms are a repeat.
      {"impl, impl, impl", "received duplicate argument: `impl`", "args@7:impl", "fn f ( ) -> impl"},
      {"'a, 'b, 'c", "received a second lifetime: `'b`", "args@5:'b", "fn f ( ) -> :: core :: pin"},
      // The count comes first, as for `?Send` and `Sync` alone.
      {"impl, ?Send, Sync, 'a", "received too many arguments", "<call site>", "fn f ( ) -> :: core :: pin"},
      {"impl, Sync, Sync", "received duplicate argument: `Sync`", "<call site>", "fn f ( ) -> :: core :: pin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`");
    Call call(c.args, kValidItem);
    syntax::TokenStream out = call.run();
    CompileError e = read_compile_error(test::slice(out, 0, 10));
    ASSERT_EQ(e.shape, "");
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(call.text_between(e.start, e.end), c.at);
    std::string rest = syntax::to_text(test::slice(out, 10, out.size()));
    EXPECT_EQ(rest.substr(0, std::strlen(c.expanded_head)), c.expanded_head) << rest;
  }
}

TEST(ArgumentsTest, AcceptedForms) {
  struct Case {
    const char* args;
    bool require_send;
    bool require_sync;
    ReturnForm form = ReturnForm::Boxed;
    const char* lifetime = "";  // BoxedWithLifetime
  };
  const Case cases[] = {
      {"", true, false},
      {"impl", true, false, ReturnForm::ImplFuture},
      {"impl,", true, false, ReturnForm::ImplFuture},
      {"impl, ?Send", false, false, ReturnForm::ImplFuture},
      {"Sync, impl", true, true, ReturnForm::ImplFuture},
      {"?Send, impl, Sync,", false, true, ReturnForm::ImplFuture},
      {"'_", true, false, ReturnForm::BoxedWithLifetime, "_"},
      {"'a, ?Send", false, false, ReturnForm::BoxedWithLifetime, "a"},
      {"Sync, 'static", true, true, ReturnForm::BoxedWithLifetime, "static"},
      {"?Send, Sync, 'life0,", false, true, ReturnForm::BoxedWithLifetime, "life0"},
      // A lifetime is any lifetime, even one spelled like an argument.
      {"'Sync", true, false, ReturnForm::BoxedWithLifetime, "Sync"},
      {"?Send", false, false},
      {"?Send,", false, false},
      {"? Send", false, false},
      {"Sync", true, true},
      {"Sync,", true, true},
      {"?Send, Sync", false, true},
      {"Sync, ?Send", false, true},
      {"?Send, Sync,", false, true},
      {"Sync,?Send,", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`");
    syntax::Arena arena;
    // The lifetime is a view of the tokens, which must outlive it.
    const syntax::TokenStream tokens = test::lex_tokens(c.args);
    Result<RecursionArgs> r = parse_recursion_args(tokens, arena);
    ASSERT_TRUE(r.ok()) << test::message(r.error());
    EXPECT_EQ(r.value().require_send, c.require_send);
    EXPECT_EQ(r.value().require_sync, c.require_sync);
    EXPECT_EQ(r.value().form, c.form);
    EXPECT_EQ(test::str(r.value().lifetime.ident.text), c.lifetime);
  }
}

// The bounds each accepted form puts on the future, seen in the output.
TEST(ArgumentsTest, FormsReachTheOutput) {
  struct Case {
    const char* args;
    const char* out;
  };
  const char kHead[] = "fn f ( ) -> :: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = ( ) >";
  const char kBody[] = " { Box :: pin ( async move { } ) }";
  const Case cases[] = {
      {"", " + :: core :: marker :: Send >>"},
      {"?Send", " >>"},
      {"Sync", " + :: core :: marker :: Send + :: core :: marker :: Sync >>"},
      {"?Send, Sync", " + :: core :: marker :: Sync >>"},
      {"Sync, ?Send,", " + :: core :: marker :: Sync >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`");
    EXPECT_EQ(test::expand_text(c.args, kValidItem), std::string(kHead) + c.out + kBody);
  }
}

TEST(ArgumentsTest, KeywordsMatchExactTextAndConsumeNothingOnFailure) {
  syntax::TokenStream ts = test::lex_tokens("Send Sync r#Send");
  syntax::Arena c_arena;
  Cursor c(ts, c_arena);
  Result<kw::Sync> wrong = kw::parse_sync(c);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(test::message(wrong.error()), "expected `Sync`");
  EXPECT_EQ(wrong.error().start, ts[0].span);
  EXPECT_EQ(c.position(), 0u);
  Result<kw::Send> send = kw::parse_send(c);
  ASSERT_TRUE(send.ok());
  EXPECT_EQ(send.value().span, ts[0].span);
  Result<kw::Sync> sync = kw::parse_sync(c);
  ASSERT_TRUE(sync.ok());
  EXPECT_EQ(sync.value().span, ts[1].span);
  Result<kw::Send> raw = kw::parse_send(c);
  ASSERT_FALSE(raw.ok());
  EXPECT_EQ(test::message(raw.error()), "expected `Send`");
  EXPECT_EQ(raw.error().start, ts[2].span);
  EXPECT_EQ(c.position(), 2u);
  c.next();
  Result<kw::Send> end = kw::parse_send(c);
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(test::message(end.error()), "unexpected end of input, expected `Send`");
  EXPECT_EQ(end.error().start, syntax::kCallSite);
}

TEST(ArgumentsTest, ArgValuesAndDisplay) {
  syntax::TokenStream ts = test::lex_tokens("?Send Sync");
  syntax::Arena c_arena;
  Cursor c(ts, c_arena);
  Result<ParsedArg> a = parse_arg(c);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().kind, Arg::OmitSend);
  Result<ParsedArg> b = parse_arg(c);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(b.value().kind, Arg::AddSync);
  EXPECT_TRUE(c.eof());
  EXPECT_STREQ(display(Arg::OmitSend), "?Send");
  EXPECT_STREQ(display(Arg::AddSync), "Sync");
  EXPECT_STREQ(display(Arg::ImplFuture), "impl");
}

// Each kind is taken whole, whichever is tried first, and spans from its
// first token to its last.
TEST(ArgumentsTest, EachKindIsTakenWhole) {
  struct Case {
    const char* args;
    Arg kind;
    size_t start, end;  // indices of the first and last token
  };
  const Case cases[] = {
      {"?Send,", Arg::OmitSend, 0, 1},
      {"? Send,", Arg::OmitSend, 0, 1},
      {"Sync,", Arg::AddSync, 0, 0},
      {"impl,", Arg::ImplFuture, 0, 0},
      {"'a,", Arg::Lifetime, 0, 1},
      // A lifetime, even one spelled like another argument.
      {"'Sync,", Arg::Lifetime, 0, 1},
      {"'impl,", Arg::Lifetime, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    syntax::TokenStream ts = test::lex_tokens(c.args);
    syntax::Arena arena;
    Cursor cur(ts, arena);
    Result<ParsedArg> r = parse_arg(cur);
    ASSERT_TRUE(r.ok()) << test::message(r.error());
    EXPECT_EQ(r.value().kind, c.kind);
    EXPECT_EQ(r.value().start, ts[c.start].span);
    EXPECT_EQ(r.value().end, ts[c.end].span);
    EXPECT_TRUE(cur.peek_punct(','));
  }
}

// Each way of writing an argument has its own row: a word after `?` is
// looked for among the `?` rows only, and a failure names that row's word
// at the token that is not it.
TEST(ArgumentsTest, EachFormFailsWithItsOwnWord) {
  struct Case {
    const char* args;
    const char* message;
    size_t at;  // index of the token the error points at
  };
  const Case cases[] = {
      {"?Sync", "expected `Send`", 1},
      {"Send", "expected `Sync`", 0},
      {"? ?Send", "expected `Send`", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    syntax::TokenStream ts = test::lex_tokens(c.args);
    syntax::Arena arena;
    Cursor cur(ts, arena);
    Result<ParsedArg> r = parse_arg(cur);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(test::message(r.error()), c.message);
    EXPECT_EQ(r.error().start, ts[c.at].span);
  }
}

TEST(ItemTest, Errors) {
  const ErrorCase cases[] = {
      // Not async: rejected at the call site, even when it already returns a future.
      {"", "fn f() {}", "expected an async function", "<call site>"},
      {"", "pub fn f() -> Pin<Box<dyn Future<Output = ()>>> { Box::pin(async {}) }", "expected an async function",
       "<call site>"},
      {"", "const unsafe extern \"C\" fn f() {}", "expected an async function", "<call site>"},
      {"", "fn f(&self) { async {} }", "expected an async function", "<call site>"},
      // The item is parsed first: its error hides any argument error.
      {"bogus", "fn f() {}", "expected an async function", "<call site>"},
      {"?", "fn f() {}", "expected an async function", "<call site>"},
      {"Sync, Sync, Sync", "struct S;", "expected `fn`", "item:struct"},
      {"?Sync", "async fn f() {} x", "unexpected token", "item:x"},
      // Not a function item: the syntax library's error.
      {"", "struct S;", "expected `fn`", "item:struct"},
      {"", "", "unexpected end of input, expected `fn`", "<call site>"},
      {"", "#[inline]", "unexpected end of input, expected `fn`", "<call site>"},
      {"", "async", "unexpected end of input, expected `fn`", "<call site>"},
      {"", "async fn", "unexpected end of input, expected identifier", "<call site>"},
      {"", "async fn () {}", "expected identifier", "item:("},
      {"", "async fn f {}", "expected parentheses", "item:{"},
      {"", "async fn f()", "unexpected end of input, expected curly braces", "<call site>"},
      {"", "async move {}", "expected `fn`", "item:move"},
      // A plain method declared without a body: only an `async fn` declares one here.
      {"", "fn f(&self);", "expected curly braces", "item:;"},
      {"", "unsafe fn f(&self) -> u8;", "expected curly braces", "item:;"},
      // Tokens after the item.
      {"", "async fn f() {} struct S;", "unexpected token", "item:struct"},
      {"", "async fn f() {};", "unexpected token", "item:;"},
      {"", "async fn f() {} async fn g() {}", "unexpected token", "item:async"},
      {"", "async fn f() {} {}", "unexpected token", "item:{"},
  };
  check_errors(cases, std::size(cases));
}

// How far the item parser got and where its cursor stopped, which is all
// recovery() reads: a part counts once it is finished, so an error inside a
// part leaves the one before it.
TEST(ItemTest, ProgressDecidesWhatFollowsTheError) {
  using syntax::ItemProgress;
  struct Case {
    const char* item;
    ItemProgress progress;
    const char* stop;  // the text of the token the cursor stopped at; "" at the end
    Recovery recovery;
  };
  const Case cases[] = {
      {"pub(in) fn f() {}", ItemProgress::Attributes, "(", Recovery::Nothing},
      {"#[a] pub(crate x) struct S;", ItemProgress::Attributes, "(", Recovery::Nothing},
      {"struct S;", ItemProgress::Qualifiers, "struct", Recovery::AsWritten},
      {"const X: u8 = 1;", ItemProgress::Qualifiers, "X", Recovery::AsWritten},
      {"unsafe extern \"C\" { }", ItemProgress::Qualifiers, "{", Recovery::AsWritten},
      {"unsafe { }", ItemProgress::Qualifiers, "{", Recovery::Nothing},
      {"pub", ItemProgress::Qualifiers, "", Recovery::Nothing},
      {"async struct S;", ItemProgress::Qualifiers, "struct", Recovery::Nothing},
      {"fn;", ItemProgress::Fn, ";", Recovery::AsWritten},
      {"async fn;", ItemProgress::Fn, ";", Recovery::Nothing},
      // The error is inside the parentheses; the cursor is past them.
      {"async fn f(x);", ItemProgress::Fn, ";", Recovery::Nothing},
      {"fn f(x) {}", ItemProgress::Fn, "{", Recovery::AsWritten},
      // An `async fn` declared without a body is a whole item.
      {"async fn f();", ItemProgress::Body, "", Recovery::Expansion},
      {"async fn f() where T: Send;", ItemProgress::Body, "", Recovery::Expansion},
      {"async fn f(); x", ItemProgress::Body, "x", Recovery::Nothing},
      {"fn f();", ItemProgress::Signature, ";", Recovery::AsWritten},
      {"async fn f() x", ItemProgress::Signature, "x", Recovery::Nothing},
      {"fn f() x", ItemProgress::Signature, "x", Recovery::AsWritten},
      {"fn f() {}", ItemProgress::Body, "", Recovery::AsWritten},
      {"fn f() {} x", ItemProgress::Body, "x", Recovery::AsWritten},
      {"async fn f() {} x", ItemProgress::Body, "x", Recovery::Nothing},
      {"async fn f() {}", ItemProgress::Body, "", Recovery::Expansion},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    syntax::TokenStream ts = test::lex_tokens(c.item);
    syntax::Arena arena;
    Cursor stop(ts, arena);
    AsyncItem item;
    syntax::Status parsed = parse_async_item(stop, item);
    EXPECT_EQ(parsed.ok(), c.recovery == Recovery::Expansion);
    EXPECT_EQ(static_cast<int>(item.item.progress), static_cast<int>(c.progress));
    EXPECT_EQ(syntax::to_text(test::slice(ts, stop.position(), stop.position() + 1)), c.stop);
    EXPECT_EQ(static_cast<int>(recovery(parsed, item, stop)), static_cast<int>(c.recovery));
  }
}

// A valid item with bad arguments gives the argument error, then the item
// expanded as with no arguments, so that its callers still compile.
TEST(ItemTest, ArgumentErrorKeepsValidItemExpanded) {
  Call call("Sync Sync", "pub async fn f(x: &u8) -> u8 { *x }");
  syntax::TokenStream out = call.run();
  syntax::TokenStream error = test::slice(out, 0, 10);
  CompileError e = read_compile_error(error);
  ASSERT_EQ(e.shape, "");
  EXPECT_EQ(e.message, "failed to parse macro arguments: expected `,`");
  EXPECT_EQ(call.text_at(e.start), "args:Sync");
  EXPECT_EQ(syntax::to_text(test::slice(out, 10, out.size())),
            test::expand_text("", "pub async fn f(x: &u8) -> u8 { *x }"));
}

TEST(ItemTest, AcceptedItemsKeepTheirMarkers) {
  struct Case {
    const char* item;
    const char* out;
  };
  const char kRet[] =
      "-> :: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = ( ) > + :: core :: marker :: Send >>";
  const char kRetWithLifetime[] =
      "-> :: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = ( ) > + 'vortelle + :: core :: "
      "marker :: Send >>";
  const Case cases[] = {
      {"async fn f() {}", "fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"const async fn f() {}", "const fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"async unsafe fn f() {}", "unsafe fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"async extern \"C\" fn f() {}", "extern \"C\" fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"async extern fn f() {}", "extern fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"pub(crate) const async unsafe extern \"system\" fn f() {}",
       "# [ allow ( clippy :: must_use_candidate ) ] pub ( crate ) const unsafe extern \"system\" fn f ( ) {RET} { "
       "Box :: pin ( async move { } ) }"},
      {"/// Docs.\n#[inline]\n/// More.\npub async fn f() {}",
       "# [ allow ( clippy :: must_use_candidate ) ] # [ doc = \" Docs.\" ] # [ inline ] # [ doc = \" More.\" ] pub fn "
       "f ( ) {RET} { Box :: pin ( async move { } ) }"},
      // A method taken out of an impl block.
      {"async fn f(&self) {}",
       "# [ allow ( clippy :: unused_self ) ] fn f < 'life_self , 'vortelle > ( & 'life_self self ) {RET} where 'life_self : 'vortelle { Box :: pin ( async "
       "move { } ) }"},
      {"async fn r#match() {}", "fn r#match ( ) {RET} { Box :: pin ( async move { } ) }"},
      // Under specialization, `default` stays before the rewritten `fn`.
      {"default async fn f() {}", "default fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      {"default async unsafe fn f() {}", "default unsafe fn f ( ) {RET} { Box :: pin ( async move { } ) }"},
      // A trait's method declared without a body keeps its `;`.
      {"async fn f();", "fn f ( ) {RET} ;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string expected = c.out;
    expected.replace(expected.find("{RET}"), 5,
                     expected.find("'vortelle") == std::string::npos ? kRet : kRetWithLifetime);
    EXPECT_EQ(test::expand_text("", c.item), expected);
  }
}

TEST(CompileErrorTest, Shape) {
  syntax::SyntaxError error;
  error.parts[0] = syntax::text_of("expected `Send`");
  error.start = 3;
  error.end = 7;
  syntax::TokenStream ts = syntax::to_compile_error(error);
  EXPECT_EQ(syntax::to_text(ts), ":: core :: compile_error ! { \"expected `Send`\" }");
  ASSERT_EQ(ts.size(), 10u);
  // `::core::compile_error!` on the start span, `{ "..." }` on the end span.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(ts[i].span, 3u) << i;
  EXPECT_TRUE(ts[0].joint);
  EXPECT_FALSE(ts[1].joint);
  EXPECT_TRUE(ts[3].joint);
  EXPECT_FALSE(ts[4].joint);
  EXPECT_FALSE(ts[6].joint);
  EXPECT_EQ(ts[7].kind, syntax::TokenKind::Open);
  EXPECT_EQ(ts[7].delimiter(), syntax::Delimiter::Brace);
  EXPECT_EQ(ts[7].span, 7u);
  EXPECT_EQ(ts[7].open_span, 7u);
  EXPECT_EQ(ts[8].kind, syntax::TokenKind::Literal);
  EXPECT_EQ(ts[8].span, 7u);
  EXPECT_EQ(ts[9].kind, syntax::TokenKind::Close);
  EXPECT_EQ(ts[9].span, 7u);
  EXPECT_TRUE(syntax::is_well_formed(ts));
  CompileError e = read_compile_error(ts);
  EXPECT_EQ(e.shape, "");
  EXPECT_EQ(e.start, 3u);
  EXPECT_EQ(e.end, 7u);
}

TEST(CompileErrorTest, MessageIsQuoted) {
  struct Case {
    const char* message;
    const char* literal;
  };
  const Case cases[] = {
      {"received duplicate argument: `?Send`", "\"received duplicate argument: `?Send`\""},
      {"a \"quoted\" word", "\"a \\\"quoted\\\" word\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"two\nlines\tand tab", "\"two\\nlines\\tand tab\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    syntax::Arena arena;
    syntax::TokenStream ts = syntax::to_compile_error(*syntax::error_at(arena, syntax::kCallSite, c.message).error);
    ASSERT_EQ(ts.size(), 10u);
    EXPECT_EQ(ts[8].text, c.literal);
  }
}

// The whole output of an error about an item that does not parse is the ten
// tokens, and an error raised at a token's span reaches both ends of the
// compile error.
TEST(CompileErrorTest, WholeOutputOfAFailedCall) {
  Call call("?Sync", "async fn f() {} x");
  syntax::TokenStream out = call.run();
  EXPECT_EQ(syntax::to_text(out), ":: core :: compile_error ! { \"unexpected token\" }");
  CompileError e = read_compile_error(out);
  ASSERT_EQ(e.shape, "");
  EXPECT_EQ(e.start, call.item_tokens[7].span);
  EXPECT_EQ(e.end, call.item_tokens[7].span);
}

}  // namespace
}  // namespace vortelle
