// The expansion, checked on whole outputs: which lifetimes are invented and
// declared, which predicates are added and in what order, what the return
// type becomes for each argument form, how the body is wrapped, and which
// spans the output keeps. Outputs are compared as token text (tokens
// separated by spaces, nothing after a joint punctuation character).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "expand.hpp"
#include "parse.hpp"
#include "support.hpp"
#include "syntax/parsers.hpp"

namespace vortelle {
namespace {

using syntax::Delimiter;
using syntax::Result;
using syntax::Span;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using test::Call;
using test::expand_text;

// Pieces of the expected text that every output shares: the boxed future up
// to the `>` after its output type, the lifetime and auto-trait clauses, and
// the body of a function whose own body is empty.
#define FUT ":: core :: pin :: Pin < Box < dyn :: core :: future :: Future < Output = "
#define LIFE " + 'vortelle"
#define SEND " + :: core :: marker :: Send"
#define SYNC " + :: core :: marker :: Sync"
#define EMPTY_BODY " { Box :: pin ( async move { } ) }"
// The statements that check a body against its declared output type.
#define CHECK(ty)                                                                                       \
  "if let :: core :: option :: Option :: Some ( __ret ) = :: core :: option :: Option :: None :: < " ty \
  " > { return __ret ; } let __ret : " ty " = "
#define TAIL "# [ allow ( unreachable_code ) ] __ret"
// Added when the signature names a lifetime that the user left elided and the output may use.
#define ALLOW "# [ allow ( unknown_lints , mismatched_lifetime_syntaxes ) ] "
// Added to a method whose borrowed receiver the future does not capture
// unless the body reads it, as a plain `async fn`'s always does.
#define UNUSED_SELF "# [ allow ( clippy :: unused_self ) ] "
#define ALLOW_SELF "# [ allow ( unknown_lints , mismatched_lifetime_syntaxes , clippy :: unused_self ) ] "
// Added to an item whose body binds its output (`let __ret = { .. };`): a
// body that diverges is then a sub-expression that diverges.
#define DIVERGING "# [ allow ( clippy :: diverging_sub_expression ) ] "
#define ALLOW_DIVERGING \
  "# [ allow ( unknown_lints , mismatched_lifetime_syntaxes , clippy :: diverging_sub_expression ) ] "
#define UNUSED_SELF_DIVERGING "# [ allow ( clippy :: unused_self , clippy :: diverging_sub_expression ) ] "
#define ALLOW_SELF_DIVERGING \
  "# [ allow ( unknown_lints , mismatched_lifetime_syntaxes , clippy :: unused_self , clippy :: diverging_sub_expression ) ] "
#define MUST_USE_DIVERGING "# [ allow ( clippy :: must_use_candidate , clippy :: diverging_sub_expression ) ] "
// Added to a `pub` function: its return type is no reason to mark it `#[must_use]`.
#define MUST_USE "# [ allow ( clippy :: must_use_candidate ) ] "

struct Case {
  const char* args;
  const char* item;
  const char* out;
};

// The output up to its body: what a case about the signature compares.
std::string signature_part(const std::string& out) {
  size_t body = out.rfind(" { Box :: pin ( async move {");
  return body == std::string::npos ? out : out.substr(0, body);
}

// A case whose expected body is the empty one is about the signature, and
// compares only that: how the body moves the arguments in and checks its
// output has tables of its own.
void check(const Case* cases, size_t n) {
  const std::string empty_body = EMPTY_BODY;
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(std::string("args `") + cases[i].args + "`, item `" + cases[i].item + "`");
    std::string out = expand_text(cases[i].args, cases[i].item);
    std::string expected = cases[i].out;
    bool signature_only = expected.size() >= empty_body.size() &&
                          expected.compare(expected.size() - empty_body.size(), empty_body.size(), empty_body) == 0;
    if (signature_only) {
      EXPECT_EQ(signature_part(out), signature_part(expected));
    } else {
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(ExpandTest, WorkedExample) {
  EXPECT_EQ(expand_text("", "async fn f<T>(&self, x: &T) -> R {}"), ALLOW_SELF_DIVERGING
            "fn f < 'life0 , 'life_self , 'vortelle , T , > ( & 'life_self self , x : & 'life0 T ) -> :: core :: pin "
            ":: Pin < Box < dyn :: core :: future :: Future < Output = R > + 'vortelle + :: core :: marker :: Send >> "
            "where T : 'vortelle , 'life0 : 'vortelle , 'life_self : 'vortelle { Box :: pin ( async move { "
            "if let :: core :: option :: Option :: Some ( __ret ) = :: core :: option :: Option :: None :: < R > { "
            "return __ret ; } let __ret : R = { } ; # [ allow ( unreachable_code ) ] __ret } ) }");
}

TEST(ExpandTest, ReturnTypeAndBounds) {
  const Case cases[] = {
      // Nothing to name: no generics, no where clause, the unit type as output.
      {"", "async fn f() {}", "fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"?Send", "async fn f() {}", "fn f ( ) -> " FUT "( ) > >>" EMPTY_BODY},
      {"Sync", "async fn f() {}", "fn f ( ) -> " FUT "( ) >" SEND SYNC " >>" EMPTY_BODY},
      {"?Send, Sync", "async fn f() {}", "fn f ( ) -> " FUT "( ) >" SYNC " >>" EMPTY_BODY},
      {"Sync, ?Send", "async fn f() {}", "fn f ( ) -> " FUT "( ) >" SYNC " >>" EMPTY_BODY},
      {"", "async fn f() -> u8 {}", DIVERGING "fn f ( ) -> " FUT "u8 >" SEND " >>" EMPTY_BODY},
      {"", "async fn f() -> () {}", "fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f() -> ! {}", "fn f ( ) -> " FUT "! >" SEND " >>" EMPTY_BODY},
      // The lifetime clause comes before the auto traits, whichever there are.
      {"?Send", "async fn f(x: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "( ) >" LIFE
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"Sync", "async fn f(x: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND SYNC
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"?Send, Sync", "async fn f<T>(x: T) {}",
       "fn f < 'vortelle , T , > ( x : T ) -> " FUT "( ) >" LIFE SYNC " >> where T : 'vortelle" EMPTY_BODY},
      // The declared return type is copied, never walked: its references keep
      // or lack their lifetimes and record nothing.
      {"", "async fn f(x: u8) -> &u8 {}", DIVERGING "fn f ( x : u8 ) -> " FUT "& u8 >" SEND " >>" EMPTY_BODY},
      {"", "async fn f<'a>(x: u8) -> &'a Vec<&u8> {}",
       DIVERGING "fn f < 'a > ( x : u8 ) -> " FUT "& 'a Vec <& u8 > >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: &u8) -> impl Future<Output = &u8> {}",
       ALLOW "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "impl Future < Output = & u8 > >" LIFE SEND
             " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f() -> Result<(), Box<dyn Error>> {}",
       DIVERGING "fn f ( ) -> " FUT "Result < ( ) , Box < dyn Error >> >" SEND " >>" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, GenericParameters) {
  const Case cases[] = {
      // A type parameter alone still needs 'vortelle, and is bounded by it.
      {"", "async fn f<T>(x: T) {}",
       "fn f < 'vortelle , T , > ( x : T ) -> " FUT "( ) >" LIFE SEND " >> where T : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T,>(x: T) {}",
       "fn f < 'vortelle , T ,> ( x : T ) -> " FUT "( ) >" LIFE SEND " >> where T : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T: ?Sized>(x: &T) {}",
       "fn f < 'life0 , 'vortelle , T : ? Sized , > ( x : & 'life0 T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      // A const parameter alone introduces nothing.
      {"", "async fn f<const N: usize>(x: [u8; N]) {}",
       "fn f < const N : usize > ( x : [ u8 ; N ] ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      // A lifetime parameter alone, or used only in a path's arguments, gets no predicate.
      {"", "async fn f<'a>() {}", "fn f < 'a > ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      // Lifetimes print first; a comma goes in after the last of them when others follow.
      {"", "async fn f<'a, T, 'b>(x: &'b T) {}",
       "fn f < 'a , 'b , 'vortelle , T , > ( x : & 'b T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle , 'b : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T: Clone, const N: usize, 'a: 'b, 'b,>(x: &'a T) {}",
       "fn f < 'a : 'b , 'b ,'vortelle , T : Clone , const N : usize , > ( x : & 'a T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T, U>(a: &T, b: &mut U, c: &T) {}",
       "fn f < 'life0 , 'life1 , 'life2 , 'vortelle , T , U , > ( a : & 'life0 T , b : & 'life1 mut U , c : & 'life2 T "
       ") -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle , U : 'vortelle , 'life0 : 'vortelle , 'life1 : 'vortelle , 'life2 : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T = u8, const N: usize = 3>(x: T) {}",
       "fn f < 'vortelle , T = u8 , const N : usize = 3 , > ( x : T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, WhereClauses) {
  const Case cases[] = {
      // The user's predicates stay first; a comma goes in only where none is.
      {"", "async fn f<T>(x: T) where T: Clone {}",
       "fn f < 'vortelle , T , > ( x : T ) -> " FUT "( ) >" LIFE SEND " >> where T : Clone , T : 'vortelle" EMPTY_BODY},
      {"", "async fn f<T>(x: &T) where T: Clone, {}",
       "fn f < 'life0 , 'vortelle , T , > ( x : & 'life0 T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : Clone , T : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a, T>(x: &'a T) where 'a: 'static, T: 'a + Send {}",
       "fn f < 'a , 'vortelle , T , > ( x : & 'a T ) -> " FUT "( ) >" LIFE SEND
       " >> where 'a : 'static , T : 'a + Send , T : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
      // The where clause follows the return type.
      {"", "async fn f<T>(x: &T) -> u8 where T: Clone {}",
       DIVERGING "fn f < 'life0 , 'vortelle , T , > ( x : & 'life0 T ) -> " FUT "u8 >" LIFE SEND
                 " >> where T : Clone , T : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      // A where clause without predicates prints nothing, even the keyword,
      // unless predicates are added to it.
      {"", "async fn f() where {}", "fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f<T>(x: T) where {}",
       "fn f < 'vortelle , T , > ( x : T ) -> " FUT "( ) >" LIFE SEND " >> where T : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, ArgumentReferences) {
  const Case cases[] = {
      {"", "async fn f(x: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: &mut u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 mut u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // Only the outer reference of a reference to a reference is named.
      {"", "async fn f(x: &&u8, y: &mut &'static u8) {}",
       "fn f < 'life0 , 'life1 , 'vortelle > ( x : & 'life0 & u8 , y : & 'life1 mut & 'static u8 ) -> " FUT
       "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: &[&u8], y: &'a Vec<&u8>) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 [ & u8 ] , y : & 'a Vec <& u8 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
      // References inside by-value types are reached.
      {"", "async fn f(x: Vec<&u8>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Vec <& 'life0 u8 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Option<&mut Vec<&u8>>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Option <& 'life0 mut Vec <& u8 >> ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: HashMap<&str, Vec<&u8>>) {}",
       "fn f < 'life0 , 'life1 , 'vortelle > ( x : HashMap <& 'life0 str , Vec <& 'life1 u8 >> ) -> " FUT
       "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: (&u8, [&u8; 2], &[&u8], *const &u8)) {}",
       "fn f < 'life0 , 'life1 , 'life2 , 'life3 , 'vortelle > ( x : ( & 'life0 u8 , [ & 'life1 u8 ; 2 ] , & 'life2 [ & "
       "u8 ] , * const & 'life3 u8 ) ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle , 'life2 : 'vortelle , 'life3 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: (&u8)) {}",
       "fn f < 'life0 , 'vortelle > ( x : ( & 'life0 u8 ) ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: <&u8 as Tr<&u8>>::X) {}",
       "fn f < 'life0 , 'life1 , 'vortelle > ( x : <& 'life0 u8 as Tr <& 'life1 u8 >>:: X ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: <Vec<&u8>>::Item) {}",
       "fn f < 'life0 , 'vortelle > ( x : < Vec <& 'life0 u8 >>:: Item ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // Trait objects: bounds, their generic arguments and associated bindings.
      {"", "async fn f(x: Box<dyn Iterator<Item = &u8>>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Box < dyn Iterator < Item = & 'life0 u8 >> ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Box<dyn Tr<&u8> + Send + 'static>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Box < dyn Tr <& 'life0 u8 > + Send + 'static > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'static : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: &dyn Tr<&u8>) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 dyn Tr <& u8 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // Patterns are walked too, but hold no types; they move into the body.
      {"", "async fn f((a, b): (&u8, &u8), S { x, .. }: S<&u8>) {}",
       "fn f < 'life0 , 'life1 , 'life2 , 'vortelle > ( __arg0 : ( & 'life0 u8 , & 'life1 u8 ) , __arg1 : S <& "
       "'life2 u8 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle , 'life2 : 'vortelle" EMPTY_BODY},
      // A type macro is not entered.
      {"", "async fn f(x: m!(&u8), y: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : m ! ( & u8 ) , y : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: m![&u8]) {}", "fn f ( x : m ! [ & u8 ] ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      // The variadic marker is not an input.
      {"", "async unsafe extern \"C\" fn f(x: &u8, ...) {}",
       "unsafe extern \"C\" fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 , ... ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, WrittenLifetimes) {
  const Case cases[] = {
      // The static lifetime is recorded like any written one, and is not declared.
      {"", "async fn f(x: &'static str) {}",
       "fn f < 'vortelle > ( x : & 'static str ) -> " FUT "( ) >" LIFE SEND " >> where 'static : 'vortelle" EMPTY_BODY},
      // One predicate per distinct written lifetime, in order of first appearance.
      {"", "async fn f<'a, 'b>(x: &'a u8, y: &'b u8, z: &'a u16) {}",
       "fn f < 'a , 'b , 'vortelle > ( x : & 'a u8 , y : & 'b u8 , z : & 'a u16 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'a : 'vortelle , 'b : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a, 'b>(x: &'b u8, y: &'a u8, z: &u8) {}",
       "fn f < 'a , 'b , 'life0 , 'vortelle > ( x : & 'b u8 , y : & 'a u8 , z : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'b : 'vortelle , 'a : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      // A generated name skips the user's own, declared or not, wherever it is written.
      {"", "async fn f(x: &'life0 u8, y: &u8) {}",
       "fn f < 'life1 , 'vortelle > ( x : & 'life0 u8 , y : & 'life1 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: &u8, y: &'life0 u8) {}",
       "fn f < 'life1 , 'vortelle > ( x : & 'life1 u8 , y : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life1 : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn prefix<'life0>(a: &'life0 str, b: &str) {}",
       "fn prefix < 'life0 , 'life1 , 'vortelle > ( a : & 'life0 str , b : & 'life1 str ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'vortelle>(x: &'vortelle u8, y: &u8) {}",
       "fn f < 'vortelle , 'life0 , 'vortelle1 > ( x : & 'vortelle u8 , y : & 'life0 u8 ) -> " FUT
       "( ) > + 'vortelle1" SEND " >> where 'vortelle : 'vortelle1 , 'life0 : 'vortelle1" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, Receivers) {
  const Case cases[] = {
      // By value: the future owns `Self`, which must outlive it.
      {"", "async fn f(self, x: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( self , x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , Self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(mut self) {}",
       "fn f < 'vortelle > ( mut self ) -> " FUT "( ) >" LIFE SEND " >> where Self : 'vortelle" EMPTY_BODY},
      // By reference without a lifetime: 'life_self, declared after the argument lifetimes.
      {"", "async fn f(&self) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(&self, x: &u8) {}",
       UNUSED_SELF "fn f < 'life0 , 'life_self , 'vortelle > ( & 'life_self self , x : & 'life0 u8 ) -> " FUT
                   "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(&mut self, x: &u8) {}",
       UNUSED_SELF "fn f < 'life0 , 'life_self , 'vortelle > ( & 'life_self mut self , x : & 'life0 u8 ) -> " FUT
                   "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(#[a] &self) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( # [ a ] & 'life_self self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life_self : 'vortelle" EMPTY_BODY},
      // By reference with a lifetime: that lifetime is bounded, after the arguments'.
      {"", "async fn f<'a>(&'a mut self) {}",
       UNUSED_SELF "fn f < 'a , 'vortelle > ( & 'a mut self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'a : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a>(&'a self, x: &u8) {}",
       UNUSED_SELF "fn f < 'a , 'life0 , 'vortelle > ( & 'a self , x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life0 : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
      // Shared with an argument: bounded twice, no 'life_self.
      {"", "async fn f<'a>(&'a self, x: &'a u8) {}",
       UNUSED_SELF "fn f < 'a , 'vortelle > ( & 'a self , x : & 'a u8 ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'a : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
      // The user's `'life_self` is theirs: the receiver's gets another name.
      {"", "async fn f(&self, x: &'life_self u8) {}",
       UNUSED_SELF "fn f < 'life_self1 , 'vortelle > ( & 'life_self1 self , x : & 'life_self u8 ) -> " FUT
                   "( ) >" LIFE SEND " >> where 'life_self : 'vortelle , 'life_self1 : 'vortelle" EMPTY_BODY},
      // Typed and owning `Self`: bounded like a by-value receiver.
      {"", "async fn f(self: Box<Self>, x: &u8) {}",
       "fn f < 'life0 , 'vortelle > ( self : Box < Self >, x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , Self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(self: Arc<Self>) {}",
       "fn f < 'vortelle > ( self : Arc < Self > ) -> " FUT "( ) >" LIFE SEND " >> where Self : 'vortelle" EMPTY_BODY},
      // Typed and borrowing: walked like the shorthand, `'life_self` after the arguments' lifetimes.
      {"", "async fn f(self: &Self) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( self : & 'life_self Self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(self: &mut Self, x: &u8) {}",
       UNUSED_SELF "fn f < 'life0 , 'life_self , 'vortelle > ( self : & 'life_self mut Self , x : & 'life0 u8 ) -> " FUT
                   "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(mut self: Pin<&mut Self>) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( mut self : Pin <& 'life_self mut Self > ) -> " FUT
                   "( ) >" LIFE SEND " >> where 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a>(self: &'a Self, x: &'a u8) {}",
       UNUSED_SELF "fn f < 'a , 'vortelle > ( self : & 'a Self , x : & 'a u8 ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'a : 'vortelle , 'a : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, ItemPartsKept) {
  const Case cases[] = {
      {"", "pub(crate) async unsafe extern \"C\" fn f(x: &u8) {}",
       MUST_USE "pub ( crate ) unsafe extern \"C\" fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT
                "( ) >" LIFE SEND " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "#[must_use]\n/// Doc.\npub const async fn f() {}",
       MUST_USE "# [ must_use ] # [ doc = \" Doc.\" ] pub const fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "pub(in a::b) async fn r#try() {}",
       MUST_USE "pub ( in a :: b ) fn r#try ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

TEST(ExpandTest, Bodies) {
  const Case cases[] = {
      {"", "async fn f() {}", "fn f ( ) -> " FUT "( ) >" SEND " >> { Box :: pin ( async move { } ) }"},
      // Statements and the tail expression move into the async block
      // unchanged, as the block of a `let` typed with the declared output,
      // after a `return` that never runs and fixes the type every other
      // `return` coerces to.
      {"", "async fn f(x: String) -> u8 { let y = x; return y; }",
       DIVERGING "fn f ( x : String ) -> " FUT "u8 >" SEND
                 " >> { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let x = x ; " CHECK(
                     "u8") "{ let y = x ; return y ; } ; " TAIL " } ) }"},
      {"", "async fn f(self) -> u8 { self.g().await + 1 }",
       DIVERGING "fn f < 'vortelle > ( self ) -> " FUT "u8 >" LIFE SEND
                 " >> where Self : 'vortelle { Box :: pin ( async move { "
                 "let _ = & self ; " CHECK("u8") "{ self . g ( ) . await + 1 } ; " TAIL " } ) }"},
      {"", "async fn f(&self) -> &str { &self.name }",
       ALLOW_SELF_DIVERGING "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "& str >" LIFE SEND
                            " >> where 'life_self : 'vortelle { Box :: pin ( async move { " CHECK(
                                "& str") "{ & self . name } ; " TAIL " } ) }"},
      // With no arguments and no output there is nothing to move or check.
      {"", "async fn f() { g().await; }",
       "fn f ( ) -> " FUT "( ) >" SEND " >> { Box :: pin ( async move { g ( ) . await ; } ) }"},
      // With arguments, a unit body is the block of a `let ()`: it must be `()`,
      // and its tail's temporaries go before the arguments.
      {"", "async fn f(x: String) -> () { g(x).await }",
       "fn f ( x : String ) -> " FUT "( ) >" SEND
       " >> { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let x = x ; let ( ) = { g ( x ) . await } ; } ) }"},
      // Outputs a body cannot write down are not checked.
      {"", "async fn f(x: String) -> impl Fn() { || {} }",
       DIVERGING
       "fn f ( x : String ) -> " FUT "impl Fn ( ) >" SEND
       " >> { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let x = x ; let __ret = { || { } } ; # [ allow ( unreachable_code ) ] __ret } "
       ") }"},
      {"", "async fn f() -> ! { loop {} }",
       "fn f ( ) -> " FUT "! >" SEND " >> { Box :: pin ( async move { loop { } } ) }"},
      // Inner attributes belong to the item: they print ahead of the boxing call.
      {"", "async fn f() { #![allow(unused)] let x = 1; x }",
       "fn f ( ) -> " FUT "( ) >" SEND " >> { #! [ allow ( unused ) ] Box :: pin ( async move { let x = 1 ; x } ) }"},
      {"", "#[outer] async fn f() {\n//! Inner doc.\n#![inner] }",
       "# [ outer ] fn f ( ) -> " FUT "( ) >" SEND
       " >> { # ! [ doc = \" Inner doc.\" ] #! [ inner ] Box :: pin ( async move { } ) }"},
      // An inner attribute after a statement is just part of the body.
      {"", "async fn f() { let x = 1; #![late] }",
       "fn f ( ) -> " FUT "( ) >" SEND " >> { Box :: pin ( async move { let x = 1 ; #! [ late ] } ) }"},
      {"", "async fn f() { #[outer_on_stmt] let x = 1; }",
       "fn f ( ) -> " FUT "( ) >" SEND " >> { Box :: pin ( async move { # [ outer_on_stmt ] let x = 1 ; } ) }"},
  };
  check(cases, std::size(cases));
}

// Argument shapes whose plain rewrite would not compile: `impl Trait`
// arguments, higher-ranked callbacks and lifetimes outside references.
TEST(ExpandTest, ImplTraitHigherRankedAndPathLifetimeCases) {
  const Case cases[] = {
      // impl Trait arguments are anonymous type parameters: each one reached is bounded by 'vortelle.
      {"", "async fn f(x: impl Display) {}",
       "fn f < 'vortelle > ( x : impl Display + 'vortelle ) -> " FUT "( ) >" LIFE SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: impl Display + Send +) {}",
       "fn f < 'vortelle > ( x : impl Display + Send + 'vortelle ) -> " FUT "( ) >" LIFE SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: impl Iterator<Item = &u8>) {}",
       "fn f < 'life0 , 'vortelle > ( x : impl Iterator < Item = & 'life0 u8 > + 'vortelle ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Vec<impl Iterator<Item = impl Display>>) {}",
       "fn f < 'vortelle > ( x : Vec < impl Iterator < Item = impl Display + 'vortelle >+ 'vortelle > ) -> " FUT
       "( ) >" LIFE SEND " >>" EMPTY_BODY},
      // ...but not one under a reference's referent.
      {"", "async fn f(x: &impl Display) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 impl Display ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // Fn sugar's arguments and output are higher-ranked: not entered.
      {"", "async fn f(x: impl Fn(&u8) -> &u8) {}",
       "fn f < 'vortelle > ( x : impl Fn ( & u8 ) -> & u8 + 'vortelle ) -> " FUT "( ) >" LIFE SEND " >>" EMPTY_BODY},
      {"", "async fn f(f: Box<dyn Fn(&u8) -> &u8>) {}",
       "fn f ( f : Box < dyn Fn ( & u8 ) -> & u8 > ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(f: Box<dyn Fn(&u8) -> bool + Send + '_>) {}",
       "fn f < 'life0 , 'vortelle > ( f : Box < dyn Fn ( & u8 ) -> bool + Send + 'life0 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(f: &dyn Fn(&u8) -> &u8) {}",
       "fn f < 'life0 , 'vortelle > ( f : & 'life0 dyn Fn ( & u8 ) -> & u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // Function pointers are not entered.
      {"", "async fn f(f: fn(&u8) -> &u8) {}",
       "fn f ( f : fn ( & u8 ) -> & u8 ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: unsafe extern \"C\" fn(&u8, ...)) {}",
       "fn f ( x : unsafe extern \"C\" fn ( & u8 , ... ) ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: fn(a: &u8)) {}", "fn f ( x : fn ( a : & u8 ) ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: for<'a> fn(&'a u8)) {}",
       "fn f ( x : for < 'a > fn ( & 'a u8 ) ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      // Nor are bounds with their own binder; the other bounds still are.
      {"", "async fn f(x: Box<dyn for<'a> Tr<&'a u8> + Send>) {}",
       "fn f ( x : Box < dyn for < 'a > Tr <& 'a u8 > + Send > ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      {"", "async fn f(x: impl for<'a> Fn(&'a u8)) {}",
       "fn f < 'vortelle > ( x : impl for < 'a > Fn ( & 'a u8 ) + 'vortelle ) -> " FUT "( ) >" LIFE SEND
       " >>" EMPTY_BODY},
      // `'_` asks for elision: on a reference, in a path's arguments and in a bound it gets a fresh name.
      {"", "async fn f(x: &'_ u8) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Foo<'_>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Foo < 'life0 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Box<dyn Tr + '_>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Box < dyn Tr + 'life0 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(&'_ self) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life_self : 'vortelle" EMPTY_BODY},
      // Written lifetimes in a path's arguments or a bound are recorded once, like a reference's.
      {"", "async fn f<'a>(x: Foo<'a>) {}",
       "fn f < 'a , 'vortelle > ( x : Foo < 'a > ) -> " FUT "( ) >" LIFE SEND " >> where 'a : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a>(x: Foo<'a, &u8>, y: &'a u8) {}",
       "fn f < 'a , 'life0 , 'vortelle > ( x : Foo < 'a , & 'life0 u8 >, y : & 'a u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'a : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Cow<'_, str>, y: &str, z: Cow<'static, str>) {}",
       "fn f < 'life0 , 'life1 , 'vortelle > ( x : Cow < 'life0 , str >, y : & 'life1 str , z : Cow < 'static , str > ) -> " FUT
       "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life1 : 'vortelle , 'static : 'vortelle" EMPTY_BODY},
      // ...but not under a reference's referent.
      {"", "async fn f(x: &Foo<'_>) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 Foo < '_ > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY},
      // An elided lifetime named for the output gets the lint that would blame the user allowed; a
      // lifetime the user wrote does not.
      {"", "async fn f(&self) -> &str {}",
       ALLOW_SELF_DIVERGING "fn f < 'life_self , 'vortelle > ( & 'life_self "
                            "self ) -> " FUT "& str >" LIFE SEND " >> where 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f<'a>(&'a self) -> &str {}",
       UNUSED_SELF_DIVERGING "fn f < 'a , 'vortelle > ( & 'a self ) -> " FUT "& str >" LIFE SEND
                             " >> where 'a : 'vortelle" EMPTY_BODY},
      {"", "async fn f(&self) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE SEND
                   " >> where 'life_self : 'vortelle" EMPTY_BODY},
      // An output that cannot hold an elided lifetime needs no allow: primitives, the function's type
      // parameters, `Self`, and tuples, arrays and slices of those.
      {"", "async fn f<T>(&self, x: &T) -> (u8, [T; 2], Self, &'static str) {}",
       UNUSED_SELF_DIVERGING
       "fn f < 'life0 , 'life_self , 'vortelle , T , > ( & 'life_self self , x : & 'life0 T ) -> " FUT
       "( u8 , [ T ; 2 ] , Self , & 'static str ) >" LIFE SEND
       " >> where T : 'vortelle , 'life0 : 'vortelle , 'life_self : 'vortelle" EMPTY_BODY},
      // Any other path may hide a lifetime parameter.
      {"", "async fn f(&self) -> Ref<u8> {}",
       ALLOW_SELF_DIVERGING "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "Ref < u8 > >" LIFE SEND
                            " >> where 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(&self) -> (u8, &str) {}",
       ALLOW_SELF_DIVERGING "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( u8 , & str ) >" LIFE SEND
                            " >> where 'life_self : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

// ---------------------------------------------------------------------------
// Spans

// Where each piece of the output comes from.
// `impl` and a given lifetime leave the signature as written: no generated
// lifetimes, no predicates, not even where the boxed future with its own
// `'vortelle` would add them. Only `async` goes and the return type changes.
TEST(ExpandTest, ReturnForms) {
#define IMPL_FUT "impl :: core :: future :: Future < Output = "
  const Case cases[] = {
      {"impl", "async fn walk(&self, x: &str) -> u32 {}",
       UNUSED_SELF_DIVERGING "fn walk ( & self , x : & str ) -> " IMPL_FUT "u32 >" SEND EMPTY_BODY},
      {"impl, ?Send", "async fn hold<T: Clone>(t: T, n: u32) -> T {}",
       DIVERGING "fn hold < T : Clone > ( t : T , n : u32 ) -> " IMPL_FUT "T >" EMPTY_BODY},
      {"impl, Sync", "async fn f(&mut self) {}",
       UNUSED_SELF "fn f ( & mut self ) -> " IMPL_FUT "( ) >" SEND SYNC EMPTY_BODY},
      {"impl, ?Send, Sync", "async fn f() {}", "fn f ( ) -> " IMPL_FUT "( ) >" SYNC EMPTY_BODY},
      // Where the default form names and bounds, these leave all as written.
      {"impl", "async fn f<'a, T>(x: &'a T, y: &T, z: impl AsRef<str>) where T: Sync {}",
       "fn f < 'a , T > ( x : & 'a T , y : & T , z : impl AsRef < str > ) -> " IMPL_FUT "( ) >" SEND
       " where T : Sync" EMPTY_BODY},
      {"impl", "async fn upgrade(guard: Self, io: T) {}",
       "fn upgrade ( guard : Self , io : T ) -> " IMPL_FUT "( ) >" SEND EMPTY_BODY},
      {"'_", "async fn walk(&self, n: u32) -> u32 {}",
       UNUSED_SELF_DIVERGING "fn walk ( & self , n : u32 ) -> " FUT "u32 > + '_" SEND " >>" EMPTY_BODY},
      {"'a", "async fn walk<'a>(&'a self, x: &'a str) -> u64 {}",
       UNUSED_SELF_DIVERGING "fn walk < 'a > ( & 'a self , x : & 'a str ) -> " FUT "u64 > + 'a" SEND " >>" EMPTY_BODY},
      {"'static, ?Send", "async fn f(x: u8) -> u8 {}",
       DIVERGING "fn f ( x : u8 ) -> " FUT "u8 > + 'static >>" EMPTY_BODY},
      {"Sync, '_", "async fn f<T>(self: Box<Self>, t: T) {}",
       "fn f < T > ( self : Box < Self >, t : T ) -> " FUT "( ) > + '_" SEND SYNC " >>" EMPTY_BODY},
      // Nothing is named, so there is nothing to allow either.
      {"impl", "async fn name(&self) -> &str {}",
       UNUSED_SELF_DIVERGING "fn name ( & self ) -> " IMPL_FUT "& str >" SEND EMPTY_BODY},
      {"'_", "async fn name(&self) -> &str {}",
       UNUSED_SELF_DIVERGING "fn name ( & self ) -> " FUT "& str > + '_" SEND " >>" EMPTY_BODY},
  };
  check(cases, std::size(cases));
#undef IMPL_FUT
}

// The body is the same whatever the return form: the arguments move in, the
// receiver the future owns is captured whole, the output is checked.
TEST(ExpandTest, ReturnFormsKeepTheBody) {
  const char kBody[] =
      " { Box :: pin ( async move { let _ = & self ; # [ allow ( clippy :: shadow_same ) ] let mut x = x ; " CHECK(
          "String") "{ x } ; " TAIL " } ) }";
  for (const char* args : {"", "impl", "'_", "impl, ?Send"}) {
    SCOPED_TRACE(args);
    std::string out = expand_text(args, "async fn f(self, mut x: String) -> String { x }");
    ASSERT_NE(out.find(" {"), std::string::npos);
    EXPECT_EQ(out.substr(out.rfind(" { Box :: pin")), kBody);
    // `mut` moved onto the binding inside the future, in every form.
    EXPECT_NE(out.find("( self , x : String )"), std::string::npos) << out;
  }
  // A typed receiver that holds no borrow is owned in every form too.
  EXPECT_NE(expand_text("impl", "async fn f(self: Box<Self>) {}").find("let _ = & self ;"), std::string::npos);
  EXPECT_EQ(expand_text("'_", "async fn f(self: &Self) {}").find("let _ = & self ;"), std::string::npos);
}

// What the future holds by value that nothing bounded: `Self`, with no
// receiver, and what the arguments hold of the impl block's or the trait's
// parameters (a name in capitals without arguments, as parameters are
// named): an argument that is that name outlives `'vortelle` by it, any
// other by its whole type, since a name in capitals may be a const.
TEST(ExpandTest, HeldByValue) {
  const Case cases[] = {
      {"", "async fn upgrade(guard: Self) {}",
       "fn upgrade < 'vortelle > ( guard : Self ) -> " FUT "( ) >" LIFE SEND " >> where Self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(x: Option<Self>, y: <Self as Tr>::Out) {}",
       "fn f < 'vortelle > ( x : Option < Self >, y : < Self as Tr >:: Out ) -> " FUT "( ) >" LIFE SEND
       " >> where Self : 'vortelle" EMPTY_BODY},
      {"", "async fn handshake(io: T, b: B, n: u8) {}",
       "fn handshake < 'vortelle > ( io : T , b : B , n : u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle , B : 'vortelle" EMPTY_BODY},
      {"", "async fn f(v: Vec<T>, w: (IO, [T2; 2]), s: T::Item) {}",
       "fn f < 'vortelle > ( v : Vec < T >, w : ( IO , [ T2 ; 2 ] ) , s : T :: Item ) -> " FUT "( ) >" LIFE SEND
       " >> where Vec < T >: 'vortelle , ( IO , [ T2 ; 2 ] ) : 'vortelle , T :: Item : 'vortelle" EMPTY_BODY},
      // The function's own type parameters come first, each once.
      {"", "async fn f<U>(u: U, t: T, x: &u8) {}",
       "fn f < 'life0 , 'vortelle , U , > ( u : U , t : T , x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where U : 'vortelle , T : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      // Not by value: the borrow bounds what it points at.
      {"", "async fn f(x: &T, y: &Self) {}",
       "fn f < 'life0 , 'life1 , 'vortelle > ( x : & 'life0 T , y : & 'life1 Self ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle , 'life1 : 'vortelle" EMPTY_BODY},
      // An `impl Trait` argument is bounded whole; a callback as it is
      // written, in parentheses when its binder would bind the predicate.
      {"", "async fn f(x: impl Into<T>, g: fn(T) -> T) {}",
       "fn f < 'vortelle > ( x : impl Into < T >+ 'vortelle , g : fn ( T ) -> T ) -> " FUT "( ) >" LIFE SEND
       " >> where fn ( T ) -> T : 'vortelle" EMPTY_BODY},
      {"", "async fn f(cb: for<'a> fn(&'a T) -> &'a u8, d: Box<dyn Fn(&T) + Send>) {}",
       "fn f < 'vortelle > ( cb : for < 'a > fn ( & 'a T ) -> & 'a u8 , d : Box < dyn Fn ( & T ) + Send > ) -> " FUT
       "( ) >" LIFE SEND
       " >> where ( for < 'a > fn ( & 'a T ) -> & 'a u8 ) : 'vortelle , Box < dyn Fn ( & T ) + Send > : 'vortelle" EMPTY_BODY},
      // A name the function declares is not held: a const parameter is no type.
      // A name with arguments is a type, and so is anything not in capitals.
      {"", "async fn f<const N: usize>(b: Buf<N>, c: RGB<u8>, x: IO<'_>) {}",
       "fn f < 'life0 , 'vortelle , const N : usize , > ( b : Buf < N >, c : RGB < u8 >, x : IO < 'life0 > ) -> " FUT
       "( ) >" LIFE SEND " >> where 'life0 : 'vortelle" EMPTY_BODY},
      {"", "async fn f(b: ArrayVec<u8, CAP>) {}",
       "fn f < 'vortelle > ( b : ArrayVec < u8 , CAP > ) -> " FUT "( ) >" LIFE SEND
       " >> where ArrayVec < u8 , CAP > : 'vortelle" EMPTY_BODY},
      // A type no where clause could write is bounded by its names: an inner
      // borrow stays elided, and an `impl Trait` may not stand in a bound.
      {"", "async fn f(x: Vec<(T, &&u8)>, y: Option<(U, impl Sized)>) {}",
       "fn f < 'life0 , 'vortelle > ( x : Vec < ( T , & 'life0 & u8 ) >, y : Option < ( U , impl Sized + 'vortelle ) "
       "> ) -> " FUT "( ) >" LIFE SEND " >> where T : 'vortelle , U : 'vortelle , 'life0 : 'vortelle" EMPTY_BODY},
      // Written otherwise, a type is taken for a type.
      {"", "async fn f(x: String, y: Tree, z: ::T, w: Io) {}",
       "fn f ( x : String , y : Tree , z : :: T , w : Io ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY},
      // A receiver bounds `Self` already; a trait's own parameter is no part of `Self`.
      {"", "async fn f(&self, other: Self, io: T) {}",
       UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self , other : Self , io : T ) -> " FUT
                   "( ) >" LIFE SEND " >> where T : 'vortelle , 'life_self : 'vortelle" EMPTY_BODY},
      {"", "async fn f(self, other: Self) {}",
       "fn f < 'vortelle > ( self , other : Self ) -> " FUT "( ) >" LIFE SEND " >> where Self : 'vortelle" EMPTY_BODY},
  };
  check(cases, std::size(cases));
}

// An argument whose type plainly has no destructor (a borrow, a raw pointer,
// a scalar, `!`, a tuple or array of those) is captured by the future as it
// is, held once: when it is dropped makes no difference. Anything else, or
// anything that may be something else, is still rebound, in order.
TEST(ExpandTest, ArgumentsWithoutADestructorAreCapturedAsTheyAre) {
  const Case cases[] = {
      {"",
       "async fn f(a: &T, b: &mut U, c: *const u8, d: u8, e: bool, f: char, g: f64, h: (u8, &str), i: [i64; 4], "
       "j: (u8), k: !) {}",
       "fn f < 'life0 , 'life1 , 'life2 , 'vortelle > ( a : & 'life0 T , b : & 'life1 mut U , c : * const u8 , d : u8 "
       ", e : bool , f : char , g : f64 , h : ( u8 , & 'life2 str ) , i : [ i64 ; 4 ] , j : ( u8 ) , k : ! ) -> " FUT
       "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life1 : 'vortelle , 'life2 : 'vortelle { Box :: pin ( async "
       "move { } ) }"},
      // A path that is not a bare scalar's name may name any type.
      {"", "async fn f(a: (u8, String), b: [String; 2], c: Option<u8>, d: ::u8, e: std::primitive::u8, f: T) {}",
       "fn f < 'vortelle > ( a : ( u8 , String ) , b : [ String ; 2 ] , c : Option < u8 >, d : :: u8 , e : std :: "
       "primitive :: u8 , f : T ) -> " FUT "( ) >" LIFE SEND
       " >> where T : 'vortelle { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let "
       "a = a ; # [ allow ( clippy :: shadow_same ) ] let b = b ; # [ allow ( clippy :: shadow_same ) ] let c = c ; # [ allow ( clippy :: shadow_same ) ] let d = d ; # [ allow ( clippy :: shadow_same ) ] let e = e ; # [ allow ( clippy :: shadow_same ) ] let f = f ; let ( ) = { } ; } ) }"},
      // `mut` stays where the body mutates the captured value; a name marked
      // unused is not read, so no lint needs allowing.
      {"", "async fn f(mut n: u32, _unused: usize, s: String) -> u32 { n += 1; n }",
       DIVERGING "fn f ( mut n : u32 , _unused : usize , s : String ) -> " FUT "u32 >" SEND
                 " >> { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let s = s ; " CHECK(
                     "u32") "{ n += 1 ; n } ; " TAIL " } ) }"},
      {"", "async fn f(x: &u8, mut y: String) {}",
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 , y : String ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle { Box :: pin ( async move { # [ allow ( clippy :: shadow_same ) ] let mut y = y ; let ( ) = { } ; } ) }"},
      // A pattern is still moved in whole and destructured.
      {"", "async fn f((a, b): (u8, u8)) {}",
       "fn f ( __arg0 : ( u8 , u8 ) ) -> " FUT "( ) >" SEND
       " >> { Box :: pin ( async move { let __arg0 = __arg0 ; let ( a , b ) = __arg0 ; let ( ) = { } ; } ) }"},
  };
  check(cases, std::size(cases));
}

// Moving arguments in adds no lint of its own: a receiver under `#[cfg]` is
// captured under the same `#[cfg]`, and a binding the user marked unused is
// read under an allow.
TEST(ExpandTest, MovesCarryTheirAttributes) {
  const Case cases[] = {
      {"", "async fn f(#[cfg(any())] self, x: String) {}",
       "fn f < 'vortelle > ( # [ cfg ( any ( ) ) ] self , x : String ) -> " FUT "( ) >" LIFE SEND
       " >> where Self : 'vortelle { Box :: pin ( async move { # [ cfg ( any ( ) ) ] let _ = & self ; # [ allow ( clippy :: shadow_same ) ] let x = x ; let "
       "( ) = { } ; } ) }"},
      {"", "async fn f(_permit: Permit, _: Permit, __: Permit) {}",
       "fn f ( _permit : Permit , __arg1 : Permit , __ : Permit ) -> " FUT "( ) >" SEND
       " >> { Box :: pin ( async move { # [ allow ( clippy :: used_underscore_binding , clippy :: no_effect_underscore_binding , clippy :: shadow_same ) ] let _permit = _permit ; "
       "let __arg1 = __arg1 ; let _ = __arg1 ; # [ allow ( clippy :: used_underscore_binding , clippy :: no_effect_underscore_binding , clippy :: shadow_same ) ] let __ = __ ; let ( "
       ") = { } ; } ) }"},
  };
  check(cases, std::size(cases));
}

TEST(ExpandSpansTest, BodyKeepsTheUsersBraces) {
  Call call("", "async fn f() { 1 }");
  TokenStream out = call.run();
  // The last tree of the output is the body.
  size_t body = out.size();
  for (size_t i = 0; i < out.size(); i = syntax::tree_end(out, i)) body = i;
  ASSERT_LT(body, out.size());
  const Token& outer = out[body];
  ASSERT_TRUE(outer.is_open(Delimiter::Brace));
  EXPECT_EQ(call.text_at(outer.span), "item:{ 1 }");
  EXPECT_EQ(call.text_at(outer.open_span), "item:{");
  EXPECT_EQ(call.text_at(out[body + outer.skip].span), "item:{ 1 }");
  // Box :: pin ( async move { 1 } )
  ASSERT_EQ(outer.skip, 12u);
  for (size_t i = body + 1; i <= body + 7; ++i) EXPECT_EQ(out[i].span, syntax::kCallSite) << test::describe(out[i]);
  EXPECT_TRUE(out[body + 5].is_open(Delimiter::Parenthesis));
  EXPECT_EQ(out[body + 5].open_span, syntax::kCallSite);
  const Token& inner = out[body + 8];
  ASSERT_TRUE(inner.is_open(Delimiter::Brace));
  EXPECT_EQ(call.text_at(inner.span), "item:{ 1 }");
  EXPECT_EQ(call.text_at(inner.open_span), "item:{");
  EXPECT_EQ(call.text_at(out[body + 9].span), "item:1");
  EXPECT_EQ(call.text_at(out[body + 10].span), "item:{ 1 }");
  EXPECT_EQ(out[body + 11].span, syntax::kCallSite);  // the paren's close
}

// How an output token is written in the failure messages and the rows below.
std::string token_text(const Token& t) {
  switch (t.kind) {
    case TokenKind::Ident:
      return (t.raw ? "r#" : "") + test::str(t.text);
    case TokenKind::Punct:
      return std::string(1, t.ch);
    case TokenKind::Literal:
      return test::str(t.text);
    case TokenKind::Open:
    case TokenKind::Close: {
      const char* pairs[] = {"()", "{}", "[]", "«»"};
      return std::string(1, pairs[static_cast<int>(t.delim)][t.kind == TokenKind::Open ? 0 : 1]);
    }
    case TokenKind::None:
      return "<none>";
  }
  return "<none>";
}

// The input tokens of a call by the spans they carry: a group by its own
// span and by its opening delimiter's. The lexer gives every token and every
// group spans of their own.
std::map<Span, Token> input_spans(const Call& call) {
  std::map<Span, Token> by_span;
  for (const TokenStream* input : {&call.args_tokens, &call.item_tokens}) {
    for (const Token& t : *input) {
      if (t.kind == TokenKind::Close) continue;
      by_span.emplace(t.span, t);
      if (t.kind == TokenKind::Open) by_span.emplace(t.open_span, t);
    }
  }
  return by_span;
}

// The rule every output keeps: a token is new, on the call site, or on the
// mixed site if it is a name the body binds for itself (`__ret`, `__arg0`);
// or it copies an input token and keeps that token's span, so that the
// compiler points at the user's code for it. Empty when the rule holds; else
// the tokens that break it.
std::string span_faults(const Call& call, const TokenStream& out) {
  const std::map<Span, Token> inputs = input_spans(call);
  auto copied = [&](Span span, const Token*& from) {
    auto it = inputs.find(span);
    from = it == inputs.end() ? nullptr : &it->second;
    return from != nullptr;
  };
  std::string faults;
  for (size_t i = 0; i < out.size(); ++i) {
    const Token& t = out[i];
    const Token* from = nullptr;
    bool ok = false;
    switch (t.kind) {
      case TokenKind::Ident:
        ok = t.span == syntax::kCallSite ||
             (t.span == syntax::kMixedSite && test::str(t.text).compare(0, 2, "__") == 0) ||
             (copied(t.span, from) && from->kind == TokenKind::Ident && from->raw == t.raw && from->text == t.text);
        break;
      case TokenKind::Punct:
        ok = t.span == syntax::kCallSite || (copied(t.span, from) && from->is_punct(t.ch));
        break;
      case TokenKind::Literal:
        ok = t.span == syntax::kCallSite ||
             (copied(t.span, from) && from->kind == TokenKind::Literal && from->text == t.text);
        break;
      case TokenKind::Open:
        ok = (t.span == syntax::kCallSite && t.open_span == syntax::kCallSite) ||
             (copied(t.span, from) && from->is_open(t.delim) && from->span == t.span && from->open_span == t.open_span);
        break;
      case TokenKind::Close:
        ok = t.span == syntax::kCallSite || (copied(t.span, from) && from->is_open(t.delim) && from->span == t.span);
        break;
      case TokenKind::None:
        break;
    }
    if (!ok) faults += "token " + std::to_string(i) + " `" + token_text(t) + "` at " + call.text_at(t.span) + "\n";
  }
  return faults;
}

// The output's tokens that are not new on the call site, in order: each
// copied one as its text (`args:` before one from the arguments), each on the
// mixed site with `~` before it.
std::string kept_tokens(const Call& call, const TokenStream& out) {
  std::string kept;
  for (const Token& t : out) {
    if (t.span == syntax::kCallSite) continue;
    if (!kept.empty()) kept += ' ';
    if (t.span == syntax::kMixedSite) kept += '~';
    if (call.text_at(t.span).compare(0, 5, "args:") == 0) kept += "args:";
    kept += token_text(t);
  }
  return kept;
}

TEST(ExpandSpansTest, EveryTokenIsNewOrKeepsTheSpanOfTheTokenItCopies) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sync", "pub async fn f<T>(&self, x: &T) -> Vec<T> {}"},
      {"", "async fn f() { 1 }"},
      {"?Send", "#[inline] pub(crate) async unsafe fn f<'a, T: Clone + 'a, const N: usize>(x: &'a [T; N]) {}"},
      {"", "async fn f<T>(x: T, y: &mut T) -> Option<T> where T: Send + 'static { None }"},
      {"", "async fn f((a, b): (u8, u8), _guard: G, mut n: u32, #[cfg(x)] r#type: u8) -> u32 { n += 1; n }"},
      {"", "async fn f(label: impl AsRef<str> + Send, f: fn(&u8) -> u8, g: &dyn for<'a> Fn(&'a u8)) {}"},
      {"", "async fn f(x: Cow<'_, str>, y: Ctx<'a>, z: &'_ str) -> &str { \"\" }"},
      {"", "async fn f(mut self: Box<Self>, s: Self) -> Self { s }"},
      {"impl", "async fn f(&mut self, x: &u8) -> u8 { *x }"},
      {"'a, ?Send", "async fn f<'a>(&'a self, x: &'a str) -> usize { x.len() }"},
      {"Sync, ?Send", "async fn f<'life0, 'vortelle>(x: &'life0 u8, y: &u8) -> u8 { -1i8 as u8 }"},
      {"", "async fn f() -> ! { loop {} }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.first + "`, item `" + c.second + "`");
    Call call(c.first, c.second);
    TokenStream out = call.run();
    // An error's tokens all point at what it is about.
    ASSERT_EQ(syntax::to_text(out).find("compile_error"), std::string::npos) << syntax::to_text(out);
    EXPECT_EQ(span_faults(call, out), "") << syntax::to_text(out);
  }
}

// The spans that matter to the user, pinned: the body's braces (errors in the
// body point at the user's code), the declared return type wherever it is
// copied (a coercion error points at it), the arguments' names where the body
// rebinds them, the lifetime the attribute gives; every generated lifetime is
// on the call site, and only the body's own names are on the mixed site.
TEST(ExpandSpansTest, TheSpansThatMatterAreTheUsers) {
  const Case cases[] = {
      {"Sync", "pub async fn f<T>(&self, x: &T) -> Vec<T> {}",
       "pub fn f < T > ( & self , x : & T ) Vec < T > { { ~__ret Vec < T > ~__ret ~__ret Vec < T > { } ~__ret } }"},
      {"", "async fn f((a, b): (u8, u8), _guard: G) -> u8 { a }",
       "fn f ( ~__arg0 : ( u8 , u8 ) , _guard : G ) u8 { { ~__arg0 ~__arg0 ( a , b ) ~__arg0 _guard _guard ~__ret u8 "
       "~__ret ~__ret u8 { a } ~__ret } }"},
      {"'a", "async fn f<'a>(x: &'a u8) -> u8 { *x }",
       "fn f < ' a > ( x : & ' a u8 ) u8 args:' args:a { { ~__ret u8 ~__ret ~__ret u8 { * x } ~__ret } }"},
      {"impl", "async fn f(x: &u8, s: String) {}", "fn f ( x : & u8 , s : String ) { { s s { } } }"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Call call(c.args, c.item);
    EXPECT_EQ(kept_tokens(call, call.run()), c.out);
  }
}

// Joint flags decide how the compiler glues punctuation back together, so the
// template's `::`, `->` and final `>>` must be joint pairs and nothing else.
TEST(ExpandSpansTest, TemplatePunctuationIsJoinedAsWritten) {
  Call call("", "async fn f() -> u8 {}");
  TokenStream out = call.run();
  std::string joints;
  for (const Token& t : out) {
    if (t.kind == TokenKind::Punct) joints += std::string(1, t.ch) + (t.joint ? "j" : "a") + " ";
  }
  EXPECT_EQ(joints,
            "#a :j :a -j >a :j :a :j :a :j :a <a <a :j :a :j :a :j :a <a =a >a +a :j :a :j :a :j :a >j >a :j :a "
            // the body's check of its output: `::core::option::Option::Some(__ret) = ...::None::<u8>`
            ":j :a :j :a :j :a :j :a =a :j :a :j :a :j :a :j :a :j :a <a >a ;a :a =a ;a #a ");
}

// ---------------------------------------------------------------------------
// Invisible groups

// Wraps ts[begin, end) in an invisible group, as a macro's `$t:ty` arrives.
TokenStream wrap_invisible(const TokenStream& ts, size_t begin, size_t end) {
  TokenStream out;
  out.append(ts.begin(), ts.begin() + begin);
  size_t open = syntax::open_group(out, Delimiter::None);
  out.append(ts.begin() + begin, ts.begin() + end);
  syntax::close_group(out, open);
  out.append(ts.begin() + end, ts.end());
  // Groups that enclose the new one grew by two tokens.
  std::vector<size_t> opens;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].kind == TokenKind::Open) opens.push_back(i);
    if (out[i].kind == TokenKind::Close) {
      out[opens.back()].skip = static_cast<uint32_t>(i - opens.back());
      opens.pop_back();
    }
  }
  // A copy owns its text, so that it can replace `ts`.
  return TokenStream(static_cast<const TokenStream&>(out));
}

size_t find_punct(const TokenStream& ts, char c, size_t from = 0) {
  for (size_t i = from; i < ts.size(); ++i) {
    if (ts[i].is_punct(c)) return i;
  }
  return ts.size();
}

TEST(ExpandTest, InvisibleGroupsAreWalkedInto) {
  struct Case {
    const char* item;
    char first;  // the wrap starts at the nth such punctuation (from 0)...
    size_t nth;
    size_t length;  // ...and holds this many tokens
    const char* out;
    size_t groups;  // invisible groups left in the output
  };
  const Case cases[] = {
      // `x: ⟦&u8⟧`
      {"async fn f(x: &u8) {}", '&', 0, 2,
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY,
       1},
      // `x: Vec<⟦&u8⟧>`
      {"async fn f(x: Vec<&u8>) {}", '&', 0, 2,
       "fn f < 'life0 , 'vortelle > ( x : Vec <& 'life0 u8 > ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY,
       1},
      // `x: &⟦&u8⟧`: still below the outer reference.
      {"async fn f(x: & &u8) {}", '&', 1, 2,
       "fn f < 'life0 , 'vortelle > ( x : & 'life0 & u8 ) -> " FUT "( ) >" LIFE SEND
       " >> where 'life0 : 'vortelle" EMPTY_BODY,
       1},
      // `x: &⟦'a⟧ u8` and `&⟦'a⟧ self`: a macro's lifetime is the lifetime itself.
      {"async fn f(x: &'a u8) {}", '\'', 0, 2,
       "fn f < 'vortelle > ( x : & 'a u8 ) -> " FUT "( ) >" LIFE SEND " >> where 'a : 'vortelle" EMPTY_BODY, 0},
      {"async fn f(&'a self) {}", '\'', 0, 2,
       UNUSED_SELF "fn f < 'vortelle > ( & 'a self ) -> " FUT "( ) >" LIFE SEND " >> where 'a : 'vortelle" EMPTY_BODY,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Call call("", c.item);
    size_t at = find_punct(call.item_tokens, c.first);
    for (size_t k = 0; k < c.nth; ++k) at = find_punct(call.item_tokens, c.first, at + 1);
    ASSERT_LT(at, call.item_tokens.size());
    call.item_tokens = wrap_invisible(call.item_tokens, at, at + c.length);
    ASSERT_TRUE(syntax::is_well_formed(call.item_tokens));
    TokenStream out = call.run();
    EXPECT_EQ(signature_part(syntax::to_text(out)), signature_part(c.out));
    size_t groups = 0;
    for (const Token& t : out) groups += t.is_open(Delimiter::None) ? 1 : 0;
    EXPECT_EQ(groups, c.groups);
  }
}

// A visibility from a macro's `$vis:vis` arrives as an invisible group, empty
// when the visibility is inherited; either way it is kept.
TEST(ExpandTest, InvisibleVisibility) {
  Call pub_call("", "pub(crate) async fn f() {}");
  pub_call.item_tokens = wrap_invisible(pub_call.item_tokens, 0, 4);
  EXPECT_EQ(syntax::to_text(pub_call.run()), MUST_USE "pub ( crate ) fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY);

  Call inherited("", "async fn f() {}");
  inherited.item_tokens = wrap_invisible(inherited.item_tokens, 0, 0);
  TokenStream out = inherited.run();
  EXPECT_EQ(syntax::to_text(out), "fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out[0].is_open(Delimiter::None));
}

// ---------------------------------------------------------------------------
// Calls are independent and repeatable

TEST(ExpandTest, EveryCallStartsAfresh) {
  const char kFirst[] = "async fn f(a: &u8, b: &u8, c: &u8) {}";
  const char kSecond[] = "async fn g(&self, y: &u16) {}";
  EXPECT_EQ(
      signature_part(expand_text("", kFirst)),
      "fn f < 'life0 , 'life1 , 'life2 , 'vortelle > ( a : & 'life0 u8 , b : & 'life1 u8 , c : & 'life2 u8 ) -> " FUT
      "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life1 : 'vortelle , 'life2 : 'vortelle");
  EXPECT_EQ(signature_part(expand_text("", kSecond)),
            UNUSED_SELF "fn g < 'life0 , 'life_self , 'vortelle > ( & 'life_self self , y : & 'life0 u16 ) -> " FUT
                        "( ) >" LIFE SEND " >> where 'life0 : 'vortelle , 'life_self : 'vortelle");
  // The arguments of one call do not leak into the next.
  EXPECT_EQ(expand_text("?Send", "async fn f() {}"), "fn f ( ) -> " FUT "( ) > >>" EMPTY_BODY);
  EXPECT_EQ(expand_text("", "async fn f() {}"), "fn f ( ) -> " FUT "( ) >" SEND " >>" EMPTY_BODY);
}

TEST(ExpandTest, SameInputSameTokens) {
  const char* items[] = {
      "async fn f<T>(&self, x: &T, y: Vec<&u8>) -> R where T: Clone { #![a] x }",
      "async fn f() {}",
      "pub async fn f<'a>(x: &'a u8, y: impl Fn(&u8)) {}",
  };
  for (const char* item : items) {
    SCOPED_TRACE(item);
    Call call("Sync", item);
    TokenStream a = call.run();
    TokenStream b = call.run();
    EXPECT_EQ(test::first_difference(a, b), "");
    EXPECT_TRUE(syntax::is_well_formed(a));
  }
}

// ---------------------------------------------------------------------------
// The visitor on its own: what it records and where it stops.

struct Visited {
  std::string sig;        // the inputs as printed after the walk
  std::string collected;  // "Fresh 'life0, Named 'a, receiver Fresh 'life_self"
  bool owns_self;
};

Visited visit_inputs(const char* item) {
  TokenStream in = test::lex_tokens(item);
  syntax::Arena arena;
  AsyncItem parsed;
  syntax::Status status = parse_async_item(in.all(), arena, parsed);
  if (!status.ok()) {
    ADD_FAILURE() << test::message(status.error());
    return {};
  }
  syntax::Signature& sig = parsed.item.sig;
  const Plan p = plan(parsed.item, RecursionArgs{}, Context::Item, nullptr, arena);
  transform_sig(sig, p, arena);
  Visited out;
  TokenStream ts;
  syntax::print_punctuated(ts, sig.inputs, syntax::print_fn_arg);
  out.sig = syntax::to_text(ts);
  for (const ArgLifetime& a : p.lifetimes) {
    if (!out.collected.empty()) out.collected += ", ";
    if (a.receiver) out.collected += "receiver ";
    out.collected += std::string(a.kind == ArgLifetime::Fresh ? "Fresh '" : "Named '") + test::str(a.value.ident.text);
  }
  out.owns_self = p.owns_self;
  return out;
}

TEST(ReferenceVisitorTest, Records) {
  struct Case {
    const char* item;
    Visited expected;
  };
  const Case cases[] = {
      {"async fn f() {}", {"", "", false}},
      {"async fn f(a: &T, b: &mut U, c: &T) {}",
       {"a : & 'life0 T , b : & 'life1 mut U , c : & 'life2 T", "Fresh 'life0, Fresh 'life1, Fresh 'life2", false}},
      {"async fn f(x: &'a u8, y: &'b u8, z: &'a u8, w: &'static u8) {}",
       {"x : & 'a u8 , y : & 'b u8 , z : & 'a u8 , w : & 'static u8", "Named 'a, Named 'b, Named 'static", false}},
      // A name the user wrote is never invented again.
      {"async fn f(x: &'life0 u8, y: &u8, z: &'life0 u8) {}",
       {"x : & 'life0 u8 , y : & 'life1 u8 , z : & 'life0 u8", "Named 'life0, Fresh 'life1", false}},
      {"async fn f(&'life_self self, x: &'life1 u8, y: &u8) {}",
       {"& 'life_self self , x : & 'life1 u8 , y : & 'life0 u8",
        "receiver Named 'life_self, Named 'life1, Fresh 'life0", false}},
      {"async fn f(&self, x: &'vortelle u8) {}",
       {"& 'life_self self , x : & 'vortelle u8", "receiver Fresh 'life_self, Named 'vortelle", false}},
      // A receiver never advances the counter.
      {"async fn f(&self, x: &u8) {}",
       {"& 'life_self self , x : & 'life0 u8", "receiver Fresh 'life_self, Fresh 'life0", false}},
      {"async fn f(&'a mut self) {}", {"& 'a mut self", "receiver Named 'a", false}},
      {"async fn f(self, x: &&u8) {}", {"self , x : & 'life0 & u8", "Fresh 'life0", true}},
      {"async fn f(mut self) {}", {"mut self", "", true}},
      // A typed receiver is walked like the shorthand it stands for.
      {"async fn f(self: &Self) {}", {"self : & 'life_self Self", "receiver Fresh 'life_self", false}},
      {"async fn f(self: &'a Self, x: &'a u8) {}",
       {"self : & 'a Self , x : & 'a u8", "receiver Named 'a, Named 'a", false}},
      {"async fn f(self: Pin<&mut Self>, x: &u8) {}",
       {"self : Pin <& 'life_self mut Self >, x : & 'life0 u8", "receiver Fresh 'life_self, Fresh 'life0", false}},
      {"async fn f(self: Pin<&'_ mut Self>) {}",
       {"self : Pin <& 'life_self mut Self >", "receiver Fresh 'life_self", false}},
      // One that holds no borrow owns `Self`.
      {"async fn f(self: Box<Self>) {}", {"self : Box < Self >", "", true}},
      {"async fn f(mut self: Arc<Self>) {}", {"mut self : Arc < Self >", "", true}},
      {"async fn f(self: Pin<Box<Self>>) {}", {"self : Pin < Box < Self >>", "", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Visited v = visit_inputs(c.item);
    EXPECT_EQ(v.sig, c.expected.sig);
    EXPECT_EQ(v.collected, c.expected.collected);
    EXPECT_EQ(v.owns_self, c.expected.owns_self);
  }
}

// The generated names step past every lifetime the signature writes,
// declared or not (one from the impl block is in scope too).
TEST(GeneratedNamesTest, SkipTheSignaturesOwn) {
  struct Case {
    const char* item;
    const char* names;  // future, receiver, then three fresh ones
  };
  const Case cases[] = {
      {"async fn f() {}", "vortelle life_self life0 life1 life2"},
      {"async fn f<'life0>(x: &'life2 u8) {}", "vortelle life_self life1 life3 life4"},
      {"async fn f(x: Foo<'vortelle, 'vortelle1>) where 'life_self: 'static {}",
       "vortelle2 life_self1 life0 life1 life2"},
      {"async fn f(x: for<'life0> fn(&'life0 u8)) -> &'life1 u8 {}", "vortelle life_self life2 life3 life4"},
      // Other names never clash: `'lifetime` is not `'life` and a number.
      {"async fn f<'a, 'lifetime, 'life>(x: &'life01 u8) {}", "vortelle life_self life0 life1 life2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    TokenStream in = test::lex_tokens(c.item);
    syntax::Arena arena;
    AsyncItem parsed;
    syntax::Status status = parse_async_item(in.all(), arena, parsed);
    ASSERT_TRUE(status.ok()) << test::message(status.error());
    ReferenceVisitor visitor;
    visitor.visit_signature(parsed.item.sig);
    GeneratedNames names(visitor.written, arena);
    std::string got = test::str(names.future().ident.text) + " " + test::str(names.receiver().ident.text);
    for (int i = 0; i < 3; ++i) got += " " + test::str(names.next_fresh().ident.text);
    EXPECT_EQ(got, c.names);
  }
}

// Generated lifetimes carry the call site; a written one keeps its own span.
TEST(ReferenceVisitorTest, Spans) {
  TokenStream ts = test::lex_tokens("async fn f(&self, x: &u8, y: &'a u8) {}");
  syntax::Arena arena;
  AsyncItem parsed;
  ASSERT_TRUE(parse_async_item(ts.all(), arena, parsed).ok());
  const Plan p = plan(parsed.item, RecursionArgs{}, Context::Item, nullptr, arena);
  ASSERT_EQ(p.lifetimes.size(), 3u);
  for (size_t i : {0, 1}) {
    EXPECT_EQ(p.lifetimes[i].value.apostrophe.span, syntax::kCallSite);
    EXPECT_EQ(p.lifetimes[i].value.ident.span, syntax::kCallSite);
  }
  EXPECT_NE(p.lifetimes[2].value.ident.span, syntax::kCallSite);
}

// ---------------------------------------------------------------------------
// Trait and impl blocks under one attribute: what golden text cannot show.
// The items a block keeps are its user's tokens, spans and all; what the
// expansion makes for a method is located at the method's name, so that
// rustc's errors about it say which method; the combinations that cannot
// work are said at the code that causes them.

// The index of the first run of `ts` that reads as `text` (token text),
// or `ts.size()`.
size_t find_run(const TokenStream& ts, const std::string& text, size_t& count) {
  const TokenStream wanted = test::lex_tokens(text);
  count = wanted.size();
  const std::string want = syntax::to_text(wanted);
  for (size_t i = 0; i + count <= ts.size(); ++i) {
    if (syntax::to_text(test::slice(ts, i, i + count)) == want) return i;
  }
  return ts.size();
}

// The output token that carries the span of input token `at`, or `out.size()`.
size_t find_span(const TokenStream& out, const Token& at) {
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].span == at.span && out[i].kind == at.kind) return i;
  }
  return out.size();
}

TEST(ExpandBlockSpansTest, KeptItemsAreTheUsersTokens) {
  struct Case {
    const char* args;
    const char* item;
    std::vector<const char*> kept;  // runs of the item that come out as they went in
  };
  const Case cases[] = {
      {"",
       "impl Calc { /// Doc.\n pub const LIMIT: u32 = 10; async fn f(&self) {} type Out = u32; }",
       {"impl Calc", "/// Doc.\n pub const LIMIT: u32 = 10;", "type Out = u32;"}},
      {"Sync",
       "#[cfg(all())] pub unsafe trait Walk<T>: Sync where T: Send { #![allow(unused)] fn plain(&self) -> u32 { line!() } "
       "async fn walk(&self) -> u32 { 1 } m!(a b); m! { c } const fn k() -> u8 { 1 } }",
       {"#[cfg(all())]", "pub unsafe trait Walk<T>: Sync where T: Send", "#![allow(unused)]",
        "fn plain(&self) -> u32 { line!() }", "m!(a b);", "m! { c }", "const fn k() -> u8 { 1 }"}},
      {"?Send",
       "impl<K: Send> Store<K> for Db where K: Sync { async fn put(&self, k: K) {} #[inline] fn g() {} }",
       {"impl<K: Send> Store<K> for Db where K: Sync", "#[inline] fn g() {}"}},
      // A method's own attribute goes, the others stay with their spans.
      {"",
       "impl S { #[inline] #[vortelle(?Send)] #[must_use] async fn f(&self) -> u8 { 1 } }",
       {"#[inline]", "#[must_use]"}},
      // No `async fn`: the whole block.
      {"", "unsafe impl Marker for Tree {}", {"unsafe impl Marker for Tree {}"}},
      {"?Send",
       "impl Clone for T { fn clone(&self) -> Self { T } }",
       {"impl Clone for T { fn clone(&self) -> Self { T } }"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Call call(c.args, c.item);
    TokenStream out = call.run();
    ASSERT_EQ(syntax::to_text(out).find("compile_error"), std::string::npos) << syntax::to_text(out);
    for (const char* kept : c.kept) {
      SCOPED_TRACE(kept);
      size_t count = 0;
      const size_t in = find_run(call.item_tokens, kept, count);
      ASSERT_LT(in, call.item_tokens.size());
      const size_t at = find_span(out, call.item_tokens[in]);
      ASSERT_LT(at, out.size());
      EXPECT_EQ(test::first_difference(test::slice(out, at, at + count), test::slice(call.item_tokens, in, in + count)),
                "");
    }
    // The block's braces are the user's.
    size_t brace = 0;
    while (brace < out.size() && !out[brace].is_open(Delimiter::Brace)) brace = syntax::tree_end(out, brace);
    size_t in_brace = 0;
    while (in_brace < call.item_tokens.size() && !call.item_tokens[in_brace].is_open(Delimiter::Brace))
      in_brace = syntax::tree_end(call.item_tokens, in_brace);
    ASSERT_LT(brace, out.size());
    ASSERT_LT(in_brace, call.item_tokens.size());
    EXPECT_EQ(out[brace].span, call.item_tokens[in_brace].span);
    EXPECT_EQ(out[brace].open_span, call.item_tokens[in_brace].open_span);
    EXPECT_EQ(out[brace + out[brace].skip].span, call.item_tokens[in_brace].span);
  }
}

// Where one located span points, as `NAME` or `~NAME` (with the mixed
// site's resolution); empty for a span that is not located.
std::string located(const Call& call, Span span) {
  if ((span & syntax::kLocatedAt) == 0) return "";
  const std::string at = call.text_at(span & syntax::kSpanIndex);
  return ((span & syntax::kLocatedMixed) != 0 ? "~" : "") + (at.compare(0, 5, "item:") == 0 ? at.substr(5) : at);
}

TEST(ExpandBlockSpansTest, WhatAMethodGetsIsLocatedAtItsName) {
  const struct {
    const char* args;
    const char* item;
    // Where the generated tokens are located, in order of first appearance:
    // `walk`, or `~walk` for names the body binds for itself.
    const char* located;
  } cases[] = {
      {"", "impl S { async fn walk(&self) {} }", "walk"},
      // `__ret` is the only name bound for the body alone.
      {"", "impl S { async fn walk(&self) -> u8 { 1 } }", "walk ~walk"},
      {"", "impl S { async fn walk((a, b): (u8, u8)) {} }", "~walk walk"},
      // Each method at its own name; the items between them are not located.
      {"Sync", "trait T { async fn first(&self); fn plain(&self) {} async fn second(&mut self) {} }", "first second"},
      {"", "impl S { #[vortelle(impl)] async fn one(&self) {} async fn two(self: Box<Self>) {} }", "one two"},
      // A default method's `Self` bound too.
      {"", "trait T { async fn walk(self: Arc<Self>) {} }", "walk"},
      // The name is a raw identifier.
      {"", "impl S { async fn r#match(&self) {} }", "r#match"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Call call(c.args, c.item);
    TokenStream out = call.run();
    ASSERT_EQ(syntax::to_text(out).find("compile_error"), std::string::npos) << syntax::to_text(out);
    const std::map<Span, Token> inputs = input_spans(call);
    std::string runs;
    std::set<std::string> seen;
    for (size_t i = 0; i < out.size(); ++i) {
      const Token& t = out[i];
      SCOPED_TRACE(std::to_string(i) + ": " + test::describe(t));
      // Nothing in a block is on the bare call site or the mixed site.
      EXPECT_GE(t.span & syntax::kSpanIndex, syntax::kFirstInputSpan);
      const std::string at = located(call, t.span);
      if (at.empty()) {
        // Not made here: a copy of the input token with that span.
        auto it = inputs.find(t.span);
        ASSERT_NE(it, inputs.end());
        if (t.kind == TokenKind::Open) {
          EXPECT_EQ(t.open_span, it->second.open_span);
        }
        continue;
      }
      // Only the body's own names carry the mixed site's resolution.
      const bool own_name = t.is_ident() && test::str(t.text).compare(0, 2, "__") == 0;
      EXPECT_EQ((t.span & syntax::kLocatedMixed) != 0, own_name);
      if (t.kind == TokenKind::Open) {
        EXPECT_EQ(located(call, t.open_span), at);
      }
      if (seen.insert(at).second) runs += (runs.empty() ? "" : " ") + at;
    }
    EXPECT_EQ(runs, c.located) << syntax::to_text(out);
  }
}

// The located spans point at the method's name, not at another token that
// reads the same.
TEST(ExpandBlockSpansTest, LocatedAtTheNameItself) {
  Call call("", "impl S { fn walk() {} async fn walk(&self) {} }");
  TokenStream out = call.run();
  size_t name = 0;
  for (size_t i = 0, seen = 0; i < call.item_tokens.size(); ++i) {
    if (call.item_tokens[i].is_ident("walk") && seen++ == 1) name = i;
  }
  ASSERT_NE(name, 0u);
  const Span at = call.item_tokens[name].span;
  size_t located_tokens = 0;
  for (const Token& t : out) {
    if ((t.span & syntax::kLocatedAt) == 0) continue;
    ++located_tokens;
    EXPECT_EQ(t.span & syntax::kSpanIndex, at) << test::describe(t);
  }
  EXPECT_GT(located_tokens, 0u);
}

// The errors that lead an output, and the text after them.
struct Errors {
  std::vector<test::CompileError> errors;
  std::string rest;
};

Errors leading_errors(const TokenStream& out) {
  Errors e;
  size_t i = 0;
  while (i + 10 <= out.size() && out[i].is_punct(':') && out[i + 5].is_ident("compile_error")) {
    e.errors.push_back(test::read_compile_error(test::slice(out, i, i + 10)));
    i += 10;
  }
  e.rest = syntax::to_text(test::slice(out, i, out.size()));
  return e;
}

// A combination that cannot work is said at what causes it, once a method,
// and the method is expanded in the form that works. The attribute on the
// method alone cannot tell a default method from an impl's and says
// nothing: rustc's error stands.
TEST(ExpandBlockTest, CombinationsThatCannotWork) {
  struct Case {
    const char* args;
    const char* item;
    std::vector<std::pair<const char*, const char*>> errors;  // message, the code it spans
    const char* rest;                                         // a piece of what follows
  };
  const char* const kRecurse =
      "a default method that recurses through `Self` cannot return `impl Future`: use `#[vortelle]` on it";
  const char* const kRcSend =
      "a default method taking `self: Rc<Self>` cannot return a `Send` future: use `#[vortelle(?Send)]`";
  const char* const kRcSync =
      "a default method taking `self: Rc<Self>` cannot return a `Sync` future: use `#[vortelle(?Send)]`";
  const Case cases[] = {
      // Recursion through `self.`, `Self::` and a turbofish, with each receiver.
      {"impl",
       "trait T { async fn walk(&self, n: u32) -> u32 { self.walk(n).await } }",
       {{kRecurse, "item@54:walk"}},
       "fn walk < 'life_self , 'vortelle > ( & 'life_self self , n : u32 ) -> " FUT "u32 >" LIFE SEND
       " >> where 'life_self : 'vortelle , Self : :: core :: marker :: Sync"},
      {"impl, ?Send",
       "trait T { async fn walk(self: Box<Self>) { Self::walk(self).await } }",
       {{kRecurse, "item@50:walk"}},
       "fn walk < 'vortelle > ( self : Box < Self > ) -> " FUT "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"impl, Sync",
       "trait T { async fn walk<U>(self) where Self: Sized { self.walk::<U>().await } }",
       {{kRecurse, "item@59:walk"}},
       "where Self : Sized , U : 'vortelle , Self : 'vortelle , Self : :: core :: marker :: Send + :: core :: marker :: Sync {"},
      // Through the trait's name, and a qualified path.
      {"impl",
       "trait Walk { async fn a(&self, n: u32) -> u32 { Walk::a(self, n).await } }",
       {{kRecurse, "item@55:a"}},
       "fn a < 'life_self , 'vortelle >"},
      {"impl",
       "trait Walk { async fn b(&self, n: u32) -> u32 { <Self as Walk>::b(self, n).await } }",
       {{kRecurse, "item@65:b"}},
       "fn b < 'life_self , 'vortelle >"},
      // A method's own `impl` in a trait block is the same mistake.
      {"",
       "trait T { #[vortelle(impl)] async fn walk(&self) { self.walk().await } }",
       {{kRecurse, "item@57:walk"}},
       "fn walk < 'life_self , 'vortelle >"},
      // Not recursing, or in an impl block, or a declaration: nothing to say.
      {"impl", "trait T { async fn walk(&self) -> u32 { self.other().await } }", {}, "fn walk ( & self )"},
      {"impl", "trait T { async fn walk(&self) -> u32; }", {}, "fn walk ( & self )"},
      {"impl", "impl T for S { async fn walk(&self) -> u32 { self.walk().await } }", {}, "fn walk ( & self )"},
      {"impl", "async fn walk(&self) -> u32 { self.walk().await }", {}, "fn walk ( & self )"},
      // `Rc<Self>`: said at the receiver's type, and expanded with `?Send`.
      {"",
       "trait T { async fn count(self: Rc<Self>) {} }",
       {{kRcSend, "item@32:Rc<Self>"}},
       "fn count < 'vortelle > ( self : Rc < Self > ) -> " FUT "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"Sync",
       "trait T { async fn count(self: ::std::rc::Rc<Self>) {} }",
       {{kRcSend, "item@32:::std::rc::Rc<Self>"}},
       "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"?Send, Sync",
       "trait T { async fn count(mut self: Rc<Self>) {} }",
       {{kRcSync, "item@36:Rc<Self>"}},
       "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"?Send", "trait T { async fn count(self: Rc<Self>) {} }", {}, "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"", "impl T for S { async fn count(self: Rc<Self>) {} }", {}, "( ) >" LIFE SEND " >>"},
      {"", "async fn count(self: Rc<Self>) {}", {}, "( ) >" LIFE SEND " >>"},
      // Both in one method: the first is said; two methods: each, in order.
      {"impl",
       "trait T { async fn count(self: Rc<Self>) { self.count().await } }",
       {{kRecurse, "item@49:count"}},
       "( ) >" LIFE " >> where Self : 'vortelle {"},
      {"",
       "trait T { async fn a(self: Rc<Self>) {} #[vortelle(impl)] async fn b(&self) { self.b().await } }",
       {{kRcSend, "item@28:Rc<Self>"}, {kRecurse, "item@84:b"}},
       "fn a < 'vortelle >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    Call call(c.args, c.item);
    const Errors got = leading_errors(call.run());
    const auto& expected = c.errors;
    ASSERT_EQ(got.errors.size(), expected.size()) << got.rest;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(got.errors[i].shape, "");
      EXPECT_EQ(got.errors[i].message, expected[i].first);
      EXPECT_EQ(call.text_between(got.errors[i].start, got.errors[i].end), expected[i].second);
    }
    EXPECT_NE(got.rest.find(c.rest), std::string::npos) << got.rest;
  }
}

// A method's own attribute with arguments it does not take: the error is
// its own, at the argument in the method's attribute where it has one
// (a list that is wrong as a whole is said at the call site, as for a lone
// fn), and every method of the block is still expanded.
TEST(ExpandBlockTest, OwnAttributesArgumentErrors) {
  const struct {
    const char* item;
    const char* message;
    const char* at;  // the code the error spans
  } cases[] = {
      {"impl S { #[vortelle(Send)] async fn f(&self) {} }", "failed to parse macro arguments: expected `Sync`",
       "item@21:Send"},
      {"impl S { #[vortelle(Sync Sync)] async fn f(&self) {} }", "failed to parse macro arguments: expected `,`",
       "item@26:Sync"},
      {"impl S { #[vortelle(impl, '_)] async fn f(&self) {} }", "received both `impl` and `'_`", "item@27:'_"},
      {"trait T { #[vortelle('a, 'b)] async fn f(&self); }", "received a second lifetime: `'b`", "item@26:'b"},
      // An error of the whole list is said at the method's own attribute.
      {"impl S { #[vortelle(Sync, Sync)] async fn f(&self) {} }", "received duplicate argument: `Sync`",
       "item@10:#[vortelle(Sync, Sync)]"},
      {"impl S { #[vortelle(?Send, ?)] async fn f(&self) {} }",
       "unexpected end of input, failed to parse macro arguments: unexpected end of input, expected `Send`",
       "item@10:#[vortelle(?Send, ?)]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Call call("?Send", c.item);
    const Errors got = leading_errors(call.run());
    ASSERT_EQ(got.errors.size(), 1u) << got.rest;
    EXPECT_EQ(got.errors[0].shape, "");
    EXPECT_EQ(got.errors[0].message, c.message);
    EXPECT_EQ(call.text_between(got.errors[0].start, got.errors[0].end), c.at);
    // The attribute is taken: it does not come out to run again.
    EXPECT_EQ(got.rest.find("vortelle ("), std::string::npos) << got.rest;
    EXPECT_NE(got.rest.find("fn f"), std::string::npos) << got.rest;
  }
  // Each method's error is its own, in order; the methods after it are
  // expanded with what they say.
  Call two("?Send",
           "impl S { #[vortelle(Bogus)] async fn f(&self) {} #[vortelle(Sync Sync)] async fn g(&self) {} "
           "async fn h(&self) {} }");
  const Errors got = leading_errors(two.run());
  ASSERT_EQ(got.errors.size(), 2u) << got.rest;
  EXPECT_EQ(two.text_between(got.errors[0].start, got.errors[0].end), "item@21:Bogus");
  EXPECT_EQ(two.text_between(got.errors[1].start, got.errors[1].end), "item@66:Sync");
  EXPECT_NE(got.rest.find("fn h < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE " >>"),
            std::string::npos)
      << got.rest;
}

// After its own attribute's error, a method is expanded with the block's
// arguments, which its user also wrote, rather than with none.
TEST(ExpandBlockTest, OwnAttributesErrorFallsBackToTheBlocksArguments) {
  const struct {
    const char* args;
    const char* item;
    const char* rest;
  } cases[] = {
      {"?Send", "impl S { #[vortelle(Send)] async fn f(&self) {} }",
       "impl S { " UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE
       " >> where 'life_self : 'vortelle" EMPTY_BODY " }"},
      {"Sync", "impl S { #[vortelle(Sync, Sync)] async fn f(&self) {} }",
       "impl S { " UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE SEND SYNC
       " >> where 'life_self : 'vortelle" EMPTY_BODY " }"},
      // A second form: the block's arguments too, not the first form given.
      {"?Send", "impl S { #[vortelle(impl, '_)] async fn f(&self) {} }",
       "impl S { " UNUSED_SELF "fn f < 'life_self , 'vortelle > ( & 'life_self self ) -> " FUT "( ) >" LIFE
       " >> where 'life_self : 'vortelle" EMPTY_BODY " }"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("args `") + c.args + "`, item `" + c.item + "`");
    const Errors got = leading_errors(Call(c.args, c.item).run());
    EXPECT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.rest, c.rest);
  }
}
}  // namespace
}  // namespace vortelle
