// Trait declarations and blocks that cannot work, one case per rejected
// combination. Above each case: the one message it must give, and where it
// points. Where the attribute cannot see the cause (an impl in another form
// than its trait's declaration), rustc's own error stands, located at the
// method rather than at the block's attribute.

use std::rc::Rc;
use vortelle::vortelle;

// `impl` on a default method that recurses through `Self`, borrowing
// receiver, the attribute on the method alone: it cannot tell a trait's
// default method from an impl's, so rustc's E0792 "expected generic
// lifetime parameter, found `'_`" stands, at the recursive call. Under a
// block attribute the attribute says it itself (below).
trait Borrowing {
    #[vortelle(impl)]
    async fn walk(&self, n: u32) -> u32
    where
        Self: Sync,
    {
        if n == 0 {
            0
        } else {
            self.walk(n - 1).await + 1
        }
    }
}

// The same with an owning receiver (rustc alone: "concrete type differs from
// previous defining opaque type use"), the form coming from the block:
// "a default method that recurses through `Self` cannot return `impl
// Future`: use `#[vortelle]` on it", at `consume` in the recursive call.
#[vortelle(impl)]
trait Owning {
    async fn consume(self: Box<Self>, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.consume(n - 1).await + 1
        }
    }
}

// `Rc<Self>` can never give a `Send` future (rustc alone: "future cannot be
// sent between threads safely ... `Rc<Self>`"). Message: "a default method
// taking `self: Rc<Self>` cannot return a `Send` future: use
// `#[vortelle(?Send)]`", at the receiver's type.
#[vortelle]
trait Shared {
    async fn count(self: Rc<Self>, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.count(n - 1).await + 1
        }
    }
}

// The same with `Sync`, the attribute on the method alone: rustc's "future
// cannot be shared between threads safely" stands, at the attribute. Under a
// block attribute: "a default method taking `self: Rc<Self>` cannot return
// a `Sync` future: use `#[vortelle(?Send)]`".
trait SharedSync {
    #[vortelle(?Send, Sync)]
    async fn count(self: Rc<Self>, n: u32) -> u32 {
        if n == 0 {
            0
        } else {
            self.count(n - 1).await + 1
        }
    }
}

struct Tree(Vec<Tree>);

// An impl in another form than the trait's declaration: rustc's E0195
// ("lifetime parameters or bounds on method `size` do not match the trait
// declaration"), pointing at `size` in the impl, not at the block's
// attribute.
#[vortelle]
trait Size {
    async fn size(&self) -> usize;
}

#[vortelle(impl)]
impl Size for Tree {
    async fn size(&self) -> usize {
        let mut n = 1;
        for kid in &self.0 {
            n += kid.size().await;
        }
        n
    }
}

// A plain `async fn` implementing a default-form declaration: E0195 at
// `depth` in the impl.
#[vortelle]
trait Depth {
    async fn depth(&self) -> usize;
}

impl Depth for Tree {
    async fn depth(&self) -> usize {
        1
    }
}

// A declaration whose borrows are named, implemented with them elided:
// E0195 at `first` in the impl.
#[vortelle]
trait First {
    async fn first<'a>(&'a self, x: &'a u32) -> u32;
}

#[vortelle]
impl First for Tree {
    async fn first(&self, x: &u32) -> u32 {
        *x
    }
}

// A pattern in a declaration: kept as written, so rustc's E0642 "patterns
// aren't allowed in functions without bodies" points at `(a, b)`.
#[vortelle]
trait Pattern {
    async fn pair(&self, (a, b): (u8, u8)) -> u8;
}

// One method of a block whose future is not `Send`: rustc's "future cannot
// be sent between threads safely" points at `hold`, the method, not at the
// block's attribute.
struct Holder;

#[vortelle]
impl Holder {
    async fn fine(&self) -> u8 {
        1
    }
    async fn hold(&self) -> u8 {
        let rc = Rc::new(1);
        self.fine().await;
        *rc
    }
}

// A declaration without `async` under a method attribute keeps today's
// error, "expected curly braces", at the `;`.
trait NotAsync {
    #[vortelle]
    fn plain(&self) -> u8;
}

fn main() {}
