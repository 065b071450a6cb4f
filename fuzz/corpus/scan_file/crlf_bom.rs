// héllo €
#[vortelle(Sync)]
impl S {
    async fn f(&self) -> &str { "a
b" }
}

trait T {
    #[vortelle] async fn g(&mut self);
}
