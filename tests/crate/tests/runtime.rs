//! `Send` futures from the attribute run where real programs run them: spawned
//! on a multi-threaded runtime, spawned recursively from inside themselves,
//! and moved to another thread before they are polled.

use futures::executor::block_on;
use std::sync::Arc;
use vortelle::vortelle;
use vortelle_tests::{multi_thread_runtime, yield_now};

#[vortelle]
async fn fib(n: u64) -> u64 {
    if n < 2 {
        n
    } else {
        yield_now().await;
        fib(n - 1).await + fib(n - 2).await
    }
}

#[test]
fn spawned_on_a_multi_thread_runtime() {
    let runtime = multi_thread_runtime();
    let handles: Vec<_> = (10..20).map(|n| runtime.spawn(fib(n))).collect();
    let results: Vec<u64> = runtime.block_on(async {
        let mut results = Vec::new();
        for handle in handles {
            results.push(handle.await.expect("the task completes"));
        }
        results
    });
    assert_eq!(results, [55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181]);
}

struct Tree {
    value: u64,
    children: Vec<Arc<Tree>>,
}

fn wide_tree(depth: u32) -> Arc<Tree> {
    let children = if depth == 0 {
        Vec::new()
    } else {
        (0..3).map(|_| wide_tree(depth - 1)).collect()
    };
    Arc::new(Tree {
        value: u64::from(depth),
        children,
    })
}

// Every child is a task of its own: the future must be `Send + 'static` to be
// spawned from inside itself.
#[vortelle]
async fn parallel_sum(tree: Arc<Tree>) -> u64 {
    let handles: Vec<_> = tree
        .children
        .iter()
        .map(|child| tokio::spawn(parallel_sum(Arc::clone(child))))
        .collect();
    let mut total = tree.value;
    for handle in handles {
        total += handle.await.expect("the child task completes");
    }
    total
}

impl Tree {
    #[vortelle]
    async fn sum_owned(self: Arc<Self>) -> u64 {
        let mut total = self.value;
        for child in &self.children {
            tokio::task::yield_now().await;
            total += Arc::clone(child).sum_owned().await;
        }
        total
    }

    #[vortelle]
    async fn sum_borrowed(&self) -> u64 {
        let mut total = self.value;
        for child in &self.children {
            tokio::task::yield_now().await;
            total += child.sum_borrowed().await;
        }
        total
    }
}

#[test]
fn recursive_spawns() {
    // depth 4: 81 nodes of value 0, 27 of 1, 9 of 2, 3 of 3, 1 of 4.
    let expected = 27 + 2 * 9 + 3 * 3 + 4;
    let runtime = multi_thread_runtime();
    let tree = wide_tree(4);
    assert_eq!(
        runtime
            .block_on(runtime.spawn(parallel_sum(Arc::clone(&tree))))
            .unwrap(),
        expected
    );
    assert_eq!(
        runtime
            .block_on(runtime.spawn(Arc::clone(&tree).sum_owned()))
            .unwrap(),
        expected
    );

    // A borrowing future is not 'static, but it still runs inside a task.
    let borrowed = runtime
        .block_on(runtime.spawn(async move { tree.sum_borrowed().await }))
        .unwrap();
    assert_eq!(borrowed, expected);
}

#[vortelle]
async fn shared_counter(counter: Arc<tokio::sync::Mutex<u32>>, n: u32) {
    if n == 0 {
        return;
    }
    {
        // A tokio mutex guard is `Send`, so it may be held across the await.
        let mut guard = counter.lock().await;
        tokio::task::yield_now().await;
        *guard += 1;
    }
    let left = tokio::spawn(shared_counter(Arc::clone(&counter), n - 1));
    shared_counter(counter, n - 1).await;
    left.await.unwrap();
}

#[test]
fn state_shared_between_spawned_recursions() {
    let runtime = multi_thread_runtime();
    let counter = Arc::new(tokio::sync::Mutex::new(0));
    runtime.block_on(shared_counter(Arc::clone(&counter), 6));
    // A full binary recursion of depth 6 has 2^6 - 1 calls with n > 0.
    assert_eq!(*runtime.block_on(counter.lock()), 63);
}

#[test]
fn created_on_one_thread_and_polled_on_another() {
    let future = fib(15);
    let result = std::thread::spawn(move || block_on(future))
        .join()
        .expect("the thread finishes");
    assert_eq!(result, 610);
}
