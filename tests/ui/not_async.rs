// The attribute takes only async functions with a body.

use vortelle::vortelle;

#[vortelle]
fn plain() {}

// Returning a future is not enough: the function must be declared `async`.
#[vortelle]
fn returns_a_future() -> impl std::future::Future<Output = u32> {
    async { 1 }
}

// An item error hides whatever is wrong with the arguments.
#[vortelle(Bogus, Bogus, Bogus)]
unsafe fn plain_with_bad_arguments() {}

#[vortelle]
struct NotAFunction;

#[vortelle]
pub(crate) enum NotAFunctionEither {
    A,
}

// A block without an `async fn` in it comes out as written, with no error.
#[vortelle]
impl NotAFunction {}

trait Walk {
    // A plain declaration without a body (an `async fn` one is expanded).
    #[vortelle]
    fn walk(&self);
}

fn main() {}
