#include "expand.hpp"

#include <string>

#include "syntax/build.hpp"

namespace vortelle {

using namespace syntax;

namespace {

// The lifetimes the rewrite invents, before any suffix that keeps them clear
// of the user's.
constexpr const char* kFutureLifetime = "vortelle";
constexpr const char* kReceiverLifetime = "life_self";
constexpr const char* kFreshLifetime = "life";
// The names the future's body binds for itself. They carry the mixed site,
// so the user's code can neither see them nor clash with them.
constexpr const char* kReturnValue = "__ret";
constexpr const char* kArgument = "__arg";

// Can the type hold an elided lifetime? Only types known to hold none say
// no: primitives, the function's own type parameters, `Self`, and tuples,
// arrays, slices and pointers of those. Any other path may hide a lifetime
// parameter (`Ref<T>` for `Ref<'_, T>`).
bool may_elide_lifetime(const Type& ty, const Generics& generics) {
  static const char* const kPrimitives[] = {"bool", "char", "str", "u8",   "u16",   "u32",   "u64", "u128", "i8",
                                            "i16",  "i32",  "i64", "i128", "usize", "isize", "f32", "f64",  "Self"};
  switch (ty.kind) {
    case TypeKind::Never:
    case TypeKind::Infer:
      return false;
    case TypeKind::Reference:
      if (!ty.lifetime || ty.lifetime->is("_")) return true;
      return may_elide_lifetime(*ty.elem, generics);
    case TypeKind::Ptr:
    case TypeKind::Slice:
    case TypeKind::Array:
    case TypeKind::Paren:
    case TypeKind::Group:
      return may_elide_lifetime(*ty.elem, generics);
    case TypeKind::Tuple:
      for (const auto& e : ty.elems.elems) {
        if (may_elide_lifetime(*e.value, generics)) return true;
      }
      return false;
    case TypeKind::Path: {
      if (ty.qself || ty.path.segments.size() != 1) return true;
      const PathSegment& seg = ty.path.segments[0];
      if (seg.colons || seg.angle || seg.paren) return true;
      for (const char* p : kPrimitives) {
        if (seg.ident.is_ident(p)) return false;
      }
      for (const auto& e : generics.params.elems) {
        if (e.value->kind == GenericParam::Type && e.value->ident.text == seg.ident.text) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// With `&self` now `&'life_self self`, an elided lifetime in the return type
// reads as "named elsewhere" and rustc warns about code the user never wrote.
// So when the signature pass named a lifetime the user left elided and the
// declared output may elide one, the function allows that lint;
// `unknown_lints` keeps compilers that predate the lint quiet too.
void allow_mismatched_lifetime_syntaxes(ItemFn& item) {
  Attribute attr;
  TokenBuilder b;
  b.punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& list) {
      list.ident("unknown_lints").punct(",").ident("mismatched_lifetime_syntaxes");
    });
  });
  attr.tokens = b.take();
  item.attrs.insert(item.attrs.begin(), std::move(attr));
}

// How the body can check its output against the declared return type.
BodyPlan::Output output_form(const ReturnType& ret) {
  if (!ret.ty) return BodyPlan::Unit;
  const Type& ty = *ret.ty;
  if (ty.kind == TypeKind::Tuple && ty.elems.empty()) return BodyPlan::Unit;
  if (ty.kind == TypeKind::Never) return BodyPlan::Unnamed;
  // `impl Trait` cannot be written as the type of a `let`.
  TokenStream tokens;
  print_type(tokens, ty);
  for (const Token& t : tokens) {
    if (t.is_ident("impl")) return BodyPlan::Unnamed;
  }
  return BodyPlan::Typed;
}

}  // namespace

void expand(AsyncItem& item, const RecursionArgs& args) {
  ItemFn& fn = item.item;
  const bool output_may_elide = fn.sig.output.ty && may_elide_lifetime(*fn.sig.output.ty, fn.sig.generics);
  BodyPlan plan;
  plan.output = output_form(fn.sig.output);
  SigRewrite sig = transform_sig(fn.sig, args);
  if (output_may_elide && sig.named_elided) allow_mismatched_lifetime_syntaxes(fn);
  plan.output_type = std::move(sig.output_type);
  plan.moves = move_arguments(fn.sig, sig.owns_self);
  transform_block(fn.block, std::move(plan));
}

void print_async_item(TokenStream& out, const AsyncItem& item) { print_item_fn(out, item.item); }

void print_async_item(TokenStream& out, AsyncItem&& item) { print_item_fn(out, std::move(item.item)); }

// ---------------------------------------------------------------------------
// Generated names

GeneratedNames::GeneratedNames(const Signature& sig) {
  // Every lifetime the signature writes, declared or not: one from the impl
  // block is in scope too, and a new one of the same name would shadow it.
  TokenStream tokens;
  print_signature(tokens, sig);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].is_punct('\'') || !tokens[i + 1].is_ident()) continue;
    const std::string& name = tokens[i + 1].text;
    // Only names the rewrite could invent can clash.
    if (name.compare(0, 4, kFreshLifetime) == 0 || name.compare(0, 8, kFutureLifetime) == 0) taken_.push_back(name);
  }
  future_ = make_lifetime(unused(kFutureLifetime).c_str());
  receiver_ = make_lifetime(unused(kReceiverLifetime).c_str());
}

bool GeneratedNames::taken(const std::string& name) const {
  for (const std::string& t : taken_) {
    if (t == name) return true;
  }
  return false;
}

std::string GeneratedNames::unused(const char* base) const {
  std::string name = base;
  for (unsigned n = 1; taken(name); ++n) name = base + std::to_string(n);
  return name;
}

Lifetime GeneratedNames::next_fresh() {
  std::string name;
  do {
    name = kFreshLifetime + std::to_string(next_index_++);
  } while (taken(name));
  return make_lifetime(name.c_str());
}

// ---------------------------------------------------------------------------
// Lifetimes of argument references

namespace {
// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const std::optional<Lifetime>& lt) { return !lt || lt->is("_"); }
}  // namespace

Lifetime ReferenceVisitor::name_elided() {
  if (in_receiver_) {
    // Every borrow the receiver holds is the one `'life_self`.
    for (const ArgLifetime& a : collected) {
      if (a.receiver && a.kind == ArgLifetime::Fresh) return a.value;
    }
    collected.push_back(ArgLifetime{ArgLifetime::Fresh, true, names_.receiver()});
    return names_.receiver();
  }
  // Elided lifetimes get fresh names; generated names are never shared.
  Lifetime lt = names_.next_fresh();
  collected.push_back(ArgLifetime{ArgLifetime::Fresh, false, lt});
  return lt;
}

void ReferenceVisitor::record_named(const Lifetime& lifetime) {
  for (const ArgLifetime& a : collected) {
    if (a.kind == ArgLifetime::Named && a.receiver == in_receiver_ && a.value.ident.text == lifetime.ident.text) return;
  }
  collected.push_back(ArgLifetime{ArgLifetime::Named, in_receiver_, lifetime});
}

void ReferenceVisitor::on_receiver(Receiver& receiver) {
  in_receiver_ = true;
  if (receiver.is_reference()) {
    if (is_elided(receiver.lifetime)) {
      receiver.lifetime = name_elided();
    } else {
      record_named(*receiver.lifetime);
    }
  } else if (receiver.ty) {
    // `self: &Self` and `self: Pin<&mut Self>` borrow like `&self`; a typed
    // receiver that holds no borrow (`Box<Self>`, `Arc<Self>`) owns `Self`.
    size_t before = collected.size();
    visit_type(*receiver.ty);
    owns_self = collected.size() == before;
  } else {
    owns_self = true;
  }
  in_receiver_ = false;
}

void ReferenceVisitor::on_reference_type(Type& ty) {
  if (is_elided(ty.lifetime)) {
    ty.lifetime = name_elided();
    // `&&T` arrives as two joint `&`; with a lifetime between them they join nothing.
    ty.tok->flag = false;
  } else {
    record_named(*ty.lifetime);
  }
  // The referent is not visited: a borrow inside a borrow is covered by the outer one.
}

void ReferenceVisitor::visit_lifetime(Lifetime& lifetime) {
  if (lifetime.is("_")) {
    lifetime = name_elided();
  } else {
    record_named(lifetime);
  }
}

void ReferenceVisitor::visit_type_impl_trait(Type& ty) {
  walk_type_bounds(*this, ty);
  // Appended after the walk, so the new bound is not itself recorded.
  auto bound = std::make_unique<TypeParamBound>();
  bound->kind = TypeParamBound::Lifetime;
  bound->lifetime = names_.future();
  ty.bounds.push(std::move(bound), '+');
  has_impl_trait = true;
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  if (bound.kind == TypeParamBound::Trait && bound.binder) return;
  walk_type_param_bound(*this, bound);
}

// ---------------------------------------------------------------------------
// Signature

namespace {

std::unique_ptr<GenericParam> lifetime_param(const Lifetime& lt) {
  return parse_template(TokenBuilder().append(lt).tokens(), parse_generic_param);
}

std::unique_ptr<WherePredicate> outlives(const TokenStream& bounded, const Lifetime& future) {
  return parse_template(TokenBuilder().append(bounded).punct(":").append(future).tokens(), parse_where_predicate);
}

TokenStream lifetime_tokens(const Lifetime& lt) {
  TokenStream ts;
  print_lifetime(ts, lt);
  return ts;
}

TokenStream capture_output(const ReturnType& ret) {
  TokenStream out;
  if (ret.ty) {
    print_type(out, *ret.ty);
    // The type is followed by new tokens now, so its last token joins nothing.
    if (out.back().kind == TokenKind::Punct) out.back().flag = false;
  } else {
    size_t open = open_group(out, Delimiter::Parenthesis);
    close_group(out, open);
  }
  return out;
}

// The fresh lifetimes, the arguments' before the receiver's, then the future's.
void declare_lifetimes(Generics& generics, const std::vector<ArgLifetime>& collected, const Lifetime* future) {
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : collected) {
      if (a.receiver == receiver && a.kind == ArgLifetime::Fresh) generics.params.push(lifetime_param(a.value));
    }
  }
  if (future) generics.params.push(lifetime_param(*future));
}

// After the user's predicates: every type parameter, every argument
// lifetime, the receiver's lifetimes, and `Self` when the future owns it,
// each outlives the future.
void bound_by_future(Generics& generics, std::vector<ArgLifetime>&& collected, bool owns_self, const Lifetime& future) {
  std::vector<TokenStream> bounded;
  for (const auto& e : generics.params.elems) {
    if (e.value->kind != GenericParam::Type) continue;
    Token ident = e.value->ident;
    ident.span = kCallSite;
    bounded.push_back(TokenStream{ident});
  }
  for (bool receiver : {false, true}) {
    for (ArgLifetime& a : collected) {
      if (a.receiver == receiver) bounded.push_back(lifetime_tokens(std::move(a).lifetime()));
    }
  }
  if (owns_self) bounded.push_back(TokenStream{make_ident("Self")});
  if (bounded.empty()) return;
  if (!generics.where_clause) generics.where_clause = WhereClause{make_ident("where"), {}};
  for (const TokenStream& b : bounded) generics.where_clause->predicates.push(outlives(b, future));
}

ReturnType boxed_future(const TokenStream& output_type, const Lifetime* future, const RecursionArgs& args) {
  TokenBuilder ret;
  ret.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  ret.punct("<").ident("Box").punct("<").ident("dyn");
  ret.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  ret.punct("<").ident("Output").punct("=").append(output_type).punct(">");
  if (future) ret.punct("+").append(*future);
  if (args.require_send) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.require_sync) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
  ret.punct(">>");
  return parse_template(
      ret.tokens(), +[](Cursor& c) { return parse_return_type(c); });
}

}  // namespace

SigRewrite transform_sig(Signature& sig, const RecursionArgs& args) {
  SigRewrite rewrite;
  rewrite.output_type = capture_output(sig.output);
  sig.async_tok.reset();

  GeneratedNames names(sig);
  ReferenceVisitor visitor(names);
  for (auto& input : sig.inputs.elems) visitor.visit_fn_arg(*input.value);
  rewrite.owns_self = visitor.owns_self;

  bool has_type_param = false;
  for (const auto& e : sig.generics.params.elems) has_type_param |= e.value->kind == GenericParam::Type;
  for (const ArgLifetime& a : visitor.collected) rewrite.named_elided |= a.kind == ArgLifetime::Fresh;
  const bool needs_future_lifetime =
      has_type_param || visitor.has_impl_trait || visitor.owns_self || !visitor.collected.empty();
  const Lifetime* future = needs_future_lifetime ? &names.future() : nullptr;

  declare_lifetimes(sig.generics, visitor.collected, future);
  bound_by_future(sig.generics, std::move(visitor.collected), visitor.owns_self, names.future());
  sig.output = boxed_future(rewrite.output_type, future, args);
  return rewrite;
}

// ---------------------------------------------------------------------------
// Arguments

namespace {

// `name` or `mut name`: rebound under its own name.
bool is_plain_binding(const Pat& pat) {
  if (pat.kind != PatKind::Ident || pat.sub) return false;
  const TokenStream& t = pat.tokens;
  return t.size() == 1 || (t.size() == 2 && t[0].is_ident("mut"));
}

// `let <pat> = <value>;`, under the argument's own attributes (`#[cfg]` and
// lint levels apply to the binding as they did to the argument).
void let_statement(TokenBuilder& b, const std::vector<Attribute>& attrs, TokenStream pat, const Token& value) {
  // A pattern ending in punctuation must not join the `=` that follows.
  if (pat.back().kind == TokenKind::Punct) pat.back().flag = false;
  for (const Attribute& a : attrs) b.append(a.tokens);
  b.ident("let").append(pat).punct("=").append(value).punct(";");
}

}  // namespace

TokenStream move_arguments(Signature& sig, bool owns_self) {
  TokenBuilder b;
  // `self` cannot be rebound, so the future captures it whole; it is then
  // dropped after everything else, as the first argument of a plain `async fn` is.
  if (owns_self) b.ident("let").ident("_").punct("=").punct("&").ident("self").punct(";");
  size_t index = 0;
  for (auto& input : sig.inputs.elems) {
    FnArg& arg = *input.value;
    const size_t position = index++;
    if (arg.kind != FnArg::Typed) continue;
    PatType& typed = arg.typed;
    if (is_plain_binding(*typed.pat)) {
      // `mut` moves to the binding inside the future, where the body mutates it.
      Token name = typed.pat->tokens.back();
      let_statement(b, typed.attrs, typed.pat->tokens, name);
      typed.pat->tokens = TokenStream{name};
      continue;
    }
    // Moved in whole first, then destructured, so that the parts the pattern
    // does not bind are dropped with the rest of the arguments.
    Token value = make_ident(kArgument + std::to_string(position), kMixedSite);
    TokenStream pat;
    print_pat(pat, *typed.pat);
    let_statement(b, typed.attrs, TokenStream{value}, value);
    let_statement(b, typed.attrs, pat, value);
    auto generated = std::make_unique<Pat>();
    generated->kind = PatKind::Ident;
    generated->tokens.push_back(value);
    typed.pat = std::move(generated);
  }
  return b.take();
}

// ---------------------------------------------------------------------------
// Body

namespace {

// `{ <the user's statements> }`, braces and all, with the user's spans; the
// statements are moved, not copied.
void append_user_block(TokenStream& out, Block& block) {
  size_t brace = open_group(out, Delimiter::Brace, block.brace.span, block.brace.open_span);
  out.insert(out.end(), std::make_move_iterator(block.stmts.begin()), std::make_move_iterator(block.stmts.end()));
  close_group(out, brace);
}

// `::core::option::Option::<name>`
void option_path(TokenBuilder& b, const char* variant) {
  b.punct("::").ident("core").punct("::").ident("option").punct("::").ident("Option").punct("::").ident(variant);
}

}  // namespace

void transform_block(Block& block, BodyPlan&& plan) {
  const Token ret = make_ident(kReturnValue, kMixedSite);
  TokenStream stmts;
  stmts.reserve(block.stmts.size() + plan.moves.size() + 2 * plan.output_type.size() + 48);
  TokenBuilder head;
  head.ident("Box").punct("::").ident("pin");
  print_tokens(stmts, head.tokens());
  size_t paren = open_group(stmts, Delimiter::Parenthesis);
  stmts.push_back(make_ident("async"));
  stmts.push_back(make_ident("move"));
  size_t brace = open_group(stmts, Delimiter::Brace, block.brace.span, block.brace.open_span);
  print_tokens(stmts, plan.moves);
  const bool nested = !plan.moves.empty();
  switch (plan.output) {
    case BodyPlan::Typed: {
      // A `return` that can never run comes first and fixes the future's
      // output type, so the body's own `return`s coerce to it; the tail
      // coerces to the `let`'s type. The `let` also drops the tail's
      // temporaries before the arguments, as a plain `async fn` does.
      TokenBuilder check;
      check.ident("if").ident("let");
      option_path(check, "Some");
      check.group(Delimiter::Parenthesis, [&](TokenBuilder& in) { in.append(ret); }).punct("=");
      option_path(check, "None");
      check.punct("::").punct("<").append(plan.output_type).punct(">");
      check.group(Delimiter::Brace, [&](TokenBuilder& in) { in.ident("return").append(ret).punct(";"); });
      check.ident("let").append(ret).punct(":").append(plan.output_type).punct("=");
      print_tokens(stmts, check.tokens());
      append_user_block(stmts, block);
      TokenBuilder tail;
      // A body that never finishes makes the tail unreachable, and that is
      // not the user's doing.
      tail.punct(";").punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
        in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) { lint.ident("unreachable_code"); });
      });
      tail.append(ret);
      print_tokens(stmts, tail.tokens());
      break;
    }
    case BodyPlan::Unit:
      if (nested) {
        // `let () =` checks the block is `()` and drops its tail's temporaries
        // before the arguments.
        TokenBuilder unit;
        unit.ident("let").group(Delimiter::Parenthesis, [](TokenBuilder&) {}).punct("=");
        print_tokens(stmts, unit.tokens());
        append_user_block(stmts, block);
        stmts.push_back(make_punct(';', false));
      } else {
        stmts.insert(stmts.end(), std::make_move_iterator(block.stmts.begin()),
                     std::make_move_iterator(block.stmts.end()));
      }
      break;
    case BodyPlan::Unnamed:
      if (nested) {
        append_user_block(stmts, block);
      } else {
        stmts.insert(stmts.end(), std::make_move_iterator(block.stmts.begin()),
                     std::make_move_iterator(block.stmts.end()));
      }
      break;
  }
  close_group(stmts, brace);
  close_group(stmts, paren);
  block.stmts = std::move(stmts);
}

}  // namespace vortelle
