// What the attribute cannot do with traits, as rustc reports it; the README
// gives the workaround for each, and tests/crate/tests/traits.rs runs them.

use async_trait::async_trait;
use std::future::Future;
use std::pin::Pin;
use vortelle::vortelle;

struct Tree {
    children: Vec<Tree>,
}

// A method in `impl Trait for Type`: the generated lifetimes are bounded in a
// `where` clause, which makes them early-bound, and the trait's are not.
trait Count {
    fn count(&self) -> Pin<Box<dyn Future<Output = usize> + Send + '_>>;
}

impl Count for Tree {
    #[vortelle]
    async fn count(&self) -> usize {
        let mut n = 1;
        for child in &self.children {
            n += child.count().await;
        }
        n
    }
}

trait Depth {
    async fn depth(&self) -> usize;
}

impl Depth for Tree {
    #[vortelle]
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            deepest = deepest.max(child.depth().await);
        }
        deepest + 1
    }
}

// A default method: the future holds `&Self`, `Send` only if `Self: Sync`.
trait Countdown {
    #[vortelle]
    async fn countdown(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.countdown(n - 1).await + 1
        }
    }
}

// Where a function pointer must accept a borrow of any lifetime.
type Visit = for<'a> fn(&'a u32) -> Pin<Box<dyn Future<Output = u32> + Send + 'a>>;

#[vortelle]
async fn double(n: &u32) -> u32 {
    *n * 2
}

// Inside an `#[async_trait]` impl the method is no `async fn` any more by
// the time the attribute sees it; the impl still compiles.
#[async_trait]
trait Size {
    async fn size(&self) -> usize;
}

#[async_trait]
impl Size for Tree {
    #[vortelle]
    async fn size(&self) -> usize {
        let mut n = 1;
        for child in &self.children {
            n += child.size().await;
        }
        n
    }
}

fn main() {
    let _: Visit = double;
}
