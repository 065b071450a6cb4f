//! Code moved over from `#[async_trait]`: a small crate's worth of traits
//! and impls is written once and built twice, under `#[async_trait]` and
//! under `#[vortelle]` where that attribute stood, and both must give the
//! same results (an empty `unsafe trait`, a default method left in place,
//! `?Send` blocks, generic methods). Then each shape that today's expansion
//! got wrong, on a free fn and in a block, beside the plain `async fn`:
//! `ref mut` in an argument pattern, `impl Trait` behind a raw pointer or
//! inside a referent, the moves under clippy's `shadow_same` and
//! `no_effect_underscore_binding`, and a `pub` function under
//! `must_use_candidate`.
#![deny(warnings)]
#![deny(clippy::shadow_same, clippy::no_effect_underscore_binding)]
#![deny(clippy::must_use_candidate, clippy::used_underscore_binding)]

use futures::executor::block_on;
use vortelle_tests::yield_now;

/// The same traits and impls under the attribute given: `$send` on the
/// `Send` blocks and `$local` on the `?Send` ones.
macro_rules! library {
    ($module:ident, [$($send:tt)*], [$($local:tt)*]) => {
        pub mod $module {
            use super::*;
            use std::cell::RefCell;
            use std::rc::Rc;

            /// # Safety
            ///
            /// Nothing to uphold: a marker for the test.
            #[$($send)*]
            pub unsafe trait Marker {}

            #[$($send)*]
            pub trait Store: Sync {
                async fn get(&self, key: u32) -> Option<u32>;
                async fn put(&mut self, key: u32, value: u32);
                /// A default method left in place by the impls.
                async fn get_or(&self, key: u32, fallback: u32) -> u32 {
                    yield_now().await;
                    self.get(key).await.unwrap_or(fallback)
                }
                async fn sum<I: IntoIterator<Item = u32> + Send>(&self, keys: I) -> u32
                where
                    I::IntoIter: Send;
            }

            #[$($local)*]
            pub trait Journal {
                async fn record(&self, entry: u32) -> usize;
                async fn replay(&self, from: usize) -> Vec<u32>;
            }

            #[derive(Default)]
            pub struct Map(pub Vec<(u32, u32)>);

            #[$($send)*]
            unsafe impl Marker for Map {}

            #[$($send)*]
            impl Store for Map {
                async fn get(&self, key: u32) -> Option<u32> {
                    yield_now().await;
                    self.0.iter().find(|(k, _)| *k == key).map(|(_, v)| *v)
                }
                async fn put(&mut self, key: u32, value: u32) {
                    self.0.retain(|(k, _)| *k != key);
                    self.0.push((key, value));
                }
                async fn sum<I: IntoIterator<Item = u32> + Send>(&self, keys: I) -> u32
                where
                    I::IntoIter: Send,
                {
                    let mut total = 0;
                    for key in keys {
                        total += self.get_or(key, 0).await;
                    }
                    total
                }
            }

            #[derive(Default)]
            pub struct Log(pub RefCell<Vec<u32>>, pub Option<Rc<Log>>);

            #[$($local)*]
            impl Journal for Log {
                async fn record(&self, entry: u32) -> usize {
                    self.0.borrow_mut().push(entry);
                    if let Some(next) = &self.1 {
                        next.record(entry + 1).await;
                    }
                    self.0.borrow().len()
                }
                async fn replay(&self, from: usize) -> Vec<u32> {
                    let mut out = self.0.borrow()[from..].to_vec();
                    if let Some(next) = &self.1 {
                        out.extend(next.replay(from).await);
                    }
                    out
                }
            }

            #[must_use]
            pub fn run() -> (Option<u32>, u32, u32, usize, Vec<u32>) {
                fn is_marker<T: Marker>(_: &T) {}
                let mut map = Map::default();
                is_marker(&map);
                block_on(map.put(1, 10));
                block_on(map.put(2, 20));
                block_on(map.put(1, 11));
                let log = Log(RefCell::new(vec![]), Some(Rc::new(Log::default())));
                let recorded = block_on(log.record(5));
                (
                    block_on(map.get(1)),
                    block_on(map.get_or(3, 7)),
                    block_on(map.sum(vec![1, 2, 3])),
                    recorded,
                    block_on(log.replay(0)),
                )
            }
        }
    };
}

library!(
    under_async_trait,
    [async_trait::async_trait],
    [async_trait::async_trait(?Send)]
);
library!(
    under_vortelle,
    [vortelle::vortelle],
    [vortelle::vortelle(?Send)]
);

#[test]
fn moved_over_builds_and_behaves_the_same() {
    let expected = (Some(11), 7, 31, 1, vec![5, 6]);
    assert_eq!(under_async_trait::run(), expected);
    assert_eq!(under_vortelle::run(), expected);
}

// ---------------------------------------------------------------------------
// `ref mut` in an argument pattern: the moved binding is `mut`.

mod ref_mut {
    use vortelle::vortelle;

    #[vortelle]
    pub async fn bump((ref mut a, b): (u8, u8)) -> u8 {
        *a += b;
        *a
    }

    #[allow(clippy::unused_async)] // the plain twin: nothing to await
    pub async fn plain_bump((ref mut a, b): (u8, u8)) -> u8 {
        *a += b;
        *a
    }

    pub struct S;

    #[vortelle]
    impl S {
        pub async fn bump(&self, (ref mut a, b): (u8, u8)) -> u8 {
            *a += b;
            *a
        }
    }
}

#[test]
fn ref_mut_in_an_argument_pattern() {
    assert_eq!(block_on(ref_mut::bump((1, 2))), 3);
    assert_eq!(block_on(ref_mut::plain_bump((1, 2))), 3);
    assert_eq!(block_on(ref_mut::S.bump((4, 5))), 9);
}

// ---------------------------------------------------------------------------
// `impl Trait` behind a raw pointer or inside a referent: the added bound is
// parenthesised, `*const (impl Sized + 'vortelle)`.

mod impl_trait_inside {
    use vortelle::vortelle;

    #[vortelle(?Send)]
    pub async fn address(x: *const impl Sized, y: &(impl Sync + Sized)) -> bool {
        let _ = y;
        !x.is_null()
    }

    #[allow(clippy::unused_async)] // the plain twin: nothing to await
    pub async fn plain_address(x: *const impl Sized, y: &(impl Sync + Sized)) -> bool {
        let _ = y;
        !x.is_null()
    }

    pub struct S;

    #[vortelle(?Send)]
    impl S {
        pub async fn address(&self, x: *const impl Sized) -> bool {
            !x.is_null()
        }
    }
}

#[test]
fn impl_trait_behind_a_raw_pointer() {
    let n = 3u8;
    let x: *const u8 = std::ptr::from_ref(&n);
    assert!(block_on(impl_trait_inside::address(x, &n)));
    assert!(block_on(impl_trait_inside::plain_address(x, &n)));
    assert!(block_on(impl_trait_inside::S.address(x)));
}

// ---------------------------------------------------------------------------
// The moves under clippy's `shadow_same` (which code moved over may deny)
// and pedantic `no_effect_underscore_binding`, and `must_use_candidate` on
// a `pub` function: all denied at the top of this file.

mod lints {
    use vortelle::vortelle;

    #[vortelle]
    pub async fn moves(_unused: u8, x: u8, mut y: u8, (a, _b): (u8, u8)) -> u8 {
        y += x + a;
        y
    }

    pub struct S;

    #[vortelle]
    impl S {
        pub async fn moves(&self, _unused: u8, x: u8, mut y: u8) -> u8 {
            y += x;
            y
        }
    }

    #[vortelle]
    pub trait Moves {
        async fn moves(&self, _unused: u8, x: u8) -> u8 {
            x
        }
    }

    impl Moves for S {}
}

#[test]
fn moves_and_pub_functions_fire_no_lint() {
    use lints::Moves;
    assert_eq!(block_on(lints::moves(0, 1, 2, (3, 4))), 6);
    assert_eq!(block_on(lints::S.moves(0, 1, 2)), 3);
    assert_eq!(block_on(Moves::moves(&lints::S, 0, 5)), 5);
}
