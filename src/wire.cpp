#include "wire.hpp"

#include <cstring>

namespace vortelle::wire {

using syntax::Buf;
using syntax::Delimiter;
using syntax::Span;
using syntax::Token;
using syntax::TokenKind;
using syntax::TokenStream;
using syntax::Vec;

namespace {

constexpr uint8_t kMaxDelimiter = static_cast<uint8_t>(Delimiter::None);
// Zeros to fill a table with a few copies instead of a call per entry.
const uint32_t kZeros[64] = {};

void append_zeros(Vec<uint32_t>& v, size_t n) {
  v.reserve(v.size() + n);
  for (size_t left = n; left != 0;) {
    const size_t k = left < 64 ? left : 64;
    v.append(kZeros, k);
    left -= k;
  }
}

TokenKind token_kind(Kind kind) { return static_cast<TokenKind>(static_cast<uint8_t>(kind) + 1); }
Kind wire_kind(TokenKind kind) { return static_cast<Kind>(static_cast<uint8_t>(kind) - 1); }

inline VT_INLINE bool same_text(const Token& a, const Token& b) {
  return a.text.size == b.text.size &&
         (a.text.data == b.text.data || a.text.size == 0 || std::memcmp(a.text.data, b.text.data, a.text.size) == 0);
}

// Whether output token `out` is the input token `in` (for an Open, the
// group's own fields; its contents are compared token by token).
inline VT_INLINE bool same_token(const Token& out, const Token& in) {
  if (out.kind != in.kind || out.span != in.span) return false;
  switch (out.kind) {
    case TokenKind::Ident:
      return out.raw == in.raw && same_text(out, in);
    case TokenKind::Literal:
      return same_text(out, in);
    case TokenKind::Punct:
      return out.ch == in.ch && out.joint == in.joint;
    case TokenKind::Open:
      return out.delim == in.delim && out.open_span == in.open_span;
    case TokenKind::Close:
    case TokenKind::None:
      return false;
  }
  return false;
}

// By byte: 1 for a letter or `_`, 2 for a digit, 0 for anything else. A
// table, since this runs for every byte of every generated identifier, in
// code built without optimisation.
struct WordBytes {
  uint8_t of[256];
  constexpr WordBytes() : of() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = 1;
    for (int c = '0'; c <= '9'; ++c) of[c] = 2;
    of[static_cast<unsigned char>('_')] = 1;
  }
};
constexpr WordBytes kWordBytes;

// Whether `word` is an identifier the compiler reads back from text as
// itself: ASCII letters, digits and `_`, not starting with a digit.
inline VT_INLINE bool is_plain_word(syntax::Text word) {
  const auto* p = reinterpret_cast<const unsigned char*>(word.data);
  if (word.size == 0 || kWordBytes.of[p[0]] != 1) return false;
  for (const unsigned char* end = p + word.size; ++p != end;)
    if (kWordBytes.of[*p] == 0) return false;
  return true;
}

// Whether a joint `ch` followed by `next` reads back as written.
inline VT_INLINE bool joins_in_text(char ch, const Token& next) {
  if (next.kind == TokenKind::Ident) return ch == '\'';
  if (next.kind != TokenKind::Punct || ch == '\'' || next.ch == '\'') return false;
  const char n = next.ch;
  return !((ch == '/' && (n == '/' || n == '*')) || (ch == '*' && n == '/') || (ch == '-' && n == '-') ||
           (ch == '#' && n == '#'));
}

// Whether output token `t` can go in a Text record, given whether the token
// after it (`next`) can.
inline VT_INLINE bool reads_back(const Token& t, bool next_ok, const Token* next) {
  if (t.span != syntax::kCallSite) return false;
  switch (t.kind) {
    case TokenKind::Ident:
      return !t.raw && is_plain_word(t.text);
    case TokenKind::Punct:
      if (!t.joint) return t.ch != '\'';
      return next_ok && joins_in_text(t.ch, *next);
    case TokenKind::Open:
      return t.delim != Delimiter::None;
    case TokenKind::Close:
      return true;
    case TokenKind::Literal:
    case TokenKind::None:
      return false;
  }
  return false;
}

const char kOpenText[] = "({[";
const char kCloseText[] = ")}]";

// The size of what write_text writes for tokens [first, last).
uint64_t text_size(const Token* first, const Token* last) {
  uint64_t size = 1;
  for (const Token* t = first; t != last; ++t) {
    switch (t->kind) {
      case TokenKind::Ident:
        size += t->text.size + 1;
        break;
      case TokenKind::Punct:
        size += t->joint ? 1 : 2;
        break;
      case TokenKind::Open:
        size += 1;
        break;
      case TokenKind::Close:
        size += 2;
        break;
      case TokenKind::Literal:
      case TokenKind::None:
        break;  // never in a run (reads_back)
    }
  }
  return size;
}

// The text of a Text record for tokens [first, last) at `out`; returns its end.
char* write_text(const Token* first, const Token* last, char* out) {
  *out++ = ' ';
  for (const Token* t = first; t != last; ++t) {
    switch (t->kind) {
      case TokenKind::Ident:
        std::memcpy(out, t->text.data, t->text.size);
        out += t->text.size;
        *out++ = ' ';
        break;
      case TokenKind::Punct:
        *out++ = t->ch;
        if (!t->joint) *out++ = ' ';
        break;
      case TokenKind::Open:
        VT_ASSERT(t->delim != Delimiter::None);
        *out++ = kOpenText[static_cast<uint8_t>(t->delim)];
        break;
      case TokenKind::Close:
        VT_ASSERT(t->delim != Delimiter::None);
        *out++ = kCloseText[static_cast<uint8_t>(t->delim)];
        *out++ = ' ';
        break;
      case TokenKind::Literal:
      case TokenKind::None:
        break;
    }
  }
  return out;
}

}  // namespace

WireError check_header(const uint8_t* data, size_t size, uint64_t n_records, uint32_t text_len) {
  uint32_t magic, version;
  std::memcpy(&magic, data + offsetof(InputHeader, magic), sizeof magic);
  std::memcpy(&version, data + offsetof(InputHeader, version), sizeof version);
  if (magic != kMagic) return WireError::BadMagic;
  if (version != kVersion) return WireError::BadVersion;
  // In 64 bits, so that no header can wrap the arithmetic, even where
  // size_t is 32 bits.
  const uint64_t need = kHeaderSize + n_records * kRecordSize + text_len;
  if (uint64_t{size} < need) return WireError::Truncated;
  if (uint64_t{size} > need) return WireError::TrailingBytes;
  return WireError::None;
}

WireError decode_records(const uint8_t* rec, uint32_t count, const uint8_t* text, uint32_t text_len,
                         const OutputKindReader* output, TokenStream& out) {
  out = TokenStream();
  out.reserve(count);
  Vec<uint32_t> opens;
  for (uint32_t i = 0; i < count; ++i, rec += kRecordSize) {
    // One copy per record: this loop runs once per token of the input.
    Record r;
    std::memcpy(&r, rec, kRecordSize);
    Token t;
    t.span = r.span;
    // Every case ends the iteration, so a kind wire.def does not have falls
    // out of the switch: the compiler names the switch for a new kind, and
    // a buffer's unknown kind is refused below it.
    switch (static_cast<Kind>(r.kind)) {
      case Kind::Ident:
      case Kind::Literal:
        if (!unused_fields_clear(r)) return WireError::BadField;
        if (r.b == 0 || uint64_t{r.a} + r.b > text_len) return WireError::BadText;
        t.kind = token_kind(static_cast<Kind>(r.kind));
        t.raw = r.flag != 0;
        t.text = out.copy_text(reinterpret_cast<const char*>(text + r.a), r.b);
        out.push_back(t);
        continue;
      case Kind::Punct:
        if (!unused_fields_clear(r)) return WireError::BadField;
        if (!kPunctChars.of[r.ch]) return WireError::BadPunct;
        t.kind = TokenKind::Punct;
        t.joint = r.flag != 0;
        t.ch = static_cast<char>(r.ch);
        out.push_back(t);
        continue;
      case Kind::Open:
        if (!unused_fields_clear(r)) return WireError::BadField;
        if (r.ch > kMaxDelimiter) return WireError::BadDelimiter;
        t.kind = TokenKind::Open;
        t.delim = static_cast<Delimiter>(r.ch);
        t.open_span = r.a;
        opens.push_back(static_cast<uint32_t>(out.size()));
        out.push_back(t);
        continue;
      case Kind::Close: {
        if (!unused_fields_clear(r)) return WireError::BadField;
        if (r.ch > kMaxDelimiter) return WireError::BadDelimiter;
        if (opens.empty()) return WireError::UnmatchedClose;
        Token& open = out[opens.back()];
        if (open.delim != static_cast<Delimiter>(r.ch) || open.span != r.span) return WireError::MismatchedClose;
        open.skip = static_cast<uint32_t>(out.size() - opens.back());
        opens.pop_back();
        t.kind = TokenKind::Close;
        t.delim = static_cast<Delimiter>(r.ch);
        out.push_back(t);
        continue;
      }
      case Kind::Kept:
      case Kind::Text: {
        if (output == nullptr) return WireError::BadKind;
        const WireError e = output->read(r, text, text_len, out);
        if (e != WireError::None) return e;
        continue;
      }
    }
    return WireError::BadKind;
  }
  return opens.empty() ? WireError::None : WireError::UnclosedGroup;
}

WireError check_fits(uint64_t records, uint64_t text) {
  if (records > UINT32_MAX || text > UINT32_MAX) return WireError::TooLarge;
  if (kHeaderSize + records * kRecordSize + text > SIZE_MAX) return WireError::TooLarge;
  return WireError::None;
}

// A Close takes its Open's span, whatever the Close token holds, so a pass
// that respans a group need only touch the Open.
uint8_t* write_records(const TokenStream& tokens, const Run* runs, size_t n_runs, uint8_t* rec, uint8_t* text_base,
                       uint32_t& text_offset) {
  Vec<Span> open_spans;
  const size_t n = tokens.size();
  // Where the next run starts (n when there is none left).
  size_t next_run = n_runs != 0 ? runs[0].start : n;
  for (size_t i = 0; i < n; ++i) {
    const Token& t = tokens[i];
    Record r{};
    r.span = t.span;
    if (i == next_run) {
      VT_ASSERT(runs->start < runs->end && runs->end <= n);
      VT_ASSERT(n_runs == 1 || runs[1].start >= runs->end);
      r.kind = static_cast<uint8_t>(runs->kind);
      if (runs->kind == Kind::Text) {
        r.a = text_offset;
        char* start = reinterpret_cast<char*>(text_base + text_offset);
        r.b = static_cast<uint32_t>(write_text(tokens.data() + runs->start, tokens.data() + runs->end, start) - start);
        text_offset += r.b;
      }
      std::memcpy(rec, &r, kRecordSize);
      rec += kRecordSize;
      i = runs->end - 1;
      ++runs;
      next_run = --n_runs != 0 ? runs->start : n;
      continue;
    }
    r.kind = static_cast<uint8_t>(wire_kind(t.kind));
    switch (t.kind) {
      case TokenKind::Ident:
      case TokenKind::Literal:
        r.flag = t.kind == TokenKind::Ident && t.raw;
        r.a = text_offset;
        r.b = t.text.size;
        if (r.b != 0) std::memcpy(text_base + r.a, t.text.data, r.b);
        text_offset += r.b;
        break;
      case TokenKind::Punct:
        r.flag = t.joint;
        r.ch = static_cast<uint8_t>(t.ch);
        break;
      case TokenKind::Open:
        r.ch = static_cast<uint8_t>(t.delim);
        r.a = t.open_span;
        open_spans.push_back(t.span);
        break;
      case TokenKind::Close:
        VT_ASSERT(!open_spans.empty());
        r.ch = static_cast<uint8_t>(t.delim);
        r.span = open_spans.back();
        open_spans.pop_back();
        break;
      case TokenKind::None:
        break;  // never in a measured stream
    }
    VT_ASSERT(t.kind != TokenKind::None && unused_fields_clear(r));
    // One copy per record: this loop runs once per token of the output.
    std::memcpy(rec, &r, kRecordSize);
    rec += kRecordSize;
  }
  return rec;
}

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
      return "unknown punctuation character";
    case WireError::BadText:
      return "text range outside the text area";
    case WireError::BadKept:
      return "kept tree that is not in the input";
    case WireError::BadTextRun:
      return "text run that does not read back as tokens";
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
  InputHeader h;
  std::memcpy(&h, data, kHeaderSize);
  WireError e = check_header(data, size, uint64_t{h.n_args} + h.n_item, h.text_len);
  if (e != WireError::None) return e;
  const uint8_t* records = data + kHeaderSize;
  const uint8_t* text = records + (size_t{h.n_args} + h.n_item) * kRecordSize;
  e = decode_records(records, h.n_args, text, h.text_len, nullptr, args);
  if (e != WireError::None) return e;
  return decode_records(records + size_t{h.n_args} * kRecordSize, h.n_item, text, h.text_len, nullptr, item);
}

InputTrees::InputTrees(const TokenStream& args, const TokenStream& item) : args_(args), item_(item) {
  // The adapter gives each token one span index and each group two, from
  // kFirstInputSpan on; a span past that bound is no input tree's.
  const size_t n = args.size() + item.size();
  append_zeros(where_, syntax::kFirstInputSpan + 2 * n);
  for (size_t k = 0; k < n; ++k) {
    const Token& t = k < args.size() ? args[k] : item[k - args.size()];
    if (t.kind == TokenKind::Close || t.span < syntax::kFirstInputSpan || t.span >= where_.size()) continue;
    uint32_t& slot = where_[t.span];
    slot = slot == 0 ? static_cast<uint32_t>(k + 1) : kShared;
  }
}

void OutputWriter::mark_text(uint8_t* ok) const {
  // Backwards, so that a joint punctuation sees whether what follows goes in
  // with it. A group goes in only if all of it does: its Close waits on the
  // stack until its Open decides for both. Plain loops over pointers: this
  // runs once per output token in code built without optimisation.
  struct Pending {
    uint32_t close;
    bool all;
  };
  Vec<Pending> pending;
  Pending* top = nullptr;  // pending.back(), or null
  const Token* const first = tokens_.data();
  bool next_ok = false;
  for (size_t i = tokens_.size(); i != 0;) {
    --i;
    const Token* t = first + i;
    bool v = reads_back(*t, next_ok, t + 1);
    if (t->kind == TokenKind::Close) {
      pending.push_back(Pending{static_cast<uint32_t>(i), v});
      top = &pending.back();
    } else if (t->kind == TokenKind::Open && top != nullptr) {
      v = v && top->all;
      ok[top->close] = v;
      pending.pop_back();
      top = pending.empty() ? nullptr : &pending.back();
      if (!v && top != nullptr) top->all = false;
    } else if (!v && top != nullptr) {
      top->all = false;
    }
    ok[i] = v;
    next_ok = v;
  }
}

WireError OutputWriter::find_runs(const uint8_t* ok) {
  // One pass: it checks that the groups pair up, finds which runs repeat an
  // input tree (each open group compares its tokens with those of the input
  // group of its span as they come, and tells its parent at its close
  // whether all of it matched), and collects the runs of text tokens long
  // enough to go as one record. A text token has the call-site span, so it
  // is never an input token, and no kept run holds one.
  struct Frame {
    uint32_t open;          // the output Open
    const Token* original;  // the input group of its span, or null
    const Token* next;      // the input token its next token must equal
    bool same;
    Delimiter delim;
    size_t runs;  // runs before the Open
  };
  const Token* const first = tokens_.data();
  const size_t n = tokens_.size();
  runs_.clear();
  Vec<Frame> frames;
  Frame* top = nullptr;   // frames.back(), or null
  size_t text_start = n;  // where the current run of text tokens began, or n
  for (size_t i = 0; i < n; ++i) {
    const Token* t = first + i;
    if (ok[i]) {
      if (text_start == n) text_start = i;
      if (t->kind == TokenKind::Close) {
        if (top == nullptr) return WireError::UnmatchedClose;
        if (top->delim != t->delim) return WireError::MismatchedClose;
        frames.pop_back();
        top = frames.empty() ? nullptr : &frames.back();
      }
      if (top != nullptr) top->same = false;
      if (t->kind == TokenKind::Open) {
        frames.push_back(Frame{static_cast<uint32_t>(i), nullptr, nullptr, false, t->delim, runs_.size()});
        top = &frames.back();
      }
      continue;
    }
    if (text_start != n) {
      if (i - text_start >= kMinTextRun)
        runs_.push_back(Run{static_cast<uint32_t>(text_start), static_cast<uint32_t>(i), Kind::Text});
      text_start = n;
    }
    if (t->kind == TokenKind::Close) {
      if (top == nullptr) return WireError::UnmatchedClose;
      if (top->delim != t->delim) return WireError::MismatchedClose;
      const Token* const original_end = top->same ? top->original + top->original->skip : nullptr;
      const bool matched = top->same && top->next == original_end;
      if (matched) {
        // The whole group goes as one record, in place of what it holds.
        runs_.truncate(top->runs);
        runs_.push_back(Run{top->open, static_cast<uint32_t>(i + 1), Kind::Kept});
      }
      frames.pop_back();
      top = frames.empty() ? nullptr : &frames.back();
      if (top != nullptr && top->same) {
        top->same = matched;
        if (matched) top->next = original_end + 1;
      }
      continue;
    }
    if (t->kind == TokenKind::None) return WireError::BadKind;
    const Token* original = inputs_.find(t->span);
    const bool same = original != nullptr && same_token(*t, *original);
    if (top != nullptr && top->same) {
      top->same = same && original == top->next;
      if (top->same) top->next = original + 1;
    }
    if (t->kind == TokenKind::Open) {
      frames.push_back(Frame{static_cast<uint32_t>(i), same ? original : nullptr, same ? original + 1 : nullptr, same,
                             t->delim, runs_.size()});
      top = &frames.back();
    } else if (same) {
      runs_.push_back(Run{static_cast<uint32_t>(i), static_cast<uint32_t>(i + 1), Kind::Kept});
    }
  }
  if (top != nullptr) return WireError::UnclosedGroup;
  if (n - text_start >= kMinTextRun)
    runs_.push_back(Run{static_cast<uint32_t>(text_start), static_cast<uint32_t>(n), Kind::Text});
  return WireError::None;
}

WireError OutputWriter::measure(size_t& size) {
  Buf marks;
  uint8_t* const ok = marks.extend(tokens_.size());
  mark_text(ok);
  WireError e = find_runs(ok);
  if (e != WireError::None) return e;
  // What the records and the text come to with the runs collapsed.
  const size_t n = tokens_.size();
  uint64_t records = 0, text = 0;
  size_t next = 0;
  for (size_t i = 0; i < n; ++i) {
    if (next < runs_.size() && runs_[next].start == i) {
      const Run& run = runs_[next++];
      if (run.kind == Kind::Text) text += text_size(tokens_.data() + run.start, tokens_.data() + run.end);
      ++records;
      i = run.end - 1;
      continue;
    }
    const Token& t = tokens_[i];
    if (t.kind == TokenKind::Ident || t.kind == TokenKind::Literal) text += t.text.size;
    ++records;
  }
  e = check_fits(records, text);
  if (e != WireError::None) return e;
  records_ = static_cast<uint32_t>(records);
  text_ = static_cast<uint32_t>(text);
  measured_ = true;
  size = static_cast<size_t>(kHeaderSize + records * kRecordSize + text);
  return WireError::None;
}

void OutputWriter::write(uint8_t* out) const {
  VT_ASSERT(measured_);
  uint32_t text_len = 0;
  write_records(tokens_, runs_.data(), runs_.size(), out + kHeaderSize,
                out + kHeaderSize + size_t{records_} * kRecordSize, text_len);
  const OutputHeader h{kMagic, kVersion, kStatusTokens, records_, text_len};
  std::memcpy(out, &h, kHeaderSize);
}

void write_failure_header(uint32_t message_len, uint8_t* out) {
  const OutputHeader h{kMagic, kVersion, kStatusFailure, 0, message_len};
  std::memcpy(out, &h, kHeaderSize);
}

}  // namespace vortelle::wire
