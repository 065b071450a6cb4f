//! A `no_std` library: the expansion names `Box` as the user's code has it
//! in scope, here from `alloc`, and everything else through `::core`, so a
//! recursive attributed fn builds without `std`.
#![no_std]
#![deny(warnings)]

extern crate alloc;

use alloc::boxed::Box;
use alloc::vec::Vec;
use vortelle::vortelle;

/// A tree whose walks recurse through the attribute.
pub struct Tree {
    pub value: u32,
    pub kids: Vec<Tree>,
}

impl Tree {
    /// Every value in the tree, added up.
    #[vortelle]
    pub async fn sum(&self) -> u32 {
        let mut total = self.value;
        for kid in &self.kids {
            total += kid.sum().await;
        }
        total
    }

    /// Adds `by` to every value, with the future not `Send`.
    #[vortelle(?Send)]
    pub async fn bump(&mut self, by: &u32) {
        self.value += *by;
        for kid in &mut self.kids {
            kid.bump(by).await;
        }
    }
}

/// Steps of the Collatz sequence from `n` down to 1.
#[vortelle]
pub async fn collatz(n: u64) -> u32 {
    match n {
        0 | 1 => 0,
        n if n % 2 == 0 => collatz(n / 2).await + 1,
        n => collatz(3 * n + 1).await + 1,
    }
}

/// A trait whose recursive method is called through `dyn`.
pub trait Node {
    fn count<'a>(
        &'a self,
    ) -> ::core::pin::Pin<Box<dyn ::core::future::Future<Output = usize> + Send + 'a>>;
}

impl Node for Tree {
    #[vortelle('a)]
    async fn count<'a>(&'a self) -> usize {
        let mut n = 1;
        for kid in &self.kids {
            n += kid.count().await;
        }
        n
    }
}
