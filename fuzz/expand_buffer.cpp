// Fuzz target: arbitrary bytes into the C ABI, the way a broken adapter or a
// corrupted buffer would arrive. The first byte picks how the rest is used:
//
//   even  the rest is the whole input buffer, header included, so the
//         decoder's checks of magic, version, counts, records and text are
//         what gets exercised;
//   odd   the rest is records then text, behind a header made to fit (the
//         second byte splits the records between the two streams), so that
//         most inputs get past the header and reach the records' checks and,
//         once they decode, the expander itself: token streams that no lexer
//         produces (invisible groups anywhere, odd punctuation, identifiers
//         with any text).
#include <cstdint>
#include <cstring>
#include <vector>

#include "support.hpp"

namespace {

std::vector<uint8_t> with_header(const uint8_t* data, size_t size) {
  using namespace vortelle::wire;
  uint8_t split = size > 0 ? data[0] : 0;
  if (size > 0) ++data, --size;
  // Cut the rest at a record boundary chosen by the data: records first.
  size_t n_records = size / kRecordSize;
  size_t text_len = size - n_records * kRecordSize;
  // Bias toward few records with some text: the text area of real buffers is
  // small next to the records, and an input made only of records has no
  // identifiers.
  if (n_records > 0 && text_len < 8) {
    --n_records;
    text_len += kRecordSize;
  }
  uint32_t n_args = static_cast<uint32_t>(n_records * split / 256);
  uint32_t header[5] = {kMagic, kVersion, n_args, static_cast<uint32_t>(n_records - n_args),
                        static_cast<uint32_t>(text_len)};
  std::vector<uint8_t> buffer(sizeof header + size);
  std::memcpy(buffer.data(), header, sizeof header);
  if (size != 0) std::memcpy(buffer.data() + sizeof header, data, size);
  return buffer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vortelle;
  if (size == 0) return 0;
  const bool fix_header = (data[0] & 1) != 0;
  std::vector<uint8_t> input =
      fix_header ? with_header(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);

  // Decode first, the way the core will, to know the input's spans.
  syntax::TokenStream args, item;
  const bool decodes = wire::decode_input(input.data(), input.size(), args, item) == wire::WireError::None;
  syntax::Span max_input = UINT32_MAX;
  if (decodes) {
    max_input = fuzz::max_span(args);
    if (fuzz::max_span(item) > max_input) max_input = fuzz::max_span(item);
  }
  std::vector<uint8_t> out = fuzz::call_core(input.data(), input.size());
  syntax::TokenStream tokens;
  const bool have_tokens = fuzz::check_output(input.data(), input.size(), out, max_input, tokens);
  // A buffer the decoder rejects comes back as a failure, never as tokens;
  // one it accepts always gives tokens (a compile error at worst).
  if (!decodes && have_tokens) fuzz::fail("a malformed input buffer was expanded");
  if (decodes && !have_tokens) fuzz::fail("a well-formed input buffer gave an internal failure");
  fuzz::check_deterministic(input.data(), input.size(), out);
  return 0;
}
