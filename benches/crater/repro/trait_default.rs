// A trait's default method that calls itself through `self`: the hidden type
// of `walk` is defined in terms of itself at another lifetime.
pub trait Walk: Sync {
    fn depth(&self) -> u32;

    #[vortelle::vortelle(FORM)]
    async fn walk(&self, n: u32) -> u32 {
        if n == 0 {
            self.depth()
        } else {
            self.walk(n - 1).await + 1
        }
    }
}
