//! The attribute in every edition it supports: each of the crates in the
//! directories next to this file compiles this one source in its own edition
//! (2018, 2021, 2024), so a change in what an edition accepts or warns about
//! shows up here. Everything recurses, so the boxed future is really needed.
//! No dependencies: the executor below is std only.

use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
use vortelle::vortelle;

#[vortelle]
pub async fn fib(n: u64) -> u64 {
    if n < 2 {
        n
    } else {
        fib(n - 1).await + fib(n - 2).await
    }
}

pub struct Tree<T> {
    pub value: T,
    pub children: Vec<Tree<T>>,
}

impl<T: Clone + Send + Sync> Tree<T> {
    /// Borrows `self` and an argument, and recurses through both.
    #[vortelle]
    pub async fn collect(&self, out: &mut Vec<T>) {
        out.push(self.value.clone());
        for child in &self.children {
            child.collect(out).await;
        }
    }

    #[vortelle]
    pub async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            let d = child.depth().await;
            if d > deepest {
                deepest = d;
            }
        }
        deepest + 1
    }
}

pub struct Named {
    pub name: String,
    pub visits: u32,
}

impl Named {
    /// A borrow handed back with an elided lifetime: the expansion names the
    /// receiver's lifetime, and must not make the compiler warn about it.
    #[vortelle]
    pub async fn name(&self) -> &str {
        self.name.as_str()
    }

    #[vortelle]
    pub async fn visit(&mut self, times: u32) -> &mut u32 {
        if times == 0 {
            return &mut self.visits;
        }
        self.visits += 1;
        self.visit(times - 1).await
    }
}

/// Hands back a borrow of one of its arguments.
#[vortelle]
pub async fn longest<'a>(a: &'a str, b: &'a str, depth: u32) -> &'a str {
    if depth > 0 {
        return longest(a, b, depth - 1).await;
    }
    if a.len() >= b.len() {
        a
    } else {
        b
    }
}

/// Generic over the value and borrowing a slice of it.
#[vortelle]
pub async fn count_eq<T: PartialEq + Sync>(items: &[T], needle: &T) -> usize {
    match items.split_first() {
        None => 0,
        Some((first, rest)) => usize::from(first == needle) + count_eq(rest, needle).await,
    }
}

/// Not `Send`: holds an `Rc` across the recursive `.await`. `r#gen` is a
/// keyword from 2024 on and a plain name before.
#[vortelle(?Send)]
pub async fn sum_shared(r#gen: Rc<Vec<u32>>, from: usize) -> u32 {
    if from == r#gen.len() {
        return 0;
    }
    let here = r#gen[from];
    here + sum_shared(Rc::clone(&r#gen), from + 1).await
}

#[vortelle(Sync)]
pub async fn countdown(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        countdown(n - 1).await + 1
    }
}

/// A shape the body coerces to: a trait object built from a concrete type.
pub trait Shape {
    fn area(&self) -> u32;
}

struct Square(u32);

impl Shape for Square {
    fn area(&self) -> u32 {
        self.0 * self.0
    }
}

/// The tail and every `return` coerce to the declared type.
#[vortelle]
pub async fn shape(n: u32) -> Box<dyn Shape + Send> {
    if n == 0 {
        return Box::new(Square(1));
    }
    if n > 10 {
        return shape(n / 10).await;
    }
    Box::new(Square(n))
}

/// Patterns, `mut` and `_` arguments move into the future.
#[vortelle]
pub async fn patterns((a, b): (u32, u32), mut c: u32, _: u32) -> Result<u32, String> {
    if a == 0 {
        return Err("zero".into());
    }
    c += 1;
    Ok(a + b + c)
}

/// A by-value receiver in a generic impl, and typed receivers.
pub struct Wrapper<T>(pub T);

impl<T: Clone + Send + Sync> Wrapper<T> {
    #[vortelle]
    pub async fn into_inner(self) -> T {
        self.0
    }

    #[vortelle]
    pub async fn boxed(self: Box<Self>) -> T {
        self.0
    }

    #[vortelle]
    pub async fn pinned(self: Pin<&mut Self>) -> &T {
        &self.into_ref().get_ref().0
    }
}

/// Runs a future to completion on this thread, polling it until it is ready.
pub fn block_on<F: Future>(future: F) -> F::Output {
    fn raw_waker() -> RawWaker {
        fn clone(_: *const ()) -> RawWaker {
            raw_waker()
        }
        fn ignore(_: *const ()) {}
        static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
        RawWaker::new(std::ptr::null(), &VTABLE)
    }
    // SAFETY: the vtable's functions do nothing, so any data pointer will do.
    let waker = unsafe { Waker::from_raw(raw_waker()) };
    let mut cx = Context::from_waker(&waker);
    let mut future: Pin<Box<F>> = Box::pin(future);
    loop {
        if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
            return output;
        }
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn assert_send<T: Send>(_: &T) {}
    fn assert_sync<T: Sync>(_: &T) {}

    fn leaf(value: char) -> Tree<char> {
        Tree {
            value,
            children: Vec::new(),
        }
    }

    #[test]
    fn borrows_handed_back() {
        let mut named = Named {
            name: "vortelle".to_string(),
            visits: 0,
        };
        *block_on(named.visit(3)) += 10;
        assert_eq!(named.visits, 13);
        assert_eq!(block_on(named.name()), "vortelle");
        let (a, b) = ("long one".to_string(), "short".to_string());
        assert_eq!(block_on(longest(&a, &b, 2)), "long one");
    }

    #[test]
    fn direct_recursion() {
        let future = fib(20);
        assert_send(&future);
        assert_eq!(block_on(future), 6765);
    }

    #[test]
    fn methods_borrowing_self() {
        let tree = Tree {
            value: 'a',
            children: vec![
                Tree {
                    value: 'b',
                    children: vec![leaf('c')],
                },
                leaf('d'),
            ],
        };
        let mut out = Vec::new();
        block_on(tree.collect(&mut out));
        assert_eq!(out, ['a', 'b', 'c', 'd']);
        assert_eq!(block_on(tree.depth()), 3);
    }

    #[test]
    fn generic_borrows() {
        let words = ["x", "y", "x", "x"];
        let needle = String::from("x");
        assert_eq!(block_on(count_eq(&words, &needle.as_str())), 3);
        assert_eq!(block_on(count_eq(&[1u8, 2, 3], &4)), 0);
    }

    #[test]
    fn not_send() {
        let values = Rc::new(vec![1, 2, 3, 4]);
        assert_eq!(block_on(sum_shared(Rc::clone(&values), 0)), 10);
        assert_eq!(Rc::strong_count(&values), 1);
    }

    #[test]
    fn sync() {
        let future = countdown(5);
        assert_send(&future);
        assert_sync(&future);
        assert_eq!(block_on(future), 5);
    }

    #[test]
    fn an_ordinary_async_fn_keeps_its_meaning() {
        assert_eq!(block_on(shape(0)).area(), 1);
        assert_eq!(block_on(shape(30)).area(), 9);
        assert_eq!(block_on(patterns((1, 2), 3, 4)), Ok(7));
        assert_eq!(block_on(patterns((0, 2), 3, 4)), Err("zero".to_string()));
        let text = String::from("borrowed");
        assert_eq!(block_on(Wrapper(text.as_str()).into_inner()), "borrowed");
        assert_eq!(block_on(Box::new(Wrapper(5)).boxed()), 5);
        let mut pinned = Wrapper(6);
        assert_eq!(*block_on(Pin::new(&mut pinned).pinned()), 6);
    }
}
