#include "parse.hpp"

#include "syntax/parsers.hpp"

namespace vortelle {

using namespace syntax;

Status parse_async_item(Cursor& c, AsyncItem& out) {
  out.arena = &c.arena();
  if (peek_item_block(c)) {
    out.block = c.make<ItemBlock>();
    VT_TRY(parse_item_block(c, *out.block));
    return c.expect_end();
  }
  VT_TRY(parse_item_fn(c, out.item));
  if (!out.item.sig.async_tok.present()) return error_at(c.arena(), kCallSite, "expected an async function");
  return c.expect_end();
}

Recovery recovery(const Status& parsed, const AsyncItem& async_item, const Cursor& stop) {
  if (parsed.ok()) return Recovery::Expansion;
  if (async_item.block) return Recovery::AsWritten;
  const ItemFn& item = async_item.item;
  const bool async = item.sig.async_tok.present();
  switch (item.progress) {
    case ItemProgress::None:
    case ItemProgress::Attributes:
    case ItemProgress::Visibility:
      // The attributes or the visibility do not parse (`pub(in)`); the
      // qualifiers cannot fail.
      return Recovery::Nothing;
    case ItemProgress::Qualifiers: {
      // No `fn`. Another item's keyword (`struct`, `impl`, `X` after `const`,
      // `crate` after `extern`, a macro's name) or an extern block's braces
      // keep the item; a token no item starts with, or the end, is no item.
      if (async) return Recovery::Nothing;
      const Token* t = stop.peek();
      bool other_item = (t && t->is_ident()) || (item.sig.abi.size != 0 && stop.peek_open(Delimiter::Brace));
      return other_item ? Recovery::AsWritten : Recovery::Nothing;
    }
    case ItemProgress::Fn:
    case ItemProgress::Body:
      // A signature that does not parse, or a whole item that is not async
      // or has tokens after it.
      return async ? Recovery::Nothing : Recovery::AsWritten;
    case ItemProgress::Signature:
      // No body, and for an `async fn` no `;` either, which would have
      // made it a declaration. A plain fn declared without a body is a
      // trait's method: the trait keeps it.
      return async ? Recovery::Nothing : Recovery::AsWritten;
  }
  return Recovery::Nothing;
}

namespace kw {

namespace {
Result<Span> parse_keyword(Cursor& c, const char* word, const char* message) {
  const Token* t = c.peek();
  if (!t || !t->is_ident(word)) return c.error(message);
  return c.next().span;
}
}  // namespace

Result<Send> parse_send(Cursor& c) {
  VT_TRY_ASSIGN(span, parse_keyword(c, "Send", "expected `Send`"));
  return Send{span};
}

Result<Sync> parse_sync(Cursor& c) {
  VT_TRY_ASSIGN(span, parse_keyword(c, "Sync", "expected `Sync`"));
  return Sync{span};
}

}  // namespace kw

// Each question about an argument is one `switch` over `Arg` below, with a
// case for every value and no `default:`, so a new value is named by the
// compiler wherever it must be answered: `word` (how messages name it, and
// so how many there are), `take` (how it is written), `group` (what it
// chooses) and `apply` (what it sets).

namespace {

// How messages name an argument. Every value has a word, and only they do.
constexpr const char* word(Arg arg) {
  switch (arg) {
    case Arg::OmitSend:
      return "?Send";
    case Arg::AddSync:
      return "Sync";
    case Arg::ImplFuture:
      return "impl";
    case Arg::Lifetime:
      return "a lifetime";
  }
  return "";
}

// `Arg`'s values count up from zero with no gaps, so the first without a
// word is one past the last.
constexpr size_t count_args() {
  size_t n = 0;
  while (word(static_cast<Arg>(n))[0] != '\0') ++n;
  return n;
}
constexpr size_t kArgCount = count_args();

// Takes `arg` into `out` when the cursor is at one; false, having taken
// nothing, when it is not. Each case looks only at the first token before it
// takes any, and no two accept the same first token, so the order `parse_arg`
// tries them in does not matter.
Result<bool> take(Arg arg, Cursor& c, ParsedArg& out) {
  switch (arg) {
    case Arg::OmitSend: {
      if (!c.peek_punct('?')) return false;
      c.next();
      VT_TRY_ASSIGN(send, kw::parse_send(c));
      out.end = send.span;
      return true;
    }
    case Arg::AddSync: {
      if (!c.peek_ident("Sync")) return false;
      VT_TRY_ASSIGN(sync, kw::parse_sync(c));
      out.end = sync.span;
      return true;
    }
    case Arg::ImplFuture:
      if (!c.peek_ident("impl")) return false;
      out.end = c.next().span;
      return true;
    case Arg::Lifetime:
      if (!c.peek_lifetime()) return false;
      VT_TRY(parse_lifetime(c, out.lifetime));
      out.start = out.lifetime.apostrophe.span;
      out.end = out.lifetime.ident.span;
      return true;
  }
  return false;
}

// What an argument chooses, which decides how often it may be given.
enum class ArgGroup : uint8_t {
  AutoTrait,   // a bound on the future: each at most once
  ReturnForm,  // what the function returns: one at most
};

constexpr ArgGroup group(Arg arg) {
  switch (arg) {
    case Arg::OmitSend:
    case Arg::AddSync:
      return ArgGroup::AutoTrait;
    case Arg::ImplFuture:
    case Arg::Lifetime:
      return ArgGroup::ReturnForm;
  }
  return ArgGroup::AutoTrait;
}

// The most arguments one attribute may give, from the groups: each auto
// trait once, and one return form. More is too many before any repeat is
// looked for, and so are more auto traits than there are, even when two of
// them agree.
struct Limits {
  size_t args = 0;
  size_t auto_traits = 0;
};

constexpr Limits limits() {
  Limits out;
  bool any_form = false;
  for (size_t i = 0; i < kArgCount; ++i) {
    switch (group(static_cast<Arg>(i))) {
      case ArgGroup::AutoTrait:
        ++out.auto_traits;
        ++out.args;
        break;
      case ArgGroup::ReturnForm:
        any_form = true;
        break;
    }
  }
  if (any_form) ++out.args;
  return out;
}
constexpr Limits kLimits = limits();

}  // namespace

const char* display(Arg arg) { return word(arg); }

Result<ParsedArg> parse_arg(Cursor& c) {
  ParsedArg out;
  if (const Token* first = c.peek()) out.start = first->span;
  for (size_t i = 0; i < kArgCount; ++i) {
    out.kind = static_cast<Arg>(i);
    VT_TRY_ASSIGN(taken, take(out.kind, c, out));
    if (taken) return out;
  }
  // Anything else is measured against the plainest word.
  return c.error("expected `Sync`");
}

namespace {

// An argument as messages write it, in backquotes: its word, or a lifetime
// by its own text (`'a`).
Text quoted(Arena& arena, const ParsedArg& arg) {
  const bool lifetime = arg.lifetime.present();
  const Text name = lifetime ? arg.lifetime.ident.text : text_of(display(arg.kind));
  const uint32_t size = name.size + (lifetime ? 3 : 2);
  char* out = static_cast<char*>(arena.allocate(size));
  char* at = out;
  *at++ = '`';
  if (lifetime) *at++ = '\'';
  std::memcpy(at, name.data, name.size);
  out[size - 1] = '`';
  return Text{out, size};
}

// Arguments of different groups never clash. `?Send` and `Sync` twice are
// reported at the call site, as they always were; a second return form at
// the later argument: the same one again, or both, named in `Arg`'s order.
Status check_repeat(Arena& arena, const ParsedArg& earlier, const ParsedArg& later) {
  if (group(earlier.kind) != group(later.kind)) return ok();
  switch (group(later.kind)) {
    case ArgGroup::AutoTrait: {
      if (earlier.kind != later.kind) return ok();
      Failure f = error_at(arena, kCallSite, "received duplicate argument: ");
      f.error->suffix(quoted(arena, later));
      return f;
    }
    case ArgGroup::ReturnForm: {
      const bool same = earlier.kind == later.kind;
      // Two lifetimes may differ, so a second one is not called a duplicate.
      const char* message = !same                      ? "received both "
                            : later.lifetime.present() ? "received a second lifetime: "
                                                       : "received duplicate argument: ";
      Failure f = error_at(arena, later.start, message);
      f.error->end = later.end;
      if (same) {
        f.error->suffix(quoted(arena, later));
        return f;
      }
      const bool in_order = earlier.kind < later.kind;
      f.error->suffix(quoted(arena, in_order ? earlier : later));
      f.error->suffix(text_of(" and ")).suffix(quoted(arena, in_order ? later : earlier));
      return f;
    }
  }
  return ok();
}

void apply(RecursionArgs& out, const ParsedArg& arg) {
  switch (arg.kind) {
    case Arg::OmitSend:
      out.require_send = false;
      break;
    case Arg::AddSync:
      out.require_sync = true;
      break;
    case Arg::ImplFuture:
      out.form = ReturnForm::ImplFuture;
      break;
    case Arg::Lifetime:
      out.form = ReturnForm::BoxedWithLifetime;
      out.lifetime = arg.lifetime;
      break;
  }
}

// Into `out`: on failure it holds the defaults, or, when the mistake is a
// second return form, the arguments before it, so that the item is expanded
// in the form its user asked for first and its callers do not fail too.
Status parse_into(Cursor& c, RecursionArgs& out) {
  out = RecursionArgs{};
  ParsedArg args[kLimits.args + 1];
  size_t count = 0, auto_traits = 0;
  // A comma-separated list with an optional trailing comma; one argument
  // past the most there can be is enough to know there are too many.
  while (!c.eof()) {
    Result<ParsedArg> arg = parse_arg(c);
    if (!arg.ok()) {
      const SyntaxError& inner = arg.error();
      Failure f = c.error("failed to parse macro arguments: ");
      f.error->suffix(inner.parts[0]).suffix(inner.parts[1]);
      return f;
    }
    if (count <= kLimits.args) args[count] = arg.value();
    ++count;
    switch (group(arg.value().kind)) {
      case ArgGroup::AutoTrait:
        ++auto_traits;
        break;
      case ArgGroup::ReturnForm:
        break;
    }
    if (c.eof()) break;
    if (!c.peek_punct(',')) return c.error("failed to parse macro arguments: expected `,`");
    c.next();
  }
  if (count > kLimits.args || auto_traits > kLimits.auto_traits)
    return error_at(c.arena(), kCallSite, "received too many arguments");
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = 0; j < i; ++j) {
      Status repeat = check_repeat(c.arena(), args[j], args[i]);
      if (repeat.ok()) continue;
      switch (group(args[i].kind)) {
        case ArgGroup::AutoTrait:
          out = RecursionArgs{};
          break;
        case ArgGroup::ReturnForm:
          break;  // what came before it stands
      }
      return repeat;
    }
    apply(out, args[i]);
  }
  return ok();
}

}  // namespace

Status parse_recursion_args(const TokenStream& tokens, Arena& arena, RecursionArgs& out) {
  Cursor c(tokens, arena);
  return parse_into(c, out);
}

}  // namespace vortelle
