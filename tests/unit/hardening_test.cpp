// Hardening: inputs that must never crash the core, whatever their shape.
//
// A crash in a procedural macro takes the whole compiler down, so the core
// answers every input with tokens. This file holds the deep inputs (nesting
// past the documented limit gives a compile error naming it; bodies of any
// depth go through untouched), long inputs that must stay fast, and the
// determinism and independence of calls. A crash a fuzzer finds gets its
// input as a case here when it is fixed.
//
// Deep signatures run on a thread with a big stack (tools/big_stack.hpp), as
// the adapter and vortelle-expand run them: the parser recurses up to 4096
// levels, which takes tens of MB under the sanitizers. Deep bodies run on the
// test's own thread on purpose: nothing recurses over a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib.hpp"
#include "support.hpp"
#include "wire_std.hpp"

namespace vortelle::test {
namespace {

using syntax::to_text;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// `before` + n × open + middle + n × close + `after`.
std::string nested(const char* before, const char* open, const char* middle, const char* close, const char* after,
                   size_t n) {
  return before + repeat(open, n) + middle + repeat(close, n) + after;
}

const char kTooDeep[] = "nesting too deep: types and patterns may nest at most 4096 levels";

// What the expander says about `item`: the message of the compile error
// that leads the output, or "expanded" when it does not start with one.
std::string outcome(const TokenStream& out) {
  CompileError e = read_compile_error(slice(out, 0, 10));
  return e.shape.empty() ? e.message : "expanded";
}

// One call through the C ABI; the output buffer's bytes.
std::vector<uint8_t> call_abi(const std::vector<uint8_t>& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  EXPECT_EQ(vortelle_v1_expand(input.data(), input.size(), &out, &len), 0);
  if (out == nullptr) return {};
  std::vector<uint8_t> bytes(out, out + len);
  vortelle_v1_free(out, len);
  return bytes;
}

std::vector<uint8_t> input_buffer(const Call& call) {
  std::vector<uint8_t> buffer;
  EXPECT_EQ(wire::encode_input(call.args_tokens, call.item_tokens, buffer), wire::WireError::None);
  return buffer;
}

// ---------------------------------------------------------------------------
// Deep signatures

struct DeepCase {
  const char* name;
  const char* before;
  const char* open;
  const char* middle;
  const char* close;
  const char* after;
};

// Every way a signature nests: each entry adds one level per repetition.
const DeepCase kDeepCases[] = {
    {"generic arguments", "async fn f(x: ", "Vec<", "u8", ">", ") {}"},
    {"parenthesised types", "async fn f(x: ", "(", "u8", ")", ") {}"},
    {"references", "async fn f(x: ", "&", "u8", "", ") {}"},
    {"references with lifetimes", "async fn f(x: ", "&'a ", "u8", "", ") {}"},
    {"tuple patterns", "async fn f(", "(", "x,", ")", ": u8) {}"},
    {"tuple types", "async fn f(x: ", "(", "u8,", ")", ") {}"},
    {"slices", "async fn f(x: ", "[", "u8", "]", ") {}"},
    {"arrays", "async fn f(x: ", "[", "u8", "; 1]", ") {}"},
    {"raw pointers", "async fn f(x: ", "*const ", "u8", "", ") {}"},
    {"function pointers", "async fn f(x: ", "fn(", "u8", ")", ") {}"},
    {"closure traits", "async fn f(x: ", "Box<dyn Fn() -> ", "u8", ">", ") {}"},
    {"impl bounds", "async fn f(x: ", "impl Tr<", "u8", ">", ") {}"},
    {"parenthesised bounds", "async fn f(x: ", "impl (Tr<", "u8", ">)", ") {}"},
    {"associated bindings", "async fn f(x: ", "dyn Tr<X = ", "u8", ">", ") {}"},
    {"qualified paths", "async fn f(x: ", "<", "u8", " as Tr>::X", ") {}"},
    {"return type", "async fn f() -> ", "Vec<", "u8", ">", " {}"},
    {"generic parameter bounds", "async fn f<T: ", "Tr<", "u8", ">", ">() {}"},
    {"generic parameter defaults", "async fn f<T = ", "Vec<", "u8", ">", ">() {}"},
    {"where clauses", "async fn f() where u8: ", "Tr<", "u8", ">", " {}"},
    {"reference patterns", "async fn f(", "&", "x", "", ": u8) {}"},
    {"slice patterns", "async fn f(", "[", "x", "]", ": u8) {}"},
    {"struct patterns", "async fn f(", "S { a: ", "x", " }", ": u8) {}"},
    {"tuple struct patterns", "async fn f(", "S(", "x", ")", ": u8) {}"},
    {"or patterns", "async fn f(", "(a | ", "x", ")", ": u8) {}"},
    {"binding patterns", "async fn f(", "ref mut x @ (", "y", ")", ": u8) {}"},
    {"receiver types", "async fn f(self: ", "Box<", "Self", ">", ") {}"},
};

TEST(DeepSignature, TwentyThousandLevelsGiveTheNestingError) {
  for (const DeepCase& c : kDeepCases) {
    SCOPED_TRACE(c.name);
    Call call("", nested(c.before, c.open, c.middle, c.close, c.after, 20000));
    std::string result;
    on_big_stack([&] { result = outcome(call.run()); });
    EXPECT_EQ(result, kTooDeep);
  }
}

// Also through the C ABI, which is what the adapter calls.
TEST(DeepSignature, TheNestingErrorCrossesTheBoundary) {
  Call call("", nested("async fn f(x: ", "Vec<", "u8", ">", ") {}", 20000));
  std::vector<uint8_t> in = input_buffer(call), out;
  on_big_stack([&] { out = call_abi(in); });
  uint32_t status = 9;
  TokenStream tokens;
  std::string message;
  ASSERT_EQ(wire::decode_reply(in.data(), in.size(), out.data(), out.size(), status, tokens, message),
            wire::WireError::None);
  ASSERT_EQ(status, wire::kStatusTokens);
  EXPECT_EQ(outcome(tokens), kTooDeep);
}

// The compiler itself survives about 2,000 nested generic types; the
// attribute lets through twice that in every kind of nesting.
TEST(DeepSignature, NestingWithinTheLimitExpands) {
  const char* const kinds[] = {"generic arguments",   "references",    "tuple patterns",          "struct patterns",
                               "parenthesised types", "where clauses", "generic parameter bounds"};
  for (const char* kind : kinds) {
    for (const DeepCase& c : kDeepCases) {
      if (std::strcmp(c.name, kind) != 0) continue;
      SCOPED_TRACE(c.name);
      for (size_t depth : {2000, 4000}) {
        SCOPED_TRACE(depth);
        Call call("", nested(c.before, c.open, c.middle, c.close, c.after, depth));
        std::string result;
        on_big_stack([&] { result = outcome(call.run()); });
        EXPECT_EQ(result, "expanded");
      }
    }
  }
}

// The rewritten return type wraps the declared one in
// `Pin<Box<dyn Future<Output = T> + ..>>`. It once did so as tokens parsed
// again as a whole, and a declared type just under the limit went past it
// inside the wrapper. Now the wrapper is built around the parsed type, so a
// return type that parses expands, and the limit is where the parser puts it.
TEST(DeepSignature, ReturnTypeUnderTheLimitExpands) {
  struct Case {
    size_t depth;
    const char* outcome;
  };
  const Case cases[] = {{4093, "expanded"}, {4095, "expanded"}, {4096, kTooDeep}};
  for (const Case& c : cases) {
    for (const char* args : {"", "impl", "'static"}) {
      SCOPED_TRACE(std::to_string(c.depth) + " args `" + args + "`");
      Call call(args, nested("async fn f() -> ", "Vec<", "u8", ">", " {}", c.depth));
      std::string result;
      on_big_stack([&] { result = outcome(call.run()); });
      EXPECT_EQ(result, c.outcome);
    }
  }
}

// ---------------------------------------------------------------------------
// Deep bodies and token trees kept as tokens: no depth limit at all

TEST(DeepTokens, HundredThousandNestedGroupsInABody) {
  struct Group {
    const char* open;
    const char* close;
    Delimiter delimiter;
  };
  const Group groups[] = {
      {"{", "}", Delimiter::Brace}, {"(", ")", Delimiter::Parenthesis}, {"[", "]", Delimiter::Bracket}};
  for (const Group& g : groups) {
    SCOPED_TRACE(g.open);
    Call call("", nested("async fn f() { ", g.open, "x", g.close, " }", 100000));
    TokenStream out = call.run();  // on this thread: the body is never recursed over
    ASSERT_EQ(outcome(out), "expanded");
    EXPECT_TRUE(syntax::is_well_formed(out));
    // The body comes out whole: every nested group is still there.
    size_t opens = 0;
    for (const Token& t : out) opens += t.is_open(g.delimiter);
    EXPECT_GE(opens, size_t{100000});
  }
}

TEST(DeepTokens, HundredThousandNestedGroupsThroughTheBoundary) {
  Call call("", nested("async fn f() { ", "{", "x", "}", " }", 100000));
  std::vector<uint8_t> in = input_buffer(call);
  std::vector<uint8_t> out = call_abi(in);
  uint32_t status = 9;
  TokenStream tokens;
  std::string message;
  ASSERT_EQ(wire::decode_reply(in.data(), in.size(), out.data(), out.size(), status, tokens, message),
            wire::WireError::None);
  ASSERT_EQ(status, wire::kStatusTokens);
  EXPECT_EQ(first_difference(tokens, call.run()), "");
}

// Outside the body, token trees that no pass looks into: attributes, const
// generic arguments, array lengths, and the attribute's own arguments.
TEST(DeepTokens, HundredThousandNestedGroupsKeptAsTokens) {
  struct Case {
    const char* where;
    std::string args;
    std::string item;
    const char* expected;
  };
  const Case cases[] = {
      {"attribute", "", nested("#[doc", "(", "x", ")", "] async fn f() {}", 100000), "expanded"},
      {"const argument", "", nested("async fn f(x: A<{", "(", "1", ")", "}>) {}", 100000), "expanded"},
      {"array length", "", nested("async fn f(x: [u8; ", "(", "1", ")", "]) {}", 100000), "expanded"},
      {"attribute arguments", nested("", "(", "", ")", "", 100000), "async fn f() {}",
       "failed to parse macro arguments: expected `Sync`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Call call(c.args, c.item);
    EXPECT_EQ(outcome(call.run()), c.expected);
  }
}

// ---------------------------------------------------------------------------
// Long inputs

TEST(LongInput, MillionTokenBodyAndFiveThousandParameters) {
  struct Case {
    const char* what;
    std::string item;
  };
  const Case cases[] = {
      {"a body of a million tokens", "async fn f(x: &u8) { " + repeat("x ; ", 500000) + "}"},
      {"5,000 parameters", "async fn f(" + repeat("a: &u8, ", 5000) + ") {}"},
      {"5,000 generic parameters", "async fn f<" + repeat("T, ", 5000) + ">() {}"},
      {"5,000 where predicates", "async fn f() where " + repeat("u8: Tr, ", 5000) + "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Call call("", c.item);
    // How long it takes is the benchmarks' business (benches/run-core.sh);
    // here it must only come through whole.
    TokenStream out = call.run();
    EXPECT_EQ(outcome(out), "expanded");
  }
}

// ---------------------------------------------------------------------------
// Determinism and independence

const char* const kItems[][2] = {
    {"", "async fn f(x: &u8, y: &mut Vec<&str>) -> &u8 { x }"},
    {"?Send", "pub async fn g<'a, T: Clone>(&'a self, t: T, (a, b): (&u8, &u8)) where T: Send {}"},
    {"Sync", "async unsafe fn h(self: Box<Self>, f: impl Fn(&u8) -> &u8) -> Result<(), ()> { Ok(()) }"},
    {"?Send, Sync", "#[inline] async fn i(_: &dyn Tr, S { a, .. }: S, [x, ..]: [u8; 2]) { loop {} }"},
    {"", "async fn bad(x: ) {}"},
    {"Bogus", "async fn j() {}"},
    {"", "fn not_async() {}"},
};

TEST(Determinism, SameInputGivesTheSameBytes) {
  for (const auto& item : kItems) {
    SCOPED_TRACE(item[1]);
    std::vector<uint8_t> input = input_buffer(Call(item[0], item[1]));
    std::vector<uint8_t> first = call_abi(input);
    // Other calls in between must not change what this one gives.
    for (const auto& other : kItems) call_abi(input_buffer(Call(other[0], other[1])));
    EXPECT_EQ(call_abi(input), first);
  }
}

// Many threads expanding at once, each checking its results against the
// ones computed alone. Built with -fsanitize=thread (scripts/fuzz-smoke
// does), this shows the calls share no state.
TEST(Concurrency, ManyThreadsExpandAtOnce) {
  std::vector<std::vector<uint8_t>> inputs, expected;
  for (const auto& item : kItems) {
    inputs.push_back(input_buffer(Call(item[0], item[1])));
    expected.push_back(call_abi(inputs.back()));
  }
  inputs.push_back(input_buffer(Call("", nested("async fn f(x: ", "&Vec<", "u8", ">", ") {}", 100))));
  expected.push_back(call_abi(inputs.back()));

  const size_t kThreads = 16, kRounds = 50;
  std::vector<size_t> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (size_t r = 0; r < kRounds; ++r) {
        size_t k = (t + r) % inputs.size();
        uint8_t* out = nullptr;
        size_t len = 0;
        if (vortelle_v1_expand(inputs[k].data(), inputs[k].size(), &out, &len) != 0 || out == nullptr) {
          ++mismatches[t];
          continue;
        }
        if (std::vector<uint8_t>(out, out + len) != expected[k]) ++mismatches[t];
        vortelle_v1_free(out, len);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0u) << "thread " << t;
}

}  // namespace
}  // namespace vortelle::test
