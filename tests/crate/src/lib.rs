//! Helpers shared by the tests and the demo: auto-trait assertions, a real
//! suspension point and a multi-threaded runtime.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

/// Compiles only when the value's type is `Send`.
pub fn assert_send<T: Send>(_: &T) {}

/// Compiles only when the value's type is `Sync`.
pub fn assert_sync<T: Sync>(_: &T) {}

/// A future that returns `Pending` once before completing, so that every
/// `.await` on it really suspends the enclosing future and whatever the body
/// holds at that point is part of the future's state.
#[must_use]
pub fn yield_now() -> YieldNow {
    YieldNow { yielded: false }
}

pub struct YieldNow {
    yielded: bool,
}

impl Future for YieldNow {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.yielded {
            Poll::Ready(())
        } else {
            self.yielded = true;
            cx.waker().wake_by_ref();
            Poll::Pending
        }
    }
}

/// A runtime with several worker threads, so that spawned futures really move
/// between threads.
///
/// # Panics
///
/// When the runtime cannot be built (the system refuses it threads).
#[must_use]
pub fn multi_thread_runtime() -> tokio::runtime::Runtime {
    tokio::runtime::Builder::new_multi_thread()
        .worker_threads(4)
        .enable_all()
        .build()
        .expect("a multi-threaded runtime can be built")
}

/// Runs the future as a task of a multi-threaded runtime, which needs it
/// `Send`, and returns its output.
///
/// # Panics
///
/// When the runtime cannot be built, or the task panics.
pub fn on_another_thread<F>(future: F) -> F::Output
where
    F: std::future::Future + Send + 'static,
    F::Output: Send + 'static,
{
    multi_thread_runtime()
        .block_on(async { tokio::spawn(future).await })
        .expect("the task finishes")
}
