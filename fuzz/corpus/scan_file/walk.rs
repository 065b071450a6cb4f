use core::future::Future;

pub(crate) trait Walk {
    /// Walks `n` levels.
    #[vortelle(impl)]
    async fn walk(&self, n: u32) -> u32;

    #[vortelle('_)]
    async fn name(&self) -> &str;

    fn plain(&self);
}

#[vortelle(impl)]
unsafe impl<T: Clone + Send + Sync> Walk for Dir<T>
where
    T: Fn() -> Vec<u8>,
    for<'a> &'a T: IntoIterator<Item = &'a u8>,
{
    #[inline]
    async fn walk(&self, n: u32) -> u32 {
        if n == 0 { 0 } else { self.walk(n - 1).await + 1 }
    }
    #[vortelle('_, Sync)]
    async fn name(&self) -> &str { "dir" }
    default fn plain(&self) {}
}

mod inner {
    #[::vortelle::vortelle(?Send)]
    pub unsafe trait Local<'a, const N: usize = { 3 }> where Self: 'a {}

    #[cfg_attr(feature = "boxed", vortelle)]
    impl<'a> Local<'a> for S<{ 1 + 2 }> {}

    macro_rules! make {
        ($t:ty) => {
            #[vortelle]
            impl Walk for $t { async fn walk(&self, n: u32) -> u32 { n } }
        };
    }
    make!(u8);
}
