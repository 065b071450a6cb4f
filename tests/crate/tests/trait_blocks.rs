//! The attribute on trait declarations and on `trait` and `impl` blocks.
//! Each trait runs beside the same trait written by hand (the declaration
//! the attribute gives, spelled out) and must give the same results:
//! recursion through `Box<dyn Trait>` on a multi-threaded runtime, through
//! `&dyn Trait` with `'_`, a generic spawner over an `impl` declaration with
//! one impl recursive and one a plain `async fn`, `?Send` declarations on a
//! `LocalSet`, default methods that need a `Self` bound nobody wrote, a
//! generic method, `&mut self` and a named lifetime, and blocks that mix
//! attributed and plain items and keep the plain ones token for token.
#![deny(warnings)]

use futures::executor::block_on;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use vortelle::vortelle;
use vortelle_tests::{
    assert_send, assert_sync, multi_thread_runtime, on_another_thread, yield_now,
};

// ---------------------------------------------------------------------------
// An expression tree through `Box<dyn Node>`: the default form's declaration
// keeps the trait dyn-compatible.

mod expression_tree {
    use super::*;

    pub struct Env {
        pub x: i64,
    }

    #[vortelle]
    pub trait Node {
        async fn eval(&self, env: &Env) -> i64;
        async fn depth(&self) -> u32;
    }

    pub struct Lit(pub i64);
    pub struct Var;
    pub struct Add(
        pub Box<dyn Node + Send + Sync>,
        pub Box<dyn Node + Send + Sync>,
    );
    pub struct Mul(
        pub Box<dyn Node + Send + Sync>,
        pub Box<dyn Node + Send + Sync>,
    );

    #[vortelle]
    impl Node for Lit {
        async fn eval(&self, _env: &Env) -> i64 {
            self.0
        }
        async fn depth(&self) -> u32 {
            1
        }
    }

    #[vortelle]
    impl Node for Var {
        async fn eval(&self, env: &Env) -> i64 {
            yield_now().await;
            env.x
        }
        async fn depth(&self) -> u32 {
            1
        }
    }

    // The attribute on each method instead of on the block.
    impl Node for Add {
        #[vortelle]
        async fn eval(&self, env: &Env) -> i64 {
            self.0.eval(env).await + self.1.eval(env).await
        }
        #[vortelle]
        async fn depth(&self) -> u32 {
            1 + self.0.depth().await.max(self.1.depth().await)
        }
    }

    #[vortelle]
    impl Node for Mul {
        async fn eval(&self, env: &Env) -> i64 {
            let left = self.0.eval(env).await;
            yield_now().await;
            left * self.1.eval(env).await
        }
        async fn depth(&self) -> u32 {
            1 + self.0.depth().await.max(self.1.depth().await)
        }
    }

    /// `(x + 2) * (3 + x)`
    pub fn sample() -> Box<dyn Node + Send + Sync> {
        Box::new(Mul(
            Box::new(Add(Box::new(Var), Box::new(Lit(2)))),
            Box::new(Add(Box::new(Lit(3)), Box::new(Var))),
        ))
    }
}

mod expression_tree_by_hand {
    use super::*;
    use expression_tree::Env;

    type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

    pub trait Node {
        fn eval<'life0, 'life_self, 'vortelle>(
            &'life_self self,
            env: &'life0 Env,
        ) -> BoxFuture<'vortelle, i64>
        where
            'life0: 'vortelle,
            'life_self: 'vortelle;
        fn depth<'life_self, 'vortelle>(&'life_self self) -> BoxFuture<'vortelle, u32>
        where
            'life_self: 'vortelle;
    }

    pub struct Lit(pub i64);
    pub struct Var;
    pub struct Add(
        pub Box<dyn Node + Send + Sync>,
        pub Box<dyn Node + Send + Sync>,
    );
    pub struct Mul(
        pub Box<dyn Node + Send + Sync>,
        pub Box<dyn Node + Send + Sync>,
    );

    // The impls are today's attribute on each method: the declaration above
    // is what it matches.
    impl Node for Lit {
        #[vortelle]
        async fn eval(&self, _env: &Env) -> i64 {
            self.0
        }
        #[vortelle]
        async fn depth(&self) -> u32 {
            1
        }
    }

    impl Node for Var {
        #[vortelle]
        async fn eval(&self, env: &Env) -> i64 {
            yield_now().await;
            env.x
        }
        #[vortelle]
        async fn depth(&self) -> u32 {
            1
        }
    }

    impl Node for Add {
        #[vortelle]
        async fn eval(&self, env: &Env) -> i64 {
            self.0.eval(env).await + self.1.eval(env).await
        }
        #[vortelle]
        async fn depth(&self) -> u32 {
            1 + self.0.depth().await.max(self.1.depth().await)
        }
    }

    impl Node for Mul {
        #[vortelle]
        async fn eval(&self, env: &Env) -> i64 {
            let left = self.0.eval(env).await;
            yield_now().await;
            left * self.1.eval(env).await
        }
        #[vortelle]
        async fn depth(&self) -> u32 {
            1 + self.0.depth().await.max(self.1.depth().await)
        }
    }

    pub fn sample() -> Box<dyn Node + Send + Sync> {
        Box::new(Mul(
            Box::new(Add(Box::new(Var), Box::new(Lit(2)))),
            Box::new(Add(Box::new(Lit(3)), Box::new(Var))),
        ))
    }
}

#[test]
fn expression_tree_through_box_dyn_on_a_multi_threaded_runtime() {
    use expression_tree::Env;
    let attributed = on_another_thread(async {
        let tree = expression_tree::sample();
        let future = tree.eval(&Env { x: 5 });
        assert_send(&future);
        (future.await, tree.depth().await)
    });
    let by_hand = on_another_thread(async {
        let tree = expression_tree_by_hand::sample();
        (tree.eval(&Env { x: 5 }).await, tree.depth().await)
    });
    assert_eq!(attributed, (56, 3));
    assert_eq!(attributed, by_hand);
}

// ---------------------------------------------------------------------------
// One borrow with `'_`, through `&dyn`.

mod one_borrow {
    use super::*;

    #[vortelle('_)]
    pub trait Sizes {
        async fn size(&self) -> usize;
    }

    pub trait SizesByHand {
        fn size(&self) -> Pin<Box<dyn Future<Output = usize> + '_ + Send>>;
    }

    pub struct Dir(
        pub Vec<Box<dyn Sizes + Send + Sync>>,
        pub Vec<Box<dyn SizesByHand + Send + Sync>>,
    );
    pub struct File(pub usize);

    #[vortelle('_)]
    impl Sizes for Dir {
        async fn size(&self) -> usize {
            let mut n = 0;
            for kid in &self.0 {
                n += kid.size().await;
            }
            n
        }
    }

    #[vortelle('_)]
    impl Sizes for File {
        async fn size(&self) -> usize {
            self.0
        }
    }

    impl SizesByHand for Dir {
        #[vortelle('_)]
        async fn size(&self) -> usize {
            let mut n = 0;
            for kid in &self.1 {
                n += kid.size().await;
            }
            n
        }
    }

    impl SizesByHand for File {
        #[vortelle('_)]
        async fn size(&self) -> usize {
            self.0
        }
    }
}

#[test]
fn one_borrow_through_a_dyn_reference() {
    use one_borrow::{Dir, File, Sizes, SizesByHand};
    let tree = Dir(
        vec![
            Box::new(File(3)),
            Box::new(Dir(vec![Box::new(File(4))], vec![])),
        ],
        vec![
            Box::new(File(3)),
            Box::new(Dir(vec![], vec![Box::new(File(4))])),
        ],
    );
    let attributed: &dyn Sizes = &tree;
    let by_hand: &dyn SizesByHand = &tree;
    assert_eq!(block_on(attributed.size()), 7);
    assert_eq!(block_on(by_hand.size()), 7);
}

// ---------------------------------------------------------------------------
// A generic spawner over `T: Walk`: the `impl` declaration promises `Send`
// for every impl, recursive through the attribute or a plain `async fn`.

mod spawner {
    use super::*;

    #[vortelle(impl)]
    pub trait Walk {
        async fn walk(&self, depth: u32) -> u32;
    }

    pub trait WalkByHand {
        fn walk(
            &self,
            depth: u32,
        ) -> impl ::core::future::Future<Output = u32> + ::core::marker::Send;
    }

    pub struct Tree(pub Vec<Tree>);
    pub struct Leaf;

    #[vortelle(impl)]
    impl Walk for Tree {
        async fn walk(&self, depth: u32) -> u32 {
            let mut n = depth;
            for kid in &self.0 {
                yield_now().await;
                n += Walk::walk(kid, depth + 1).await;
            }
            n
        }
    }

    // A plain `async fn` implements an `impl` declaration.
    impl Walk for Leaf {
        async fn walk(&self, depth: u32) -> u32 {
            yield_now().await;
            depth
        }
    }

    impl WalkByHand for Tree {
        #[vortelle(impl)]
        async fn walk(&self, depth: u32) -> u32 {
            let mut n = depth;
            for kid in &self.0 {
                yield_now().await;
                n += WalkByHand::walk(kid, depth + 1).await;
            }
            n
        }
    }

    impl WalkByHand for Leaf {
        async fn walk(&self, depth: u32) -> u32 {
            yield_now().await;
            depth
        }
    }

    pub async fn spawn_walk<T: Walk + Send + Sync + 'static>(t: Arc<T>) -> u32 {
        tokio::spawn(async move { t.walk(1).await })
            .await
            .expect("the task finishes")
    }

    pub async fn spawn_walk_by_hand<T: WalkByHand + Send + Sync + 'static>(t: Arc<T>) -> u32 {
        tokio::spawn(async move { t.walk(1).await })
            .await
            .expect("the task finishes")
    }
}

#[test]
fn generic_spawner_over_an_impl_declaration() {
    use spawner::{spawn_walk, spawn_walk_by_hand, Leaf, Tree};
    let runtime = multi_thread_runtime();
    let tree = Arc::new(Tree(vec![Tree(vec![]), Tree(vec![Tree(vec![])])]));
    // 1 + 2 + 2 + 3
    assert_eq!(runtime.block_on(spawn_walk(Arc::clone(&tree))), 8);
    assert_eq!(runtime.block_on(spawn_walk_by_hand(tree)), 8);
    assert_eq!(runtime.block_on(spawn_walk(Arc::new(Leaf))), 1);
    assert_eq!(runtime.block_on(spawn_walk_by_hand(Arc::new(Leaf))), 1);
}

// ---------------------------------------------------------------------------
// `?Send` declarations, with `Rc` state held across `.await`, on a
// `LocalSet`.

mod local {
    use super::*;
    use std::cell::RefCell;

    #[vortelle(?Send)]
    pub trait Visit {
        async fn visit(&self, log: Rc<RefCell<Vec<u32>>>) -> u32;
    }

    pub trait VisitByHand {
        fn visit<'life_self, 'vortelle>(
            &'life_self self,
            log: Rc<RefCell<Vec<u32>>>,
        ) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = u32> + 'vortelle>>
        where
            'life_self: 'vortelle;
    }

    pub struct Tree(pub u32, pub Vec<Rc<Tree>>);

    #[vortelle(?Send)]
    impl Visit for Tree {
        async fn visit(&self, log: Rc<RefCell<Vec<u32>>>) -> u32 {
            log.borrow_mut().push(self.0);
            let mut n = 1;
            for kid in &self.1 {
                let kid = Rc::clone(kid);
                tokio::task::yield_now().await;
                n += Visit::visit(&*kid, Rc::clone(&log)).await;
            }
            n
        }
    }

    impl VisitByHand for Tree {
        #[vortelle(?Send)]
        async fn visit(&self, log: Rc<RefCell<Vec<u32>>>) -> u32 {
            log.borrow_mut().push(self.0);
            let mut n = 1;
            for kid in &self.1 {
                let kid = Rc::clone(kid);
                tokio::task::yield_now().await;
                n += VisitByHand::visit(&*kid, Rc::clone(&log)).await;
            }
            n
        }
    }
}

#[test]
fn local_declarations_on_a_local_set() {
    use local::{Tree, Visit, VisitByHand};
    use std::cell::RefCell;
    let runtime = tokio::runtime::Builder::new_current_thread()
        .build()
        .expect("a runtime");
    let run = |by_hand: bool| {
        let set = tokio::task::LocalSet::new();
        set.block_on(&runtime, async move {
            let tree = Tree(
                1,
                vec![
                    Rc::new(Tree(2, vec![Rc::new(Tree(3, vec![]))])),
                    Rc::new(Tree(4, vec![])),
                ],
            );
            let log = Rc::new(RefCell::new(Vec::new()));
            let count = tokio::task::spawn_local({
                let log = Rc::clone(&log);
                async move {
                    if by_hand {
                        VisitByHand::visit(&tree, log).await
                    } else {
                        Visit::visit(&tree, log).await
                    }
                }
            })
            .await
            .expect("the task finishes");
            let order = log.borrow().clone();
            (count, order)
        })
    };
    assert_eq!(run(false), (4, vec![1, 2, 3, 4]));
    assert_eq!(run(false), run(true));
}

// ---------------------------------------------------------------------------
// A declaration beside default methods in one trait. The default methods
// recurse through `Self` and rely on the bound the attribute adds for their
// receiver; nobody wrote a `where`.

mod defaults {
    use super::*;

    #[vortelle]
    pub trait Countdown {
        async fn step(&self, n: u32) -> u32;

        /// `&self`: the future holds `&Self`, so `Self: Sync`.
        async fn countdown(&self, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.countdown(n - 1).await + self.step(n).await
            }
        }

        /// `&mut self`: `Self: Send`.
        async fn drain(&mut self, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.drain(n - 1).await + 1
            }
        }

        /// `self: Box<Self>`: `Self: Send`.
        async fn into_count(self: Box<Self>, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.into_count(n - 1).await + 1
            }
        }

        /// `self: Arc<Self>`: `Self: Send + Sync`.
        async fn shared_count(self: Arc<Self>, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.shared_count(n - 1).await + 1
            }
        }

        /// `self: Pin<&mut Self>`: `Self: Send`.
        #[allow(clippy::self_only_used_in_recursion)] // a count that only recurses
        async fn pinned_count(self: Pin<&mut Self>, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.pinned_count(n - 1).await + 1
            }
        }
    }

    /// The same trait with the bounds written out, as the attribute adds them.
    pub trait CountdownByHand {
        fn step<'life_self, 'vortelle>(
            &'life_self self,
            n: u32,
        ) -> Pin<Box<dyn ::core::future::Future<Output = u32> + 'vortelle + ::core::marker::Send>>
        where
            'life_self: 'vortelle;

        #[vortelle]
        async fn countdown(&self, n: u32) -> u32
        where
            Self: ::core::marker::Sync,
        {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.countdown(n - 1).await + self.step(n).await
            }
        }

        #[vortelle]
        async fn drain(&mut self, n: u32) -> u32
        where
            Self: ::core::marker::Send,
        {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.drain(n - 1).await + 1
            }
        }

        #[vortelle]
        async fn into_count(self: Box<Self>, n: u32) -> u32
        where
            Self: ::core::marker::Send,
        {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.into_count(n - 1).await + 1
            }
        }

        #[vortelle]
        async fn shared_count(self: Arc<Self>, n: u32) -> u32
        where
            Self: ::core::marker::Send + ::core::marker::Sync,
        {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.shared_count(n - 1).await + 1
            }
        }

        #[vortelle]
        #[allow(clippy::self_only_used_in_recursion)] // a count that only recurses
        async fn pinned_count(self: Pin<&mut Self>, n: u32) -> u32
        where
            Self: ::core::marker::Send,
        {
            if n == 0 {
                0
            } else {
                yield_now().await;
                self.pinned_count(n - 1).await + 1
            }
        }
    }

    /// A default method that names `Self` without a receiver and holds a
    /// `Self` across `.await`: `Self: Send`.
    #[vortelle]
    pub trait Fresh: Default {
        async fn fresh_count(n: u32) -> u32 {
            let held = Self::default();
            yield_now().await;
            let rest = if n == 0 {
                0
            } else {
                Self::fresh_count(n - 1).await + 1
            };
            drop(held);
            rest
        }
    }

    /// A supertrait already says `Sync`: nothing is added (a second bound
    /// would fire clippy's `trait_duplication_in_bounds`).
    #[vortelle]
    pub trait SyncCountdown: Sync {
        async fn sync_countdown(&self, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                self.sync_countdown(n - 1).await + 1
            }
        }
    }

    #[derive(Default)]
    pub struct Counter;

    #[vortelle]
    impl Countdown for Counter {
        async fn step(&self, _n: u32) -> u32 {
            1
        }
    }

    impl CountdownByHand for Counter {
        #[vortelle]
        async fn step(&self, _n: u32) -> u32 {
            1
        }
    }

    impl Fresh for Counter {}
    impl SyncCountdown for Counter {}

    /// Overrides a default method with the attribute on the impl block.
    pub struct Doubler;

    #[vortelle]
    impl Countdown for Doubler {
        async fn step(&self, _n: u32) -> u32 {
            2
        }
        async fn countdown(&self, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                self.countdown(n - 1).await + 2 * self.step(n).await
            }
        }
    }
}

#[test]
fn default_methods_get_the_bound_their_receiver_needs() {
    use defaults::{Countdown, CountdownByHand, Counter, Doubler, Fresh, SyncCountdown};
    let future = Countdown::countdown(&Counter, 5);
    assert_send(&future);
    assert_eq!(block_on(future), 5);
    assert_eq!(block_on(CountdownByHand::countdown(&Counter, 5)), 5);
    assert_eq!(block_on(Countdown::drain(&mut Counter, 4)), 4);
    assert_eq!(block_on(CountdownByHand::drain(&mut Counter, 4)), 4);
    assert_eq!(block_on(Countdown::into_count(Box::new(Counter), 3)), 3);
    assert_eq!(
        block_on(CountdownByHand::into_count(Box::new(Counter), 3)),
        3
    );
    assert_eq!(block_on(Countdown::shared_count(Arc::new(Counter), 2)), 2);
    assert_eq!(
        block_on(CountdownByHand::shared_count(Arc::new(Counter), 2)),
        2
    );
    let mut counter = Counter;
    assert_eq!(
        block_on(Countdown::pinned_count(Pin::new(&mut counter), 2)),
        2
    );
    assert_eq!(
        block_on(CountdownByHand::pinned_count(Pin::new(&mut counter), 2)),
        2
    );
    assert_eq!(block_on(Counter::fresh_count(3)), 3);
    assert_eq!(block_on(Counter.sync_countdown(3)), 3);
    assert_eq!(block_on(Countdown::countdown(&Doubler, 3)), 12);
    // Spawned: the bound makes every default future `Send`.
    assert_eq!(
        on_another_thread(async { Countdown::countdown(&Counter, 6).await }),
        6
    );
}

// A trait object with default methods: a `where Self: Sync` on a method
// keeps the trait dyn-compatible, and `dyn Tree + Sync` satisfies it.
mod dyn_defaults {
    use super::*;

    #[vortelle]
    pub trait Tree {
        fn value(&self) -> u32;
        fn kids(&self) -> &[Box<dyn Tree + Send + Sync>];
        async fn total(&self) -> u32 {
            let mut n = self.value();
            for kid in self.kids() {
                yield_now().await;
                n += kid.total().await;
            }
            n
        }
    }

    pub struct Node(pub u32, pub Vec<Box<dyn Tree + Send + Sync>>);

    impl Tree for Node {
        fn value(&self) -> u32 {
            self.0
        }
        fn kids(&self) -> &[Box<dyn Tree + Send + Sync>] {
            &self.1
        }
    }
}

#[test]
fn default_methods_through_box_dyn() {
    use dyn_defaults::{Node, Tree};
    let total = on_another_thread(async {
        let tree: Box<dyn Tree + Send + Sync> = Box::new(Node(
            1,
            vec![
                Box::new(Node(2, vec![])),
                Box::new(Node(3, vec![Box::new(Node(4, vec![]))])),
            ],
        ));
        tree.total().await
    });
    assert_eq!(total, 10);
}

// ---------------------------------------------------------------------------
// A generic method, `&mut self` and a named lifetime: the declaration
// carries the same lifetimes, in the same order, as each impl's method.

mod shapes {
    use super::*;

    #[vortelle]
    pub trait Shapes {
        async fn weigh<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32;
        async fn bump(&mut self, by: &u32) -> u32;
        async fn longest<'a>(&'a self, other: &'a str, extra: &str) -> &'a str;
    }

    pub trait ShapesByHand {
        // Written as the attribute writes it: the bound it adds goes in the where clause.
        #[allow(clippy::multiple_bound_locations)]
        fn weigh<'life_self, 'vortelle, T: Into<u32> + Copy + Send + Sync>(
            &'life_self self,
            weight: T,
        ) -> Pin<Box<dyn ::core::future::Future<Output = u32> + 'vortelle + ::core::marker::Send>>
        where
            T: 'vortelle,
            'life_self: 'vortelle;
        fn bump<'life0, 'life_self, 'vortelle>(
            &'life_self mut self,
            by: &'life0 u32,
        ) -> Pin<Box<dyn ::core::future::Future<Output = u32> + 'vortelle + ::core::marker::Send>>
        where
            'life0: 'vortelle,
            'life_self: 'vortelle;
        fn longest<'a, 'life0, 'vortelle>(
            &'a self,
            other: &'a str,
            extra: &'life0 str,
        ) -> Pin<Box<dyn ::core::future::Future<Output = &'a str> + 'vortelle + ::core::marker::Send>>
        where
            'a: 'vortelle,
            'life0: 'vortelle,
            'a: 'vortelle;
    }

    pub struct Tree {
        pub name: String,
        pub value: u32,
        pub kids: Vec<Tree>,
    }

    #[vortelle]
    impl Shapes for Tree {
        async fn weigh<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32 {
            let mut n = self.value * weight.into();
            for kid in &self.kids {
                n += Shapes::weigh(kid, weight).await;
            }
            n
        }
        async fn bump(&mut self, by: &u32) -> u32 {
            self.value += *by;
            let mut n = self.value;
            for kid in &mut self.kids {
                n += Shapes::bump(kid, by).await;
            }
            n
        }
        async fn longest<'a>(&'a self, other: &'a str, extra: &str) -> &'a str {
            let mut best = if self.name.len() + extra.len() > other.len() {
                &self.name[..]
            } else {
                other
            };
            for kid in &self.kids {
                best = Shapes::longest(kid, best, extra).await;
            }
            best
        }
    }

    impl ShapesByHand for Tree {
        #[vortelle]
        async fn weigh<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32 {
            let mut n = self.value * weight.into();
            for kid in &self.kids {
                n += ShapesByHand::weigh(kid, weight).await;
            }
            n
        }
        #[vortelle]
        async fn bump(&mut self, by: &u32) -> u32 {
            self.value += *by;
            let mut n = self.value;
            for kid in &mut self.kids {
                n += ShapesByHand::bump(kid, by).await;
            }
            n
        }
        #[vortelle]
        async fn longest<'a>(&'a self, other: &'a str, extra: &str) -> &'a str {
            let mut best = if self.name.len() + extra.len() > other.len() {
                &self.name[..]
            } else {
                other
            };
            for kid in &self.kids {
                best = ShapesByHand::longest(kid, best, extra).await;
            }
            best
        }
    }

    pub fn sample() -> Tree {
        let leaf = |name: &str, value| Tree {
            name: name.to_string(),
            value,
            kids: vec![],
        };
        Tree {
            name: "root".to_string(),
            value: 1,
            kids: vec![leaf("a", 2), leaf("longest", 3)],
        }
    }
}

#[test]
fn generic_method_mut_self_and_a_named_lifetime() {
    use shapes::{sample, Shapes, ShapesByHand};
    let (mut a, mut b) = (sample(), sample());
    assert_eq!(block_on(Shapes::weigh(&a, 2u8)), 12);
    assert_eq!(block_on(ShapesByHand::weigh(&b, 2u8)), 12);
    assert_eq!(block_on(Shapes::bump(&mut a, &1)), 9);
    assert_eq!(block_on(ShapesByHand::bump(&mut b, &1)), 9);
    let other = String::from("xy");
    assert_eq!(block_on(Shapes::longest(&a, &other, "")), "longest");
    assert_eq!(block_on(ShapesByHand::longest(&b, &other, "")), "longest");
}

// ---------------------------------------------------------------------------
// Blocks that mix attributed and plain items. Every item that is no
// `async fn` comes out as written, with its spans: `line!()` and
// `column!()` inside them report where they stand in this file, and a
// macro invocation's tokens are stringified as written.

/// Kept as written inside an attributed inherent impl.
macro_rules! macro_rules_in_impl {
    () => {
        pub fn by_macro(&self) -> u32 {
            7
        }
    };
}

mod mixed {
    use super::*;

    pub trait Consts {
        const WHERE: (u32, u32);
    }

    #[vortelle]
    /// A doc comment before the block's attribute.
    pub trait Mixed: Consts {
        /// A doc comment on a kept associated type.
        type Out: Send;
        fn plain(&self) -> (u32, u32) {
            (line!(), column!())
        }
        fn tokens(&self) -> &'static str {
            stringify!(a + b * (c)   ,   'x)
        }
        async fn depth(&self, n: u32) -> u32;
        #[vortelle(?Send)]
        async fn local_depth(&self, n: u32) -> u32;
    }

    pub struct S;

    impl Consts for S {
        const WHERE: (u32, u32) = (line!(), column!());
    }

    #[vortelle]
    impl Mixed for S {
        type Out = u8;
        #[inline]
        fn plain(&self) -> (u32, u32) {
            (line!(), column!())
        }
        async fn depth(&self, n: u32) -> u32 {
            if n == 0 {
                0
            } else {
                self.depth(n - 1).await + 1
            }
        }
        #[vortelle(?Send)]
        async fn local_depth(&self, n: u32) -> u32 {
            let rc = Rc::new(n);
            yield_now().await;
            if *rc == 0 {
                0
            } else {
                self.local_depth(n - 1).await + 1
            }
        }
    }

    #[vortelle]
    impl S {
        pub const LIMIT: u32 = 3;
        #[allow(clippy::unused_self)] // a plain method kept as written
        pub fn at(&self) -> (u32, u32) {
            (line!(), column!())
        }
        macro_rules_in_impl!();
        #[allow(clippy::self_only_used_in_recursion)] // a count that only recurses
        pub async fn limited(&self, n: u32) -> u32 {
            if n == 0 || n > Self::LIMIT {
                0
            } else {
                self.limited(n - 1).await + 1
            }
        }
    }
}

#[test]
fn blocks_keep_plain_items_as_written() {
    use mixed::{Consts, Mixed, S};
    // Positions of the `line!()` calls above, as this file has them.
    let source = include_str!("trait_blocks.rs");
    #[allow(clippy::cast_possible_truncation)] // lines and columns of this file
    let position = |needle: &str, nth: usize| -> (u32, u32) {
        let (line, text) = source
            .lines()
            .enumerate()
            .filter(|(_, l)| l.contains(needle))
            .nth(nth)
            .expect("the call is in this file");
        (
            line as u32 + 1,
            text.find("column!()").expect("column!() on that line") as u32 + 1,
        )
    };
    let call = "(line!(), column!())";
    assert_eq!(Mixed::plain(&S), position(call, 2));
    assert_eq!(S::WHERE, position(call, 1));
    assert_eq!(S.at(), position(call, 3));
    // The default's body was kept too: it is the trait's own `plain`.
    assert_eq!(S.tokens(), "a + b * (c), 'x");
    assert_eq!(S.by_macro(), 7);
    let _: <S as Mixed>::Out = 1u8;
    let future = S.depth(4);
    assert_send(&future);
    assert_eq!(block_on(future), 4);
    assert_eq!(block_on(S.local_depth(3)), 3);
    assert_eq!(block_on(S.limited(5)), 0);
    assert_eq!(block_on(S.limited(3)), 3);
}

// ---------------------------------------------------------------------------
// A block with no `async fn` comes out as written, with no error.

/// # Safety
///
/// Nothing to uphold: a marker for the test.
#[vortelle]
unsafe trait Marker {}

#[vortelle]
unsafe impl Marker for mixed::S {}

#[vortelle]
impl Clone for defaults::Counter {
    fn clone(&self) -> Self {
        defaults::Counter
    }
}

#[test]
fn blocks_without_async_fns_are_kept() {
    fn is_marker<T: Marker>(_: &T) {}
    is_marker(&mixed::S);
    let counter = defaults::Counter;
    let _ = counter.clone();
}

// ---------------------------------------------------------------------------
// Default methods under `Sync` and `?Send, Sync` rely on the bound the block
// adds for each receiver, and their futures are `Sync` (and `Send`).

#[vortelle(Sync)]
trait SyncCount {
    async fn by_ref(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.by_ref(n - 1).await + 1
        }
    }
    async fn by_mut(&mut self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.by_mut(n - 1).await + 1
        }
    }
    async fn shared(self: Arc<Self>, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.shared(n - 1).await + 1
        }
    }
}

#[vortelle(?Send, Sync)]
trait LocalSyncCount {
    async fn by_ref(&self, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.by_ref(n - 1).await + 1
        }
    }
    async fn owned(self: Box<Self>, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            yield_now().await;
            self.owned(n - 1).await + 1
        }
    }
}

struct Counted;
impl SyncCount for Counted {}
impl LocalSyncCount for Counted {}

#[test]
fn default_methods_under_sync_get_the_bounds_they_need() {
    let by_ref = SyncCount::by_ref(&Counted, 3);
    assert_send(&by_ref);
    assert_sync(&by_ref);
    assert_eq!(block_on(by_ref), 3);
    assert_eq!(block_on(SyncCount::by_mut(&mut Counted, 2)), 2);
    assert_eq!(block_on(Arc::new(Counted).shared(4)), 4);
    let local = LocalSyncCount::by_ref(&Counted, 2);
    assert_sync(&local);
    assert_eq!(block_on(local), 2);
    assert_eq!(block_on(Box::new(Counted).owned(3)), 3);
}
