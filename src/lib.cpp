// The expander entry and the C ABI function around it.
#include "lib.hpp"

#include <iterator>

#include "expand.hpp"
#include "parse.hpp"
#include "syntax/error.hpp"

namespace vortelle {

using namespace syntax;

TokenStream vortelle(TokenStream args, TokenStream item) {
  // The item is parsed first, so an item error hides any argument error.
  // The body's statements are moved from the input to the output, never copied.
  //
  // A rejected item must not take its callers down with it: the error comes
  // first, then whatever lets the rest of the crate compile. An item that is
  // not an `async fn` with a body follows as written; an `async fn` with bad
  // arguments follows expanded as with none; an item that does not parse
  // comes alone.
  TokenStream unchanged;
  Result<AsyncItem> parsed = parse_async_item(std::move(item), unchanged);
  if (!parsed.ok()) {
    TokenStream out = to_compile_error(parsed.error());
    out.insert(out.end(), std::make_move_iterator(unchanged.begin()), std::make_move_iterator(unchanged.end()));
    return out;
  }
  Result<RecursionArgs> parsed_args = parse_recursion_args(args);
  TokenStream out;
  RecursionArgs expand_args;
  if (parsed_args.ok()) {
    expand_args = parsed_args.value();
  } else {
    out = to_compile_error(parsed_args.error());
  }
  AsyncItem async_item = parsed.take();
  expand(async_item, expand_args);
  print_async_item(out, std::move(async_item));
  return out;
}

}  // namespace vortelle

// The C ABI: the adapter's only way into the core. The symbols carry the
// buffer format's version in their names and are noexcept: an exception
// crossing into Rust would abort the compiler, so everything is caught here
// and becomes a status-kStatusFailure buffer that the adapter turns into a
// compile error. The buffers are described in wire.hpp.

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "wire.hpp"

namespace {

// Return codes of vortelle_v1_expand. Only kNoBuffer and kBadArguments leave
// *output null; every other failure travels as a failure buffer.
constexpr int32_t kOk = 0;
constexpr int32_t kNoBuffer = 1;
constexpr int32_t kBadArguments = 2;

size_t length(const char* s) { return s == nullptr ? 0 : std::strlen(s); }

// Builds the failure buffer "<what><detail>" without allocating anything but
// the buffer itself, so that it still works when memory has run out.
int32_t fail(const char* what, const char* detail, uint8_t** output, size_t* output_len) noexcept {
  const size_t what_len = length(what), detail_len = length(detail);
  const size_t len = what_len + detail_len;
  auto* buffer = static_cast<uint8_t*>(std::malloc(vortelle::wire::kHeaderSize + len));
  if (buffer == nullptr) return kNoBuffer;
  vortelle::wire::write_failure_header(static_cast<uint32_t>(len), buffer);
  if (what_len != 0) std::memcpy(buffer + vortelle::wire::kHeaderSize, what, what_len);
  if (detail_len != 0) std::memcpy(buffer + vortelle::wire::kHeaderSize + what_len, detail, detail_len);
  *output = buffer;
  *output_len = vortelle::wire::kHeaderSize + len;
  return kOk;
}

int32_t expand_buffers(const uint8_t* input, size_t input_len, uint8_t** output, size_t* output_len) {
  using namespace vortelle;
  syntax::TokenStream args, item;
  wire::WireError error = wire::decode_input(input, input_len, args, item);
  if (error != wire::WireError::None)
    return fail("internal error in vortelle: malformed input buffer: ", wire::describe(error), output, output_len);
  syntax::TokenStream result = vortelle::vortelle(std::move(args), std::move(item));
  size_t size = 0;
  error = wire::output_size(result, size);
  if (error != wire::WireError::None)
    return fail("internal error in vortelle: malformed output tokens: ", wire::describe(error), output, output_len);
  std::unique_ptr<uint8_t, void (*)(void*)> buffer(static_cast<uint8_t*>(std::malloc(size)), std::free);
  if (buffer == nullptr) throw std::bad_alloc();
  wire::write_output(result, buffer.get());
  *output_len = size;
  *output = buffer.release();
  return kOk;
}

}  // namespace

// Expands one attribute invocation. `input` is an input buffer; on return 0
// *output holds an output buffer (tokens, or an internal-failure message) of
// *output_len bytes that the caller releases with vortelle_v1_free. A nonzero
// return means no buffer could be made at all and *output is null.
extern "C" int32_t vortelle_v1_expand(const uint8_t* input, size_t input_len, uint8_t** output,
                                      size_t* output_len) noexcept {
  if (output == nullptr || output_len == nullptr) return kBadArguments;
  *output = nullptr;
  *output_len = 0;
  try {
    return expand_buffers(input, input_len, output, output_len);
  } catch (const std::bad_alloc&) {
    return fail("internal error in vortelle: out of memory", nullptr, output, output_len);
  } catch (const std::logic_error& e) {
    // A broken internal invariant, reported rather than crashing the compiler.
    return fail("internal error in vortelle: ", e.what(), output, output_len);
  } catch (...) {
    return fail("internal error in vortelle: unexpected exception", nullptr, output, output_len);
  }
}

// Releases a buffer from vortelle_v1_expand. The length is part of the
// contract so that the allocator can change without changing the ABI.
extern "C" void vortelle_v1_free(uint8_t* output, size_t output_len) noexcept {
  (void)output_len;
  std::free(output);
}
