//! The expansion adds no warnings of its own to the user's code: every shape
//! below compiles under `deny(warnings)`, borrows returned with an elided
//! lifetime included.

#![deny(warnings)]

use futures::executor::block_on;
use std::rc::Rc;
use vortelle::vortelle;
use vortelle_tests::yield_now;

struct Node {
    value: u32,
    next: Option<Box<Node>>,
}

impl Node {
    #[vortelle]
    async fn total(&self) -> u32 {
        match &self.next {
            Some(next) => self.value + next.total().await,
            None => self.value,
        }
    }

    #[vortelle]
    async fn bump_all(&mut self, by: &u32) {
        self.value += *by;
        if let Some(next) = &mut self.next {
            next.bump_all(by).await;
        }
    }

    // The test's own code passes `fallback` on and never reads it.
    #[allow(clippy::only_used_in_recursion)]
    #[vortelle]
    async fn last<'a>(&'a self, fallback: &'a Node) -> &'a Node {
        match &self.next {
            Some(next) => next.last(fallback).await,
            None => self,
        }
    }
}

#[vortelle]
async fn generic<T: Clone + Send + Sync, const N: usize>(
    items: &[T; N],
    extra: Vec<&str>,
) -> (usize, usize) {
    yield_now().await;
    (items.to_vec().len(), extra.len())
}

#[vortelle]
async fn nothing() {}

struct Named {
    name: String,
}

impl Named {
    #[vortelle]
    async fn name(&self) -> &str {
        &self.name[..]
    }

    #[vortelle]
    async fn rename(&mut self, to: &str) -> &mut String {
        self.name = to.to_string();
        &mut self.name
    }
}

#[vortelle]
async fn first_word(text: &str) -> &str {
    text.split(' ').next().unwrap_or("")
}

#[vortelle(?Send)]
async fn local(rc: Rc<u32>) -> u32 {
    yield_now().await;
    *rc
}

#[vortelle(Sync)]
async fn sync(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        sync(n - 1).await + 1
    }
}

#[vortelle(?Send, Sync)]
async fn both(text: &'static str) -> usize {
    text.len()
}

// What the rewrite adds to move the arguments in and check the output must
// warn about nothing either: patterns, `mut` and `_` arguments, by-value and
// typed receivers, bodies that never finish or return early.

#[vortelle]
async fn patterns((a, b): (u32, u32), mut c: u32, _: u32, [d, ..]: [u32; 2]) -> u32 {
    c += 1;
    a + b + c + d
}

#[vortelle]
async fn early(n: u32) -> Result<u32, String> {
    if n == 0 {
        return Err("zero".into());
    }
    Ok(n)
}

#[vortelle]
#[allow(unreachable_code)]
async fn forever(_n: u32) -> u32 {
    loop {
        yield_now().await;
    }
}

#[vortelle]
async fn panics(_n: u32) -> u32 {
    panic!("never called")
}

#[vortelle]
async fn unit_forever(_n: u32) {
    loop {
        yield_now().await;
    }
}

struct Owned(u32);

impl Owned {
    #[vortelle]
    async fn take(self, by: u32) -> u32 {
        self.0 + by
    }

    #[vortelle]
    async fn boxed(self: Box<Self>) -> u32 {
        self.0
    }

    #[vortelle]
    async fn pinned(self: std::pin::Pin<&mut Self>) -> u32 {
        self.0
    }
}

#[test]
fn moved_arguments_and_checked_outputs_add_no_warnings() {
    block_on(async {
        assert_eq!(patterns((1, 2), 3, 4, [5, 6]).await, 12);
        assert_eq!(early(0).await, Err("zero".to_string()));
        assert_eq!(Owned(1).take(2).await, 3);
        assert_eq!(Box::new(Owned(4)).boxed().await, 4);
        assert_eq!(std::pin::pin!(Owned(5)).pinned().await, 5);
    });
    let _never_polled = (forever(1), panics(1), unit_forever(1));
}

#[test]
fn expansions_compile_without_warnings() {
    let mut named = Named {
        name: "a".to_string(),
    };
    block_on(async {
        named.rename("bee").await.push('s');
        assert_eq!(named.name().await, "bees");
        assert_eq!(first_word("recursive futures").await, "recursive");
    });
    let mut list = Node {
        value: 1,
        next: Some(Box::new(Node {
            value: 2,
            next: None,
        })),
    };
    block_on(async {
        list.bump_all(&10).await;
        assert_eq!(list.total().await, 23);
        let fallback = Node {
            value: 0,
            next: None,
        };
        assert_eq!(list.last(&fallback).await.value, 12);
        assert_eq!(generic(&[1, 2], vec!["x"]).await, (2, 1));
        nothing().await;
        assert_eq!(local(Rc::new(5)).await, 5);
        assert_eq!(sync(3).await, 3);
        assert_eq!(both("four").await, 4);
    });
}
