// The syntax library's parts that the expansion leans on: where a cursor's
// errors point, list append, the kind each form parses as and what the
// default walk reaches, the printing rules for generics and where
// clauses, token templates, and the nesting limit that keeps hostile input
// from exhausting the stack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.hpp"
#include "syntax/build.hpp"
#include "syntax/parsers.hpp"
#include "syntax/visit.hpp"

namespace vortelle::syntax {
namespace {

// Source text and its tokens, so that a test can name where a span points.
struct Source {
  // Declared before lexed, so it is initialised first. It keeps its own copy of the source because
  // at() cuts its answers out of this string.
  std::string text;
  Lexed lexed;
  // Text that does not lex is reported as a test failure and leaves an empty Lexed, so the test
  // body still runs, on no tokens.
  explicit Source(const char* src) : text(src), lexed(test::lex_or_fail(src)) {}
  const TokenStream& tokens() const { return lexed.tokens; }
  // Spans index lexed.spans directly. The call site is handled first because it names no place in
  // the text, and the bounds check turns a stray span into a readable mismatch instead of a read
  // past the end.
  std::string at(Span span) const {
    if (span == kCallSite) return "<call site>";
    if (span >= lexed.spans.size()) return "<span out of range>";
    return test::slice_source(text, lexed.spans[span]);
  }
};

// Each case steps over some token trees and then asks the cursor for an error without consuming
// anything more, so the position depends only on what comes next.
TEST(CursorTest, ErrorsPointAtTheNextToken) {
  struct Case {
    const char* src;
    size_t skip;  // token trees consumed first
    const char* message;
    const char* at;
  };
  // The skip count may bring the cursor exactly to the end, as with `a b` and 2, but not beyond
  // it: next() on an exhausted cursor stops the program, as AssertTest checks.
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
    syntax::Arena cur_arena;
    Cursor cur(src.tokens(), cur_arena);
    // One call passes one token tree, so in `a (b c)` a single step leaves the cursor on the
    // parenthesis, and a second would pass the whole group.
    for (size_t i = 0; i < c.skip; ++i) cur.next();
    // The returned value holds a pointer to the error. The reference is to the error itself, which
    // is read after that returned value is gone.
    const SyntaxError& e = *cur.error("expected x").error;
    EXPECT_EQ(test::message(e), c.message);
    EXPECT_EQ(src.at(e.start), c.at);
    // An error about the next token covers one span, so both ends are equal even when that token
    // opens a group.
    EXPECT_EQ(e.start, e.end);
  }
}

// Running out of tokens inside a group differs from running out at the top level: there is still a
// place in the source to name, namely the group, so the error does not fall back to the call site.
TEST(CursorTest, EndOfInputInsideAGroupPointsAtTheGroup) {
  Source src("f(a)");
  syntax::Arena c_arena;
  Cursor c(src.tokens(), c_arena);
  // Passes `f` so that the cursor stands on the group. enter() requires that: on any other token
  // it stops the program.
  c.next();
  Cursor inner = c.enter();
  EXPECT_EQ(src.at(inner.error("expected x").error->start), "a");
  inner.next();
  const SyntaxError& e = *inner.error("expected x").error;
  EXPECT_EQ(test::message(e), "unexpected end of input, expected x");
  // The span here covers the group from its opening to its closing delimiter. An error at a group
  // that is still ahead names the opening delimiter alone, as in the `(` case above.
  EXPECT_EQ(src.at(e.start), "(a)");
}

// Leftover input is reported at the first token not consumed. Passing the group then takes `(b)`
// in one step, after which the cursor is at its end and peek() gives null instead of a token.
TEST(CursorTest, ExpectEnd) {
  Source src("a (b)");
  syntax::Arena c_arena;
  Cursor c(src.tokens(), c_arena);
  c.next();
  Status s = c.expect_end();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(test::message(s.error()), "unexpected token");
  EXPECT_EQ(src.at(s.error().start), "(");
  c.next();
  EXPECT_TRUE(c.expect_end().ok());
  EXPECT_TRUE(c.eof());
  EXPECT_EQ(c.peek(), nullptr);
}

TEST(CursorTest, StepsOverWholeGroups) {
  Source src("a (b [c] d) e");
  syntax::Arena c_arena;
  Cursor c(src.tokens(), c_arena);
  EXPECT_TRUE(c.peek_ident("a"));
  // The second argument counts token trees, not tokens: `a` is 0, the whole group is 1 and `e` is
  // 2, although seven tokens lie between `a` and `e`. Offset 3 is past the end and yields null.
  EXPECT_TRUE(c.peek_open(Delimiter::Parenthesis, 1));
  EXPECT_TRUE(c.peek_ident("e", 2));
  EXPECT_EQ(c.peek_nth(3), nullptr);
  c.next();
  TokenStream taken;
  // take_tree() hands over the group with its delimiters and everything nested in it, and moves
  // the cursor behind it, so the next thing seen is `e`.
  taken.append(c.take_tree());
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
  // Angle brackets are plain punctuation, not groups. In `fn f(x: Vec<u8) {}` the input therefore
  // ends at the closing parenthesis while `>` is still awaited, and the error names the
  // parenthesised group. The two cases that end at the top level have no enclosing group and get
  // the call site.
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
      // A const parameter's default is one token tree, or `-` and one.
      {"fn f<const N: u8 = ", "unexpected end of input, expected a const argument", "<call site>"},
      {"fn f<const N: u8 = -", "unexpected end of input, expected `,` or `>`", "<call site>"},
      {"fn f<const N: u8 = - 1 2>() {}", "expected `,` or `>`", "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src);
    Source src(c.src);
    syntax::Arena cur_arena;
    Cursor cur(src.tokens(), cur_arena);
    // parse_item_fn fills an item the caller provides and returns only a status, so the item is
    // not to be used when the status is a failure.
    ItemFn item;
    Status r = parse_item_fn(cur, item);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(test::message(r.error()), c.message);
    EXPECT_EQ(src.at(r.error().start), c.at);
  }
}

// The core's debug asserts are compiled into this build: misuse of an
// internal API stops the program at once instead of reading past memory.
TEST(AssertTest, MisuseStopsTheProgram) {
  // The threadsafe style starts the test binary anew for each death check instead of only forking,
  // which stays reliable when the process has other threads. The empty patterns below accept
  // whatever the dying program prints.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Vec<int> v;
        v.pop_back();
      },
      "");
  // Index 1 in a vector of one element is the nearest index out of range, so a check written with
  // `<=` would let it through.
  EXPECT_DEATH(
      {
        Vec<int> v;
        v.push_back(1);
        (void)v[1];
      },
      "");
  // An empty stream puts the cursor at its end from the start. Callers have to test eof() or
  // peek() before they call next().
  EXPECT_DEATH(
      {
        Arena arena;
        Cursor c(TokenStream{}, arena);
        c.next();
      },
      "");
  // The only token is an identifier, so there is no group to enter.
  EXPECT_DEATH(
      {
        Arena arena;
        TokenStream ts{make_ident("x")};
        Cursor c(ts, arena);
        (void)c.enter();
      },
      "");
  // value() may be called only after ok() has said yes; a failed result holds an error and no
  // value.
  EXPECT_DEATH(
      {
        Arena arena;
        Result<Unit> failed = error_at(arena, kCallSite, "x");
        (void)failed.value();
      },
      "");
}

// The deep types go through the whole expander, so this also checks that the parser's failure
// comes out as a well-formed compile error, with nothing else in the output.
TEST(ParseErrorTest, NestingIsLimited) {
  struct Case {
    std::string prefix;
    std::string suffix;
  };
  // Each form recurses along a different path of the type parser, and each needs the limit. The
  // comma in `,)` makes every level a one-element tuple, not just a parenthesised type. References
  // and raw pointers nest by prefix alone, so they have no suffix.
  const Case cases[] = {{"&", ""}, {"(", ",)"}, {"Vec<", ">"}, {"[", "]"}, {"*const ", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    std::string item = "async fn f(x: ";
    // 5000 levels lie clearly above the limit of 4096 that the message names, so the limit is what
    // stops the parse and not the end of the input.
    for (int i = 0; i < 5000; ++i) item += c.prefix;
    item += "u8";
    for (int i = 0; i < 5000; ++i) item += c.suffix;
    item += ") {}";
    test::Call call("", item);
    TokenStream out;
    // Reaching the limit takes more stack than a test's main thread has.
    test::on_big_stack([&] { out = call.run(); });
    test::CompileError e = test::read_compile_error(out);
    // Fatal on purpose: unless the shape is empty, the message field may not have been filled in.
    ASSERT_EQ(e.shape, "");
    EXPECT_EQ(e.message, "nesting too deep: types and patterns may nest at most 4096 levels");
  }
  // Within the limit, deep nesting is fine.
  std::string item = "async fn f(x: ";
  // The single reference has no written lifetime, and the output checked below begins with a
  // generated `'life0`. With the 500 nested `Vec` this stays far below 4096 levels and runs on the
  // test's own stack.
  item += "&";
  for (int i = 0; i < 500; ++i) item += "Vec<";
  item += "u8";
  for (int i = 0; i < 500; ++i) item += ">";
  item += ") {}";
  // The first 22 characters end inside the name `'vortelle`. They are enough to show that a
  // function came out and not a compile error, without spelling out 500 levels of output.
  EXPECT_EQ(to_text(test::Call("", item).run()).substr(0, 22), "fn f < 'life0 , 'vorte");
}

// ---------------------------------------------------------------------------
// List append

std::string printed(const Punctuated<GenericParam>& list) {
  // The list printer calls print_generic_param for each element and puts out the separators the
  // entries hold. A missing comma in the list is therefore missing in the text too, which the
  // insertion tests rely on.
  TokenStream out;
  print_punctuated(out, list, print_generic_param);
  return to_text(out);
}

// Nodes the tests make outlive each test: they go in one arena for the
// whole program.
Arena& nodes() {
  // Allocated once and never deleted, so nodes made in any test stay valid until the process ends
  // and do not depend on the order in which statics are destroyed.
  static Arena* arena = new Arena;
  return *arena;
}

// The name is given without its apostrophe; lifetime_tokens adds that as a token of its own. The
// builder is a temporary that dies with this statement, which works because parse_template first
// copies the tokens into the arena. Tokens that fail to parse give null and a test failure.
GenericParam* lifetime_param(const char* name) {
  return parse_template(nodes(), TokenBuilder().append(lifetime_tokens(name)).tokens(), parse_generic_param);
}

// A separator belongs to the entry before it. push() therefore completes the entry that was last
// until now and leaves the new one without a separator, so a list built by pushes alone has no
// trailing comma.
TEST(PunctuatedTest, PushInsertsACommaOnlyWhereNoneIs) {
  Punctuated<GenericParam> list;
  list.push(nodes(), lifetime_param("a"));
  EXPECT_EQ(printed(list), "'a");
  EXPECT_FALSE(list.trailing_punct());
  list.push(nodes(), lifetime_param("b"));
  EXPECT_EQ(printed(list), "'a , 'b");
  ASSERT_TRUE(list[0].punct.present());
  // A comma that push() adds comes from no source text, so it is on the call site and not joint to
  // what follows.
  EXPECT_EQ(list[0].punct.span, kCallSite);
  EXPECT_FALSE(list[0].punct.joint);
  // A list that already ends in a separator gets no second one.
  list.back().punct = make_punct(',', false, 7);
  list.push(nodes(), lifetime_param("c"));
  EXPECT_EQ(printed(list), "'a , 'b , 'c");
  // Span 7 was given to the comma set by hand, so finding it here shows that push() kept that
  // comma and did not replace it with one of its own.
  EXPECT_EQ(list[1].punct.span, 7u);
  EXPECT_FALSE(list.trailing_punct());
  EXPECT_EQ(list.size(), 3u);
}

// Entries live in the arena and move when the list grows: every element
// and separator must survive the moves, and an insertion at the front
// shifts the rest without touching their separators.
TEST(PunctuatedTest, GrowsAndInsertsKeepingEveryEntry) {
  Punctuated<GenericParam> list;
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  // Ten pushes onto an empty list make it outgrow its storage along the way, so the text printed
  // afterwards also checks the entries that were moved.
  for (const char* n : names) list.push(nodes(), lifetime_param(n));
  EXPECT_EQ(printed(list), "'a , 'b , 'c , 'd , 'e , 'f , 'g , 'h , 'i , 'j");
  // Unlike push(), insert() adds no separator. The new entry has none, so `'z 'a` prints without a
  // comma, and a caller that needs valid syntax must set it or rely on a printer that fills it in.
  list.insert(nodes(), 0, lifetime_param("z"));
  EXPECT_EQ(list.size(), 11u);
  EXPECT_FALSE(list[0].punct.present());
  EXPECT_EQ(printed(list), "'z 'a , 'b , 'c , 'd , 'e , 'f , 'g , 'h , 'i , 'j");
  // Index 5 is the place `'e` has at this point, after z, a, b, c and d. `'d` keeps its comma,
  // `'y` has none, and `'e` moves up with its own.
  list.insert(nodes(), 5, lifetime_param("y"));
  EXPECT_EQ(printed(list), "'z 'a , 'b , 'c , 'd , 'y 'e , 'f , 'g , 'h , 'i , 'j");
}

TEST(PunctuatedTest, PushWithAnotherSeparator) {
  Punctuated<TypeParamBound> bounds;
  TokenStream ts = test::lex_tokens("Clone");
  syntax::Arena c_arena;
  Cursor c(ts, c_arena);
  Result<TypeParamBound*> b = parse_bound(c);
  ASSERT_TRUE(b.ok());
  // The separator argument is used only when an earlier entry lacks one. This first push adds
  // none; the second puts the `+` after `Clone`.
  bounds.push(c_arena, b.take(), '+');
  // A second stream, not a reuse of the first: the bound parsed from `ts` is still to be printed,
  // and nodes keep views of the tokens they came from.
  TokenStream ts2 = test::lex_tokens("'a");
  Cursor c2(ts2, c_arena);
  Result<TypeParamBound*> b2 = parse_bound(c2);
  ASSERT_TRUE(b2.ok());
  bounds.push(c_arena, b2.take(), '+');
  TokenStream out;
  print_bounds(out, bounds);
  EXPECT_EQ(to_text(out), "Clone + 'a");
}

// ---------------------------------------------------------------------------
// Node kinds
//
// A node parsed as the wrong kind of its family prints the same tokens, so
// the round trip cannot see it; the walk and the passes can. These pin the
// kind, and the fields of that kind, that each form parses as.

// The item `src` parsed, in the test arena; the test fails when it does not parse.
ItemFn* parsed_item(const char* src) {
  // Kept for the life of the program, like the arena, because the nodes returned here refer to
  // these tokens. The vector grows with each call, so the token storage of the earlier streams has
  // to stay in place when the streams themselves are moved.
  static std::vector<TokenStream>* sources = new std::vector<TokenStream>;
  sources->push_back(test::lex_tokens(src));  // nodes keep views of their tokens
  Cursor c(sources->back(), nodes());
  auto* item = nodes().make<ItemFn>();
  Status parsed = parse_item_fn(c, *item);
  // The streamed text is evaluated only when the expectation fails, so error() is not called on a
  // status that is ok.
  EXPECT_TRUE(parsed.ok()) << src << ": " << test::message(parsed.error());
  // Null on failure lets callers stop with ASSERT_NE before they read a half-filled item.
  return parsed.ok() ? item : nullptr;
}

// The type of the item's first argument.
Type* first_arg_type(const ItemFn& item) {
  // as<> gives null for a node of another kind, so a receiver in first place yields null here. The
  // item must have at least one argument, since the list is indexed without a check.
  const auto* arg = as<PatType>(item.sig.inputs[0].value);
  return arg ? arg->ty : nullptr;
}

TEST(KindTest, GenericArguments) {
  struct Case {
    const char* arg;
    GenericArgumentKind kind;
    const char* name;  // the associated item's, for the binding kinds
    bool args;         // the name has generic arguments
  };
  // Several forms begin alike and are told apart by what follows. After `=`, `u8` makes a type
  // binding but `3` or `-3` a constant one, while a colon makes a constraint. `true` and a braced
  // block count as constants although neither is a number.
  const Case cases[] = {
      {"'a", GenericArgumentKind::Lifetime, "", false},
      {"u8", GenericArgumentKind::Type, "", false},
      {"Vec<u8>", GenericArgumentKind::Type, "", false},
      {"3", GenericArgumentKind::Const, "", false},
      {"-1", GenericArgumentKind::Const, "", false},
      {"true", GenericArgumentKind::Const, "", false},
      {"{ N + 1 }", GenericArgumentKind::Const, "", false},
      {"Item = u8", GenericArgumentKind::AssocType, "Item", false},
      {"Item<'a> = &'a u8", GenericArgumentKind::AssocType, "Item", true},
      {"N = 3", GenericArgumentKind::AssocConst, "N", false},
      {"N = -3", GenericArgumentKind::AssocConst, "N", false},
      {"Item: Clone + 'a", GenericArgumentKind::Constraint, "Item", false},
      {"Item<'a>: Clone", GenericArgumentKind::Constraint, "Item", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    std::string src = std::string("fn f(x: Tr<") + c.arg + ">) {}";
    ItemFn* item = parsed_item(src.c_str());
    ASSERT_NE(item, nullptr);
    const auto* path = as<TypePath>(first_arg_type(*item));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(path->path.segments[0]->angle, nullptr);
    const auto& args = path->path.segments[0]->angle->args;
    ASSERT_EQ(args.size(), 1u);
    const GenericArgument* arg = args[0].value;
    EXPECT_EQ(arg->kind, c.kind);
    // Switches on the kind that was parsed, not the one expected. The comparison above does not
    // end the test, and this way each cast still matches its node when that comparison has failed.
    switch (arg->kind) {
      case GenericArgumentKind::Lifetime:
        // is() compares the name without its apostrophe.
        EXPECT_TRUE(as<LifetimeArg>(arg)->lifetime.is("a"));
        break;
      case GenericArgumentKind::Type:
        EXPECT_NE(as<TypeArg>(arg)->ty, nullptr);
        break;
      case GenericArgumentKind::Const:
        EXPECT_FALSE(as<ConstArg>(arg)->expr.empty());
        break;
      case GenericArgumentKind::AssocType: {
        const auto* assoc = as<AssocType>(arg);
        EXPECT_EQ(test::str(assoc->ident.text), c.name);
        EXPECT_EQ(assoc->args != nullptr, c.args);
        EXPECT_TRUE(assoc->eq.is_punct('='));
        EXPECT_NE(assoc->ty, nullptr);
        break;
      }
      case GenericArgumentKind::AssocConst: {
        const auto* assoc = as<AssocConst>(arg);
        EXPECT_EQ(test::str(assoc->ident.text), c.name);
        EXPECT_EQ(assoc->args != nullptr, c.args);
        EXPECT_TRUE(assoc->eq.is_punct('='));
        EXPECT_FALSE(assoc->expr.empty());
        break;
      }
      case GenericArgumentKind::Constraint: {
        const auto* constraint = as<Constraint>(arg);
        EXPECT_EQ(test::str(constraint->ident.text), c.name);
        EXPECT_EQ(constraint->args != nullptr, c.args);
        EXPECT_TRUE(constraint->colon.is_punct(':'));
        EXPECT_FALSE(constraint->bounds.empty());
        break;
      }
    }
  }
}

// One argument carries five bounds, so this also checks that `+` separates them correctly after a
// `use<..>` list and after a parenthesised bound.
TEST(KindTest, Bounds) {
  ItemFn* item = parsed_item("fn f(x: impl ?Sized + 'a + use<'b> + (Tr) + for<'c> Fn(&'c u8)) {}");
  ASSERT_NE(item, nullptr);
  const auto* impl = as<TypeImplTrait>(first_arg_type(*item));
  ASSERT_NE(impl, nullptr);
  ASSERT_EQ(impl->bounds.size(), 5u);
  const auto* sized = as<TraitBound>(impl->bounds[0].value);
  ASSERT_NE(sized, nullptr);
  // The one modifier is the `?`.
  EXPECT_EQ(sized->modifiers.size, 1u);
  EXPECT_FALSE(sized->paren.present);
  const auto* lifetime = as<LifetimeBound>(impl->bounds[1].value);
  ASSERT_NE(lifetime, nullptr);
  EXPECT_TRUE(lifetime->lifetime.is("a"));
  const auto* use = as<VerbatimBound>(impl->bounds[2].value);
  ASSERT_NE(use, nullptr);
  // A `use<..>` bound is kept as raw tokens, not as parsed lifetimes, which is why the walk test
  // below never sees the lifetime inside one.
  EXPECT_TRUE(use->tokens.data[0].is_ident("use"));
  const auto* paren = as<TraitBound>(impl->bounds[3].value);
  ASSERT_NE(paren, nullptr);
  EXPECT_TRUE(paren->paren.present);
  EXPECT_EQ(paren->path.segments.size(), 1u);
  const auto* binder = as<TraitBound>(impl->bounds[4].value);
  ASSERT_NE(binder, nullptr);
  EXPECT_FALSE(binder->binder.empty());
  // The arguments of `Fn(..)` are in parentheses, so the segment has them in paren and not in
  // angle.
  EXPECT_TRUE(binder->path.segments[0]->paren);
}

TEST(KindTest, GenericParametersAndPredicates) {
  ItemFn* item = parsed_item(
      "fn f<#[x] 'a: 'b + 'c, T: Clone + 'a = u8, const N: usize = 3>() where 'a: 'b, for<'c> T: Tr<'c> {}");
  ASSERT_NE(item, nullptr);
  const auto& params = item->sig.generics.params;
  ASSERT_EQ(params.size(), 3u);
  const auto* lt = as<LifetimeParam>(params[0].value);
  ASSERT_NE(lt, nullptr);
  EXPECT_EQ(lt->attrs.size(), 1u);
  EXPECT_TRUE(lt->lifetime.is("a"));
  ASSERT_EQ(lt->bounds.size(), 2u);
  EXPECT_TRUE(lt->bounds[0].value->is("b"));
  // The separator is stored with the bound before it, so the `+` between `'b` and `'c` is found on
  // entry 0.
  EXPECT_TRUE(lt->bounds[0].punct.is_punct('+'));
  EXPECT_TRUE(lt->bounds[1].value->is("c"));
  const auto* ty = as<TypeParam>(params[1].value);
  ASSERT_NE(ty, nullptr);
  EXPECT_EQ(test::str(ty->ident.text), "T");
  ASSERT_EQ(ty->bounds.size(), 2u);
  EXPECT_EQ(ty->bounds[0].value->kind, TypeParamBoundKind::Trait);
  EXPECT_EQ(ty->bounds[1].value->kind, TypeParamBoundKind::Lifetime);
  EXPECT_NE(ty->default_ty, nullptr);
  const auto* cn = as<ConstParam>(params[2].value);
  ASSERT_NE(cn, nullptr);
  EXPECT_EQ(test::str(cn->ident.text), "N");
  EXPECT_NE(cn->ty, nullptr);
  // The default is kept as tokens, and `3` is a single one. A negative default would be two, the
  // minus and the number.
  EXPECT_EQ(cn->default_expr.size, 1u);

  // Null when the item has no where clause, so it is checked before the predicates are read.
  ASSERT_NE(item->sig.generics.where_clause, nullptr);
  const auto& preds = item->sig.generics.where_clause->predicates;
  ASSERT_EQ(preds.size(), 2u);
  const auto* outlives = as<PredicateLifetime>(preds[0].value);
  ASSERT_NE(outlives, nullptr);
  ASSERT_EQ(outlives->bounds.size(), 1u);
  EXPECT_TRUE(outlives->bounds[0].value->is("b"));
  const auto* bounded = as<PredicateType>(preds[1].value);
  ASSERT_NE(bounded, nullptr);
  EXPECT_FALSE(bounded->binder.empty());
  EXPECT_NE(as<TypePath>(bounded->bounded_ty), nullptr);
  EXPECT_EQ(bounded->bounds.size(), 1u);
}

// `mut` before `self` makes the binding mutable; after `&`, the borrow.
TEST(KindTest, Receivers) {
  struct Case {
    const char* receiver;
    bool reference;
    const char* lifetime;  // the reference's, or ""
    bool mut_borrow;
    bool mut_binding;
    bool typed;
  };
  const Case cases[] = {
      {"self", false, "", false, false, false},
      {"mut self", false, "", false, true, false},
      {"&self", true, "", false, false, false},
      {"&mut self", true, "", true, false, false},
      {"&'a mut self", true, "a", true, false, false},
      {"self: Box<Self>", false, "", false, false, true},
      {"mut self: Pin<&mut Self>", false, "", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver);
    // The plain second argument shows that only the first is read as a receiver; the last two
    // checks in the loop test this from both sides.
    std::string src = std::string("fn f(") + c.receiver + ", x: u8) {}";
    ItemFn* item = parsed_item(src.c_str());
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->sig.inputs.size(), 2u);
    const auto* r = as<Receiver>(item->sig.inputs[0].value);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->is_reference(), c.reference);
    // Forms without `&` have a null reference. With one, a lifetime that was not written reads as
    // empty text, as `&self` does, so the same comparison serves both cases.
    if (r->reference) {
      EXPECT_EQ(test::str(r->reference->lifetime.ident.text), c.lifetime);
      EXPECT_EQ(r->reference->mut_tok.present(), c.mut_borrow);
    }
    // For `&mut self` this stays absent, since the `mut` belongs to the reference. `mut self:
    // Pin<&mut Self>` is the opposite: the binding is mutable, and the inner `mut` is part of the
    // type.
    EXPECT_EQ(r->mut_tok.present(), c.mut_binding);
    EXPECT_EQ(r->ty != nullptr, c.typed);
    EXPECT_EQ(r->colon.present(), c.typed);
    EXPECT_NE(as<PatType>(item->sig.inputs[1].value), nullptr);
    EXPECT_EQ(as<Receiver>(item->sig.inputs[1].value), nullptr);
  }
}

// The default walk reaches every lifetime an argument holds, in source
// order, and none a kind does not have: a `use<..>` bound's are tokens.
TEST(WalkTest, VisitsEveryLifetimeInSourceOrder) {
  struct Recorder : VisitMut {
    std::string seen;
    // Only this hook is overridden. Every step down to a lifetime is left to the default visitor,
    // so a child that the visitor skips shows up as a missing letter.
    void visit_lifetime(Lifetime& lt) override { seen += test::str(lt.ident.text) + " "; }
  };
  ItemFn* item = parsed_item(
      "fn f(&'r self, a: &'a Tr<'b, Item<'c> = &'d u8, N = 3, X: 'e + Tr2<'f>>, b: impl use<'g> + 'h + Tr3<'i>,"
      " c: fn(&'j u8) -> &'k u8, d: <T<'l> as Tr<'m>>::X, (e, f): (&'n u8, [&'o u8; 2])) {}");
  ASSERT_NE(item, nullptr);
  Recorder v;
  for (auto& e : item->sig.inputs) v.visit_fn_arg(*e.value);
  // Sixteen lifetimes are written and fifteen are seen: `'g`, inside `use<'g>`, is the one left
  // out. The names other than `'r` run alphabetically through the source, so a wrong order is as
  // visible as a gap.
  EXPECT_EQ(v.seen, "r a b c d e f h i j k l m n o ");
}

// ---------------------------------------------------------------------------
// Printing rules

std::string print_sig_of(const char* src, void (*edit)(Signature&) = nullptr) {
  // The stream and the arena are declared before the item, so both outlive the nodes that refer to
  // them, and the result leaves as a string that refers to neither.
  TokenStream ts = test::lex_tokens(src);
  syntax::Arena c_arena;
  Cursor c(ts, c_arena);
  ItemFn item;
  Status parsed = parse_item_fn(c, item);
  // A parse failure is returned as text, so the caller's comparison fails and shows the reason.
  if (!parsed.ok()) return "parse error: " + test::message(parsed.error());
  // The edit is a plain function pointer and cannot capture the local arena, so edits allocate in
  // nodes(), which lives longer than the item.
  if (edit) edit(item.sig);
  TokenStream out;
  // Prints the signature alone, which is why none of the expected texts has the `{}` of the
  // source.
  print_signature(out, item.sig);
  return to_text(out);
}

TEST(PrintTest, GenericParametersLifetimesFirst) {
  struct Case {
    const char* src;
    const char* out;
  };
  // Lifetimes move to the front, and each group keeps its own order. In `<T, 'a>` the last entry
  // had no comma and is given one now that `T` follows it, while `T` keeps the comma it had, which
  // becomes a trailing one: `< 'a , T , >`. Where a comma was written directly before `>`, it is
  // joint and prints without a space after it, hence `,T` and `,>`.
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
                           sig.generics.where_clause = nodes().make<WhereClause>();
                           sig.generics.where_clause->where_tok = make_ident("where");
                         }),
            "fn f ( )");
}

TEST(PrintTest, AnglesAppearWhenParametersAreAdded) {
  // The source has no angle brackets, so the printer has to supply both as soon as the list is no
  // longer empty.
  EXPECT_EQ(print_sig_of("fn f() {}", [](Signature& sig) { sig.generics.params.push(nodes(), lifetime_param("a")); }),
            "fn f < 'a > ( )");
  // The written `<` was joint to `>`, and still is.
  EXPECT_EQ(print_sig_of("fn f<>() {}", [](Signature& sig) { sig.generics.params.push(nodes(), lifetime_param("a")); }),
            "fn f <'a > ( )");
  EXPECT_EQ(
      print_sig_of("fn f<T>() {}", [](Signature& sig) { sig.generics.params.push(nodes(), lifetime_param("a")); }),
      "fn f < 'a , T , > ( )");
  // New angle brackets are on the call site; written ones keep their spans.
  TokenStream ts = test::lex_tokens("fn f() {}");
  syntax::Arena c_arena;
  Cursor c(ts, c_arena);
  ItemFn item;
  ASSERT_TRUE(parse_item_fn(c, item).ok());
  item.sig.generics.params.push(nodes(), lifetime_param("a"));
  TokenStream out;
  print_signature(out, item.sig);
  // The tokens are `fn`, `f`, `<`, an apostrophe, `a` and `>`, which puts the brackets at 2 and 5.
  // The size is asserted first so that neither index can run past the end.
  ASSERT_GE(out.size(), 6u);
  EXPECT_TRUE(out[2].is_punct('<'));
  EXPECT_EQ(out[2].span, kCallSite);
  EXPECT_FALSE(out[2].joint);
  EXPECT_TRUE(out[5].is_punct('>'));
  EXPECT_EQ(out[5].span, kCallSite);
}

TEST(PrintTest, WhereClauseFollowsTheReturnType) {
  EXPECT_EQ(print_sig_of("fn f<T>() -> T where T: Clone {}"), "fn f < T > ( ) -> T where T : Clone");
  EXPECT_EQ(print_sig_of("fn f<T>() -> T {}",
                         [](Signature& sig) {
                           sig.generics.where_clause = nodes().make<WhereClause>();
                           sig.generics.where_clause->where_tok = make_ident("where");
                           // The clause and its predicate are both made in nodes(), since
                           // print_sig_of gives the edit no access to its own arena.
                           sig.generics.where_clause->predicates.push(
                               nodes(),
                               parse_template(
                                   nodes(), TokenBuilder().ident("T").punct(":").append(lifetime_tokens("x")).tokens(),
                                   parse_where_predicate));
                           // Also removes the return type, which shows that the where clause then
                           // directly follows the parentheses and that no arrow is left behind.
                           sig.output = ReturnType{};
                         }),
            "fn f < T > ( ) where T : 'x");
}

// ---------------------------------------------------------------------------
// Token templates

TEST(TemplateTest, PunctuationJoinsAsWritten) {
  // The builder puts its tokens on span 3. lifetime_tokens builds its own tokens, so it is given
  // the same span separately.
  TokenBuilder b(3);
  b.punct("::").ident("a").punct("->").punct(">>").punct(",").append(lifetime_tokens("x", 3));
  const TokenStream& ts = b.tokens();
  EXPECT_EQ(to_text(ts), ":: a -> >> , 'x");
  ASSERT_EQ(ts.size(), 10u);
  // An operator is split into one token per character, each joint except the last: `::`, `->` and
  // `>>` each read true, false. The lone comma is not joint, but the apostrophe is, to the name
  // after it. Identifiers are never joint.
  const bool joint[] = {true, false, false, true, false, true, false, false, true, false};
  for (size_t i = 0; i < ts.size(); ++i) {
    EXPECT_EQ(ts[i].joint, joint[i]) << i;
    EXPECT_EQ(ts[i].span, 3u) << i;
  }
}

TEST(TemplateTest, GroupsAndParsedNodes) {
  TokenBuilder b;
  b.ident("f").group(Delimiter::Parenthesis, [](TokenBuilder& in) { in.ident("x"); });
  EXPECT_EQ(to_text(b.tokens()), "f ( x )");
  EXPECT_TRUE(is_well_formed(b.tokens()));
  EXPECT_EQ(b.tokens()[1].open_span, kCallSite);

  WherePredicate* pred;
  {
    // The template's tokens are a temporary: the nodes must not point into it.
    TokenStream ts = TokenBuilder().append(lifetime_tokens("a")).punct(":").append(lifetime_tokens("b")).take();
    // parse_template copies the tokens into the arena before parsing, so the predicate does not
    // depend on this local stream.
    pred = parse_template(nodes(), ts, parse_where_predicate);
    // Overwrites the tokens before they are freed, so a node that still pointed at them would show
    // a `!` and not merely happen to read the old bytes.
    for (Token& t : ts) t = make_punct('!', false);
  }
  EXPECT_EQ(pred->kind, WherePredicateKind::Lifetime);
  const auto* outlives = as<PredicateLifetime>(pred);
  ASSERT_NE(outlives, nullptr);
  EXPECT_TRUE(outlives->lifetime.is("a"));
  EXPECT_TRUE(outlives->lifetime.apostrophe.is_punct('\''));
  ASSERT_EQ(outlives->bounds.size(), 1u);
  EXPECT_TRUE(outlives->bounds[0].value->is("b"));

  TokenStream ts = TokenBuilder().punct("->").ident("u8").take();
  // The unary plus turns the lambda into a plain function pointer. parse_all deduces its result
  // type from that pointer, which it could not do from a closure.
  Result<Type*> ret = parse_all(
      ts.all(), nodes(), +[](Cursor& c) -> Result<Type*> {
        ReturnType r;
        VT_TRY(parse_return_type(c, r));
        return r.ty;
      });
  ASSERT_TRUE(ret.ok());
  ASSERT_TRUE(ret.value());
  EXPECT_EQ(ret.value()->kind, TypeKind::Path);
  EXPECT_NE(as<TypePath>(ret.value()), nullptr);
  EXPECT_EQ(as<TypeReference>(ret.value()), nullptr);
}

TEST(TemplateTest, ParseAllRejectsLeftovers) {
  Source src("'a 'b");
  Arena arena;
  Result<GenericParam*> r = parse_all(src.tokens().all(), arena, parse_generic_param);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(test::message(r.error()), "unexpected token");
  EXPECT_EQ(src.at(r.error().start), "'");
  // Both apostrophes in the source read the same, so the text alone cannot tell which one is
  // meant. Each lifetime is two tokens, so index 2 is the apostrophe of `'b`, the first token left
  // over.
  EXPECT_EQ(r.error().start, src.tokens()[2].span);
}

// ---------------------------------------------------------------------------
// Who owns text
//
// Tokens are plain values whose text lives in some arena; each of these
// hands text from one owner to another and then drops the first, so that a
// token left pointing at freed text fails here (under AddressSanitizer at
// once, else by its wrong text).

TEST(OwnershipTest, ACopiedStreamOwnsItsText) {
  TokenStream copy;
  {
    TokenStream ts = test::lex_tokens("fn r#match(x: &'a str) { \"text\" }");
    copy = ts;
    // Changes the original's tokens after the copy, so a copy that shared the token array would
    // print `!`. The end of the scope then frees the original's text as well.
    for (Token& t : ts) t.text = Text{"!", 1};
  }
  EXPECT_EQ(to_text(copy), "fn r#match ( x : & 'a str ) { \"text\" }");
}

TEST(OwnershipTest, AStreamReleasedIntoAnArenaKeepsTokensAndText) {
  Arena arena;
  Tokens kept;
  {
    TokenStream ts;
    const char word[] = "word";
    // copy_text puts the characters in the stream's own storage, because `word` is a local array
    // that ends with this scope. The length 4 leaves out the terminating zero.
    ts.push_back(make_ident(ts.copy_text(word, 4), 7));
    ts.push_back(make_literal(ts.copy_text("\"lit\"", 5), 0));
    // Hands both the tokens and their text to the arena and leaves the stream empty, so destroying
    // the stream afterwards does not affect `kept`.
    kept = ts.release_into(arena);
    EXPECT_TRUE(ts.empty());
  }
  ASSERT_EQ(kept.size, 2u);
  EXPECT_EQ(kept.data[0].text, "word");
  EXPECT_EQ(kept.data[0].span, 7u);
  EXPECT_EQ(kept.data[1].text, "\"lit\"");
}

TEST(OwnershipTest, AnAdoptedArenaLivesOnInItsAdopter) {
  Arena adopter;
  Text in_adopter = adopter.copy("first", 5);
  Text adopted;
  {
    Arena other;
    // Enough to span several blocks.
    for (int i = 0; i < 1000; ++i) other.copy("filler filler filler", 20);
    // Copied after the filler, so its text lies in a late block; an adoption that took over only
    // the first block would lose it.
    adopted = other.copy("second", 6);
    // The cast does what std::move does. The blocks change owner, so the end of this scope must
    // not free them.
    adopter.adopt(static_cast<Arena&&>(other));
  }
  EXPECT_EQ(adopted, "second");
  EXPECT_EQ(in_adopter, "first");
  // The adopter still allocates after adopting.
  EXPECT_EQ(adopter.copy("third", 5), "third");
}

// The expander's result outlives the streams it was made from, and so does
// the text of every generated name in it.
TEST(OwnershipTest, TheExpansionOutlivesItsInputs) {
  TokenStream out;
  {
    test::Call call("Sync", "async fn f(&self, (a, b): (u8, u8), x: &u8) -> u8 { a }");
    // The result is assigned to a stream outside the scope, and then the call goes away with its
    // source texts and both input streams. Names taken from the input have to survive that as well
    // as generated ones.
    out = call.run();
  }
  EXPECT_EQ(to_text(out).substr(0, 129),
            "# [ allow ( clippy :: unused_self , clippy :: diverging_sub_expression ) ] fn f < 'life0 , 'life_self , "
            "'vortelle > ( & 'life_sel");
  bool has_argument_name = false;
  // `__arg1` occurs in neither input, so its text was made during the expansion and is not
  // borrowed from the source.
  for (const Token& t : out) has_argument_name |= t.is_ident("__arg1");
  EXPECT_TRUE(has_argument_name);
}

}  // namespace
}  // namespace vortelle::syntax
