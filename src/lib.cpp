// The expander entry and the C ABI function around it.
#include "lib.hpp"

#include "expand.hpp"
#include "parse.hpp"
#include "syntax/error.hpp"

namespace vortelle {

using namespace syntax;

// The syntax tree lives in the output's arena, since what the passes write
// into it is printed into the output and must live as long.
void expand_tokens(TokenStream& out, const TokenStream& args, const TokenStream& item) {
  // The item is parsed first, so an item error hides any argument error. A
  // rejected input must not take the item's callers down with it: the error
  // comes first, then what recovery() says follows it. Bad arguments are
  // reported, and the item is expanded as with none, or in the first return
  // form it was given.
  AsyncItem async_item;
  Cursor stop(item.all(), out.arena());
  Status parsed = parse_async_item(stop, async_item);
  if (!parsed.ok()) print_compile_error(out, parsed.error());
  switch (recovery(parsed, async_item, stop)) {
    case Recovery::Nothing:
      return;
    case Recovery::AsWritten:
      out.append(item.all());
      return;
    case Recovery::Expansion:
      break;
  }
  RecursionArgs expand_args;
  Status parsed_args = parse_recursion_args(args, out.arena(), expand_args);
  if (!parsed_args.ok()) print_compile_error(out, parsed_args.error());
  // What cannot work in a method of a block is said at that method, and the
  // method is expanded in a form that works.
  Vec<const SyntaxError*> errors;
  expand(async_item, expand_args, errors);
  for (const SyntaxError* error : errors) print_compile_error(out, *error);
  print_async_item(out, async_item);
}

}  // namespace vortelle

// The C ABI: the adapter's only way into the core. The symbols carry the
// version of this interface in their names (the buffers carry their own
// format's version) and are noexcept: an exception crossing into Rust would
// abort the compiler, so everything is caught here and becomes a
// status-kStatusFailure buffer that the adapter turns into a compile error.
// The buffers are described in wire.hpp.

#include <cstdlib>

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
  syntax::TokenStream result;
  expand_tokens(result, args, item);
  const wire::InputTrees inputs(args, item);
  wire::OutputWriter writer(result, inputs);
  size_t size = 0;
  error = writer.measure(size);
  if (error != wire::WireError::None)
    return fail("internal error in vortelle: malformed output tokens: ", wire::describe(error), output, output_len);
  auto* buffer = static_cast<uint8_t*>(std::malloc(size));
  if (buffer == nullptr) throw std::bad_alloc();
  try {
    writer.write(buffer);  // allocates a little, for its stack of groups
  } catch (...) {
    std::free(buffer);
    throw;
  }
  *output_len = size;
  *output = buffer;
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
