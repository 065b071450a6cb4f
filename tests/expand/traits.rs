// Declarations without a body, and the attribute on a trait or impl block.
// A declaration gets the signature a method with a body gets in the same
// form, then `;`, its inputs as written; a block rewrites every `async fn`
// in it, and keeps every other item token for token. A trait's default
// method also gets the `Self` bound its receiver needs for the future's
// auto traits, unless the trait or the method says it already.
//
// Declarations in each form.
//---
async fn eval(&self, ctx: &Ctx) -> i64;
//--- args: ?Send
async fn eval(&self, ctx: &Ctx) -> i64;
//--- args: Sync
async fn eval(&self, ctx: &Ctx) -> i64;
//--- args: ?Send, Sync
async fn eval(&self, ctx: &Ctx) -> i64;
//--- args: impl
async fn walk(&self, n: u32) -> u32;
//--- args: impl, ?Send
async fn walk(&self, n: u32) -> u32;
//--- args: impl, Sync
async fn walk(&self, n: u32) -> u32;
//--- args: '_
async fn walk(&self, n: u32) -> u32;
//--- args: 'a, Sync
async fn walk<'a>(&'a self, n: &'a u32) -> u32;
//--- args: 'static
async fn detached(n: u32) -> u32;
// A borrow handed back: the default form names the receiver's borrow, so
// the elided one in the output would read as named elsewhere.
//---
async fn name(&self) -> &str;
//--- args: impl
async fn name(&self) -> &str;
//--- args: '_
async fn name(&self) -> &str;
// Inputs as written: `_` stays, a pattern is rustc's to reject; what the
// arguments hold by value is bounded as for a method with a body.
//---
async fn put(&self, k: K, v: Vec<K>, _: u8) -> u8;
//---
async fn pair(&self, (a, b): (u8, u8)) -> u8;
//---
pub async fn exported(&self);
// A trait block: declarations, and default methods with each receiver,
// each getting the bound on `Self` its future needs.
//---
trait Walk {
    async fn shared(&self, n: u32) -> u32 { n }
    async fn unique(&mut self, n: u32) -> u32 { n }
    async fn owned(self, n: u32) -> u32 where Self: Sized { n }
    async fn boxed(self: Box<Self>, n: u32) -> u32 { n }
    async fn pinned(self: Pin<&mut Self>, n: u32) -> u32 { n }
    async fn arc(self: Arc<Self>, n: u32) -> u32 { n }
    async fn make(n: u32) -> u32 { let s = Self::new(); n }
    async fn plain(n: u32) -> u32 { n }
}
//---
trait Node {
    async fn eval(&self, ctx: &Ctx) -> i64;
    async fn twice(&self, ctx: &Ctx) -> i64 { self.eval(ctx).await * 2 }
}
//--- args: Sync
trait Walk {
    async fn shared(&self) {}
    async fn unique(&mut self) {}
    async fn arc(self: Arc<Self>) {}
    async fn make() { let s = Self::new(); }
}
//--- args: ?Send
trait Walk {
    async fn shared(&self) {}
    async fn arc(self: Arc<Self>) {}
    async fn rc(self: Rc<Self>) {}
}
//--- args: ?Send, Sync
trait Walk {
    async fn shared(&self) {}
    async fn unique(&mut self) {}
    async fn arc(self: Arc<Self>) {}
}
// `impl` on a default method that does not recurse: the same bound.
//--- args: impl
trait Walk {
    async fn walk(&self) -> u32;
    async fn once(&self) -> u32 { 1 }
}
// What the supertraits, the trait's where clause or the method's own where
// clause say already is not said again; the rest is.
//---
trait Walk: Sync {
    async fn shared(&self) {}
    async fn unique(&mut self) {}
    async fn arc(self: Arc<Self>) {}
}
//---
trait Walk: Send + Sync {
    async fn shared(&self) {}
    async fn arc(self: Arc<Self>) {}
}
//---
trait Walk where Self: Sync {
    async fn shared(&self) {}
    async fn arc(self: Arc<Self>) {}
}
//---
trait Walk {
    async fn shared(&self) where Self: ::core::marker::Sync {}
    async fn unique(&mut self) where Self: std::marker::Send {}
    async fn arc(self: Arc<Self>) where Self: Sync {}
}
// The two combinations that cannot work, said once each, and the method
// expanded in a form that works.
//--- args: impl
trait Walk {
    async fn walk(self: Box<Self>, n: u32) -> u32 { if n == 0 { 0 } else { self.walk(n - 1).await } }
}
//---
trait Walk {
    async fn count(self: Rc<Self>) -> u32 { 1 }
}
//--- args: ?Send, Sync
trait Walk {
    async fn count(self: Rc<Self>) -> u32 { 1 }
}
// Trait impls and inherent impls.
//--- args: impl
impl Walk for Tree {
    async fn walk(&self) -> u32 { let mut n = 1; for kid in &self.kids { n += kid.walk().await; } n }
}
//---
impl Node for Add {
    async fn eval(&self, ctx: &Ctx) -> i64 { self.0.eval(ctx).await + self.1.eval(ctx).await }
}
//---
impl Tree {
    pub async fn sum(&self) -> u64 { self.value }
    pub(crate) async fn take(self: Box<Self>) -> u64 { self.value }
    async fn helper(n: u32) -> u32 { n }
}
// Every other item comes out as written: doc comments, consts, types, plain
// and const and unsafe fns, macro invocations, attributes.
//---
impl Calc {
    /// The doc comment of a constant.
    pub const LIMIT: u32 = 10;
    type Out = u32;
    #[inline]
    fn plain(&self) -> u32 { line!() }
    m!(a b);
    m! { c }
    /// The recursive one.
    #[must_use]
    async fn count(&self, n: u32) -> u32 { if n == 0 { 0 } else { self.count(n - 1).await + 1 } }
    const fn konst() -> u8 { 1 }
    unsafe fn risky(&self) {}
}
// A method with an attribute of its own takes its own arguments, not the
// block's, and the attribute goes.
//--- args: Sync
impl Mixed {
    async fn shared(&self) {}
    #[vortelle(?Send)]
    async fn local(&self) { let rc = Rc::new(1); yield_now().await; }
    #[inline]
    #[vortelle::vortelle(impl)]
    async fn opaque(&self) -> u8 { 1 }
    #[vortelle('_)]
    async fn elided(&self) -> u8 { 1 }
}
// Blocks with no `async fn`, as written.
//---
unsafe trait Marker {}
//---
unsafe impl Marker for Tree {}
//--- args: ?Send
impl Clone for Tree {
    fn clone(&self) -> Self { Tree { kids: self.kids.clone() } }
}
// Generics on the block's header: its parameters, held by value, are
// bounded as the function's own are, receiver or not.
//---
trait Store<K>: Sync where K: Send {
    async fn put(&self, k: K) -> u8;
    async fn all(&self, ks: Vec<K>) -> u8 { 0 }
}
//---
impl<K: Send, V> Store<K> for Db<V> where V: Sync {
    async fn put(&self, k: K) -> u8 { 0 }
    async fn get<'a>(&'a self, k: &K) -> Option<&'a V> { None }
}
//---
impl<'a, T> Parser<'a, T> {
    async fn parse(&mut self, input: &'a str, t: T) -> Option<T> { None }
}
// `default` (specialisation) stays first.
//---
impl<T: Sync> Walk for S<T> {
    default async fn walk(&self) -> u32 { 1 }
}
//--- args: impl
impl<T: Sync> Walk for S<T> {
    default async fn walk(&self) -> u32 { 1 }
}
//---
default async fn walk(&self) -> u32 { 1 }
// Shapes met moving code over from another attribute: a `ref mut` in a
// pattern (the moved value is `mut`), an `impl Trait` behind a raw pointer
// (parenthesised once bounded), the moves and a `pub` fn under the lints
// they must allow, a body that diverges; on free fns, in an impl block and
// in a trait.
//---
async fn bump((ref mut a, b): (u8, u8)) -> u8 { *a += b; *a }
//---
async fn bump_one(ref mut x: u8, ref y: String) -> u8 { *x += 1; *x }
//---
async fn nested(Pair { a: (ref mut a, _), b }: Pair) {}
//--- args: ?Send
async fn address(x: *const impl Sized, y: &(impl Sync + Sized), z: *mut impl Send, w: Box<impl Sized>) -> bool { !x.is_null() }
//---
async fn moves(_unused: String, x: String, mut y: String, (a, _b): (String, String)) {}
//---
pub async fn exported() {}
//---
pub(crate) async fn crate_wide(x: &str) -> &str { x }
//---
async fn panics(_n: u32) -> u32 { panic!("never called") }
//---
impl S {
    pub async fn bump(&self, (ref mut a, b): (u8, u8)) -> u8 { *a += b; *a }
    pub async fn address(&self, x: *const impl Sized) -> bool { !x.is_null() }
    pub async fn moves(&self, _unused: String, x: String, mut y: String) {}
}
//---
pub trait Moves {
    async fn moves(&self, _unused: String, x: String) {}
}
//--- args: impl
// Recursion through the trait's name and a qualified path, under `impl`:
// each the one error that says what to write.
trait Walk {
    async fn a(&self, n: u32) -> u32 { Walk::a(self, n).await }
    async fn b(&self, n: u32) -> u32 { <Self as Walk>::b(self, n).await }
}
//---
// A supertrait list may be empty.
trait Empty: {
    async fn f(&self);
}
