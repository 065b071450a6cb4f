// Shared checks of the fuzz targets: what must hold for every input, beyond
// "does not crash" (which the sanitizers and libFuzzer check on their own).
//
// Every call through the C ABI must come back with a buffer that decodes
// (tokens or a failure message), whose token stream is balanced, and whose
// spans all name a token of the input or the call site: the adapter can only
// map spans it handed in. Any breach aborts, which libFuzzer reports as a
// crash with the input that caused it.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "big_stack.hpp"
#include "driver.hpp"
#include "lib.hpp"
#include "syntax/tokens.hpp"
#include "wire_std.hpp"

namespace vortelle::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

struct Call {
  const uint8_t* data;
  size_t size;
  uint8_t* out;
  size_t out_len;
  int32_t code;
};

inline void run_call(void* p) {
  Call* c = static_cast<Call*>(p);
  c->code = vortelle_v1_expand(c->data, c->size, &c->out, &c->out_len);
}

// The core may recurse 4096 levels deep, which under the sanitizers takes
// some 60 MB of stack, more than the 8 MB a main thread usually gets. Deep
// items get a big stack in the crate (the adapter's 256 MB thread), so here
// too: the first call raises the process's stack limit and re-executes the
// fuzzer, whose main thread then grows up to it. Where the limit cannot be
// raised, long inputs run on a thread with a big stack instead.
constexpr rlim_t kBigStack = rlim_t{kBigStackSize};

inline bool raise_stack_limit(char** argv) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= kBigStack) return true;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kBigStack) return false;
  limit.rlim_cur = kBigStack;
  if (setrlimit(RLIMIT_STACK, &limit) != 0) return false;
  execv("/proc/self/exe", argv);
  return false;  // exec failed: carry on with threads
}

inline bool& big_main_stack() {
  static bool big = false;
  return big;
}

// One call through the C ABI; the output bytes are copied and released.
inline std::vector<uint8_t> call_core(const uint8_t* data, size_t size) {
  Call c{data, size, nullptr, 0, -1};
  if (big_main_stack() || size < 512) {
    run_call(&c);
  } else if (!run_on_big_stack(run_call, &c)) {
    fail("cannot start a thread with a big stack");
  }
  uint8_t* out = c.out;
  size_t out_len = c.out_len;
  int32_t code = c.code;
  if (code != 0) fail("vortelle_v1_expand returned no buffer");
  if (out == nullptr) fail("status 0 with a null buffer");
  std::vector<uint8_t> bytes(out, out + out_len);
  vortelle_v1_free(out, out_len);
  return bytes;
}

// The input span a span names: a generated token located at the user's
// code (a block's method, at its name) names the token it is located at.
inline syntax::Span named_span(syntax::Span span) {
  return (span & syntax::kLocatedAt) != 0 ? span & syntax::kSpanIndex : span;
}

// The largest span in a stream, 0 for none.
inline syntax::Span max_span(const syntax::TokenStream& ts) {
  syntax::Span m = 0;
  for (const syntax::Token& t : ts) {
    if (named_span(t.span) > m) m = named_span(t.span);
    if (named_span(t.open_span) > m) m = named_span(t.open_span);
  }
  return m;
}

// Checks the output buffer of a call with `input`; returns true when it
// carries tokens. `max_input` is the largest span of the input, or
// UINT32_MAX when unknown.
inline bool check_output(const uint8_t* input, size_t input_len, const std::vector<uint8_t>& bytes,
                         syntax::Span max_input, syntax::TokenStream& tokens) {
  uint32_t status = 0;
  std::string message;
  wire::WireError e = wire::decode_reply(input, input_len, bytes.data(), bytes.size(), status, tokens, message);
  if (e != wire::WireError::None) fail("the output buffer does not decode");
  if (status == wire::kStatusFailure) {
    if (message.empty()) fail("a failure buffer without a message");
    return false;
  }
  if (!syntax::is_well_formed(tokens)) fail("the output stream is not well formed");
  if (max_span(tokens) > max_input) fail("an output span names no input token");
  return true;
}

// The same input twice gives the same bytes: the core keeps no state.
// Checked for one input in eight (chosen by the input, so that a run is
// reproducible), which keeps the executions fast.
inline void check_deterministic(const uint8_t* data, size_t size, const std::vector<uint8_t>& first) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  if ((h & 7) != 0) return;
  if (call_core(data, size) != first) fail("two calls with the same input gave different output");
}

}  // namespace vortelle::fuzz

#include "syntax/lexer.hpp"

namespace vortelle::fuzz {

// The text targets' input format: the attribute's arguments, a NUL byte, then
// the item; with no NUL the whole input is the item and there are no
// arguments. Lexes both, expands through the C ABI and checks the output.
// Returns false when the text does not lex (nothing to expand).
inline bool expand_text(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  const void* nul = size == 0 ? nullptr : std::memchr(data, 0, size);
  size_t args_len = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - data) : 0;
  size_t item_start = nul ? args_len + 1 : 0;
  syntax::LexResult args = syntax::lex(text, args_len);
  if (!args.ok()) return false;
  syntax::LexResult item = syntax::lex(text + item_start, size - item_start);
  if (!item.ok()) return false;
  // One span table per call, as the adapter keeps it: the item's spans
  // follow the arguments'.
  syntax::TokenStream& a = args.value().tokens;
  syntax::TokenStream& i = item.value().tokens;
  const syntax::Span offset = max_span(a);
  for (syntax::Token& t : i) {
    if (t.span != syntax::kCallSite) t.span += offset;
    if (t.open_span != syntax::kCallSite) t.open_span += offset;
  }
  std::vector<uint8_t> input;
  if (wire::encode_input(a, i, input) != wire::WireError::None) fail("lexed tokens do not encode");
  syntax::Span max_input = max_span(i) > offset ? max_span(i) : offset;
  std::vector<uint8_t> out = call_core(input.data(), input.size());
  syntax::TokenStream tokens;
  if (!check_output(input.data(), input.size(), out, max_input, tokens)) fail("lexed tokens gave an internal failure");
  check_deterministic(input.data(), input.size(), out);
  return true;
}

}  // namespace vortelle::fuzz

// Every target's libFuzzer initialisation.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  (void)argc;
  vortelle::fuzz::big_main_stack() = vortelle::fuzz::raise_stack_limit(*argv);
  return 0;
}
