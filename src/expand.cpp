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
      const PathSegment& seg = *path.path.segments[0].value;
      if (seg.colons.present() || seg.angle || seg.paren) return true;
      for (const char* p : kPrimitives) {
        if (seg.ident.is_ident(p)) return false;
      }
      for (const auto& e : generics.params) {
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
    if (is_elided(receiver.lifetime)) {
      receiver.lifetime = name_elided();
    } else {
      record_named(receiver.lifetime);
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
  const bool outer = in_impl_trait_;
  in_impl_trait_ = true;
  walk_bounds(*this, ty.bounds);
  in_impl_trait_ = outer;
  // Appended after the walk, so the new bound is not itself recorded.
  auto* bound = arena_.make<TypeParamBound>();
  bound->kind = TypeParamBound::Lifetime;
  bound->lifetime = names_.future();
  ty.bounds.push(arena_, bound, '+');
  has_impl_trait = true;
}

namespace {
// `T`, `IO`, `S2`: capitals and digits only, as type parameters are named
// and types are not.
bool reads_as_type_param(const Token& ident) {
  const Text t = ident.text;
  if (ident.raw || t.size == 0 || t.data[0] < 'A' || t.data[0] > 'Z') return false;
  for (uint32_t i = 1; i < t.size; ++i) {
    const char ch = t.data[i];
    if (!(ch >= 'A' && ch <= 'Z') && !(ch >= '0' && ch <= '9')) return false;
  }
  return true;
}
}  // namespace

void ReferenceVisitor::visit_type(Type& ty) {
  const TypePath* path = as<TypePath>(&ty);
  // The receiver's own type is bounded as the receiver; an `impl Trait`
  // argument is bounded whole, whatever its bounds name.
  if (path && !in_receiver_ && !in_impl_trait_ && !path->qself && !path->path.empty()) {
    const PathSegment& first = *path->path.segments[0].value;
    if (!first.colons.present() && first.ident.is_ident("Self")) {
      names_self = true;
    } else if (!first.colons.present() && reads_as_type_param(first.ident)) {
      bool seen = false;
      for (const Token& t : outer_params) seen |= t.text == first.ident.text;
      if (!seen) outer_params.push_back(first.ident);
    }
  }
  walk_type(*this, ty);
}

void ReferenceVisitor::visit_type_param_bound(TypeParamBound& bound) {
  if (bound.kind == TypeParamBound::Trait && !bound.binder.empty()) return;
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

// What the future holds that must outlive it, beyond the borrows the
// visitor collected.
struct Held {
  bool owns_self = false;   // `Self`, through the receiver or an argument's type
  Vec<Token> outer_params;  // type parameters of the impl block, named by value
};

// After the user's predicates: every type parameter (the function's, then
// the impl block's that the arguments hold), every argument lifetime, the
// receiver's lifetimes, and `Self` when the future holds it, each outlives
// the future.
void bound_by_future(Generics& generics, const Vec<ArgLifetime>& collected, const Held& held, const Lifetime& future,
                     Arena& arena) {
  bool any = held.owns_self || !collected.empty() || !held.outer_params.empty();
  for (const auto& e : generics.params) any |= e.value->kind == GenericParam::Type;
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
    const GenericParam& p = *generics.params[i].value;
    if (p.kind != GenericParam::Type) continue;
    Token ident = p.ident;
    ident.span = kCallSite;
    predicates.push(arena, outlives(arena, TokenStream{ident}, future));
  }
  for (Token ident : held.outer_params) {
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
  if (held.owns_self) predicates.push(arena, outlives(arena, TokenStream{make_ident("Self")}, future));
}

Result<ReturnType*> parse_return_type_node(Cursor& c) {
  auto* ret = c.make<ReturnType>();
  VT_TRY(parse_return_type(c, *ret));
  return ret;
}

// `::core::future::Future<Output = T>` and the bounds the arguments choose,
// the lifetime first.
void future_bounds(TokenBuilder& ret, const TokenStream& output_type, const Lifetime* lifetime,
                   const RecursionArgs& args) {
  ret.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  // The type is followed by new tokens now, so its last token joins nothing.
  ret.punct("<").ident("Output").punct("=").append_syntax(output_type).punct(">");
  if (lifetime) ret.punct("+").append(*lifetime);
  if (args.require_send) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.require_sync) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
}

// `-> ::core::pin::Pin<Box<dyn Future<Output = T> + 'lifetime + Send>>`
ReturnType boxed_future(const TokenStream& output_type, const Lifetime* lifetime, const RecursionArgs& args,
                        Arena& arena) {
  TokenBuilder ret;
  ret.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  ret.punct("<").ident("Box").punct("<").ident("dyn");
  future_bounds(ret, output_type, lifetime, args);
  ret.punct(">>");
  return *parse_template(arena, ret.tokens(), parse_return_type_node);
}

// `-> impl Future<Output = T> + Send`. The `impl` carries the call site, so
// it captures by this crate's edition's rules, every lifetime in scope
// whatever the user's crate's edition: the future holds all the arguments.
ReturnType impl_future(const TokenStream& output_type, const RecursionArgs& args, Arena& arena) {
  TokenBuilder ret;
  ret.punct("->").ident("impl");
  future_bounds(ret, output_type, nullptr, args);
  return *parse_template(arena, ret.tokens(), parse_return_type_node);
}

// Finds any borrow in a type: a reference, or a lifetime anywhere.
class BorrowFinder : public VisitMut {
 public:
  bool found = false;
  void visit_type_reference(TypeReference&) override { found = true; }
  void visit_lifetime(Lifetime&) override { found = true; }
};

// The future owns the receiver: `self`, `mut self`, or a typed receiver
// that holds no borrow (`self: Box<Self>`).
bool receiver_owned(Signature& sig) {
  if (sig.inputs.empty() || sig.inputs[0].value->kind != FnArg::Receiver) return false;
  Receiver& receiver = sig.inputs[0].value->receiver;
  if (receiver.is_reference()) return false;
  if (!receiver.ty) return true;
  BorrowFinder finder;
  finder.visit_type(*receiver.ty);
  return !finder.found;
}

bool has_receiver(const Signature& sig) { return !sig.inputs.empty() && sig.inputs[0].value->kind == FnArg::Receiver; }

bool declares_type_param(const Generics& generics, const Token& ident) {
  for (const auto& e : generics.params) {
    if (e.value->kind == GenericParam::Type && e.value->ident.text == ident.text) return true;
  }
  return false;
}

// The boxed future with a generated `'vortelle`: every borrow named and
// bounded, and so is everything else the future holds.
void boxed_with_generated_lifetime(Signature& sig, const RecursionArgs& args, SigRewrite& rewrite, Arena& arena) {
  GeneratedNames names(sig, arena);
  ReferenceVisitor visitor(names, arena);
  for (auto& input : sig.inputs) visitor.visit_fn_arg(*input.value);
  rewrite.owns_self = visitor.owns_self;

  // A receiver bounds `Self` and the impl block's parameters already: by
  // `'life_self`, whose borrow implies them, or by `Self: 'vortelle`. Without
  // one, what the arguments hold by value is bounded here.
  Held held;
  held.owns_self = visitor.owns_self;
  if (!has_receiver(sig)) {
    held.owns_self = visitor.names_self;
    for (const Token& t : visitor.outer_params) {
      if (!declares_type_param(sig.generics, t)) held.outer_params.push_back(t);
    }
  }

  bool has_type_param = false;
  for (const auto& e : sig.generics.params) has_type_param |= e.value->kind == GenericParam::Type;
  for (const ArgLifetime& a : visitor.collected) rewrite.named_elided |= a.kind == ArgLifetime::Fresh;
  const bool needs_future_lifetime = has_type_param || visitor.has_impl_trait || held.owns_self ||
                                     !held.outer_params.empty() || !visitor.collected.empty();
  const Lifetime* future = needs_future_lifetime ? &names.future() : nullptr;

  declare_lifetimes(sig.generics, visitor.collected, future, arena);
  bound_by_future(sig.generics, visitor.collected, held, names.future(), arena);
  sig.output = boxed_future(rewrite.output_type, future, args, arena);
}

}  // namespace

SigRewrite transform_sig(Signature& sig, const RecursionArgs& args, Arena& arena) {
  SigRewrite rewrite;
  rewrite.output_type = capture_output(sig.output);
  sig.async_tok = Token{};
  switch (args.form) {
    case ReturnForm::Boxed:
      boxed_with_generated_lifetime(sig, args, rewrite, arena);
      break;
    case ReturnForm::ImplFuture:
      rewrite.owns_self = receiver_owned(sig);
      sig.output = impl_future(rewrite.output_type, args, arena);
      break;
    case ReturnForm::BoxedWithLifetime:
      // The signature's lifetimes stay as written, late-bound where they
      // were, so the function fits a trait's declaration and `for<'a> fn`.
      rewrite.owns_self = receiver_owned(sig);
      sig.output = boxed_future(rewrite.output_type, &args.lifetime, args, arena);
      break;
  }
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
  for (const auto& a : attrs) b.append_tokens(a.value->tokens);
  // A pattern ending in punctuation must not join the `=` that follows.
  b.ident("let").append_syntax(pat).punct("=").append(value).punct(";");
}

// `#[allow(clippy::used_underscore_binding)]`
void allow_used_underscore(TokenBuilder& b) {
  b.punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) {
      lint.ident("clippy").punct("::").ident("used_underscore_binding");
    });
  });
}

}  // namespace

TokenStream move_arguments(Signature& sig, bool owns_self, Arena& arena) {
  TokenBuilder b;
  // `self` cannot be rebound, so the future captures it whole; it is then
  // dropped after everything else, as the first argument of a plain `async fn` is.
  // Under the receiver's own attributes: a `#[cfg]` that removes it removes this too.
  if (owns_self) {
    for (const auto& a : sig.inputs[0].value->receiver.attrs) b.append_tokens(a.value->tokens);
    b.ident("let").ident("_").punct("=").punct("&").ident("self").punct(";");
  }
  size_t index = 0;
  for (auto& input : sig.inputs) {
    FnArg& arg = *input.value;
    const size_t position = index++;
    if (arg.kind != FnArg::Typed) continue;
    PatType& typed = arg.typed;
    if (PatIdent* ident = plain_binding(*typed.pat)) {
      // `mut` moves to the binding inside the future, where the body mutates it.
      TokenStream pat;
      print_pat(pat, *ident);
      // `let _guard = _guard;` reads a binding the user marked unused, and
      // a pedantic lint says so about code the user never wrote.
      if (ident->ident.text.size > 1 && ident->ident.text.data[0] == '_') allow_used_underscore(b);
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

// `let __ret[: T] = { <the user's statements> }; __ret`. The `let` drops the
// tail's temporaries before the arguments, as a plain `async fn` does, and
// the block stays where nothing calls its braces unnecessary.
void bind_and_return(TokenStream& out, const Block& block, const Token& ret, const TokenStream* type) {
  TokenBuilder bind;
  bind.ident("let").append(ret);
  if (type) bind.punct(":").append(*type);
  bind.punct("=");
  print_tokens(out, bind.tokens().all());
  append_user_block(out, block);
  TokenBuilder tail;
  // A body that never finishes makes the tail unreachable, and that is not
  // the user's doing.
  tail.punct(";").punct("#").group(Delimiter::Bracket, [](TokenBuilder& in) {
    in.ident("allow").group(Delimiter::Parenthesis, [](TokenBuilder& lint) { lint.ident("unreachable_code"); });
  });
  tail.append(ret);
  print_tokens(out, tail.tokens().all());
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
      // coerces to the `let`'s type.
      TokenBuilder check;
      check.ident("if").ident("let");
      option_path(check, "Some");
      check.group(Delimiter::Parenthesis, [&](TokenBuilder& in) { in.append(ret); }).punct("=");
      option_path(check, "None");
      check.punct("::").punct("<").append(plan.output_type).punct(">");
      check.group(Delimiter::Brace, [&](TokenBuilder& in) { in.ident("return").append(ret).punct(";"); });
      print_tokens(stmts, check.tokens().all());
      bind_and_return(stmts, block, ret, &plan.output_type);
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
      // Nothing to check the output against, but with arguments moved in
      // the tail's temporaries must still drop before them.
      if (nested) {
        bind_and_return(stmts, block, ret, nullptr);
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
