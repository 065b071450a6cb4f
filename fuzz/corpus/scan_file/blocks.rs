//! Declarations, blocks under one attribute, and blocks left alone.
use vortelle::vortelle;

#[vortelle(?Send)]
unsafe trait Marker {}

pub trait Walk {
    #[vortelle(impl)]
    async fn walk(&self, n: u32) -> u32;
    /// A declaration whose `;` ends it: `{` in a doc is only text.
    #[vortelle('_)] async fn name(&self) -> &str;
}

#[vortelle::vortelle]
impl<T: Sync> Walk for S<T> where T: Send {
    default async fn walk(&self, n: u32) -> u32 { if n == 0 { 0 } else { self.walk(n - 1).await } }
    async fn name(&self) -> &str { "s" }
    m! { fn inner() {} }
}

mod nested {
    #[vortelle(Sync)]
    pub trait Deep: Send + Sync { async fn go(self: std::sync::Arc<Self>) { let _ = "}"; } }
}
