// Bodies: the statements move into an async block; inner attributes stay on
// the function.
//---
async fn empty() {}
//---
async fn tail(x: u32) -> u32 { let y = x + 1; y * 2 }
//---
async fn early(x: u32) -> u32 { if x == 0 { return 1; } x }
//---
#[inline]
/// Documented.
pub(crate) async unsafe extern "C" fn kept() {
    #![allow(unused)]
    let x = 1;
}
