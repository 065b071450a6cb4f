// A valid function with invalid arguments is replaced by the error alone: the
// function is not emitted, so the definition below is the only one.

use vortelle::vortelle;

#[vortelle(Send)]
async fn dropped() -> u32 {
    1
}

fn dropped() -> &'static str {
    "the only definition"
}

fn main() {
    let _: &str = dropped();
}
