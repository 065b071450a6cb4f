// The bare attribute promises a `Send` future: a body that keeps something
// that is not `Send` alive across a suspension is rejected, at the user's
// own code.

use std::rc::Rc;
use vortelle::vortelle;

async fn suspend() {}

#[vortelle]
async fn rc_across_await() -> u32 {
    let shared = Rc::new(1);
    suspend().await;
    *shared
}

#[vortelle]
async fn rc_argument(shared: Rc<u32>) -> u32 {
    suspend().await;
    *shared
}

fn main() {}
