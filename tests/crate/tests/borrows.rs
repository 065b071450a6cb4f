//! Futures that borrow their arguments and hand borrows back: elided and
//! written lifetimes on arguments, on the receiver and in the output.

use futures::executor::block_on;
use std::collections::HashMap;
use vortelle::vortelle;
use vortelle_tests::yield_now;

#[vortelle]
async fn first_word(text: &str) -> &str {
    yield_now().await;
    text.split_whitespace().next().unwrap_or("")
}

#[vortelle]
async fn lookup<'m>(map: &'m HashMap<String, u32>, key: &str) -> Option<&'m u32> {
    yield_now().await;
    map.get(key)
}

#[vortelle]
async fn static_and_elided(prefix: &'static str, body: &str, out: &mut String) -> usize {
    out.push_str(prefix);
    out.push_str(body);
    out.len()
}

#[vortelle]
async fn the_same_lifetime_twice<'a>(a: &'a [u32], b: &'a [u32], c: &[u32]) -> &'a [u32] {
    if a.len() + c.len() >= b.len() {
        a
    } else {
        b
    }
}

#[test]
fn borrows_returned_from_free_functions() {
    let text = String::from("hello recursive world");
    let mut map = HashMap::new();
    map.insert(String::from("k"), 7);
    let mut out = String::new();
    block_on(async {
        assert_eq!(first_word(&text).await, "hello");
        assert_eq!(lookup(&map, "k").await, Some(&7));
        assert_eq!(lookup(&map, "missing").await, None);
        assert_eq!(static_and_elided("> ", &text, &mut out).await, 23);
        assert_eq!(
            the_same_lifetime_twice(&[1], &[2, 3, 4], &[]).await,
            [2, 3, 4]
        );
    });
    assert_eq!(out, "> hello recursive world");
}

#[derive(Debug, PartialEq)]
struct Tree {
    name: String,
    children: Vec<Tree>,
}

fn tree(name: &str, children: Vec<Tree>) -> Tree {
    Tree {
        name: name.to_string(),
        children,
    }
}

impl Tree {
    #[vortelle]
    async fn name(&self) -> &str {
        self.name.as_str()
    }

    #[vortelle]
    async fn find(&self, name: &str) -> Option<&Tree> {
        if self.name == name {
            return Some(self);
        }
        for child in &self.children {
            yield_now().await;
            if let Some(found) = child.find(name).await {
                return Some(found);
            }
        }
        None
    }

    #[vortelle]
    async fn last_leaf_mut(&mut self) -> &mut Tree {
        if self.children.is_empty() {
            self
        } else {
            self.children.last_mut().unwrap().last_leaf_mut().await
        }
    }

    // The receiver and an argument share a written lifetime.
    #[vortelle]
    async fn larger<'a>(&'a self, other: &'a Tree) -> &'a Tree {
        if self.count().await >= other.count().await {
            self
        } else {
            other
        }
    }

    #[vortelle]
    async fn count(&self) -> usize {
        let mut n = 1;
        for child in &self.children {
            n += child.count().await;
        }
        n
    }
}

#[test]
fn borrows_returned_from_methods() {
    let mut t = tree(
        "root",
        vec![
            tree("a", vec![tree("a1", vec![])]),
            tree("b", vec![tree("b1", vec![])]),
        ],
    );
    let small = tree("small", vec![]);
    block_on(async {
        assert_eq!(t.name().await, "root");
        assert_eq!(t.find("a1").await.map(|n| n.children.len()), Some(0));
        assert!(t.find("zzz").await.is_none());
        assert_eq!(t.larger(&small).await.name, "root");
        assert_eq!(small.larger(&t).await.name, "root");
        t.last_leaf_mut().await.name.push_str("-changed");
    });
    assert_eq!(t.children[1].children[0].name, "b1-changed");
}
