// One error, not a cascade: what follows the compile error when the attribute
// rejects an item. The error itself (message and place) is pinned in
// frontend_test.cpp; here it is the rest of the output, which decides whether
// the crate's other code still finds the item:
//
// - an item that is not an `async fn` with a body (a plain `fn`, a trait's
//   method declared without a body, or another item whose keyword the head
//   reaches) follows exactly as written, spans and all;
// - an `async fn` with bad arguments follows expanded as with none;
// - a trait or impl block that does not parse follows as written, and one
//   with no `async fn` in it is as written with no error;
// - an item that does not parse, or tokens that are no item at all, are
//   followed by nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support.hpp"

namespace vortelle {
namespace {

using syntax::TokenStream;
using test::Call;
using test::CompileError;
using test::read_compile_error;

constexpr size_t kErrorTokens = 10;

struct Split {
  CompileError error;
  TokenStream rest;
};

// The compile error that leads `out`, and the tokens after it.
Split split(const TokenStream& out) {
  size_t n = std::min(out.size(), kErrorTokens);
  Split s;
  s.error = read_compile_error(test::slice(out, 0, n));
  s.rest = test::slice(out, n, out.size());
  return s;
}

struct Case {
  const char* args;
  const char* item;
  const char* message;
};

// Each case's error comes first, alone, and the item follows as written,
// token for token.
void expect_error_then_as_written(const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Call call(c.args, c.item);
    Split s = split(call.run());
    ASSERT_EQ(s.error.shape, "");
    EXPECT_EQ(s.error.message, c.message);
    EXPECT_EQ(test::first_difference(s.rest, call.item_tokens), "");
  }
}

// The item follows the error token for token: the input stream itself, with
// every span, delimiter span and joint flag as it came.
TEST(CascadeTest, ItemThatIsNotAnAsyncFnFollowsAsWritten) {
  const Case cases[] = {
      // Functions without `async`, with whatever the arguments say.
      {"", "fn f() {}", "expected an async function"},
      {"", "pub fn f(x: &u8) -> u8 { *x }", "expected an async function"},
      {"Bogus, Bogus, Bogus", "unsafe fn f() {}", "expected an async function"},
      {"?", "const unsafe extern \"C\" fn f() {}", "expected an async function"},
      {"", "/// Doc.\n#[inline]\npub(crate) fn f() { #![allow(unused)] let x = 1; }", "expected an async function"},
      {"", "fn f() -> impl Future<Output = u8> { async { 1 } }", "expected an async function"},
      // Printed back, these would change: lifetimes are printed first, a type
      // macro's tokens are moved out of the input, an empty where clause and
      // empty angle brackets are dropped.
      {"", "fn f<T, 'a>(x: &'a T) {}", "expected an async function"},
      {"", "fn f(x: m!(a b)) {}", "expected an async function"},
      {"", "fn f<>() where {}", "expected an async function"},
      // A signature the parser turns down is still no `async fn`.
      {"", "fn f(x) {}", "unexpected end of input, expected `:`"},
      // A plain method declared in a trait, without a body: the trait keeps
      // it, so its impls and callers still compile. (An `async fn` declared
      // so is expanded.)
      {"", "fn walk(&self);", "expected curly braces"},
      {"Sync", "fn walk(&self) -> u8;", "expected curly braces"},
      {"", "unsafe fn walk(&self);", "expected curly braces"},
      {"Bogus", "pub fn walk(&self) -> u8;", "expected curly braces"},
      {"", "fn f() -> [u8; 4];", "expected curly braces"},
      {"", "fn f<T>(x: m!(T)) where T: Send;", "expected curly braces"},
      {"", "fn f<T>(x: T) where T:;", "expected curly braces"},
      // Only a body's braces make the `;` a stray one, not a type's.
      {"", "fn f() -> m!{T};", "expected curly braces"},
      // Items of other kinds.
      {"", "struct S;", "expected `fn`"},
      {"", "#[derive(Debug)]\npub struct S { a: u8, b: Vec<u8> }", "expected `fn`"},
      {"Sync, Sync, Sync", "struct S;", "expected `fn`"},
      {"", "pub(crate) enum E { A, B(u8) }", "expected `fn`"},
      {"", "const X: u8 = 1;", "expected `fn`"},
      {"", "const _: () = ();", "expected `fn`"},
      {"", "static X: u8 = 1;", "expected `fn`"},
      {"", "extern crate alloc;", "expected `fn`"},
      {"", "extern \"C\" { fn g(); }", "expected `fn`"},
      {"", "extern { fn g(); }", "expected `fn`"},
      {"", "unsafe extern \"C\" { safe fn g(); }", "expected `fn`"},
      {"", "type T = u8;", "expected `fn`"},
      {"", "use std::fmt;", "expected `fn`"},
      {"", "mod m { pub fn f() {} }", "expected `fn`"},
      {"", "macro_rules! m { () => {}; }", "expected `fn`"},
      {"", "m! { a b }", "expected `fn`"},
  };
  expect_error_then_as_written(cases, std::size(cases));
}

// An `async fn` with arguments the attribute does not take follows expanded
// as if it had none, so its callers await the future they expect.
TEST(CascadeTest, AsyncFnWithBadArgumentsFollowsExpandedAsWithNone) {
  const char* const items[] = {
      "async fn f() {}",
      "pub async fn f(x: &u8) -> u8 { *x }",
      "async fn walk(&self, depth: usize) -> usize { depth }",
      "async fn f<T: Send>(items: Vec<T>, label: impl AsRef<str> + Send) -> usize { items.len() }",
  };
  const struct {
    const char* args;
    const char* message;
  } arguments[] = {
      {"Send", "failed to parse macro arguments: expected `Sync`"},
      {"?Sync", "failed to parse macro arguments: expected `Send`"},
      {"?Send Sync", "failed to parse macro arguments: expected `,`"},
      {"Sync, Sync", "received duplicate argument: `Sync`"},
      {"?Send, ?Send", "received duplicate argument: `?Send`"},
      {"?Send, Sync, ?Send", "received too many arguments"},
      {"?", "unexpected end of input, failed to parse macro arguments: unexpected end of input, expected `Send`"},
  };
  for (const char* item : items) {
    const std::string expected = test::expand_text("", item);
    for (const auto& a : arguments) {
      SCOPED_TRACE(std::string("args `") + a.args + "`, item `" + item + "`");
      Split s = split(Call(a.args, item).run());
      ASSERT_EQ(s.error.shape, "");
      EXPECT_EQ(s.error.message, a.message);
      EXPECT_EQ(syntax::to_text(s.rest), expected);
      // The default bound, not one the bad list seemed to ask for.
      EXPECT_NE(expected.find(":: core :: marker :: Send >>"), std::string::npos) << expected;
    }
  }
}

// The error stays where it was: at the argument, or at the call site.
TEST(CascadeTest, ArgumentErrorKeepsItsPlace) {
  Call at_token("Sync Sync", "async fn f() {}");
  Split s = split(at_token.run());
  ASSERT_EQ(s.error.shape, "");
  EXPECT_EQ(at_token.text_at(s.error.start), "args:Sync");
  EXPECT_EQ(s.error.start, at_token.args_tokens[1].span);

  Call at_call_site("Sync, Sync", "async fn f() {}");
  s = split(at_call_site.run());
  ASSERT_EQ(s.error.shape, "");
  EXPECT_EQ(s.error.start, syntax::kCallSite);
  EXPECT_EQ(s.error.end, syntax::kCallSite);
}

// Nothing follows an `async fn` that does not parse (expanding it is not
// possible, and emitting it as written would bring back the error the
// attribute exists to avoid), nor tokens that are no item.
TEST(CascadeTest, NothingFollowsWhatDoesNotParse) {
  const Case cases[] = {
      {"", "async fn f(x) {}", "unexpected end of input, expected `:`"},
      // Without a body, but its signature does not parse either.
      {"", "async fn f(x);", "unexpected end of input, expected `:`"},
      {"", "async fn () {}", "expected identifier"},
      {"", "const async unsafe fn f {}", "expected parentheses"},
      {"", "async fn f() {} x", "unexpected token"},
      {"", "async fn f() {} struct S;", "unexpected token"},
      {"", "async fn f() {};", "unexpected token"},
      {"", "async fn f(); struct S;", "unexpected token"},
      {"", "async fn f() x;", "expected curly braces"},
      // Ends in `;` like a declaration, but stops before its signature does.
      {"", "async;", "expected `fn`"},
      {"", "const async unsafe extern \"C\";", "expected `fn`"},
      {"", "async fn;", "expected identifier"},
      {"", "async fn f;", "expected parentheses"},
      {"", "async fn f<;", "expected one of: lifetime, identifier, `const`"},
      {"", "async fn f() -> ;", "expected type"},
      // A visibility that does not parse, whatever follows it.
      {"", "pub(in) fn f() {}", "unexpected end of input, expected identifier"},
      {"", "pub(crate x) struct S;", "unexpected token"},
      {"", "unsafe { }", "expected `fn`"},
      {"", "extern \"C\" \"D\" {}", "expected `fn`"},
      {"", ";", "expected `fn`"},
      {"", "pub { }", "expected `fn`"},
      {"", "extern \"C\"", "unexpected end of input, expected `fn`"},
      {"", "async move {}", "expected `fn`"},
      {"", "async", "unexpected end of input, expected `fn`"},
      {"", "", "unexpected end of input, expected `fn`"},
      {"", "#[inline]", "unexpected end of input, expected `fn`"},
      {"", "pub(crate)", "unexpected end of input, expected `fn`"},
      {"", "const unsafe extern \"C\"", "unexpected end of input, expected `fn`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Split s = split(Call(c.args, c.item).run());
    ASSERT_EQ(s.error.shape, "");
    EXPECT_EQ(s.error.message, c.message);
    EXPECT_EQ(syntax::to_text(s.rest), "");
  }
}

// A trait or impl block that does not parse follows as written, spans and
// all: its `async fn`s cannot be expanded, but the rest of the crate still
// finds the trait, its impls and their plain items, and rustc says what is
// wrong with the method itself.
TEST(CascadeTest, BlockThatDoesNotParseFollowsAsWritten) {
  const Case cases[] = {
      // A method in it does not parse.
      {"", "impl S { async fn f(x) {} }", "unexpected end of input, expected `:`"},
      {"", "impl S { fn g() {} async fn f() -> {} }", "expected type"},
      {"", "trait T { async fn; }", "expected identifier"},
      {"", "trait T { const X: u8; async fn f(&self) }", "unexpected end of input, expected curly braces"},
      {"?Send", "impl S { #[inline] async fn f<(&self) {} }", "expected one of: lifetime, identifier, `const`"},
      // Its header does not.
      {"", "trait {}", "expected identifier"},
      {"", "trait T<'a { async fn f(&self) {} }", "expected `,` or `>`"},
      {"", "impl<T S {}", "expected `,` or `>`"},
      {"", "unsafe impl for S { async fn f(&self) {} }", "expected type"},
      {"", "pub(in) trait T {}", "unexpected end of input, expected identifier"},
      {"Sync", "impl S", "unexpected end of input, expected curly braces"},
      // Tokens after it.
      {"", "impl S { async fn f() {} } x", "unexpected token"},
      {"", "trait T {} struct S;", "unexpected token"},
      // Bad arguments too: the item's error is said first, and alone.
      {"Bogus", "impl S { async fn f(x) {} }", "unexpected end of input, expected `:`"},
  };
  expect_error_then_as_written(cases, std::size(cases));
}

// A block with no `async fn` in it is no mistake (an empty `unsafe trait`,
// an impl that overrides only plain methods): it comes out as written, with
// no error, whatever the arguments.
TEST(CascadeTest, BlockWithNoAsyncFnIsAsWritten) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "unsafe trait Marker {}"},
      {"", "unsafe impl Marker for Tree {}"},
      {"?Send", "impl Clone for Tree { fn clone(&self) -> Self { Tree { kids: self.kids.clone() } } }"},
      {"Sync",
       "pub trait Shape: Send { const SIDES: u8; type Unit; fn area(&self) -> f64; fn name() -> &'static str { \"\" } }"},
      {"impl", "impl<T> Walk for S<T> where T: Sync { /// Doc.\n#[inline] fn plain(&self) {} m!(a); }"},
      {"'a", "#[cfg(all())] impl S { #![allow(unused)] const fn k() -> u8 { 1 } unsafe fn u() {} }"},
      // A method that lost its `async`: rustc says it does not match the trait.
      {"", "impl Walk for Tree { fn walk(&self) -> u32 { 1 } }"},
      {"", "trait T {}"},
      {"", "impl S {}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.first + "`, item `" + c.second + "`");
    Call call(c.first, c.second);
    EXPECT_EQ(test::first_difference(call.run(), call.item_tokens), "");
  }
}

// An accepted item is its expansion alone, with no error before it.
TEST(CascadeTest, AcceptedItemHasNoError) {
  for (const char* args : {"", "?Send", "Sync", "?Send, Sync", "Sync, ?Send,"}) {
    SCOPED_TRACE(args);
    TokenStream out = Call(args, "async fn f(x: &u8) -> u8 { *x }").run();
    EXPECT_EQ(syntax::to_text(out).find("compile_error"), std::string::npos) << syntax::to_text(out);
    EXPECT_EQ(syntax::to_text(out).rfind("# [ allow ( clippy :: diverging_sub_expression ) ] fn f <", 0), 0u)
        << syntax::to_text(out);
  }
}

}  // namespace
}  // namespace vortelle
