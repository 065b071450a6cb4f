#include "expand.hpp"

#include "syntax/build.hpp"

namespace vortelle {

using namespace syntax;

namespace {

// `base` followed by `n` in decimal, in the arena: `life0`, `__arg3`.
Text numbered_name(Arena& arena, const char* base, size_t n) {
  char digits[20];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  const size_t len = std::strlen(base);
  char* name = static_cast<char*>(arena.allocate(len + count));
  std::memcpy(name, base, len);
  for (size_t i = 0; i < count; ++i) name[len + i] = digits[count - 1 - i];
  return Text{name, static_cast<uint32_t>(len + count)};
}

// The lifetimes the rewrite invents, before any suffix that keeps them clear
// of the user's.
constexpr const char* kFutureLifetime = "vortelle";
constexpr const char* kReceiverLifetime = "life_self";
constexpr const char* kFreshLifetime = "life";
// The names the future's body binds for itself. They carry the mixed site,
// so the user's code can neither see them nor clash with them.
constexpr const char* kReturnValue = "__ret";
constexpr const char* kArgument = "__arg";

bool starts_with(Text text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return text.size >= n && std::memcmp(text.data, prefix, n) == 0;
}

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
    case TypeKind::Reference: {
      const auto& ref = static_cast<const TypeReference&>(ty);
      if (!ref.lifetime.present() || ref.lifetime.is("_")) return true;
      return may_elide_lifetime(*ref.elem, generics);
    }
    case TypeKind::Ptr:
      return may_elide_lifetime(*static_cast<const TypePtr&>(ty).elem, generics);
    case TypeKind::Slice:
      return may_elide_lifetime(*static_cast<const TypeSlice&>(ty).elem, generics);
    case TypeKind::Array:
      return may_elide_lifetime(*static_cast<const TypeArray&>(ty).elem, generics);
    case TypeKind::Paren:
      return may_elide_lifetime(*static_cast<const TypeParen&>(ty).elem, generics);
    case TypeKind::Group:
      return may_elide_lifetime(*static_cast<const TypeGroup&>(ty).elem, generics);
    case TypeKind::Tuple:
      for (const auto& e : static_cast<const TypeTuple&>(ty).elems) {
        if (may_elide_lifetime(*e.value, generics)) return true;
      }
      return false;
    case TypeKind::Path: {
      const auto& path = static_cast<const TypePath&>(ty);
      if (path.qself || path.path.segments.size() != 1) return true;
      const PathSegment& seg = *path.path.segments[0];
      if (seg.colons.present() || seg.angle || seg.paren) return true;
      for (const char* p : kPrimitives) {
        if (seg.ident.is_ident(p)) return false;
      }
      for (const auto& e : generics.params) {
        const auto* param = as<TypeParam>(e.value);
        if (param && param->ident.text == seg.ident.text) return false;
      }
      return true;
    }
    // A pointer to a function, a trait object, `impl Trait` or a macro may
    // hold any lifetime.
    case TypeKind::ImplTrait:
    case TypeKind::TraitObject:
    case TypeKind::BareFn:
    case TypeKind::Macro:
      return true;
  }
  return true;
}

// With `&self` now `&'life_self self`, an elided lifetime in the return type
// reads as "named elsewhere" and rustc warns about code the user never wrote.
// So when the signature pass named a lifetime the user left elided and the
// declared output may elide one, the function allows that lint;
// `unknown_lints` keeps compilers that predate the lint quiet too.
void allow_mismatched_lifetime_syntaxes(ItemFn& item, Arena& arena) {
  TokenBuilder b;
  b.punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& list) {
      list.ident("unknown_lints").punct(",").ident("mismatched_lifetime_syntaxes");
    });
  });
  auto* attr = arena.make<Attribute>();
  attr->tokens = copy_tokens(arena, b.tokens().all());
  item.attrs.insert(arena, 0, attr);
}

// How the body can check its output against the declared return type.
BodyPlan::Output output_form(const ReturnType& ret) {
  if (!ret.ty) return BodyPlan::Unit;
  const Type& ty = *ret.ty;
  if (ty.kind == TypeKind::Tuple && static_cast<const TypeTuple&>(ty).elems.empty()) return BodyPlan::Unit;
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
  Arena& arena = *item.arena;
  ItemFn& fn = item.item;
  const bool output_may_elide = fn.sig.output.ty && may_elide_lifetime(*fn.sig.output.ty, fn.sig.generics);
  BodyPlan plan;
  plan.output = output_form(fn.sig.output);
  SigRewrite sig = transform_sig(fn.sig, args, arena);
  if (output_may_elide && sig.named_elided) allow_mismatched_lifetime_syntaxes(fn, arena);
  plan.output_type = static_cast<TokenStream&&>(sig.output_type);
  plan.moves = move_arguments(fn.sig, sig.owns_self, arena);
  transform_block(fn.block, static_cast<BodyPlan&&>(plan), arena);
}

void print_async_item(TokenStream& out, const AsyncItem& item) { print_item_fn(out, item.item); }

// ---------------------------------------------------------------------------
// Generated names

GeneratedNames::GeneratedNames(const Signature& sig, Arena& arena) : arena_(arena) {
  // Every lifetime the signature writes, declared or not: one from the impl
  // block is in scope too, and a new one of the same name would shadow it.
  TokenStream tokens;
  print_signature(tokens, sig);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (!tokens[i].is_punct('\'') || !tokens[i + 1].is_ident()) continue;
    Text name = tokens[i + 1].text;
    // Only names the rewrite could invent can clash.
    if (starts_with(name, kFreshLifetime) || starts_with(name, kFutureLifetime)) taken_.push_back(name);
  }
  future_ = make_lifetime(unused(kFutureLifetime));
  receiver_ = make_lifetime(unused(kReceiverLifetime));
}

bool GeneratedNames::taken(Text name) const {
  for (const Text& t : taken_) {
    if (t == name) return true;
  }
  return false;
}

Text GeneratedNames::numbered(const char* base, unsigned n) { return numbered_name(arena_, base, n); }

Text GeneratedNames::unused(const char* base) {
  Text name = text_of(base);
  for (unsigned n = 1; taken(name); ++n) name = numbered(base, n);
  return name;
}

Lifetime GeneratedNames::next_fresh() {
  Text name;
  do {
    name = numbered(kFreshLifetime, next_index_++);
  } while (taken(name));
  return make_lifetime(name);
}

// ---------------------------------------------------------------------------
// Lifetimes of argument references

namespace {
// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const Lifetime& lt) { return !lt.present() || lt.is("_"); }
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

void ReferenceVisitor::visit_receiver(Receiver& receiver) {
  in_receiver_ = true;
  if (receiver.is_reference()) {
    Lifetime& lifetime = receiver.reference->lifetime;
    if (is_elided(lifetime)) {
      lifetime = name_elided();
    } else {
      record_named(lifetime);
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

void ReferenceVisitor::visit_type_reference(TypeReference& ty) {
  if (is_elided(ty.lifetime)) {
    ty.lifetime = name_elided();
  } else {
    record_named(ty.lifetime);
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

void ReferenceVisitor::visit_type_impl_trait(TypeImplTrait& ty) {
  walk_bounds(*this, ty.bounds);
  // Appended after the walk, so the new bound is not itself recorded.
  auto* bound = arena_.node<LifetimeBound>();
  bound->lifetime = names_.future();
  ty.bounds.push(arena_, bound, '+');
  has_impl_trait = true;
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  const auto* trait = as<TraitBound>(&bound);
  if (trait && !trait->binder.empty()) return;
  walk_type_param_bound(*this, bound);
}

// ---------------------------------------------------------------------------
// Signature

namespace {

GenericParam* lifetime_param(Arena& arena, const Lifetime& lt) {
  return parse_template(arena, TokenBuilder().append(lt).tokens(), parse_generic_param);
}

WherePredicate* outlives(Arena& arena, const TokenStream& bounded, const Lifetime& future) {
  return parse_template(arena, TokenBuilder().append(bounded).punct(":").append(future).tokens(),
                        parse_where_predicate);
}

TokenStream capture_output(const ReturnType& ret) {
  TokenStream out;
  if (ret.ty) {
    print_type(out, *ret.ty);
  } else {
    size_t open = open_group(out, Delimiter::Parenthesis);
    close_group(out, open);
  }
  return out;
}

// The fresh lifetimes, the arguments' before the receiver's, then the future's.
void declare_lifetimes(Generics& generics, const Vec<ArgLifetime>& collected, const Lifetime* future, Arena& arena) {
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : collected) {
      if (a.receiver == receiver && a.kind == ArgLifetime::Fresh)
        generics.params.push(arena, lifetime_param(arena, a.value));
    }
  }
  if (future) generics.params.push(arena, lifetime_param(arena, *future));
}

// After the user's predicates: every type parameter, every argument
// lifetime, the receiver's lifetimes, and `Self` when the future owns it,
// each outlives the future.
void bound_by_future(Generics& generics, const Vec<ArgLifetime>& collected, bool owns_self, const Lifetime& future,
                     Arena& arena) {
  bool any = owns_self || !collected.empty();
  for (const auto& e : generics.params) any |= e.value->kind == GenericParamKind::Type;
  if (!any) return;
  if (!generics.where_clause) {
    generics.where_clause = arena.make<WhereClause>();
    generics.where_clause->where_tok = make_ident("where");
  }
  auto& predicates = generics.where_clause->predicates;
  // Type parameters first; the list grows as this loop runs, so it stops at
  // the count it started with.
  const size_t params = generics.params.size();
  for (size_t i = 0; i < params; ++i) {
    const auto* p = as<TypeParam>(generics.params[i].value);
    if (!p) continue;
    Token ident = p->ident;
    ident.span = kCallSite;
    predicates.push(arena, outlives(arena, TokenStream{ident}, future));
  }
  for (bool receiver : {false, true}) {
    for (const ArgLifetime& a : collected) {
      if (a.receiver != receiver) continue;
      TokenStream lt;
      print_lifetime(lt, a.value);
      predicates.push(arena, outlives(arena, lt, future));
    }
  }
  if (owns_self) predicates.push(arena, outlives(arena, TokenStream{make_ident("Self")}, future));
}

Result<ReturnType*> parse_return_type_node(Cursor& c) {
  auto* ret = c.make<ReturnType>();
  VT_TRY(parse_return_type(c, *ret));
  return ret;
}

ReturnType boxed_future(const TokenStream& output_type, const Lifetime* future, const RecursionArgs& args,
                        Arena& arena) {
  TokenBuilder ret;
  ret.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  ret.punct("<").ident("Box").punct("<").ident("dyn");
  ret.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  // The type is followed by new tokens now, so its last token joins nothing.
  ret.punct("<").ident("Output").punct("=").append_syntax(output_type).punct(">");
  if (future) ret.punct("+").append(*future);
  if (args.require_send) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.require_sync) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
  ret.punct(">>");
  return *parse_template(arena, ret.tokens(), parse_return_type_node);
}

}  // namespace

SigRewrite transform_sig(Signature& sig, const RecursionArgs& args, Arena& arena) {
  SigRewrite rewrite;
  rewrite.output_type = capture_output(sig.output);
  sig.async_tok = Token{};

  GeneratedNames names(sig, arena);
  ReferenceVisitor visitor(names, arena);
  for (auto& input : sig.inputs) visitor.visit_fn_arg(*input.value);
  rewrite.owns_self = visitor.owns_self;

  bool has_type_param = false;
  for (const auto& e : sig.generics.params) has_type_param |= e.value->kind == GenericParamKind::Type;
  for (const ArgLifetime& a : visitor.collected) rewrite.named_elided |= a.kind == ArgLifetime::Fresh;
  const bool needs_future_lifetime =
      has_type_param || visitor.has_impl_trait || visitor.owns_self || !visitor.collected.empty();
  const Lifetime* future = needs_future_lifetime ? &names.future() : nullptr;

  declare_lifetimes(sig.generics, visitor.collected, future, arena);
  bound_by_future(sig.generics, visitor.collected, visitor.owns_self, names.future(), arena);
  sig.output = boxed_future(rewrite.output_type, future, args, arena);
  return rewrite;
}

// ---------------------------------------------------------------------------
// Arguments

namespace {

// `name` or `mut name`: rebound under its own name.
PatIdent* plain_binding(Pat& pat) {
  auto* ident = as<PatIdent>(&pat);
  if (!ident || ident->sub || ident->by_ref.present()) return nullptr;
  return ident;
}

// `let <pat> = <value>;`, under the argument's own attributes (`#[cfg]` and
// lint levels apply to the binding as they did to the argument).
void let_statement(TokenBuilder& b, const List<Attribute>& attrs, const TokenStream& pat, const Token& value) {
  for (const Attribute* a : attrs) b.append_tokens(a->tokens);
  // A pattern ending in punctuation must not join the `=` that follows.
  b.ident("let").append_syntax(pat).punct("=").append(value).punct(";");
}

}  // namespace

TokenStream move_arguments(Signature& sig, bool owns_self, Arena& arena) {
  TokenBuilder b;
  // `self` cannot be rebound, so the future captures it whole; it is then
  // dropped after everything else, as the first argument of a plain `async fn` is.
  if (owns_self) b.ident("let").ident("_").punct("=").punct("&").ident("self").punct(";");
  size_t index = 0;
  for (auto& input : sig.inputs) {
    const size_t position = index++;
    auto* arg = as<PatType>(input.value);
    if (!arg) continue;
    PatType& typed = *arg;
    if (PatIdent* ident = plain_binding(*typed.pat)) {
      // `mut` moves to the binding inside the future, where the body mutates it.
      TokenStream pat;
      print_pat(pat, *ident);
      let_statement(b, typed.attrs, pat, ident->ident);
      ident->mut_tok = Token{};
      continue;
    }
    // Moved in whole first, then destructured, so that the parts the pattern
    // does not bind are dropped with the rest of the arguments.
    Text name = numbered_name(arena, kArgument, position);
    Token value = make_ident(name, kMixedSite);
    TokenStream pat;
    print_pat(pat, *typed.pat);
    let_statement(b, typed.attrs, TokenStream{value}, value);
    let_statement(b, typed.attrs, pat, value);
    auto* generated = arena.node<PatIdent>();
    generated->ident = value;
    typed.pat = generated;
  }
  return b.take();
}

// ---------------------------------------------------------------------------
// Body

namespace {

// `{ <the user's statements> }`, braces and all, with the user's spans.
void append_user_block(TokenStream& out, const Block& block) {
  size_t brace = open_group(out, Delimiter::Brace, block.brace.span, block.brace.open_span);
  out.append(block.stmts);
  close_group(out, brace);
}

// `::core::option::Option::<name>`
void option_path(TokenBuilder& b, const char* variant) {
  b.punct("::").ident("core").punct("::").ident("option").punct("::").ident("Option").punct("::").ident(variant);
}

}  // namespace

void transform_block(Block& block, BodyPlan&& plan, Arena& arena) {
  const Token ret = make_ident(kReturnValue, kMixedSite);
  TokenStream stmts;
  stmts.reserve(block.stmts.size + plan.moves.size() + 2 * plan.output_type.size() + 48);
  TokenBuilder head;
  head.ident("Box").punct("::").ident("pin");
  print_tokens(stmts, head.tokens().all());
  size_t paren = open_group(stmts, Delimiter::Parenthesis);
  stmts.push_back(make_ident("async"));
  stmts.push_back(make_ident("move"));
  size_t brace = open_group(stmts, Delimiter::Brace, block.brace.span, block.brace.open_span);
  print_tokens(stmts, plan.moves.all());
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
      print_tokens(stmts, check.tokens().all());
      append_user_block(stmts, block);
      TokenBuilder tail;
      // A body that never finishes makes the tail unreachable, and that is
      // not the user's doing.
      tail.punct(";").punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
        in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) { lint.ident("unreachable_code"); });
      });
      tail.append(ret);
      print_tokens(stmts, tail.tokens().all());
      break;
    }
    case BodyPlan::Unit:
      if (nested) {
        // `let () =` checks the block is `()` and drops its tail's temporaries
        // before the arguments.
        TokenBuilder unit;
        unit.ident("let").group(Delimiter::Parenthesis, [](TokenBuilder&) {}).punct("=");
        print_tokens(stmts, unit.tokens().all());
        append_user_block(stmts, block);
        stmts.push_back(make_punct(';', false));
      } else {
        stmts.append(block.stmts);
      }
      break;
    case BodyPlan::Unnamed:
      if (nested) {
        append_user_block(stmts, block);
      } else {
        stmts.append(block.stmts);
      }
      break;
  }
  close_group(stmts, brace);
  close_group(stmts, paren);
  // The new statements go to the arena as they are, not copied again.
  block.stmts = stmts.release_into(arena);
}

}  // namespace vortelle
