// The future holds a `P` across an `.await`: it is `Send` exactly when `P`
// is. `impl` promises `Send` for every `P`; `impl, ?Send` leaves it to each
// use, and the caller below, with a `&str`, still gets a `Send` future.
use std::path::Path;

async fn tick() {}

#[vortelle::vortelle(FORM)]
pub async fn size<P: AsRef<Path>>(path: P) -> usize {
    tick().await;
    path.as_ref().as_os_str().len()
}

fn must_send<F: std::future::Future + Send>(_: F) {}

pub fn caller() {
    must_send(size("/tmp"));
}
