#include "wire.hpp"

#include <cstring>

namespace vortelle::wire {

using syntax::Delimiter;
using syntax::Span;
using syntax::Text;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::Vec;

namespace {

// Record kinds count from Ident = 0; TokenKind keeps 0 for "no token".
constexpr uint8_t kMaxKind = 4;
constexpr uint8_t kMaxDelimiter = static_cast<uint8_t>(Delimiter::None);

uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void write_u32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

void write_header(uint8_t* out, uint32_t count1, uint32_t count2, uint32_t text_len) {
  write_u32(out, kMagic);
  write_u32(out + 4, kVersion);
  write_u32(out + 8, count1);
  write_u32(out + 12, count2);
  write_u32(out + 16, text_len);
}

// Decodes `count` records into `out`. The caller has checked that the records
// and the text area lie inside the buffer; everything else is checked here.
WireError decode_records(const uint8_t* rec, uint32_t count, const uint8_t* text, uint32_t text_len, TokenStream& out) {
  out = TokenStream();
  out.reserve(count);
  Vec<uint32_t> opens;
  for (uint32_t i = 0; i < count; ++i, rec += kRecordSize) {
    // One copy per record: this loop runs once per token of the input.
    Record r;
    std::memcpy(&r, rec, kRecordSize);
    const uint8_t kind = r.kind, flag = r.flag, ch = r.ch, reserved = r.reserved;
    const uint32_t span = r.span, a = r.a, b = r.b;
    if (kind > kMaxKind) return WireError::BadKind;
    if (reserved != 0) return WireError::BadField;
    Token t;
    t.kind = static_cast<TokenKind>(kind + 1);
    t.span = span;
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        if (ch != 0 || flag > (t.kind == TokenKind::Ident ? 1 : 0)) return WireError::BadField;
        if (b == 0 || uint64_t{a} + b > text_len) return WireError::BadText;
        t.raw = flag != 0;
        t.text = out.copy_text(reinterpret_cast<const char*>(text + a), b);
        break;
      case TokenKind::Punct:
        if (flag > 1 || a != 0 || b != 0) return WireError::BadField;
        if (ch < 0x21 || ch > 0x7E) return WireError::BadPunct;
        t.joint = flag != 0;
        t.ch = static_cast<char>(ch);
        break;
      case TokenKind::Open:
        if (flag != 0 || b != 0) return WireError::BadField;
        if (ch > kMaxDelimiter) return WireError::BadDelimiter;
        t.delim = static_cast<Delimiter>(ch);
        t.open_span = a;
        opens.push_back(static_cast<uint32_t>(out.size()));
        break;
      case TokenKind::Close: {
        if (flag != 0 || a != 0 || b != 0) return WireError::BadField;
        if (ch > kMaxDelimiter) return WireError::BadDelimiter;
        if (opens.empty()) return WireError::UnmatchedClose;
        Token& open = out[opens.back()];
        if (open.delim != static_cast<Delimiter>(ch) || open.span != span) return WireError::MismatchedClose;
        open.skip = static_cast<uint32_t>(out.size() - opens.back());
        opens.pop_back();
        t.delim = static_cast<Delimiter>(ch);
        break;
      }
      case TokenKind::None:
        return WireError::BadKind;
    }
    out.push_back(t);
  }
  return opens.empty() ? WireError::None : WireError::UnclosedGroup;
}

// Checks the header shared by both buffers and that the buffer is exactly as
// long as its counts say. Counts are summed in 64 bits so that no header can
// wrap the arithmetic, even where size_t is 32 bits.
WireError check_header(const uint8_t* data, size_t size, uint64_t n_records) {
  if (read_u32(data) != kMagic) return WireError::BadMagic;
  if (read_u32(data + 4) != kVersion) return WireError::BadVersion;
  const uint64_t need = kHeaderSize + n_records * kRecordSize + read_u32(data + 16);
  if (uint64_t{size} < need) return WireError::Truncated;
  if (uint64_t{size} > need) return WireError::TrailingBytes;
  return WireError::None;
}

// Counts records and text bytes of a stream and checks that its groups pair
// up by delimiter (only the Open/Close order is read, never `skip`).
WireError measure(const TokenStream& tokens, uint64_t& records, uint64_t& text) {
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
  records += tokens.size();
  return WireError::None;
}

WireError check_fits(uint64_t records, uint64_t text) {
  if (records > UINT32_MAX || text > UINT32_MAX) return WireError::TooLarge;
  if (kHeaderSize + records * kRecordSize + text > SIZE_MAX) return WireError::TooLarge;
  return WireError::None;
}

// Writes the records of a measured stream and appends its text at
// text_base + text_offset. A Close takes its Open's span, whatever the Close
// token holds, so a pass that respans a group need only touch the Open.
uint8_t* write_records(const TokenStream& tokens, uint8_t* rec, uint8_t* text_base, uint32_t& text_offset) {
  Vec<Span> open_spans;
  for (const Token& t : tokens) {
    uint8_t flag = 0, ch = 0;
    uint32_t span = t.span, a = 0, b = 0;
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        flag = t.kind == TokenKind::Ident && t.raw;
        a = text_offset;
        b = t.text.size;
        if (b != 0) std::memcpy(text_base + a, t.text.data, b);
        text_offset += b;
        break;
      case TokenKind::Punct:
        flag = t.joint;
        ch = static_cast<uint8_t>(t.ch);
        break;
      case TokenKind::Open:
        ch = static_cast<uint8_t>(t.delim);
        a = t.open_span;
        open_spans.push_back(t.span);
        break;
      case TokenKind::Close:
        ch = static_cast<uint8_t>(t.delim);
        span = open_spans.back();
        open_spans.pop_back();
        break;
      case TokenKind::None:
        break;  // measure() refused it
    }
    // One copy per record: this loop runs once per token of the output.
    const Record r{static_cast<uint8_t>(static_cast<uint8_t>(t.kind) - 1), flag, ch, 0, span, a, b};  // kinds from 0
    std::memcpy(rec, &r, kRecordSize);
    rec += kRecordSize;
  }
  return rec;
}

}  // namespace

const char* describe(WireError error) {
  switch (error) {
    case WireError::None:
      return "no error";
    case WireError::Truncated:
      return "truncated buffer";
    case WireError::TrailingBytes:
      return "trailing bytes after the buffer";
    case WireError::BadMagic:
      return "bad magic number";
    case WireError::BadVersion:
      return "unsupported version";
    case WireError::BadStatus:
      return "unknown status";
    case WireError::BadKind:
      return "unknown token kind";
    case WireError::BadField:
      return "bad field in a token record";
    case WireError::BadDelimiter:
      return "unknown delimiter";
    case WireError::BadPunct:
      return "punctuation that is not printable ASCII";
    case WireError::BadText:
      return "text range outside the text area";
    case WireError::UnmatchedClose:
      return "group close without an open";
    case WireError::MismatchedClose:
      return "group close that does not match its open";
    case WireError::UnclosedGroup:
      return "group left open";
    case WireError::TooLarge:
      return "token stream too large";
  }
  return "unknown error";
}

WireError decode_input(const uint8_t* data, size_t size, TokenStream& args, TokenStream& item) {
  if (data == nullptr || size < kHeaderSize) return WireError::Truncated;
  const uint32_t n_args = read_u32(data + 8), n_item = read_u32(data + 12), text_len = read_u32(data + 16);
  WireError e = check_header(data, size, uint64_t{n_args} + n_item);
  if (e != WireError::None) return e;
  const uint8_t* records = data + kHeaderSize;
  const uint8_t* text = records + (size_t{n_args} + n_item) * kRecordSize;
  e = decode_records(records, n_args, text, text_len, args);
  if (e != WireError::None) return e;
  return decode_records(records + size_t{n_args} * kRecordSize, n_item, text, text_len, item);
}

WireError output_size(const TokenStream& tokens, size_t& size) {
  uint64_t records = 0, text = 0;
  WireError e = measure(tokens, records, text);
  if (e == WireError::None) e = check_fits(records, text);
  if (e == WireError::None) size = static_cast<size_t>(kHeaderSize + records * kRecordSize + text);
  return e;
}

void write_output(const TokenStream& tokens, uint8_t* out) {
  uint8_t* text = out + kHeaderSize + tokens.size() * kRecordSize;
  uint32_t text_len = 0;
  write_records(tokens, out + kHeaderSize, text, text_len);
  write_header(out, kStatusTokens, static_cast<uint32_t>(tokens.size()), text_len);
}

void write_failure_header(uint32_t message_len, uint8_t* out) { write_header(out, kStatusFailure, 0, message_len); }

WireError input_size(const TokenStream& args, const TokenStream& item, size_t& size) {
  uint64_t records = 0, text = 0;
  WireError e = measure(args, records, text);
  if (e == WireError::None) e = measure(item, records, text);
  if (e == WireError::None) e = check_fits(records, text);
  if (e == WireError::None) size = static_cast<size_t>(kHeaderSize + records * kRecordSize + text);
  return e;
}

void write_input(const TokenStream& args, const TokenStream& item, uint8_t* out) {
  uint8_t* text_base = out + kHeaderSize + (args.size() + item.size()) * kRecordSize;
  uint32_t text_len = 0;
  uint8_t* rec = write_records(args, out + kHeaderSize, text_base, text_len);
  write_records(item, rec, text_base, text_len);
  write_header(out, static_cast<uint32_t>(args.size()), static_cast<uint32_t>(item.size()), text_len);
}

WireError decode_output(const uint8_t* data, size_t size, uint32_t& status, TokenStream& tokens, Text& message) {
  tokens = TokenStream();
  message = Text{};
  if (data == nullptr || size < kHeaderSize) return WireError::Truncated;
  status = read_u32(data + 8);
  const uint32_t n_tokens = read_u32(data + 12), text_len = read_u32(data + 16);
  WireError e = check_header(data, size, n_tokens);
  if (e != WireError::None) return e;
  const uint8_t* text = data + kHeaderSize + size_t{n_tokens} * kRecordSize;
  if (status == kStatusFailure) {
    if (n_tokens != 0) return WireError::BadField;
    message = Text{reinterpret_cast<const char*>(text), text_len};
    return WireError::None;
  }
  if (status != kStatusTokens) return WireError::BadStatus;
  return decode_records(data + kHeaderSize, n_tokens, text, text_len, tokens);
}

}  // namespace vortelle::wire
