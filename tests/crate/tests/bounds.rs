//! The attribute's arguments choose the auto-trait bounds of the returned
//! future: bare is `Send`, `?Send` drops it, `Sync` adds `Sync`, and the two
//! can be combined in either order, with or without a trailing comma. The
//! exact return type is pinned by coercing each function to a function
//! pointer type, which only succeeds when the types are identical.

use futures::executor::block_on;
use std::cell::Cell;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Mutex;
use vortelle::vortelle;
use vortelle_tests::{assert_send, assert_sync, yield_now};

type SendFuture<T> = Pin<Box<dyn Future<Output = T> + Send>>;
type LocalFuture<T> = Pin<Box<dyn Future<Output = T>>>;
type SendSyncFuture<T> = Pin<Box<dyn Future<Output = T> + Send + Sync>>;
type SyncFuture<T> = Pin<Box<dyn Future<Output = T> + Sync>>;

#[vortelle]
async fn bare(n: u32) -> u32 {
    yield_now().await;
    if n == 0 {
        0
    } else {
        n + bare(n - 1).await
    }
}

#[vortelle()]
async fn empty_parentheses() {}

#[test]
fn bare_attribute_is_send() {
    let as_pointer: fn(u32) -> SendFuture<u32> = bare;
    let future = as_pointer(4);
    assert_send(&future);
    assert_eq!(block_on(future), 10);

    let as_pointer: fn() -> SendFuture<()> = empty_parentheses;
    block_on(as_pointer());
}

struct RcTree {
    value: u32,
    children: Vec<Rc<RcTree>>,
}

#[vortelle(?Send)]
async fn rc_sum(tree: Rc<RcTree>) -> u32 {
    let mut total = tree.value;
    for child in tree.children.iter() {
        // The Rc is held across this suspension.
        yield_now().await;
        total += rc_sum(Rc::clone(child)).await;
    }
    total
}

#[vortelle(? Send,)]
async fn cell_counter(cell: &Cell<u32>, n: u32) {
    if n > 0 {
        cell.set(cell.get() + 1);
        yield_now().await;
        cell_counter(cell, n - 1).await;
    }
}

#[test]
fn question_send_allows_rc_and_cell() {
    let as_pointer: fn(Rc<RcTree>) -> LocalFuture<u32> = rc_sum;
    let shared = Rc::new(RcTree {
        value: 5,
        children: vec![],
    });
    let tree = Rc::new(RcTree {
        value: 1,
        children: vec![
            Rc::clone(&shared),
            Rc::new(RcTree {
                value: 2,
                children: vec![Rc::clone(&shared)],
            }),
        ],
    });
    assert_eq!(block_on(as_pointer(tree)), 13);

    let cell = Cell::new(0);
    let future: Pin<Box<dyn Future<Output = ()> + '_>> = cell_counter(&cell, 3);
    block_on(future);
    assert_eq!(cell.get(), 3);
}

#[vortelle(Sync)]
async fn sync_fib(n: u64) -> u64 {
    if n < 2 {
        n
    } else {
        sync_fib(n - 1).await + sync_fib(n - 2).await
    }
}

#[vortelle(Sync)]
async fn sync_trailing_comma() -> &'static str {
    "sync"
}

#[test]
fn sync_adds_sync() {
    let as_pointer: fn(u64) -> SendSyncFuture<u64> = sync_fib;
    let future = as_pointer(10);
    assert_send(&future);
    assert_sync(&future);
    assert_eq!(block_on(future), 55);

    let as_pointer: fn() -> SendSyncFuture<&'static str> = sync_trailing_comma;
    assert_eq!(block_on(as_pointer()), "sync");
}

// A mutex guard is `Sync` but not `Send`: holding one across a suspension
// needs both arguments.
#[vortelle(?Send, Sync)]
async fn locked_sum(values: &Mutex<Vec<u32>>, depth: u32) -> u32 {
    let guard = values.lock().unwrap();
    yield_now().await;
    let here: u32 = guard.iter().sum();
    drop(guard);
    if depth == 0 {
        here
    } else {
        here + locked_sum(values, depth - 1).await
    }
}

#[vortelle(Sync, ?Send)]
async fn reversed_order(n: u32) -> u32 {
    n
}

#[vortelle(Sync, ?Send,)]
async fn reversed_order_trailing_comma(n: u32) -> u32 {
    n + 1
}

#[test]
fn question_send_and_sync_together() {
    let values = Mutex::new(vec![1, 2, 3]);
    let future: Pin<Box<dyn Future<Output = u32> + Sync + '_>> = locked_sum(&values, 2);
    assert_sync(&future);
    assert_eq!(block_on(future), 18);

    let as_pointer: fn(u32) -> SyncFuture<u32> = reversed_order;
    assert_eq!(block_on(as_pointer(1)), 1);
    let as_pointer: fn(u32) -> SyncFuture<u32> = reversed_order_trailing_comma;
    assert_eq!(block_on(as_pointer(1)), 2);
}

// Without borrowed arguments or type parameters the future is `'static`;
// with them it lives as long as the borrows.
fn assert_static<T: 'static>(_: &T) {}

#[vortelle]
async fn owned_only(text: String) -> usize {
    text.len()
}

#[vortelle]
async fn borrowed(text: &str) -> usize {
    text.len()
}

#[test]
fn future_lifetime_follows_the_arguments() {
    let future = owned_only(String::from("abc"));
    assert_static(&future);
    assert_eq!(block_on(future), 3);

    let as_pointer: fn(&'static str) -> Pin<Box<dyn Future<Output = usize> + Send + 'static>> =
        borrowed;
    assert_eq!(block_on(as_pointer("four")), 4);
    let local = String::from("local text");
    let future: Pin<Box<dyn Future<Output = usize> + Send + '_>> = borrowed(&local);
    assert_eq!(block_on(future), 10);
}
