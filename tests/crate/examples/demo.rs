//! What the attribute is for, in one program: async functions that recurse
//! through a tree, through each other, through a trait, and on other threads.
//!
//! Run it with `scripts/demo` from anywhere, or `cargo run --example demo`
//! in tests/crate.

use std::sync::Arc;
use vortelle::vortelle;
use vortelle_tests::multi_thread_runtime;

/// A directory tree: each entry has a size of its own and children.
struct Entry {
    name: String,
    size: u64,
    children: Vec<Entry>,
}

fn entry(name: &str, size: u64, children: Vec<Entry>) -> Entry {
    Entry {
        name: name.to_string(),
        size,
        children,
    }
}

impl Entry {
    /// The total size below this entry, walked through `&self`.
    #[vortelle]
    async fn total_size(&self) -> u64 {
        let mut total = self.size;
        for child in &self.children {
            total += child.total_size().await;
        }
        total
    }

    /// Every path below this entry, depth first.
    #[vortelle]
    async fn paths(&self, prefix: &str, out: &mut Vec<String>) {
        let path = format!("{prefix}/{}", self.name);
        for child in &self.children {
            child.paths(&path, out).await;
        }
        out.push(path);
    }
}

/// A trait that declares `async fn`: its impl returns `impl Future`, and the
/// recursion goes through the trait.
trait Count {
    async fn count(&self) -> usize;
}

impl Count for Entry {
    #[vortelle(impl)]
    async fn count(&self) -> usize {
        let mut n = 1;
        for child in &self.children {
            n += child.count().await;
        }
        n
    }
}

/// Mutual recursion: each function calls the other.
#[vortelle]
async fn is_even(n: u32) -> bool {
    n == 0 || is_odd(n - 1).await
}

#[vortelle]
async fn is_odd(n: u32) -> bool {
    n != 0 && is_even(n - 1).await
}

/// The number of ways to climb `n` steps one or two at a time, where every
/// subproblem runs as a task of its own on the runtime's worker threads:
/// the future must be `Send` and own everything it uses.
#[vortelle]
async fn ways(n: u64, calls: Arc<std::sync::atomic::AtomicU64>) -> u64 {
    calls.fetch_add(1, std::sync::atomic::Ordering::Relaxed);
    if n < 2 {
        return 1;
    }
    let one = tokio::spawn(ways(n - 1, Arc::clone(&calls)));
    let two = ways(n - 2, calls).await;
    one.await.expect("the task completes") + two
}

fn main() {
    let tree = entry(
        "project",
        1,
        vec![
            entry(
                "src",
                4,
                vec![
                    entry("lib.rs", 120, vec![]),
                    entry("core", 2, vec![entry("parse.cpp", 300, vec![])]),
                ],
            ),
            entry("README.md", 40, vec![]),
        ],
    );

    let total = futures::executor::block_on(tree.total_size());
    println!("tree walked through &self: total size {total}");

    let entries = futures::executor::block_on(tree.count());
    println!("counted through a trait's async fn: {entries} entries");

    let mut paths = Vec::new();
    futures::executor::block_on(tree.paths("", &mut paths));
    println!("paths, children first:");
    for path in &paths {
        println!("  {path}");
    }

    let parities: Vec<String> = (0..6)
        .map(|n| {
            format!(
                "{n}:{}",
                if futures::executor::block_on(is_even(n)) {
                    "even"
                } else {
                    "odd"
                }
            )
        })
        .collect();
    println!("mutual recursion: {}", parities.join(" "));

    // Built here, run on another thread: the boxed future is `Send`.
    let future = is_odd(101);
    let answer = std::thread::spawn(move || futures::executor::block_on(future))
        .join()
        .expect("the thread finishes");
    println!("is_odd(101) on another thread: {answer}");

    let runtime = multi_thread_runtime();
    let calls = Arc::new(std::sync::atomic::AtomicU64::new(0));
    let count = runtime
        .block_on(runtime.spawn(ways(20, Arc::clone(&calls))))
        .expect("the task completes");
    println!(
        "ways to climb 20 steps: {count}, from {} recursive calls, one branch of each a task on a multi-threaded runtime",
        calls.load(std::sync::atomic::Ordering::Relaxed)
    );
}
