//! The two forms for signatures fixed from outside: `#[vortelle(impl)]`
//! returns `impl Future`, `#[vortelle('a)]` the boxed future with the given
//! lifetime. Each runs beside what one writes by hand for the same place (a
//! plain `async fn` with `Box::pin` at the recursive call, or the boxed
//! `async move` block), and must give the same results: in impls of traits
//! declared every usual way, through `&dyn Trait`, on a multi-threaded
//! runtime, as a higher-ranked fn pointer, and with `Send` decided per use.
//! The edition crates compile this file in 2018, 2021 and 2024, warnings and
//! clippy's defaults denied.
#![warn(clippy::used_underscore_binding)]

use futures::executor::block_on;
use std::future::Future;
use std::marker::PhantomData;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use vortelle::vortelle;
use vortelle_tests::{assert_send, assert_sync, on_another_thread, yield_now};

type BoxFuture<'a, T> = Pin<Box<dyn Future<Output = T> + Send + 'a>>;

/// A tree whose marker says who implemented the traits for it: `Attr` with
/// the attribute, `Hand` by hand.
struct Tree<M> {
    value: u32,
    kids: Vec<Tree<M>>,
    marker: PhantomData<M>,
}
struct Attr;
struct Hand;

fn node<M>(value: u32, kids: Vec<Tree<M>>) -> Tree<M> {
    Tree {
        value,
        kids,
        marker: PhantomData,
    }
}

/// 1 with children 2 (with child 4) and 3: values add up to 10, depths to 4.
fn tree<M>() -> Tree<M> {
    node(1, vec![node(2, vec![node(4, vec![])]), node(3, vec![])])
}

// ---------------------------------------------------------------------------
// A trait that declares `async fn`: `#[vortelle(impl)]`.

mod native {
    use super::*;

    #[allow(async_fn_in_trait)]
    trait Native {
        /// Each value times its depth plus one.
        async fn weigh(&self, depth: u32) -> u32;
        /// Adds `by` to every value, returns the new sum.
        async fn bump(&mut self, by: u32) -> u32;
        /// Consumes the tree, every value plus `*extra`.
        async fn total(self, extra: &u32) -> u32;
        async fn count<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32;
    }

    impl Native for Tree<Attr> {
        #[vortelle(impl)]
        async fn weigh(&self, depth: u32) -> u32 {
            let mut sum = self.value * (depth + 1);
            for kid in &self.kids {
                yield_now().await;
                sum += Native::weigh(kid, depth + 1).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn bump(&mut self, by: u32) -> u32 {
            self.value += by;
            let mut sum = self.value;
            for kid in &mut self.kids {
                sum += kid.bump(by).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn total(self, extra: &u32) -> u32 {
            let mut sum = self.value + *extra;
            for kid in self.kids {
                sum += kid.total(extra).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn count<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32 {
            let mut n = weight.into();
            for kid in &self.kids {
                n += kid.count(weight).await;
            }
            n
        }
    }

    impl Native for Tree<Hand> {
        async fn weigh(&self, depth: u32) -> u32 {
            let mut sum = self.value * (depth + 1);
            for kid in &self.kids {
                yield_now().await;
                sum += Box::pin(Native::weigh(kid, depth + 1)).await;
            }
            sum
        }
        async fn bump(&mut self, by: u32) -> u32 {
            self.value += by;
            let mut sum = self.value;
            for kid in &mut self.kids {
                sum += Box::pin(kid.bump(by)).await;
            }
            sum
        }
        async fn total(self, extra: &u32) -> u32 {
            let mut sum = self.value + *extra;
            for kid in self.kids {
                sum += Box::pin(kid.total(extra)).await;
            }
            sum
        }
        async fn count<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32 {
            let mut n = weight.into();
            for kid in &self.kids {
                n += Box::pin(kid.count(weight)).await;
            }
            n
        }
    }

    fn native_results<M>() -> (u32, u32, u32, u32)
    where
        Tree<M>: Native,
    {
        let mut t = tree::<M>();
        let weighed = block_on(t.weigh(0));
        let bumped = block_on(t.bump(1));
        let counted = block_on(t.count(2u8));
        let extra = 10;
        (weighed, bumped, counted, block_on(t.total(&extra)))
    }

    #[test]
    fn a_trait_declaring_async_fn() {
        assert_eq!(native_results::<Attr>(), native_results::<Hand>());
        assert_eq!(native_results::<Attr>(), (23, 14, 8, 54));
        // The impl's future is `Send`, and a caller that knows the type sees it.
        let t = Arc::new(tree::<Attr>());
        assert_eq!(on_another_thread(async move { t.weigh(0).await }), 23);
    }
}

// ---------------------------------------------------------------------------
// A trait that declares `-> impl Future + Send`: `#[vortelle(impl)]`. By
// hand, only the boxed block works here: a plain `async fn` in such an impl
// is a cycle while its auto traits are checked.

mod declared {
    use super::*;

    trait Declared {
        fn weigh(&self, depth: u32) -> impl Future<Output = u32> + Send;
        fn bump(&mut self, by: u32) -> impl Future<Output = u32> + Send;
        fn total(self, extra: &u32) -> impl Future<Output = u32> + Send;
        fn count<T: Into<u32> + Copy + Send + Sync>(
            &self,
            weight: T,
        ) -> impl Future<Output = u32> + Send;
    }

    impl Declared for Tree<Attr> {
        #[vortelle(impl)]
        async fn weigh(&self, depth: u32) -> u32 {
            let mut sum = self.value * (depth + 1);
            for kid in &self.kids {
                yield_now().await;
                sum += Declared::weigh(kid, depth + 1).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn bump(&mut self, by: u32) -> u32 {
            self.value += by;
            let mut sum = self.value;
            for kid in &mut self.kids {
                sum += Declared::bump(kid, by).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn total(self, extra: &u32) -> u32 {
            let mut sum = self.value + *extra;
            for kid in self.kids {
                sum += Declared::total(kid, extra).await;
            }
            sum
        }
        #[vortelle(impl)]
        async fn count<T: Into<u32> + Copy + Send + Sync>(&self, weight: T) -> u32 {
            let mut n = weight.into();
            for kid in &self.kids {
                n += Declared::count(kid, weight).await;
            }
            n
        }
    }

    impl Declared for Tree<Hand> {
        fn weigh(&self, depth: u32) -> impl Future<Output = u32> + Send {
            Box::pin(async move {
                let mut sum = self.value * (depth + 1);
                for kid in &self.kids {
                    yield_now().await;
                    sum += Declared::weigh(kid, depth + 1).await;
                }
                sum
            })
        }
        fn bump(&mut self, by: u32) -> impl Future<Output = u32> + Send {
            Box::pin(async move {
                self.value += by;
                let mut sum = self.value;
                for kid in &mut self.kids {
                    sum += Declared::bump(kid, by).await;
                }
                sum
            })
        }
        fn total(self, extra: &u32) -> impl Future<Output = u32> + Send {
            Box::pin(async move {
                let mut sum = self.value + *extra;
                for kid in self.kids {
                    sum += Declared::total(kid, extra).await;
                }
                sum
            })
        }
        fn count<T: Into<u32> + Copy + Send + Sync>(
            &self,
            weight: T,
        ) -> impl Future<Output = u32> + Send {
            Box::pin(async move {
                let mut n = weight.into();
                for kid in &self.kids {
                    n += Declared::count(kid, weight).await;
                }
                n
            })
        }
    }

    fn declared_results<M>() -> (u32, u32, u32, u32)
    where
        Tree<M>: Declared,
    {
        let mut t = tree::<M>();
        let weighed = block_on(t.weigh(0));
        let bumped = block_on(t.bump(1));
        let counted = block_on(t.count(2u8));
        let extra = 10;
        (weighed, bumped, counted, block_on(t.total(&extra)))
    }

    /// Spawns the trait method's future from a generic caller, which knows no
    /// more than the trait says: `Send`.
    fn spawn_weigh<T: Declared + Send + Sync + 'static>(t: Arc<T>) -> u32 {
        on_another_thread(async move { t.weigh(0).await })
    }

    #[test]
    fn a_trait_declaring_impl_future_send() {
        assert_eq!(declared_results::<Attr>(), declared_results::<Hand>());
        assert_eq!(declared_results::<Attr>(), (23, 14, 8, 54));
        assert_eq!(spawn_weigh(Arc::new(tree::<Attr>())), 23);
        assert_eq!(spawn_weigh(Arc::new(tree::<Hand>())), 23);
    }
}

// ---------------------------------------------------------------------------
// A trait that declares the boxed future, as trait objects need:
// `#[vortelle('_)]`, or the lifetime the declaration names.

mod boxed {
    use super::*;

    trait Boxed {
        fn weigh(&self, depth: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>>;
        fn bump(&mut self, by: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>>;
        fn label<'a>(&'a self, prefix: &'a str) -> BoxFuture<'a, String>;
        fn total(self, extra: u32) -> BoxFuture<'static, u32>
        where
            Self: Sized;
    }

    impl Boxed for Tree<Attr> {
        #[vortelle('_)]
        async fn weigh(&self, depth: u32) -> u32 {
            let mut sum = self.value * (depth + 1);
            for kid in &self.kids {
                let kid: &(dyn Boxed + Sync) = kid;
                yield_now().await;
                sum += kid.weigh(depth + 1).await;
            }
            sum
        }
        #[vortelle('_)]
        async fn bump(&mut self, by: u32) -> u32 {
            self.value += by;
            let mut sum = self.value;
            for kid in &mut self.kids {
                sum += Boxed::bump(kid, by).await;
            }
            sum
        }
        #[vortelle('a)]
        async fn label<'a>(&'a self, prefix: &'a str) -> String {
            let mut out = format!("{}{}", prefix, self.value);
            for kid in &self.kids {
                out.push_str(&kid.label(prefix).await);
            }
            out
        }
        #[vortelle('static)]
        async fn total(self, extra: u32) -> u32 {
            let mut sum = self.value + extra;
            for kid in self.kids {
                sum += kid.total(extra).await;
            }
            sum
        }
    }

    impl Boxed for Tree<Hand> {
        fn weigh(&self, depth: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
            Box::pin(async move {
                let mut sum = self.value * (depth + 1);
                for kid in &self.kids {
                    let kid: &(dyn Boxed + Sync) = kid;
                    yield_now().await;
                    sum += kid.weigh(depth + 1).await;
                }
                sum
            })
        }
        fn bump(&mut self, by: u32) -> Pin<Box<dyn Future<Output = u32> + Send + '_>> {
            Box::pin(async move {
                self.value += by;
                let mut sum = self.value;
                for kid in &mut self.kids {
                    sum += Boxed::bump(kid, by).await;
                }
                sum
            })
        }
        fn label<'a>(&'a self, prefix: &'a str) -> BoxFuture<'a, String> {
            Box::pin(async move {
                let mut out = format!("{}{}", prefix, self.value);
                for kid in &self.kids {
                    out.push_str(&kid.label(prefix).await);
                }
                out
            })
        }
        fn total(self, extra: u32) -> BoxFuture<'static, u32> {
            Box::pin(async move {
                let mut sum = self.value + extra;
                for kid in self.kids {
                    sum += kid.total(extra).await;
                }
                sum
            })
        }
    }

    fn boxed_results<M>() -> (u32, u32, String, u32)
    where
        Tree<M>: Boxed + Send + Sync + 'static,
    {
        let mut t = tree::<M>();
        let object: &dyn Boxed = &t;
        let weighed = block_on(object.weigh(0));
        let prefix = String::from("#");
        let label = block_on(object.label(&prefix));
        let object: &mut dyn Boxed = &mut t;
        let bumped = block_on(object.bump(1));
        // A `'static` future goes to another thread on its own.
        let spawned = on_another_thread(t.total(10));
        (weighed, bumped, label, spawned)
    }

    #[test]
    fn a_trait_declaring_the_boxed_future() {
        assert_eq!(boxed_results::<Attr>(), boxed_results::<Hand>());
        assert_eq!(
            boxed_results::<Attr>(),
            (23, 14, "#1#2#4#3".to_string(), 54)
        );
    }
}

// ---------------------------------------------------------------------------
// A given lifetime keeps the signature's borrows late-bound: the function is
// a `for<'a> fn(&'a T) -> ..` and satisfies `for<'a> Fn(&'a T) -> ..`.

type Visit = for<'a> fn(&'a Tree<Attr>) -> BoxFuture<'a, u64>;

#[vortelle('a)]
async fn size<'a>(t: &'a Tree<Attr>) -> u64 {
    let mut n = 1;
    for kid in &t.kids {
        n += size(kid).await;
    }
    n
}

#[vortelle('_)]
async fn depth_sum(t: &Tree<Attr>) -> u64 {
    let mut n = u64::from(t.value);
    for kid in &t.kids {
        n += depth_sum(kid).await;
    }
    n
}

fn hand_size<'a>(t: &'a Tree<Attr>) -> BoxFuture<'a, u64> {
    Box::pin(async move {
        let mut n = 1;
        for kid in &t.kids {
            n += hand_size(kid).await;
        }
        n
    })
}

struct Visitor {
    visit: Visit,
}

fn visit_all<F>(trees: &[Tree<Attr>], f: F) -> u64
where
    F: for<'a> Fn(&'a Tree<Attr>) -> BoxFuture<'a, u64>,
{
    trees.iter().map(|t| block_on(f(t))).sum()
}

#[test]
fn a_given_lifetime_makes_a_higher_ranked_fn() {
    let trees = vec![tree::<Attr>(), node(7, vec![])];
    for (what, visitor) in [
        ("annotated", Visitor { visit: size }),
        ("by hand", Visitor { visit: hand_size }),
    ] {
        assert_eq!(block_on((visitor.visit)(&trees[0])), 4, "{}", what);
    }
    assert_eq!(visit_all(&trees, size), visit_all(&trees, hand_size));
    assert_eq!(visit_all(&trees, depth_sum), 17);
}

// ---------------------------------------------------------------------------
// `impl, ?Send` decides `Send` per use, as a plain `async fn` does.

#[vortelle(impl, ?Send)]
async fn hold<T: Clone>(t: T, n: u32) -> T {
    if n == 0 {
        t
    } else {
        yield_now().await;
        hold(t.clone(), n - 1).await
    }
}

async fn plain_hold<T: Clone>(t: T, n: u32) -> T {
    if n == 0 {
        t
    } else {
        yield_now().await;
        Box::pin(plain_hold(t.clone(), n - 1)).await
    }
}

#[test]
fn send_decided_per_use() {
    let sendable = hold(5u32, 3);
    assert_send(&sendable);
    assert_send(&plain_hold(5u32, 3));
    let spawned = on_another_thread(sendable);
    assert_eq!(spawned, 5);
    // Not `Send`, and fine where nothing needs it.
    assert_eq!(*block_on(hold(Rc::new(7u8), 2)), 7);
    assert_eq!(*block_on(plain_hold(Rc::new(7u8), 2)), 7);
}

// `?Send` and `Sync` go with each form.
#[vortelle(impl, Sync)]
async fn shared(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        shared(n - 1).await + 1
    }
}

#[vortelle('static, ?Send)]
async fn local(r: Rc<u32>, n: u32) -> u32 {
    if n == 0 {
        *r
    } else {
        local(r, n - 1).await + 1
    }
}

#[vortelle(?Send, Sync, '_)]
async fn shared_only(x: &u32) -> u32 {
    *x
}

#[test]
fn auto_traits_with_each_form() {
    let f = shared(3);
    assert_send(&f);
    assert_sync(&f);
    assert_eq!(block_on(f), 3);
    assert_eq!(block_on(local(Rc::new(1), 2)), 3);
    let x = 4;
    let f = shared_only(&x);
    assert_sync(&f);
    assert_eq!(block_on(f), 4);
}
