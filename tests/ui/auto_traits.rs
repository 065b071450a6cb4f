// The return type carries exactly the bounds the arguments ask for, no more:
// each function below is coerced to a function pointer whose return type has
// one bound more than the attribute promised, and the mismatch names the
// actual type. A `Sync` body may not hold a `Cell` across a suspension.

use std::cell::Cell;
use std::future::Future;
use std::pin::Pin;
use vortelle::vortelle;

async fn suspend() {}

#[vortelle(?Send)]
async fn local() -> u32 {
    1
}

#[vortelle]
async fn bare() -> u32 {
    2
}

#[vortelle(?Send, Sync)]
async fn sync_only() -> u32 {
    3
}

#[vortelle(Sync)]
async fn cell_across_await() -> u32 {
    let cell = Cell::new(4);
    suspend().await;
    cell.get()
}

fn main() {
    let _: fn() -> Pin<Box<dyn Future<Output = u32> + Send>> = local;
    let _: fn() -> Pin<Box<dyn Future<Output = u32> + Send + Sync>> = bare;
    let _: fn() -> Pin<Box<dyn Future<Output = u32> + Send + Sync>> = sync_only;
}
