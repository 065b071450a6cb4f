fn outer() {
    let x = {
        #[vortelle]
        trait Inner { async fn f(&self); }
        1
    };
    if !{ #[vortelle] impl Inner for () { async fn f(&self) {} } true } {}
    match x {
        1 => {}
        _ => {}
    }
}

#[vortelle]
impl<T> Tr<T> for S<T> where T: Tr<A = u8>, {
    #[vortelle(?Send)]
    async fn a(&self) {
        #[vortelle]
        async fn helper() {}
    }
    #[doc = "x"]
    pub async fn b(self: Box<Self>) -> u8 { 1 }
}

#[vortelle]
impl Tr for m! { X } {
    async fn c() {}
}

/// Declared only.
#[vortelle]
pub async unsafe fn d(x: impl Fn() -> u8) -> [u8; 3];
