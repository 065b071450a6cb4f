// A value that is never `Send` (`fmt::Arguments`) lives across an `.await`:
// the plain `async fn` was never `Send` either, and nothing asked it to be.
async fn tick() {}

#[vortelle::vortelle(FORM)]
pub async fn print(args: std::fmt::Arguments<'_>) {
    let s = args.to_string();
    tick().await;
    drop(s);
}
