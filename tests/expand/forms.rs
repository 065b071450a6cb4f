// The return forms: `impl` returns `impl Future`, a lifetime gives the boxed
// future that lifetime; both leave the rest of the signature as written.
// Then what the default form bounds when there is no receiver.
//--- args: impl
async fn walk(&self, depth: u32) -> u32 { if depth == 0 { 0 } else { self.walk(depth - 1).await + 1 } }
//--- args: impl, ?Send
async fn hold<T: Clone>(t: T, n: u32) -> T { t }
//--- args: Sync, impl
async fn shared<'a>(x: &'a str, y: &str, z: impl AsRef<str> + Send) -> &'a str { x }
//--- args: impl
async fn consume(self: Box<Self>, mut n: u8, (a, _): (u8, u8)) -> u8 { n += a; n }
//--- args: '_
async fn walk(&self, n: u32) -> u32 { n }
//--- args: 'a
async fn walk<'a>(&'a self, x: &'a str) -> u64 { x.len() as u64 }
//--- args: 'static, ?Send
async fn detached(n: u64) -> u64 { n }
//--- args: '_, Sync
async fn by_value(self) {}
//--- args: impl, impl
async fn twice() {}
//--- args: 'a, impl
async fn both<'a>(x: &'a u8) -> u8 { *x }
//---
async fn upgrade(guard: Self) -> usize { 1 }
//---
async fn handshake(io: T, b: B) -> Conn<T, B> { Conn { io, b } }
//---
async fn many(v: Vec<T>, n: u32) -> usize { v.len() }
//---
async fn merge(&self, other: Self, extra: T) {}
//---
async fn cfg_receiver(#[cfg(any())] self, x: u8) -> u8 { x }
//---
async fn guarded(_permit: Permit, n: u8) -> u8 { n }
//---
async fn opaque(x: u8) -> impl Sized { x }
