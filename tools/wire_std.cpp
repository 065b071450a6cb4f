/*
 * Turns token streams into the byte buffers of the wire format and back, using standard
 * containers. Encoding measures first, sizes the vector exactly, then fills it; a buffer is a
 * header, then the records, then the text they refer to. Decoding checks the header before it
 * touches records or text, then either takes the text as a failure message or has the shared
 * record decoder call back for the kinds only an output may hold. The public overloads differ in
 * which input trees they make available to that callback.
 */
#include "wire_std.hpp"

#include <cstring>

#include "syntax/lexer.hpp"

namespace vortelle::wire {

using syntax::Delimiter;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::Vec;

namespace {

// Counts the records and text bytes of a stream and checks that its groups
// pair up by delimiter.
WireError measure_records(const TokenStream& tokens, uint64_t& records, uint64_t& text) {
  // A stack of the groups still open: a close must match the innermost one, so `( ]` is
  // MismatchedClose and a lone `(` is UnclosedGroup.
  Vec<Delimiter> opens;
  for (const Token& t : tokens) {
    if (t.kind == TokenKind::Ident || t.kind == TokenKind::Literal) text += t.text.size;
    if (t.kind == TokenKind::Open) {
      opens.push_back(t.delim);
    } else if (t.kind == TokenKind::Close) {
      if (opens.empty()) return WireError::UnmatchedClose;
      if (opens.back() != t.delim) return WireError::MismatchedClose;
      opens.pop_back();
    } else if (t.kind == TokenKind::None) {
      return WireError::BadKind;
    }
  }
  if (!opens.empty()) return WireError::UnclosedGroup;
  // Adds to the caller's totals rather than setting them, so that measuring two streams in turn
  // gives their sum.
  records += tokens.size();
  return WireError::None;
}

}  // namespace

WireError encode_input(const TokenStream& args, const TokenStream& item, std::vector<uint8_t>& out) {
  uint64_t records = 0, text = 0;
  // Each stream is measured on its own, so a group opened in `args` cannot be closed in `item`.
  // `out` is untouched until all checks pass.
  WireError e = measure_records(args, records, text);
  if (e == WireError::None) e = measure_records(item, records, text);
  if (e == WireError::None) e = check_fits(records, text);
  if (e != WireError::None) return e;
  out.assign(static_cast<size_t>(kHeaderSize + records * kRecordSize + text), 0);
  // With 2 records in `args` and 3 in `item`, the text starts 5 records past the header.
  uint8_t* text_base = out.data() + kHeaderSize + (args.size() + item.size()) * kRecordSize;
  uint32_t text_len = 0;
  // `text_len` carries over between the two calls, so the text of `item` lands after that of
  // `args`, and the returned pointer is where the records of `item` begin.
  uint8_t* rec = write_records(args, nullptr, 0, out.data() + kHeaderSize, text_base, text_len);
  write_records(item, nullptr, 0, rec, text_base, text_len);
  // The header comes last because `text_len` is final only after both writes.
  const InputHeader h{kMagic, kVersion, static_cast<uint32_t>(args.size()), static_cast<uint32_t>(item.size()),
                      text_len};
  std::memcpy(out.data(), &h, kHeaderSize);
  return WireError::None;
}

namespace {

// What the adapter does with the records only the core writes: a Kept
// record becomes a copy of the input tree it names in `inputs` (refused
// without them), and a Text record what the compiler lexes from its text,
// every token at the call site.
class AdapterKinds final : public OutputKindReader {
 public:
  explicit AdapterKinds(const InputTrees* inputs) : inputs_(inputs) {}

  WireError read(const Record& r, const uint8_t* text, uint32_t text_len, TokenStream& out) const override {
    switch (static_cast<Kind>(r.kind)) {
      case Kind::Kept:
        if (inputs_ == nullptr) return WireError::BadKind;
        if (!unused_fields_clear(r)) return WireError::BadField;
        return read_kept(r.span, out);
      case Kind::Text:
        if (!unused_fields_clear(r)) return WireError::BadField;
        if (r.span != syntax::kCallSite) return WireError::BadField;
        // The sum is taken in 64 bits: with `a` = 4294967295 and `b` = 2, a 32-bit sum would wrap
        // to 1 and pass as in range.
        if (r.b == 0 || uint64_t{r.a} + r.b > text_len) return WireError::BadText;
        return read_text(reinterpret_cast<const char*>(text + r.a), r.b, out);
      case Kind::Ident:
      case Kind::Punct:
      case Kind::Literal:
      case Kind::Open:
      case Kind::Close:
        break;  // decode_records reads them
    }
    // Also reached by a `kind` byte that matches no enumerator, since the cast above does not
    // check it.
    return WireError::BadKind;
  }

 private:
  const InputTrees* inputs_;

  WireError read_kept(syntax::Span span, TokenStream& out) const {
    const Token* tree = inputs_->find(span);
    if (tree == nullptr) return WireError::BadKept;
    const size_t end = syntax::tree_end(tree, 0);
    for (size_t k = 0; k < end; ++k) {
      Token copy = tree[k];
      // The copy must own its text through `out`: the input trees may be locals of `decode_reply`,
      // gone once it returns.
      if (copy.text.size != 0) copy.text = out.copy_text(copy.text.data, copy.text.size);
      out.push_back(copy);
    }
    return WireError::None;
  }

  static WireError read_text(const char* text, uint32_t size, TokenStream& out) {
    syntax::LexResult lexed = syntax::lex(text, size);
    if (!lexed.ok()) return WireError::BadTextRun;
    for (Token t : lexed.value().tokens) {
      t.span = t.open_span = syntax::kCallSite;
      if (t.text.size != 0) t.text = out.copy_text(t.text.data, t.text.size);
      out.push_back(t);
    }
    return WireError::None;
  }
};

WireError decode(const uint8_t* data, size_t size, const InputTrees* inputs, uint32_t& status, TokenStream& tokens,
                 std::string& message) {
  // Cleared before any check, so an early error leaves no tokens or message of a previous call.
  // `status` is not reset: on Truncated it keeps the caller's value.
  tokens = TokenStream();
  message.clear();
  if (data == nullptr || size < kHeaderSize) return WireError::Truncated;
  OutputHeader h;
  // Copied out rather than cast, as `data` need not be aligned for the header type.
  std::memcpy(&h, data, kHeaderSize);
  status = h.status;
  WireError e = check_header(data, size, h.n_records, h.text_len);
  if (e != WireError::None) return e;
  const uint8_t* text = data + kHeaderSize + size_t{h.n_records} * kRecordSize;
  if (status == kStatusFailure) {
    // A failure carries its message as the text and may have no records.
    if (h.n_records != 0) return WireError::BadField;
    message.assign(reinterpret_cast<const char*>(text), h.text_len);
    return WireError::None;
  }
  if (status != kStatusTokens) return WireError::BadStatus;
  const AdapterKinds output(inputs);
  return decode_records(data + kHeaderSize, h.n_records, text, h.text_len, &output, tokens);
}

}  // namespace

WireError decode_output(const uint8_t* data, size_t size, const TokenStream& args, const TokenStream& item,
                        uint32_t& status, TokenStream& tokens, std::string& message) {
  const InputTrees inputs(args, item);
  return decode(data, size, &inputs, status, tokens, message);
}

WireError decode_reply(const uint8_t* input, size_t input_len, const uint8_t* data, size_t size, uint32_t& status,
                       TokenStream& tokens, std::string& message) {
  TokenStream args, item;
  // A failed decode may leave the streams partly filled, so both are emptied. The lookup object
  // still exists then, so a Kept record goes on to the tree search instead of ending as BadKind.
  if (decode_input(input, input_len, args, item) != WireError::None) args = item = TokenStream();
  return decode_output(data, size, args, item, status, tokens, message);
}

WireError decode_output(const uint8_t* data, size_t size, uint32_t& status, TokenStream& tokens, std::string& message) {
  return decode(data, size, nullptr, status, tokens, message);
}

WireError encode_output(const TokenStream& tokens, const TokenStream& args, const TokenStream& item,
                        std::vector<uint8_t>& out) {
  const InputTrees inputs(args, item);
  OutputWriter writer(tokens, inputs);
  size_t size = 0;
  // `measure` must run before `write`: it gives the size to allocate, and `write` gets only a bare
  // pointer with no bound.
  WireError e = writer.measure(size);
  if (e != WireError::None) return e;
  out.assign(size, 0);
  writer.write(out.data());
  return WireError::None;
}

WireError encode_output(const TokenStream& tokens, std::vector<uint8_t>& out) {
  return encode_output(tokens, TokenStream(), TokenStream(), out);
}

std::vector<uint8_t> encode_failure(const std::string& message) {
  // The header's length field has 32 bits, so a longer message is cut to UINT32_MAX bytes.
  const uint32_t len = message.size() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(message.size());
  std::vector<uint8_t> out(kHeaderSize + len);
  write_failure_header(len, out.data());
  if (len != 0) std::memcpy(out.data() + kHeaderSize, message.data(), len);
  return out;
}

}  // namespace vortelle::wire
