//! `#[vortelle]` lets an `async fn` recurse: call itself, call another async
//! function that calls it back, or walk a tree through `&self`.
//!
//! An `async fn` returns an anonymous future type that holds all of its
//! state. When the function calls itself, that type would have to contain
//! itself, and the compiler refuses with "recursion in an async fn requires
//! boxing". The attribute rewrites the function into a plain `fn` that
//! returns a pinned, boxed trait object: a pointer of fixed size, whatever the
//! future it points to. You keep writing an ordinary `async fn`, and callers
//! keep writing `.await`.
//!
//! ```
//! use vortelle::vortelle;
//!
//! #[vortelle]
//! async fn fib(n: u64) -> u64 {
//!     if n < 2 {
//!         n
//!     } else {
//!         fib(n - 1).await + fib(n - 2).await
//!     }
//! }
//!
//! // Any executor runs the future; this one is std only, and enough for
//! // futures that never wait on anything outside themselves.
//! fn block_on<F: std::future::Future>(future: F) -> F::Output {
//!     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
//!     fn raw_waker() -> RawWaker {
//!         fn clone(_: *const ()) -> RawWaker {
//!             raw_waker()
//!         }
//!         fn ignore(_: *const ()) {}
//!         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
//!         RawWaker::new(std::ptr::null(), &VTABLE)
//!     }
//!     // SAFETY: the vtable's functions do nothing, so any data pointer will do.
//!     let waker = unsafe { Waker::from_raw(raw_waker()) };
//!     let mut cx = Context::from_waker(&waker);
//!     let mut future = Box::pin(future);
//!     loop {
//!         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) {
//!             return output;
//!         }
//!     }
//! }
//!
//! assert_eq!(block_on(fib(20)), 6765);
//! ```
//!
//! # What it generates
//!
//! A method that borrows `self` and one argument,
//!
//! ```
//! # use vortelle::vortelle;
//! struct Dir {
//!     name: String,
//!     children: Vec<Dir>,
//! }
//!
//! impl Dir {
//!     #[vortelle]
//!     async fn count(&self, prefix: &str) -> usize {
//!         let mut n = usize::from(self.name.starts_with(prefix));
//!         for child in &self.children {
//!             n += child.count(prefix).await;
//!         }
//!         n
//!     }
//! }
//! # fn block_on<F: std::future::Future>(future: F) -> F::Output {
//! #     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
//! #     fn raw_waker() -> RawWaker {
//! #         fn clone(_: *const ()) -> RawWaker { raw_waker() }
//! #         fn ignore(_: *const ()) {}
//! #         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
//! #         RawWaker::new(std::ptr::null(), &VTABLE)
//! #     }
//! #     let waker = unsafe { Waker::from_raw(raw_waker()) };
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = Box::pin(future);
//! #     loop {
//! #         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) { return output; }
//! #     }
//! # }
//! # let leaf = |name: &str| Dir { name: name.to_string(), children: Vec::new() };
//! # let root = Dir { name: "src".into(), children: vec![leaf("src/lib.rs"), leaf("README.md")] };
//! # assert_eq!(block_on(root.count("src")), 2);
//! ```
//!
//! comes out as
//!
//! ```text
//! fn count<'life0, 'life_self, 'vortelle>(
//!     &'life_self self,
//!     prefix: &'life0 str,
//! ) -> ::core::pin::Pin<Box<
//!     dyn ::core::future::Future<Output = usize> + 'vortelle + ::core::marker::Send,
//! >>
//! where
//!     'life0: 'vortelle,
//!     'life_self: 'vortelle,
//! {
//!     Box::pin(async move {
//!         let prefix = prefix;
//!         if let ::core::option::Option::Some(__ret) = ::core::option::Option::None::<usize> {
//!             return __ret;
//!         }
//!         let __ret: usize = {
//!             let mut n = usize::from(self.name.starts_with(prefix));
//!             for child in &self.children {
//!                 n += child.count(prefix).await;
//!             }
//!             n
//!         };
//!         #[allow(unreachable_code)]
//!         __ret
//!     })
//! }
//! ```
//!
//! Step by step:
//!
//! - `async` goes; name, visibility, attributes and the `const`, `unsafe` and
//!   `extern` markers stay.
//! - Every borrow in the arguments gets a name (see [Lifetimes](#lifetimes)),
//!   and the future gets one more lifetime, `'vortelle`, that every borrow,
//!   every type parameter and every `impl Trait` argument must outlive.
//! - The return type `T` becomes `Pin<Box<dyn Future<Output = T> + 'vortelle
//!   + Send>>`, with the bounds that the attribute's arguments choose. A
//!   function with no borrows, no type parameters and no `self` by value gets
//!   no `'vortelle`, and its future is `'static`.
//! - The body becomes an `async move` block, boxed and pinned, and its braces
//!   keep the span of yours, so messages about the body still point at your
//!   code.
//! - Every argument moves into the future, as with a plain `async fn`: each
//!   is dropped when the future finishes, after the body's locals and in the
//!   same order, so an unused `_permit` or `_guard` keeps guarding. A plain
//!   name is rebound under its own name (`let prefix = prefix;`); any other
//!   pattern is moved in under a name your code cannot see, then
//!   destructured. An argument whose type plainly has no destructor (a
//!   reference, a raw pointer, a scalar, a tuple or array of those) is
//!   captured as it is, held once, as in a future boxed by hand. An argument that is not `Send` therefore makes the future
//!   not `Send`, exactly as with a plain `async fn`.
//! - The body is checked against the declared return type: its tail and
//!   every `return` coerce to it as in a plain `async fn` (`&self.name` for
//!   `-> &str`, `Box::new(Square)` for `-> Box<dyn Shape>`, `"x".into()` for a
//!   declared error type). Outputs a body cannot write as a type (`impl
//!   Trait`, `!`) are left to inference.
//! - `self` by value and receivers that own `Self` (`self: Box<Self>`,
//!   `Rc<Self>`, `Arc<Self>`, `Pin<Box<Self>>`) add `Self: 'vortelle`, so they
//!   work in `impl<T> S<T>` and `impl<'a> P<'a>` without `T: 'static`.
//! - When a lifetime you left elided is now named and the declared return
//!   type may hold an elided lifetime (`-> &str`, `-> Ref<T>`: anything but
//!   primitives, the function's type parameters, `Self` and tuples, arrays
//!   and slices of those), the function gets
//!   `#[allow(unknown_lints, mismatched_lifetime_syntaxes)]`: the compiler
//!   would otherwise warn that the signature mixes named and elided
//!   lifetimes, about names you never wrote.
//!
//! The command-line filter `vortelle-expand`, built with the C++ core, prints
//! the expansion of any item.
//!
//! # Arguments
//!
//! The attribute's arguments choose the auto traits of the returned future
//! and, where the signature is fixed from outside, the form it returns:
//!
//! | Attribute | Returned future |
//! |---|---|
//! | `#[vortelle]` | `Pin<Box<dyn Future<Output = T> + 'vortelle + Send>>` |
//! | `#[vortelle(?Send)]` | the same without `Send` |
//! | `#[vortelle(Sync)]` | the same with `Send + Sync` |
//! | `#[vortelle(?Send, Sync)]` | the same with `Sync` only |
//! | `#[vortelle(impl)]` | `impl Future<Output = T> + Send`, the signature as written |
//! | `#[vortelle('a)]` | `Pin<Box<dyn Future<Output = T> + 'a + Send>>`, the signature as written |
//!
//! `?Send` and `Sync` go with each form, in any order, with a trailing comma
//! or without. Anything else (`Send` without the `?`, an argument twice,
//! `impl` and a lifetime together) is a compile error at the attribute.
//!
//! The bare form suits most code: a `Send` future can be spawned on a
//! multi-threaded runtime. Use `?Send` when the body holds something that is
//! not `Send` (an `Rc`, a `RefCell` borrow, a `MutexGuard` of a
//! single-threaded lock) across an `.await`, or takes a `!Send` argument; the
//! future can then only run on the thread that made it, as with a local task
//! set. With the bare form such a body fails to compile, because the boxed
//! future is declared `Send`:
//!
//! ```compile_fail
//! use std::rc::Rc;
//! use vortelle::vortelle;
//!
//! #[vortelle]
//! async fn depth(node: Rc<u32>, n: u32) -> u32 {
//!     if n == 0 { *node } else { depth(node, n - 1).await + 1 }
//! }
//! ```
//!
//! ```
//! use std::rc::Rc;
//! use vortelle::vortelle;
//!
//! #[vortelle(?Send)]
//! async fn depth(node: Rc<u32>, n: u32) -> u32 {
//!     if n == 0 { *node } else { depth(node, n - 1).await + 1 }
//! }
//! # fn block_on<F: std::future::Future>(future: F) -> F::Output {
//! #     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
//! #     fn raw_waker() -> RawWaker {
//! #         fn clone(_: *const ()) -> RawWaker { raw_waker() }
//! #         fn ignore(_: *const ()) {}
//! #         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
//! #         RawWaker::new(std::ptr::null(), &VTABLE)
//! #     }
//! #     let waker = unsafe { Waker::from_raw(raw_waker()) };
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = Box::pin(future);
//! #     loop {
//! #         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) { return output; }
//! #     }
//! # }
//!
//! assert_eq!(block_on(depth(Rc::new(40), 2)), 42);
//! ```
//!
//! Use `Sync` when the future itself must be shared between threads by
//! reference: stored in a `Sync` struct, or held by an API that asks for
//! `Send + Sync` futures. Every value the body holds across an `.await`
//! must then be `Sync` too.
//!
//! ```
//! use vortelle::vortelle;
//!
//! #[vortelle(Sync)]
//! async fn countdown(n: u32) -> u32 {
//!     if n == 0 { 0 } else { countdown(n - 1).await + 1 }
//! }
//!
//! fn shared<T: Send + Sync>(value: T) -> T {
//!     value
//! }
//! let future = shared(countdown(3));
//! # fn block_on<F: std::future::Future>(future: F) -> F::Output {
//! #     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
//! #     fn raw_waker() -> RawWaker {
//! #         fn clone(_: *const ()) -> RawWaker { raw_waker() }
//! #         fn ignore(_: *const ()) {}
//! #         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
//! #         RawWaker::new(std::ptr::null(), &VTABLE)
//! #     }
//! #     let waker = unsafe { Waker::from_raw(raw_waker()) };
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = Box::pin(future);
//! #     loop {
//! #         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) { return output; }
//! #     }
//! # }
//! assert_eq!(block_on(future), 3);
//! ```
//!
//! # Lifetimes
//!
//! The returned future borrows whatever the arguments borrow, so every borrow
//! needs a name that the signature can bound. The attribute generates these
//! names:
//!
//! - `'life0`, `'life1`, ...: one for each reference in the argument types
//!   written without a lifetime or with `'_`, and for each `'_` in a path's
//!   generic arguments (`Cow<'_, str>`) or in a `dyn`/`impl` bound, numbered
//!   from 0 in the order they appear, left to right. Each is declared as a
//!   lifetime parameter.
//! - `'life_self`: the borrow of a `&self` or `&mut self` receiver written
//!   without a lifetime, and likewise of `self: &Self`, `self: &mut Self` and
//!   `self: Pin<&mut Self>`.
//! - `'vortelle`: the lifetime of the returned future. Each of the names
//!   above, each lifetime you wrote in the argument types (`&'a T`,
//!   `Cow<'a, str>`, `dyn Trait + 'a`), each type parameter and each
//!   `impl Trait` argument gets a bound `: 'vortelle` (a `where` predicate,
//!   or `+ 'vortelle` on the `impl Trait` itself).
//!
//! Lifetimes you write keep their names, and a generated name skips any name
//! the signature already uses (with `'life0` written, the next elided borrow
//! gets `'life1`; `'vortelle` becomes `'vortelle1`). Some borrows are left as
//! they are, because naming them would change what the function accepts:
//!
//! - a reference inside another reference (`&&str`): the outer borrow already
//!   bounds the inner one;
//! - everything inside a function pointer type (`fn(&str)`), in the
//!   arguments and output of `Fn(&str) -> &str`, `FnMut` and `FnOnce`
//!   bounds, and inside a bound with its own `for<'a>`: those borrows belong
//!   to each call of the callback, not to the future;
//! - the declared return type, which is copied into `Output = ...` as written.
//!
//! # Signatures fixed from outside
//!
//! A trait's declaration or a function pointer type fixes the signature, and
//! the generated lifetimes would not match it. Two forms leave the signature
//! as written and change only the return type:
//!
//! - `#[vortelle(impl)]` returns `impl Future<Output = T> + Send`, for a
//!   method in `impl Trait for Type` whose trait declares `async fn` or
//!   `-> impl Future<Output = T> + Send`. With `?Send` it has no bound, and
//!   `Send` is decided at each use, as for a plain `async fn`.
//! - `#[vortelle('a)]` (or `'_`, `'static`) returns the boxed future with that
//!   lifetime, for a trait that declares the boxed future (as trait objects
//!   need) and for `for<'a> fn(&'a T) -> ..`. What the future holds must
//!   outlive the lifetime, as in a future boxed by hand.
//!
//! ```
//! use std::future::Future;
//! use std::pin::Pin;
//! use vortelle::vortelle;
//!
//! struct Tree(Vec<Tree>);
//!
//! trait Count {
//!     async fn count(&self) -> usize;
//! }
//!
//! impl Count for Tree {
//!     #[vortelle(impl)]
//!     async fn count(&self) -> usize {
//!         let mut n = 1;
//!         for child in &self.0 {
//!             n += child.count().await;
//!         }
//!         n
//!     }
//! }
//!
//! trait Depth {
//!     fn depth(&self) -> Pin<Box<dyn Future<Output = usize> + Send + '_>>;
//! }
//!
//! impl Depth for Tree {
//!     #[vortelle('_)]
//!     async fn depth(&self) -> usize {
//!         let mut deepest = 0;
//!         for child in &self.0 {
//!             let child: &(dyn Depth + Sync) = child;
//!             deepest = deepest.max(child.depth().await);
//!         }
//!         deepest + 1
//!     }
//! }
//! # fn block_on<F: std::future::Future>(future: F) -> F::Output {
//! #     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
//! #     fn raw_waker() -> RawWaker {
//! #         fn clone(_: *const ()) -> RawWaker { raw_waker() }
//! #         fn ignore(_: *const ()) {}
//! #         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
//! #         RawWaker::new(std::ptr::null(), &VTABLE)
//! #     }
//! #     let waker = unsafe { Waker::from_raw(raw_waker()) };
//! #     let mut cx = Context::from_waker(&waker);
//! #     let mut future = Box::pin(future);
//! #     loop {
//! #         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) { return output; }
//! #     }
//! # }
//!
//! let tree = Tree(vec![Tree(vec![Tree(vec![])]), Tree(vec![])]);
//! assert_eq!(block_on(tree.count()), 4);
//! assert_eq!(block_on(tree.depth()), 3);
//! ```
//!
//! # Limits
//!
//! - Each call allocates one box for its future; the future is a trait
//!   object, so its calls go through a vtable.
//! - The boxed future is `Send` (or not) for every use, decided at the
//!   definition: a generic function that holds a `T` across an `.await`
//!   needs `T: Send`, and an `impl Trait` argument `+ Send`, under the bare
//!   attribute. `#[vortelle(impl, ?Send)]` decides it at each use instead.
//! - The generated lifetimes are early-bound, so under the bare attribute the
//!   function is not a `for<'a> fn(&'a T) -> ..` and matches a trait's
//!   method only when the trait declares it with the same attribute (on the
//!   trait, or on an `async fn` declared without a body): see
//!   [Signatures fixed from outside](#signatures-fixed-from-outside) and the
//!   README's "Traits".
//! - The attribute takes an `async fn` (with a body, or a trait's
//!   declaration without one) or a `trait` or `impl` block, whose `async fn`s
//!   it rewrites: a plain `fn` gives "expected an async function", a plain
//!   method declared without a body "expected curly braces". Either stays as
//!   you wrote it, so its callers still compile; with bad arguments the
//!   function is expanded as with none.
//! - Types and patterns in the signature may nest only up to a fixed nesting
//!   limit; a signature that goes deeper gets the error "nesting too deep".
//!   Bodies have no such limit.
//!
//! ```compile_fail
//! use vortelle::vortelle;
//!
//! #[vortelle]
//! fn not_async() -> u32 {
//!     0
//! }
//! ```

// How it works: the rewriting is done by a C++ core, compiled by build.rs;
// this crate is only the boundary, in src/bridge.rs.

mod bridge;

use bridge::{DEEP_ITEM, Encoder, call_core, call_on_big_stack, compile_error, decode};
use proc_macro::TokenStream;

/// Turns an `async fn` into a plain `fn` returning a pinned, boxed future, so
/// that it can recurse.
///
/// `async fn f(args) -> T` becomes `fn f(args) -> Pin<Box<dyn Future<Output =
/// T> + 'vortelle + Send>>`, whose body is your body inside
/// `Box::pin(async move { ... })`. Borrows in the arguments are named
/// `'life0`, `'life1`, ... and `'life_self`, and they, the type parameters
/// and the `impl Trait` arguments all outlive `'vortelle`, the future's
/// lifetime. The [crate documentation](crate) shows a full expansion and its
/// limits.
///
/// # Arguments
///
/// - `#[vortelle]`: the future is `Send`;
/// - `#[vortelle(?Send)]`: no `Send` bound, for bodies that hold something
///   not `Send` (an `Rc`, a `RefCell` borrow) across an `.await`;
/// - `#[vortelle(Sync)]`: `Send + Sync`;
/// - `#[vortelle(?Send, Sync)]`: `Sync` only;
/// - `#[vortelle(impl)]`: returns `impl Future`, the signature as written, for
///   a trait's `async fn` or `-> impl Future`;
/// - `#[vortelle('a)]`: the boxed future with lifetime `'a`, the signature as
///   written, for a trait that declares the boxed future and for
///   higher-ranked fn pointers.
///
/// # Examples
///
/// Mutual recursion, and a method that walks a tree through `&self`:
///
/// ```
/// use vortelle::vortelle;
///
/// #[vortelle]
/// async fn is_even(n: u32) -> bool {
///     if n == 0 { true } else { is_odd(n - 1).await }
/// }
///
/// #[vortelle]
/// async fn is_odd(n: u32) -> bool {
///     if n == 0 { false } else { is_even(n - 1).await }
/// }
///
/// struct Node<T> {
///     value: T,
///     next: Option<Box<Node<T>>>,
/// }
///
/// impl<T: Clone + Send + Sync> Node<T> {
///     #[vortelle]
///     async fn collect(&self, out: &mut Vec<T>) {
///         out.push(self.value.clone());
///         if let Some(next) = &self.next {
///             next.collect(out).await;
///         }
///     }
/// }
/// # fn block_on<F: std::future::Future>(future: F) -> F::Output {
/// #     use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};
/// #     fn raw_waker() -> RawWaker {
/// #         fn clone(_: *const ()) -> RawWaker { raw_waker() }
/// #         fn ignore(_: *const ()) {}
/// #         static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
/// #         RawWaker::new(std::ptr::null(), &VTABLE)
/// #     }
/// #     let waker = unsafe { Waker::from_raw(raw_waker()) };
/// #     let mut cx = Context::from_waker(&waker);
/// #     let mut future = Box::pin(future);
/// #     loop {
/// #         if let Poll::Ready(output) = future.as_mut().poll(&mut cx) { return output; }
/// #     }
/// # }
///
/// assert!(block_on(is_even(10)));
/// assert!(block_on(is_odd(7)));
///
/// let list = Node { value: 'a', next: Some(Box::new(Node { value: 'b', next: None })) };
/// let mut out = Vec::new();
/// block_on(list.collect(&mut out));
/// assert_eq!(out, ['a', 'b']);
/// ```
///
/// An argument the attribute does not know is a compile error:
///
/// ```compile_fail
/// # use vortelle::vortelle;
/// #[vortelle(Send)] // write `?Send` to drop the bound, or nothing to keep it
/// async fn f() {}
/// ```
#[proc_macro_attribute]
pub fn vortelle(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut input = Encoder::new();
    let n_args = input.args(args);
    let outside_body = input.item(item);
    let result = input.finish(n_args).and_then(|buffer| {
        // The core parses the signature recursively but steps over the
        // body without descending, so only the tokens outside the body can
        // nest deeply enough to need more stack than the compiler's thread
        // has. Only the C call runs on the big thread: the buffer is plain
        // bytes, and proc_macro must stay on this thread.
        let output = if outside_body > DEEP_ITEM {
            call_on_big_stack(buffer)?
        } else {
            call_core(&buffer)?
        };
        decode(output.bytes(), &input)
    });
    result.unwrap_or_else(|message| compile_error(&message))
}
