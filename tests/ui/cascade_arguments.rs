// An `async fn` with arguments the attribute does not take gets the argument
// error alone: the function is still emitted, expanded as with no arguments,
// so every caller below compiles against it, down to the `Send` future that
// `require_send` asks for. (Were the methods left out, their calls would be
// E0599; rustc keeps quiet about the free functions either way.)

use std::future::Future;
use vortelle::vortelle;

fn require_send<F: Future + Send>(future: F) -> F {
    future
}

#[vortelle(Send)]
async fn countdown(n: u32) -> u32 {
    if n == 0 {
        0
    } else {
        countdown(n - 1).await + 1
    }
}

#[vortelle(Sync, Sync)]
async fn total(values: &[u32]) -> u32 {
    values.iter().sum()
}

struct Tree {
    children: Vec<Tree>,
}

impl Tree {
    #[vortelle(?Sync)]
    async fn size(&self) -> usize {
        let mut n = 1;
        for child in &self.children {
            n += child.size().await;
        }
        n
    }

    #[vortelle(?Send, Sync, ?Send)]
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in &self.children {
            deepest = deepest.max(child.depth().await);
        }
        deepest + 1
    }
}

async fn callers(tree: &Tree) -> usize {
    let a = countdown(3).await;
    let b = require_send(countdown(4)).await;
    let c = total(&[a, b]).await as usize;
    c + require_send(tree.size()).await + tree.depth().await
}

fn main() {
    let _ = callers;
}
