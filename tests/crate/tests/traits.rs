//! Traits: the shapes that work as they are, and the workarounds the README
//! gives for the ones that do not (a method in `impl Trait for Type`, a
//! higher-ranked function pointer or bound, a method inside an
//! `#[async_trait]` impl). Each recursion goes through the trait, so the
//! workaround is what makes it compile.

use async_trait::async_trait;
use futures::executor::block_on;
use std::future::Future;
use std::pin::Pin;
use vortelle::vortelle;
use vortelle_tests::{assert_send, yield_now};

// ---------------------------------------------------------------------------
// A trait's default method: the future holds `&Self`, which is `Send` only
// when `Self: Sync`. Say so on the method, on the trait, or drop `Send`.

trait Countdown {
    #[vortelle]
    async fn countdown(&self, n: u32) -> u32
    where
        Self: Sync,
    {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.countdown(n - 1).await + 1
        }
    }
}

trait SyncCountdown: Sync {
    #[vortelle]
    async fn sync_countdown(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.sync_countdown(n - 1).await + 1
        }
    }
}

trait LocalCountdown {
    #[vortelle(?Send)]
    async fn local_countdown(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.local_countdown(n - 1).await + 1
        }
    }
}

struct Counter;

impl Countdown for Counter {}
impl SyncCountdown for Counter {}
impl LocalCountdown for Counter {}

// Overriding such a default method: the override spells out the signature
// the attribute gave the default (two lifetimes, the borrow's bounded by the
// future's in a `where` clause) and calls a helper, as below.
struct Doubling;

impl Doubling {
    #[vortelle]
    async fn double_countdown(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.countdown(n - 1).await + 2
        }
    }
}

impl Countdown for Doubling {
    fn countdown<'a, 'b>(&'a self, n: u32) -> Pin<Box<dyn Future<Output = u32> + Send + 'b>>
    where
        Self: Sync,
        'a: 'b,
    {
        self.double_countdown(n)
    }
}

#[test]
fn default_methods_recurse() {
    let future = Counter.countdown(5);
    assert_send(&future);
    assert_eq!(block_on(future), 5);
    assert_eq!(block_on(Counter.sync_countdown(4)), 4);
    assert_eq!(block_on(Counter.local_countdown(3)), 3);
    assert_eq!(block_on(Doubling.countdown(5)), 10);
}

// ---------------------------------------------------------------------------
// A method in `impl Trait for Type` cannot carry the attribute (E0195): the
// trait method calls an inherent `#[vortelle]` helper, whatever form the
// trait declares it in.

struct Dir {
    name: &'static str,
    children: Vec<Dir>,
}

impl Dir {
    fn new(name: &'static str, children: Vec<Dir>) -> Dir {
        Dir { name, children }
    }

    // The helper recurses through the trait methods below, and they back
    // into it: a cycle that only the boxed future makes finite.
    #[vortelle]
    async fn count_matching(&self, prefix: &str) -> usize {
        let mut n = usize::from(self.name.starts_with(prefix));
        for child in &self.children {
            yield_now().await;
            n += child.boxed_count(prefix).await;
            n += child.async_count(prefix).await;
            n += child.impl_count(prefix).await;
        }
        n
    }
}

// The future spelled out, as trait objects need it.
trait BoxedCount {
    fn boxed_count<'a>(
        &'a self,
        prefix: &'a str,
    ) -> Pin<Box<dyn Future<Output = usize> + Send + 'a>>;
}

// An `async fn` in the trait.
trait AsyncCount {
    async fn async_count(&self, prefix: &str) -> usize;
}

// An `impl Future` in the trait.
trait ImplCount {
    fn impl_count<'a>(&'a self, prefix: &'a str) -> impl Future<Output = usize> + Send + 'a;
}

impl BoxedCount for Dir {
    fn boxed_count<'a>(
        &'a self,
        prefix: &'a str,
    ) -> Pin<Box<dyn Future<Output = usize> + Send + 'a>> {
        self.count_matching(prefix)
    }
}

impl AsyncCount for Dir {
    async fn async_count(&self, prefix: &str) -> usize {
        self.count_matching(prefix).await
    }
}

impl ImplCount for Dir {
    fn impl_count<'a>(&'a self, prefix: &'a str) -> impl Future<Output = usize> + Send + 'a {
        self.count_matching(prefix)
    }
}

fn sample_dir() -> Dir {
    Dir::new(
        "src",
        vec![
            Dir::new("src/lib.rs", vec![]),
            Dir::new("docs", vec![Dir::new("src.md", vec![])]),
        ],
    )
}

#[test]
fn trait_impl_methods_call_an_inherent_helper() {
    let dir = sample_dir();
    // Each level counts itself once and each child three times, once per
    // trait: "src" 1, "src/lib.rs" 3 × 1, "docs" 3 × (0 + 3 × 1).
    let expected = 1 + 3 + 3 * 3;
    assert_eq!(block_on(dir.boxed_count("src")), expected);
    assert_eq!(block_on(dir.async_count("src")), expected);
    assert_eq!(block_on(dir.impl_count("src")), expected);
    let future = dir.impl_count("src");
    assert_send(&future);
    assert_eq!(block_on(future), expected);
}

// Through trait objects: the boxed form is the one a `dyn` trait can hold.
struct Leaf(usize);

impl BoxedCount for Leaf {
    fn boxed_count<'a>(&'a self, _: &'a str) -> Pin<Box<dyn Future<Output = usize> + Send + 'a>> {
        Box::pin(std::future::ready(self.0))
    }
}

struct Node(Vec<Box<dyn BoxedCount + Sync>>);

impl Node {
    #[vortelle]
    async fn total(&self, prefix: &str) -> usize {
        let mut n = 0;
        for child in &self.0 {
            n += child.boxed_count(prefix).await;
        }
        n
    }
}

impl BoxedCount for Node {
    fn boxed_count<'a>(
        &'a self,
        prefix: &'a str,
    ) -> Pin<Box<dyn Future<Output = usize> + Send + 'a>> {
        self.total(prefix)
    }
}

#[test]
fn trait_objects_call_an_inherent_helper() {
    let tree = Node(vec![
        Box::new(Leaf(2)),
        Box::new(Node(vec![Box::new(Leaf(3)), Box::new(Node(vec![]))])),
    ]);
    assert_eq!(block_on(tree.boxed_count("")), 5);
}

// ---------------------------------------------------------------------------
// The generated lifetimes are early-bound, so the function itself is not a
// `for<'a> fn(&'a T) -> ..` (E0308, "one type is more general than the
// other"); a closure that calls it is.

type Visit = for<'a> fn(&'a u32) -> Pin<Box<dyn Future<Output = u32> + Send + 'a>>;

#[vortelle]
async fn collatz_steps(n: &u32) -> u32 {
    match *n {
        1 => 0,
        n if n % 2 == 0 => collatz_steps(&(n / 2)).await + 1,
        n => collatz_steps(&(3 * n + 1)).await + 1,
    }
}

fn visit_all(values: &[u32], visit: Visit) -> Vec<u32> {
    values.iter().map(|v| block_on(visit(v))).collect()
}

fn visit_all_with<F>(values: &[u32], visit: F) -> Vec<u32>
where
    F: for<'a> Fn(&'a u32) -> Pin<Box<dyn Future<Output = u32> + Send + 'a>>,
{
    values.iter().map(|v| block_on(visit(v))).collect()
}

#[test]
fn higher_ranked_callbacks_take_a_closure() {
    assert_eq!(visit_all(&[1, 6, 7], |n| collatz_steps(n)), [0, 8, 16]);
    assert_eq!(visit_all_with(&[27], |n| collatz_steps(n)), [111]);
}

// ---------------------------------------------------------------------------
// Inside an `#[async_trait]` impl the methods are boxed already, so they
// recurse without the attribute (which would say "expected an async
// function", since that impl's attribute has rewritten them first). An
// inherent `#[vortelle]` helper works there too.

#[async_trait]
trait Depth {
    async fn depth(&self) -> usize;
    async fn depth_by_helper(&self) -> usize;
}

impl Dir {
    #[vortelle]
    async fn deepest(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            deepest = deepest.max(child.depth_by_helper().await);
        }
        deepest + 1
    }
}

#[async_trait]
impl Depth for Dir {
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            deepest = deepest.max(child.depth().await);
        }
        deepest + 1
    }

    async fn depth_by_helper(&self) -> usize {
        self.deepest().await
    }
}

#[test]
fn async_trait_methods_recurse_without_the_attribute() {
    let dir = sample_dir();
    assert_eq!(block_on(dir.depth()), 3);
    assert_eq!(block_on(dir.depth_by_helper()), 3);
}
