//! The workloads and the variants of the runtime benchmark, shared by its two
//! programs (`runtime` times them, `runtime-count` counts their allocations).
//!
//! Every variant writes the same four bodies; only the way the future is
//! returned differs:
//!
//! - `default`: `#[vortelle]`;
//! - `impl_form`: `#[vortelle(impl)]`;
//! - `not_send`: `#[vortelle(?Send)]`;
//! - `hand`: the future boxed by hand, `fn f(..) -> Pin<Box<dyn Future<Output
//!   = T> + Send + '_>> { Box::pin(async move { .. }) }`;
//! - `plain`: a plain `async fn` with `Box::pin` only around the recursive
//!   call.
//!
//! The workloads and the calls each makes: `fib(22)` (57,313 calls), a sum
//! over a tree of 100,000 nodes through `&self` (100,000 calls), a linear
//! recursion 10,000 calls deep, and 100,000 calls of a function that does
//! not recurse, each awaited in turn from one loop.

use std::alloc::{GlobalAlloc, Layout, System};
use std::future::Future;
use std::hint::black_box;
use std::sync::atomic::{AtomicUsize, Ordering::Relaxed};

pub struct Tree {
    pub value: u64,
    pub children: Vec<Tree>,
}

/// A binary tree of `nodes` nodes, node `i`'s children `2i + 1` and `2i + 2`,
/// each holding its own number.
pub fn tree(nodes: u64) -> Tree {
    fn node(i: u64, nodes: u64) -> Tree {
        let mut children = Vec::new();
        for c in [2 * i + 1, 2 * i + 2] {
            if c < nodes {
                children.push(node(c, nodes));
            }
        }
        Tree { value: i, children }
    }
    node(0, nodes)
}

pub const FIB_N: u32 = 22;
pub const TREE_NODES: u64 = 100_000;
pub const DEPTH: u32 = 10_000;
pub const LEAF_CALLS: u32 = 100_000;
/// What the function that does not recurse borrows.
pub static SEED: u64 = 3;

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Workload {
    Fib,
    Tree,
    Deep,
    Leaf,
}

impl Workload {
    pub const ALL: [Workload; 4] = [
        Workload::Fib,
        Workload::Tree,
        Workload::Deep,
        Workload::Leaf,
    ];

    pub fn name(self) -> &'static str {
        match self {
            Workload::Fib => "fib",
            Workload::Tree => "tree",
            Workload::Deep => "deep",
            Workload::Leaf => "leaf",
        }
    }

    /// Calls of the benchmarked function in one run.
    pub fn calls(self) -> u64 {
        match self {
            Workload::Fib => 57_313,
            Workload::Tree => TREE_NODES,
            Workload::Deep => DEPTH as u64,
            Workload::Leaf => LEAF_CALLS as u64,
        }
    }

    /// The result every variant must return.
    pub fn expected(self) -> u64 {
        match self {
            Workload::Fib => 17_711,
            Workload::Tree => TREE_NODES * (TREE_NODES - 1) / 2,
            Workload::Deep => DEPTH as u64 - 1,
            Workload::Leaf => {
                let n = LEAF_CALLS as u64;
                n * SEED + n * (n - 1) / 2
            }
        }
    }
}

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Variant {
    Default,
    Impl,
    NotSend,
    Hand,
    Plain,
}

impl Variant {
    pub const ALL: [Variant; 5] = [
        Variant::Default,
        Variant::Impl,
        Variant::NotSend,
        Variant::Hand,
        Variant::Plain,
    ];

    pub fn name(self) -> &'static str {
        match self {
            Variant::Default => "default",
            Variant::Impl => "impl",
            Variant::NotSend => "?Send",
            Variant::Hand => "hand",
            Variant::Plain => "plain",
        }
    }
}

#[derive(Clone, Copy, PartialEq, Eq, Debug)]
pub enum Executor {
    Futures,
    Tokio,
}

impl Executor {
    pub const ALL: [Executor; 2] = [Executor::Futures, Executor::Tokio];

    pub fn name(self) -> &'static str {
        match self {
            Executor::Futures => "futures",
            Executor::Tokio => "tokio",
        }
    }
}

pub fn parse<T: Copy>(all: &[T], name: fn(T) -> &'static str, word: &str) -> T {
    for &x in all {
        if name(x) == word {
            return x;
        }
    }
    panic!("unknown name `{word}`");
}

/// The lowest stack address the deep recursion reached: its last call
/// records it, once a run.
pub static STACK_LOW: AtomicUsize = AtomicUsize::new(0);

#[inline(never)]
pub fn probe() {
    let mark = 0u8;
    STACK_LOW.store(black_box(&mark) as *const u8 as usize, Relaxed);
}

/// The bodies, written once for the three attributed forms.
macro_rules! attributed {
    ($module:ident, $sum:ident, [$($args:tt)*]) => {
        pub mod $module {
            use crate::{Tree, Workload};

            #[vortelle::vortelle($($args)*)]
            pub async fn fib(n: u32) -> u64 {
                if n < 2 {
                    n as u64
                } else {
                    fib(n - 1).await + fib(n - 2).await
                }
            }

            impl Tree {
                #[vortelle::vortelle($($args)*)]
                pub async fn $sum(&self) -> u64 {
                    let mut total = self.value;
                    for child in &self.children {
                        total += child.$sum().await;
                    }
                    total
                }
            }

            #[vortelle::vortelle($($args)*)]
            pub async fn down(n: u32) -> u64 {
                if n == 0 {
                    crate::probe();
                    0
                } else {
                    down(n - 1).await + 1
                }
            }

            #[vortelle::vortelle($($args)*)]
            pub async fn leaf(x: &u64, y: u32) -> u64 {
                x.wrapping_add(y as u64)
            }

            crate::drivers!($sum);
        }
    };
}

/// Each variant's one run of a workload, and the size of what a call
/// returns.
#[macro_export]
macro_rules! drivers {
    ($sum:ident) => {
        pub async fn run(w: Workload, tree: &Tree) -> u64 {
            match w {
                Workload::Fib => fib(crate::FIB_N).await,
                Workload::Tree => tree.$sum().await,
                Workload::Deep => down(crate::DEPTH - 1).await,
                Workload::Leaf => {
                    let mut total = 0u64;
                    for i in 0..crate::LEAF_CALLS {
                        total +=
                            leaf(std::hint::black_box(&crate::SEED), std::hint::black_box(i)).await;
                    }
                    total
                }
            }
        }

        /// The size of what one call returns (a box is a pointer): the
        /// caller reads the allocation the call made, if any.
        pub fn call_size(w: Workload, tree: &Tree) -> usize {
            match w {
                // Through black_box: a future nobody polls could lose its
                // allocation to the optimiser.
                Workload::Fib => std::mem::size_of_val(std::hint::black_box(&fib(crate::FIB_N))),
                Workload::Tree => std::mem::size_of_val(std::hint::black_box(&tree.$sum())),
                Workload::Deep => {
                    std::mem::size_of_val(std::hint::black_box(&down(crate::DEPTH - 1)))
                }
                Workload::Leaf => {
                    std::mem::size_of_val(std::hint::black_box(&leaf(&crate::SEED, 1)))
                }
            }
        }
    };
}

attributed!(default, sum_default, []);
attributed!(impl_form, sum_impl, [impl]);
attributed!(not_send, sum_not_send, [?Send]);

pub mod hand {
    use crate::{Tree, Workload};
    use std::future::Future;
    use std::pin::Pin;

    pub fn fib(n: u32) -> Pin<Box<dyn Future<Output = u64> + Send>> {
        Box::pin(async move {
            if n < 2 {
                n as u64
            } else {
                fib(n - 1).await + fib(n - 2).await
            }
        })
    }

    impl Tree {
        pub fn sum_hand(&self) -> Pin<Box<dyn Future<Output = u64> + Send + '_>> {
            Box::pin(async move {
                let mut total = self.value;
                for child in &self.children {
                    total += child.sum_hand().await;
                }
                total
            })
        }
    }

    pub fn down(n: u32) -> Pin<Box<dyn Future<Output = u64> + Send>> {
        Box::pin(async move {
            if n == 0 {
                crate::probe();
                0
            } else {
                down(n - 1).await + 1
            }
        })
    }

    pub fn leaf(x: &u64, y: u32) -> Pin<Box<dyn Future<Output = u64> + Send + '_>> {
        Box::pin(async move { x.wrapping_add(y as u64) })
    }

    crate::drivers!(sum_hand);
}

pub mod plain {
    use crate::{Tree, Workload};

    pub async fn fib(n: u32) -> u64 {
        if n < 2 {
            n as u64
        } else {
            Box::pin(fib(n - 1)).await + Box::pin(fib(n - 2)).await
        }
    }

    impl Tree {
        pub async fn sum_plain(&self) -> u64 {
            let mut total = self.value;
            for child in &self.children {
                total += Box::pin(child.sum_plain()).await;
            }
            total
        }
    }

    pub async fn down(n: u32) -> u64 {
        if n == 0 {
            crate::probe();
            0
        } else {
            Box::pin(down(n - 1)).await + 1
        }
    }

    pub async fn leaf(x: &u64, y: u32) -> u64 {
        x.wrapping_add(y as u64)
    }

    crate::drivers!(sum_plain);
}

/// Runs `f` on the executor to completion.
fn block_on<F: Future>(e: Executor, tokio: &tokio::runtime::Runtime, f: F) -> F::Output {
    match e {
        Executor::Futures => futures::executor::block_on(f),
        Executor::Tokio => tokio.block_on(f),
    }
}

/// `$body` with `$m` naming the variant's module.
macro_rules! each_variant {
    ($v:expr, $m:ident => $body:expr) => {
        match $v {
            Variant::Default => {
                use crate::default as $m;
                $body
            }
            Variant::Impl => {
                use crate::impl_form as $m;
                $body
            }
            Variant::NotSend => {
                use crate::not_send as $m;
                $body
            }
            Variant::Hand => {
                use crate::hand as $m;
                $body
            }
            Variant::Plain => {
                use crate::plain as $m;
                $body
            }
        }
    };
}

/// What the benchmark runs on: the tree and the runtime are made once.
pub struct Bench {
    pub tree: Tree,
    tokio: tokio::runtime::Runtime,
}

impl Default for Bench {
    fn default() -> Self {
        Bench {
            tree: tree(TREE_NODES),
            tokio: tokio::runtime::Builder::new_current_thread()
                .build()
                .expect("a current-thread runtime"),
        }
    }
}

fn check(w: Workload, v: Variant, got: u64) {
    if got != w.expected() {
        panic!(
            "{} with {}: got {got}, expected {}",
            w.name(),
            v.name(),
            w.expected()
        );
    }
}

impl Bench {
    /// Runs the workload `iters` times, checking every result.
    pub fn run(&self, w: Workload, v: Variant, e: Executor, iters: u64) {
        for _ in 0..iters {
            let got =
                each_variant!(v, m => block_on(e, &self.tokio, m::run(w, black_box(&self.tree))));
            check(w, v, got);
        }
    }

    /// One run, with what the allocator saw between the workload's start and
    /// its end (inside the future, so the executor's own allocations are
    /// left out), and the lowest stack address reached.
    pub fn run_counted(&self, w: Workload, v: Variant, e: Executor) -> (Counts, usize) {
        STACK_LOW.store(0, Relaxed);
        let (got, counts) = each_variant!(v, m => block_on(e, &self.tokio, async {
            let start = Counts::start();
            let got = m::run(w, &self.tree).await;
            (got, start.since())
        }));
        check(w, v, got);
        (counts, STACK_LOW.load(Relaxed))
    }

    /// The size of what one call returns, and the allocations the call
    /// made before anything polled it.
    pub fn call(&self, w: Workload, v: Variant) -> (usize, Counts) {
        let start = Counts::start();
        let size = each_variant!(v, m => m::call_size(w, &self.tree));
        (size, start.since())
    }
}

/// A global allocator that counts, for `runtime-count` only.
pub struct Counting;

static ALLOCS: AtomicUsize = AtomicUsize::new(0);
static BYTES: AtomicUsize = AtomicUsize::new(0);
static LAST_SIZE: AtomicUsize = AtomicUsize::new(0);
static LIVE: AtomicUsize = AtomicUsize::new(0);
static PEAK: AtomicUsize = AtomicUsize::new(0);
static LIVE_CHUNKS: AtomicUsize = AtomicUsize::new(0);
static PEAK_CHUNKS: AtomicUsize = AtomicUsize::new(0);

/// What a 64-bit glibc malloc takes for a request of `size` bytes: the
/// request and an 8-byte header, rounded up to 16, 32 at least.
fn chunk(size: usize) -> usize {
    ((size + 8 + 15) & !15).max(32)
}

unsafe impl GlobalAlloc for Counting {
    unsafe fn alloc(&self, layout: Layout) -> *mut u8 {
        let size = layout.size();
        ALLOCS.fetch_add(1, Relaxed);
        BYTES.fetch_add(size, Relaxed);
        LAST_SIZE.store(size, Relaxed);
        let live = LIVE.fetch_add(size, Relaxed) + size;
        PEAK.fetch_max(live, Relaxed);
        let live = LIVE_CHUNKS.fetch_add(chunk(size), Relaxed) + chunk(size);
        PEAK_CHUNKS.fetch_max(live, Relaxed);
        unsafe { System.alloc(layout) }
    }

    unsafe fn dealloc(&self, ptr: *mut u8, layout: Layout) {
        LIVE.fetch_sub(layout.size(), Relaxed);
        LIVE_CHUNKS.fetch_sub(chunk(layout.size()), Relaxed);
        unsafe { System.dealloc(ptr, layout) }
    }
}

/// Allocations since a start, and the peak of live heap above it.
#[derive(Clone, Copy, Debug, Default)]
pub struct Counts {
    pub allocs: usize,
    pub bytes: usize,
    /// The size of the last allocation.
    pub last_size: usize,
    pub peak: usize,
    pub peak_chunks: usize,
}

pub struct Start {
    allocs: usize,
    bytes: usize,
    live: usize,
    live_chunks: usize,
}

impl Counts {
    pub fn start() -> Start {
        let live = LIVE.load(Relaxed);
        let live_chunks = LIVE_CHUNKS.load(Relaxed);
        PEAK.store(live, Relaxed);
        PEAK_CHUNKS.store(live_chunks, Relaxed);
        Start {
            allocs: ALLOCS.load(Relaxed),
            bytes: BYTES.load(Relaxed),
            live,
            live_chunks,
        }
    }
}

impl Start {
    pub fn since(&self) -> Counts {
        Counts {
            allocs: ALLOCS.load(Relaxed) - self.allocs,
            bytes: BYTES.load(Relaxed) - self.bytes,
            last_size: LAST_SIZE.load(Relaxed),
            peak: PEAK.load(Relaxed) - self.live,
            peak_chunks: PEAK_CHUNKS.load(Relaxed) - self.live_chunks,
        }
    }
}
