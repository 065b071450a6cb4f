// What keeps an ordinary `async fn`'s meaning: arguments moved into the
// future, the body checked against the declared output, owned and typed
// receivers, generated names that skip the user's.
//---
async fn plain_names(a: u8, mut b: String, #[allow(unused)] c: u8) {}
//---
async fn patterns((x, _): (Guard, Guard), _: Guard, Point { x: px, .. }: Point, [first, ..]: [u8; 4]) {}
//---
async fn make(n: u32) -> Box<dyn Shape> { if n == 0 { return Box::new(Square(1)); } Box::new(Square(n)) }
//---
async fn name(&self) -> &str { &self.name }
//---
async fn opaque(x: u8) -> impl Fn() -> u8 { move || x }
//---
async fn never(x: u8) -> ! { loop {} }
//---
async fn unit_with_argument(x: u8) -> () { g(x).await }
//---
async fn consume(self, extra: Guard) {}
//---
async fn boxed(self: Box<Self>) -> u8 { 1 }
//---
async fn shared(self: Arc<Self>) {}
//---
async fn typed_mut(self: &mut Self, x: &u8) {}
//---
async fn pinned(self: Pin<&mut Self>) -> usize { self.len }
//---
async fn written_typed<'a>(self: &'a Self, other: &'a Self) {}
//---
async fn prefix<'life0>(a: &'life0 str, b: &str) -> usize { a.len() + b.len() }
//---
async fn from_impl(&self, x: &'life_self str, y: &'vortelle str, z: &str) {}
//---
async fn bounded<'vortelle, T>(x: &'vortelle T, y: impl Send) {}
