// Errors inside the body are reported at the user's own line and column,
// as they would be without the attribute.

use vortelle::vortelle;

#[vortelle]
async fn wrong_let() -> u32 {
    let n: u32 = "text";
    n
}

#[vortelle]
async fn wrong_tail(n: u32) -> u32 {
    if n == 0 {
        return 0;
    }
    "text"
}

#[vortelle]
async fn unknown_name(n: u32) -> u32 {
    n + missing
}

#[vortelle]
async fn recursive_wrong_argument(n: u32) -> u32 {
    recursive_wrong_argument("one").await
}

fn main() {}
