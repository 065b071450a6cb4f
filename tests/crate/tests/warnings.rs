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
