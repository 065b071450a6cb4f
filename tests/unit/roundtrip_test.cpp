// The syntax library's function items on their own: every form of type,
// pattern, receiver, generic parameter, where predicate, attribute and
// visibility a signature can hold parses, and prints back as exactly the
// tokens it was parsed from (kind, text, character, joint flag, spans), so
// nothing the expansion leaves alone changes in its output.
#include <gtest/gtest.h>

#include <string>

#include "support.hpp"
#include "syntax/parsers.hpp"

namespace vortelle::syntax {
namespace {

const char* const kItems[] = {
    // Paths and generic arguments.
    "fn f(a: Vec<u8>, b: std::collections::HashMap<String, Vec<Option<u8>>>, c: ::core::option::Option<()>) {}",
    "fn f(a: Vec::<u8>, b: crate::a::B, c: self::C, d: super::D<'static>, e: Self) {}",
    "fn f(a: <T as Iterator>::Item, b: <T>::X, c: <Vec<T> as IntoIterator>::IntoIter, d: <T as a::Tr<U>>::X::Y) {}",
    "fn f(a: Box<dyn Iterator<Item = &'a T> + Send + 'a>, b: impl Iterator<Item: Clone>) {}",
    "fn f(a: impl for<'a> LendingIter<Item<'a> = &'a T>, b: impl Tr<Item<'a>: Clone + 'a>) {}",
    "fn f(a: Arr<3>, c: Arr<{ N + 1 }>, d: Arr<N>, e: Arr<true>, f: Arr<'x'>, g: Tr<ASSOC = 3>) {}",
    // `<` joined to `-` still opens generic arguments.
    "fn f(b: Arr<-1>) {}",
    "fn f(c: Tr<N = -1>) {}",
    // References, pointers, slices, arrays, tuples, never, infer.
    "fn f(a: &u8, b: &mut u8, c: &'a u8, d: &'a mut &'b mut u8, e: &&u8, f: &'static str) {}",
    "fn f(a: *const u8, b: *mut *const u8, c: &[u8], d: [u8; 4], e: [u8; N * 2], f: [[u8; 2]; { M }]) {}",
    "fn f(a: (), b: (u8,), c: (u8, u16), d: (u8, (u16, u32),), e: (u8)) -> ! {}",
    "fn f(a: Vec<_>) -> _ {}",
    // Function pointers.
    "fn f(a: fn(), b: fn(u8) -> u8, c: unsafe fn(&u8), d: extern \"C\" fn(x: u8, ...) -> i32) {}",
    "fn f(a: for<'a> fn(&'a u8) -> &'a u8, b: unsafe extern \"C\" fn(*const u8, ...), c: extern fn(_: u8)) {}",
    "fn f(a: fn(#[attr] x: u8, y: u16) -> (), b: Option<fn() -> fn() -> u8>) {}",
    // Trait objects and impl Trait.
    "fn f(a: impl Fn(&u8) -> u8 + Send, b: &dyn Fn(), c: Box<dyn FnMut(u8, u16) -> bool + 'static>) {}",
    "fn f<T: ?Sized + Send>(a: &T, b: Box<dyn ?Sized + Tr>, c: impl ?Sized) {}",
    "fn f(a: Box<dyn for<'a> Fn(&'a u8)>, b: &(dyn Tr + Send), c: Box<dyn (Tr) + (Send)>, d: impl (for<'a> Tr<'a>)) {}",
    "fn f(a: impl Sized + use<'a, T>, b: impl use<> + Tr, c: Box<dyn Tr + '_>, d: &(Tr + Send)) {}",
    "fn f(a: impl ~const Tr, b: impl const Tr + async Fn(), c: Box<for<'a> Tr<'a> + Send>) {}",
    // Type macros and raw identifiers.
    "fn f(a: m!(), b: m![u8; 2], c: a::m! { x }, d: Vec<ty!(u8)>) {}",
    "fn r#type(r#match: r#loop::r#fn, r#in: Vec<r#dyn>) {}",
    // Words reserved only in later editions are names before them.
    "fn gen<gen>(gen: gen::Gen, r#gen: u8) {}",
    // Patterns.
    "fn f(x: u8, mut y: u8, ref z: u8, ref mut w: u8, v @ 1..=5: u8, mut u @ _: u8) {}",
    "fn f((a, b): (u8, u8), (mut c, ..): (u8, u8), (): (), (d,): (u8,)) {}",
    "fn f(S { a, b: c, ref mut d, .. }: S, T { 0: x, 1: y }: T, U {}: U, V { #[attr] a }: V) {}",
    "fn f(P(a, b): P, Q(x, .., y): Q, a::R(..): a::R, <T as Tr>::S(x): T) {}",
    "fn f([a, b, rest @ ..]: [u8; 4], [first, .., last]: [u8; 5], []: [u8; 0]) {}",
    "fn f(&a: &u8, &mut b: &mut u8, &(c, d): &(u8, u8), &&e: &&u8) {}",
    "fn f(_: u8, 0: u8, -1: i8, 'c': char, \"s\": &str, true: bool, b'x': u8) {}",
    "fn f(..=9: u8) {}",
    "fn f(1..=5: u8, 1..: u8, 'a'..='z': char, -5..0: i8, A..=B: u8) {}",
    "fn f(None: Option<u8>, a::B: u8, <T as Tr>::C: T, m!(x): u8, a::m![y]: u8) {}",
    "fn f((A | B): E, (Some(1) | None): Option<u8>, (| X | Y): E) {}",
    // Receivers.
    "fn f(self) {}",
    "fn f(mut self, x: u8) {}",
    "fn f(&self) {}",
    "fn f(&mut self, x: &u8) {}",
    "fn f(&'a self) {}",
    "fn f(&'a mut self) {}",
    "fn f(self: Box<Self>) {}",
    "fn f(mut self: Pin<&mut Self>, x: u8) {}",
    "fn f(self: &Self) {}",
    "fn f(#[attr] &self, #[attr] x: u8) {}",
    // Generics and where clauses.
    "fn f<'a, 'b: 'a + 'static, T: Clone + 'a, U = u8, const N: usize, const M: u8 = 3, const K: i8 = -1>() {}",
    "fn f<#[attr] 'a, #[attr] T, const N: usize = { 1 + 2 },>() {}",
    "fn f<T>() -> T where T: Clone, for<'a> &'a T: IntoIterator<Item = &'a u8>, 'a: 'b + 'c, Vec<T>: Send, {}",
    "fn f<T>() where T:, 'a:, <T as Tr>::X: Copy {}",
    // Attributes, doc comments, visibility and markers.
    "/// Doc line.\n/** Block doc. */\n#[inline(always)]\n#[cfg(all(unix, not(test)))]\npub fn f() {}",
    "pub(crate) fn f() {}",
    "pub(self) fn f() {}",
    "pub(super) fn f() {}",
    "pub(in a::b) fn f() {}",
    "pub(in crate::a) const async unsafe extern \"C\" fn f() {}",
    "async extern fn f() {}",
    "unsafe extern \"C\" fn f(x: u8, args: ...) {}",
    "extern \"C\" fn f(x: u8, ...,) {}",
    // Bodies, inner attributes.
    "fn f() { #![allow(unused)]\n//! Inner doc.\nlet x = 1; x + 1 }",
    "fn f() -> u8 { match x { 1 => 2, _ => { 3 } } }",
};

// Parses the whole stream as one function item and prints it. The printed
// tokens share their text with `in`.
Result<TokenStream> roundtrip(const TokenStream& in) {
  syntax::Arena c_arena;
  Cursor c(in, c_arena);
  ItemFn item;
  VT_TRY(parse_item_fn(c, item));
  VT_TRY(c.expect_end());
  TokenStream out;
  print_item_fn(out, item);
  return out;
}

TEST(RoundTripTest, PrintsTheTokensItParsed) {
  for (const char* src : kItems) {
    SCOPED_TRACE(src);
    TokenStream in = test::lex_tokens(src);
    ASSERT_FALSE(in.empty());
    Result<TokenStream> once = roundtrip(in);
    if (!once.ok()) {
      ADD_FAILURE() << test::message(once.error()) << " at span " << once.error().start;
      continue;
    }
    EXPECT_TRUE(is_well_formed(once.value()));
    EXPECT_EQ(test::first_difference(once.value(), in), "") << to_text(once.value());
    Result<TokenStream> twice = roundtrip(once.value());
    if (!twice.ok()) {
      ADD_FAILURE() << test::message(twice.error());
      continue;
    }
    EXPECT_EQ(test::first_difference(twice.value(), once.value()), "");
  }
}

// Printing drops what the printing rules say it drops and nothing else.
TEST(RoundTripTest, EmptyListsPrintNothing) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"fn f() where {}", "fn f ( ) { }"},
      {"fn f<>() {}", "fn f ( ) { }"},
      {"fn f<>() -> u8 where {}", "fn f ( ) -> u8 { }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TokenStream in = test::lex_tokens(c.in);  // the output shares its text
    Result<TokenStream> out = roundtrip(in);
    ASSERT_TRUE(out.ok()) << test::message(out.error());
    EXPECT_EQ(to_text(out.value()), c.out);
  }
}

}  // namespace
}  // namespace vortelle::syntax
