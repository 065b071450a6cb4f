#include "expand.hpp"

#include "syntax/build.hpp"

namespace vortelle {

using namespace syntax;

namespace {

// Did the signature pass name a lifetime that the user left elided? Generated
// parameters are the only ones carrying the call-site span.
bool declares_generated_lifetime(const Signature& sig) {
  for (const auto& e : sig.generics.params) {
    const GenericParam& p = *e.value;
    if (p.kind == GenericParam::Lifetime && p.lifetime.ident.span == kCallSite && p.lifetime.ident.text != "vortelle")
      return true;
  }
  return false;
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

}  // namespace

void expand(AsyncItem& item, const RecursionArgs& args) {
  Arena& arena = *item.arena;
  const Signature& sig = item.item.sig;
  bool output_may_elide = sig.output.ty && may_elide_lifetime(*sig.output.ty, sig.generics);
  transform_sig(item.item.sig, args, arena);
  if (output_may_elide && declares_generated_lifetime(item.item.sig))
    allow_mismatched_lifetime_syntaxes(item.item, arena);
  transform_block(item.item.block, arena);
}

void print_async_item(TokenStream& out, const AsyncItem& item) { print_item_fn(out, item.item); }

// ---------------------------------------------------------------------------
// Lifetimes of argument references

namespace {
// `'_` asks for elision as plainly as no lifetime at all.
bool is_elided(const Lifetime& lt) { return !lt.present() || lt.is("_"); }
}  // namespace

void ReferenceVisitor::visit_receiver(Receiver& receiver) {
  // By-value and typed receivers borrow nothing of their own; a typed
  // receiver's type is not walked.
  if (!receiver.is_reference()) return;
  has_reference_receiver = true;
  if (!is_elided(receiver.lifetime)) {
    receiver_lifetime = receiver.lifetime;
    return;
  }
  Lifetime lt = make_lifetime("life_self");
  receiver.lifetime = lt;
  receiver_lifetime_added = true;
  receiver_lifetime = lt;
}

Lifetime ReferenceVisitor::fresh_lifetime() {
  // Elided lifetimes get fresh names; generated names are never shared.
  char digits[12];
  size_t n = 0;
  unsigned v = next_index++;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  char* name = static_cast<char*>(arena_.allocate(4 + n));
  std::memcpy(name, "life", 4);
  for (size_t i = 0; i < n; ++i) name[4 + i] = digits[n - 1 - i];
  Lifetime lt = make_lifetime(Text{name, static_cast<uint32_t>(4 + n)});
  collected.push_back(ArgLifetime{ArgLifetime::Fresh, lt});
  return lt;
}

void ReferenceVisitor::record_named(const Lifetime& lifetime) {
  for (const ArgLifetime& a : collected) {
    if (a.kind == ArgLifetime::Named && a.value.ident.text == lifetime.ident.text) return;
  }
  collected.push_back(ArgLifetime{ArgLifetime::Named, lifetime});
}

void ReferenceVisitor::visit_type_reference(TypeReference& ty) {
  if (is_elided(ty.lifetime)) {
    ty.lifetime = fresh_lifetime();
  } else {
    record_named(ty.lifetime);
  }
  // The referent is not visited: a borrow inside a borrow is covered by the outer one.
}

void ReferenceVisitor::visit_lifetime(Lifetime& lifetime) {
  if (lifetime.is("_")) {
    lifetime = fresh_lifetime();
  } else {
    record_named(lifetime);
  }
}

void ReferenceVisitor::visit_type_impl_trait(TypeImplTrait& ty) {
  walk_bounds(*this, ty.bounds);
  // Appended after the walk, so the new bound is not itself recorded.
  auto* bound = arena_.make<TypeParamBound>();
  bound->kind = TypeParamBound::Lifetime;
  bound->lifetime = make_lifetime("vortelle");
  ty.bounds.push(arena_, bound, '+');
  has_impl_trait = true;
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

WherePredicate* outlives_vortelle(Arena& arena, const TokenStream& bounded) {
  return parse_template(arena, TokenBuilder().append(bounded).punct(":").lifetime("vortelle").tokens(),
                        parse_where_predicate);
}

Result<ReturnType*> parse_return_type_node(Cursor& c) {
  auto* ret = c.make<ReturnType>();
  VT_TRY(parse_return_type(c, *ret));
  return ret;
}

}  // namespace

void transform_sig(Signature& sig, const RecursionArgs& args, Arena& arena) {
  TokenStream output_type;
  if (sig.output.ty) {
    print_type(output_type, *sig.output.ty);
  } else {
    size_t open = open_group(output_type, Delimiter::Parenthesis);
    close_group(output_type, open);
  }

  sig.async_tok = Token{};

  ReferenceVisitor visitor(arena);
  for (auto& input : sig.inputs) visitor.visit_fn_arg(*input.value);

  const Lifetime future_lifetime = make_lifetime("vortelle");
  bool needs_future_lifetime = false;

  Vec<Token> type_params;
  for (const auto& e : sig.generics.params) {
    if (e.value->kind != GenericParam::Type) continue;
    Token ident = e.value->ident;
    ident.span = kCallSite;
    type_params.push_back(ident);
    needs_future_lifetime = true;
  }

  if (visitor.has_impl_trait) needs_future_lifetime = true;

  Vec<Lifetime> lifetime_bounds;
  if (!visitor.collected.empty()) {
    needs_future_lifetime = true;
    for (const ArgLifetime& a : visitor.collected) {
      if (a.kind == ArgLifetime::Fresh) sig.generics.params.push(arena, lifetime_param(arena, a.value));
      lifetime_bounds.push_back(a.value);
    }
  }

  if (visitor.has_reference_receiver) {
    if (visitor.receiver_lifetime_added)
      sig.generics.params.push(arena, lifetime_param(arena, make_lifetime("life_self")));
    if (visitor.receiver_lifetime.present()) lifetime_bounds.push_back(visitor.receiver_lifetime);
    needs_future_lifetime = true;
  }

  TokenBuilder ret;
  ret.punct("->").punct("::").ident("core").punct("::").ident("pin").punct("::").ident("Pin");
  ret.punct("<").ident("Box").punct("<").ident("dyn");
  ret.punct("::").ident("core").punct("::").ident("future").punct("::").ident("Future");
  // The type is followed by new tokens now, so its last token joins nothing.
  ret.punct("<").ident("Output").punct("=").append_syntax(output_type).punct(">");
  if (needs_future_lifetime) {
    sig.generics.params.push(arena, lifetime_param(arena, future_lifetime));
    ret.punct("+").append(future_lifetime);
  }
  if (args.require_send) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Send");
  if (args.require_sync) ret.punct("+").punct("::").ident("core").punct("::").ident("marker").punct("::").ident("Sync");
  ret.punct(">>");

  if (!sig.generics.where_clause) {
    sig.generics.where_clause = arena.make<WhereClause>();
    sig.generics.where_clause->where_tok = make_ident("where");
  }
  auto& predicates = sig.generics.where_clause->predicates;
  for (const Token& ident : type_params) predicates.push(arena, outlives_vortelle(arena, TokenStream{ident}));
  for (const Lifetime& lt : lifetime_bounds) {
    TokenStream ts;
    print_lifetime(ts, lt);
    predicates.push(arena, outlives_vortelle(arena, ts));
  }

  sig.output = *parse_template(arena, ret.tokens(), parse_return_type_node);
}

// ---------------------------------------------------------------------------
// Body

void transform_block(Block& block, Arena& arena) {
  TokenStream head;
  head.reserve(12);
  TokenBuilder b;
  b.ident("Box").punct("::").ident("pin");
  head.append(b.tokens().all());
  size_t paren = open_group(head, Delimiter::Parenthesis);
  head.push_back(make_ident("async"));
  head.push_back(make_ident("move"));
  // The user's own block, braces and all, keeps its spans.
  size_t brace = open_group(head, Delimiter::Brace, block.brace.span, block.brace.open_span);
  // One array: the head, the statements, and the two closes.
  const size_t n = head.size() + block.stmts.size + 2;
  auto* stmts = static_cast<Token*>(arena.allocate(sizeof(Token) * n));
  std::memcpy(static_cast<void*>(stmts), head.data(), sizeof(Token) * head.size());
  if (block.stmts.size != 0)
    std::memcpy(static_cast<void*>(stmts + head.size()), block.stmts.data, sizeof(Token) * block.stmts.size);
  size_t close_brace = head.size() + block.stmts.size;
  stmts[close_brace] = close_of(head[brace]);
  stmts[brace].skip = static_cast<uint32_t>(close_brace - brace);
  stmts[close_brace + 1] = close_of(head[paren]);
  stmts[paren].skip = static_cast<uint32_t>(close_brace + 1 - paren);
  block.stmts = Tokens{stmts, static_cast<uint32_t>(n)};
}

}  // namespace vortelle
