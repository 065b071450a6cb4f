// Memory exhaustion inside the core becomes an error status, never a crash.
//
// This executable replaces the global operator new with one that can be
// told to fail from the N-th allocation on, and then runs whole expansions
// through the C ABI for every N from the first allocation to the last. Each
// call must come back with a buffer: the expansion it gives with enough
// memory, or the internal-failure message for running out. Leaks on those
// paths show up under LeakSanitizer, which the sanitizer build runs.
//
// Its own executable because the replacement is global.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "lib.hpp"
#include "support.hpp"
#include "wire_std.hpp"

namespace {

// Allocations left before operator new starts failing; negative: never.
// Only the test thread allocates while it is armed.
long g_allocations_left = -1;
long g_allocations_made = 0;

void* allocate(size_t size) {
  if (g_allocations_left == 0) throw std::bad_alloc();
  if (g_allocations_left > 0) --g_allocations_left;
  ++g_allocations_made;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace vortelle::test {
namespace {

struct Outcome {
  int32_t code = -1;
  long allocations = 0;  // what the call made, not counting the decoding after it
  uint32_t status = 99;
  TokenStream tokens;
  std::string message;
};

// One call with `budget` allocations allowed (-1: unlimited).
Outcome expand_with_budget(const std::vector<uint8_t>& input, long budget) {
  uint8_t* out = nullptr;
  size_t len = 0;
  g_allocations_made = 0;
  g_allocations_left = budget;
  Outcome o;
  o.code = vortelle_v1_expand(input.data(), input.size(), &out, &len);
  g_allocations_left = -1;
  o.allocations = g_allocations_made;
  if (out != nullptr) {
    EXPECT_EQ(wire::decode_reply(input.data(), input.size(), out, len, o.status, o.tokens, o.message),
              wire::WireError::None);
    vortelle_v1_free(out, len);
  }
  return o;
}

TEST(AllocationFailure, EveryFailingAllocationBecomesAnErrorStatus) {
  const char* const items[][2] = {
      {"", "async fn f<'a, T: Clone>(&self, x: &'a T, (a, b): (&u8, &mut Vec<&str>)) -> &'a T where T: Send { x }"},
      {"?Send", "async fn g(x: impl Fn(&u8) -> u8) { let y = { [1, 2] }; }"},
      {"", "async fn bad(x: &) {}"},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item[1]);
    Call call(item[0], item[1]);
    std::vector<uint8_t> input;
    ASSERT_EQ(wire::encode_input(call.args_tokens, call.item_tokens, input), wire::WireError::None);

    Outcome full = expand_with_budget(input, -1);
    ASSERT_EQ(full.code, 0);
    ASSERT_EQ(full.status, wire::kStatusTokens);
    const long needed = full.allocations;
    ASSERT_GT(needed, 10);

    size_t failures = 0;
    for (long budget = 0; budget <= needed; ++budget) {
      SCOPED_TRACE(budget);
      Outcome o = expand_with_budget(input, budget);
      ASSERT_EQ(o.code, 0);
      if (o.status == wire::kStatusFailure) {
        ++failures;
        EXPECT_EQ(o.message, "internal error in vortelle: out of memory");
      } else {
        ASSERT_EQ(o.status, wire::kStatusTokens);
        EXPECT_EQ(first_difference(o.tokens, full.tokens), "");
      }
    }
    // Nearly every budget short of what the expansion needs runs out (a few
    // allocations have a fallback: a sort that cannot get a buffer sorts in
    // place).
    EXPECT_GT(failures, static_cast<size_t>(needed) / 2);
  }
}

}  // namespace
}  // namespace vortelle::test
