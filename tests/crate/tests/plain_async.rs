//! The attribute keeps what an ordinary `async fn` means. Every annotated
//! function here runs beside a plain `async fn` of the same shape (one that
//! does not recurse, where recursion is what needs the attribute), and the
//! two must do the same: drop their arguments at the same moments and in the
//! same order, coerce their tails and `return`s to the declared type, and
//! take their receivers and lifetimes the same way.

// `self: &Self` is written out on purpose: it is the form under test.
#![allow(clippy::needless_arbitrary_self_type)]
// Reading an argument the user marked unused is the expansion's business.
#![warn(clippy::used_underscore_binding)]

use futures::executor::block_on;
use std::cell::RefCell;
use std::error::Error;
use std::future::Future;
use std::pin::Pin;
use std::rc::Rc;
use std::sync::Arc;
use vortelle::vortelle;
use vortelle_tests::{assert_send, yield_now};

// ---------------------------------------------------------------------------
// Arguments live as long as the future, and drop as a plain `async fn`'s do.

thread_local! {
    static LOG: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn log(event: impl Into<String>) {
    LOG.with(|l| l.borrow_mut().push(event.into()));
}

/// Creates the future, logs "created", runs it, and returns everything logged.
fn run<F: Future<Output = ()>>(make: impl FnOnce() -> F) -> Vec<String> {
    LOG.with(|l| l.borrow_mut().clear());
    let future = make();
    log("created");
    block_on(future);
    LOG.with(|l| std::mem::take(&mut *l.borrow_mut()))
}

/// Logs its drop; `Send`, like a lock guard or a semaphore permit.
struct Guard(&'static str);

impl Drop for Guard {
    fn drop(&mut self) {
        log(format!("drop {}", self.0));
    }
}

async fn plain_unused(_g: Guard, n: u32) {
    log(format!("body {n}"));
}
#[vortelle]
async fn unused(_g: Guard, n: u32) {
    log(format!("body {n}"));
}

async fn plain_wild(_: Guard) {
    yield_now().await;
    log("body");
}
#[vortelle]
async fn wild(_: Guard) {
    yield_now().await;
    log("body");
}

async fn plain_three(a: Guard, _b: Guard, c: Guard) {
    let _local = Guard("local");
    drop(c);
    yield_now().await;
    log(format!("body {}", a.0));
}
#[vortelle]
async fn three(a: Guard, _b: Guard, c: Guard) {
    let _local = Guard("local");
    drop(c);
    yield_now().await;
    log(format!("body {}", a.0));
}

async fn plain_tuple((x, _): (Guard, Guard), Guard(name): Guard) {
    log(format!("body {} {name}", x.0));
}
#[vortelle]
async fn tuple((x, _): (Guard, Guard), Guard(name): Guard) {
    log(format!("body {} {name}", x.0));
}

/// A temporary of the tail expression is dropped before the arguments.
fn temporary() -> Guard {
    Guard("temporary")
}
async fn plain_tail(_g: Guard) -> &'static str {
    temporary().0
}
#[vortelle]
async fn tail(_g: Guard) -> &'static str {
    temporary().0
}

/// With an output the body cannot name, the tail's temporaries still drop
/// before the arguments.
async fn plain_opaque_tail(_g: Guard) -> impl Sized {
    temporary().0
}
#[vortelle]
async fn opaque_tail(_g: Guard) -> impl Sized {
    temporary().0
}

// The other return forms move their arguments in the same way.
#[vortelle(impl)]
async fn three_impl(a: Guard, _b: Guard, c: Guard) {
    let _local = Guard("local");
    drop(c);
    yield_now().await;
    log(format!("body {}", a.0));
}
#[vortelle('static)]
async fn three_boxed(a: Guard, _b: Guard, c: Guard) {
    let _local = Guard("local");
    drop(c);
    yield_now().await;
    log(format!("body {}", a.0));
}
#[vortelle(impl)]
async fn tail_impl(_g: Guard) -> impl Sized {
    temporary().0
}

// Held only to be dropped with its owner.
#[allow(dead_code)]
struct Owner(Guard);

impl Owner {
    async fn plain_consume(self, _extra: Guard) {
        log("body");
    }
    #[vortelle]
    async fn consume(self, _extra: Guard) {
        log("body");
    }
}

// Two levels of recursion, against the same chain written out as three
// plain functions.
#[vortelle]
async fn recurse(_g: Guard, n: u32) {
    log(format!("body {n}"));
    if n > 0 {
        recurse(Guard(["g0", "g1"][n as usize - 1]), n - 1).await;
    }
    log(format!("end {n}"));
}
async fn plain_recurse2(_g: Guard) {
    log("body 2");
    plain_recurse1(Guard("g1")).await;
    log("end 2");
}
async fn plain_recurse1(_g: Guard) {
    log("body 1");
    plain_recurse0(Guard("g0")).await;
    log("end 1");
}
async fn plain_recurse0(_g: Guard) {
    log("body 0");
    log("end 0");
}

// Arguments without a destructor (borrows, scalars, a tuple of them) are
// captured as they are; the rest are moved in as before. Dropping them
// happens at the same moments and in the same order.

/// Used only through its scalar field: it must still be held whole.
struct Pair {
    #[allow(dead_code)]
    left: Guard,
    right: u32,
}

async fn plain_mixed(
    r: &Guard,
    n: u32,
    _guard: Guard,
    t: (u8, &str),
    m: &mut Vec<u32>,
    pair: Pair,
) {
    m.push(n);
    log(format!("body {} {n} {} {}", r.0, t.0, t.1));
    yield_now().await;
    log(format!("right {}", pair.right));
}
#[vortelle]
async fn mixed(r: &Guard, n: u32, _guard: Guard, t: (u8, &str), m: &mut Vec<u32>, pair: Pair) {
    m.push(n);
    log(format!("body {} {n} {} {}", r.0, t.0, t.1));
    yield_now().await;
    log(format!("right {}", pair.right));
}
#[vortelle(impl)]
async fn mixed_impl(r: &Guard, n: u32, _guard: Guard, t: (u8, &str), m: &mut Vec<u32>, pair: Pair) {
    m.push(n);
    log(format!("body {} {n} {} {}", r.0, t.0, t.1));
    yield_now().await;
    log(format!("right {}", pair.right));
}

/// Logs around `make`'s future, as `run` does, with the borrowed arguments
/// made outside it.
fn run_mixed<'a, F: Future<Output = ()> + 'a>(
    make: impl FnOnce(&'a Guard, &'a mut Vec<u32>, Pair) -> F,
    r: &'a Guard,
    m: &'a mut Vec<u32>,
) -> Vec<String> {
    LOG.with(|l| l.borrow_mut().clear());
    let future = make(
        r,
        m,
        Pair {
            left: Guard("left"),
            right: 9,
        },
    );
    log("created");
    block_on(future);
    LOG.with(|l| std::mem::take(&mut *l.borrow_mut()))
}

#[test]
fn arguments_without_a_destructor_drop_as_a_plain_async_fns_do() {
    let r = Guard("r");
    let (mut m1, mut m2, mut m3) = (Vec::new(), Vec::new(), Vec::new());
    let plain = run_mixed(
        |r, m, pair| plain_mixed(r, 7, Guard("guard"), (1, "t"), m, pair),
        &r,
        &mut m1,
    );
    let boxed = run_mixed(
        |r, m, pair| mixed(r, 7, Guard("guard"), (1, "t"), m, pair),
        &r,
        &mut m2,
    );
    let opaque = run_mixed(
        |r, m, pair| mixed_impl(r, 7, Guard("guard"), (1, "t"), m, pair),
        &r,
        &mut m3,
    );
    assert_eq!(
        plain,
        [
            "created",
            "body r 7 1 t",
            "right 9",
            "drop left",
            "drop guard"
        ]
    );
    assert_eq!(boxed, plain);
    assert_eq!(opaque, plain);
    assert_eq!((m1, m2, m3), (vec![7], vec![7], vec![7]));
    let _ = &r.0;
}

/// What a future boxed by hand holds: each argument once.
#[allow(clippy::needless_lifetimes)]
fn by_hand<'a>(n: u32, x: &'a u8) -> Pin<Box<dyn Future<Output = u32> + Send + 'a>> {
    Box::pin(async move { n + u32::from(*x) })
}
#[vortelle]
async fn annotated(n: u32, x: &u8) -> u32 {
    n + u32::from(*x)
}

#[test]
fn the_future_is_no_larger_than_one_boxed_by_hand() {
    let x = 2;
    let hand = by_hand(1, &x);
    let ours = annotated(1, &x);
    assert!(
        std::mem::size_of_val(&*ours) <= std::mem::size_of_val(&*hand),
        "{} bytes against {} boxed by hand",
        std::mem::size_of_val(&*ours),
        std::mem::size_of_val(&*hand)
    );
    assert_eq!(block_on(ours), block_on(hand));
}

#[test]
fn arguments_drop_when_and_in_the_order_a_plain_async_fn_drops_them() {
    let cases: Vec<(&str, Vec<String>, Vec<String>)> = vec![
        (
            "an unused argument",
            run(|| plain_unused(Guard("g"), 1)),
            run(|| unused(Guard("g"), 1)),
        ),
        (
            "a `_` argument",
            run(|| plain_wild(Guard("g"))),
            run(|| wild(Guard("g"))),
        ),
        (
            "three arguments, one dropped by the body",
            run(|| plain_three(Guard("a"), Guard("b"), Guard("c"))),
            run(|| three(Guard("a"), Guard("b"), Guard("c"))),
        ),
        (
            "tuple and tuple-struct patterns",
            run(|| plain_tuple((Guard("x"), Guard("y")), Guard("n"))),
            run(|| tuple((Guard("x"), Guard("y")), Guard("n"))),
        ),
        (
            "an unused by-value self",
            run(|| Owner(Guard("self")).plain_consume(Guard("extra"))),
            run(|| Owner(Guard("self")).consume(Guard("extra"))),
        ),
        (
            "a temporary in an unnamed output's tail",
            run(|| async {
                plain_opaque_tail(Guard("g")).await;
            }),
            run(|| async {
                opaque_tail(Guard("g")).await;
            }),
        ),
        (
            "three arguments, returning `impl Future`",
            run(|| plain_three(Guard("a"), Guard("b"), Guard("c"))),
            run(|| three_impl(Guard("a"), Guard("b"), Guard("c"))),
        ),
        (
            "three arguments, a boxed future with a given lifetime",
            run(|| plain_three(Guard("a"), Guard("b"), Guard("c"))),
            run(|| three_boxed(Guard("a"), Guard("b"), Guard("c"))),
        ),
        (
            "a temporary in the tail, returning `impl Future`",
            run(|| async {
                plain_opaque_tail(Guard("g")).await;
            }),
            run(|| async {
                tail_impl(Guard("g")).await;
            }),
        ),
        (
            "recursion two levels deep",
            run(|| plain_recurse2(Guard("g2"))),
            run(|| recurse(Guard("g2"), 2)),
        ),
    ];
    for (what, plain, annotated) in cases {
        assert_eq!(annotated, plain, "{what}");
        assert_eq!(
            plain[0], "created",
            "{what}: nothing is dropped before the future runs"
        );
    }

    LOG.with(|l| l.borrow_mut().clear());
    let plain = block_on(plain_tail(Guard("g")));
    let plain_log = LOG.with(|l| std::mem::take(&mut *l.borrow_mut()));
    let annotated = block_on(tail(Guard("g")));
    let annotated_log = LOG.with(|l| std::mem::take(&mut *l.borrow_mut()));
    assert_eq!((annotated, annotated_log), (plain, plain_log));
}

/// A guard held only as an unused argument keeps guarding until the future ends.
#[vortelle]
async fn hold(_permit: tokio::sync::OwnedSemaphorePermit, n: u32) -> u32 {
    yield_now().await;
    n
}

#[test]
fn an_unused_permit_is_held_while_the_future_runs() {
    let semaphore = Arc::new(tokio::sync::Semaphore::new(1));
    let permit = semaphore.clone().try_acquire_owned().unwrap();
    let future = hold(permit, 7);
    assert_eq!(semaphore.available_permits(), 0);
    assert_send(&future);
    assert_eq!(block_on(future), 7);
    assert_eq!(semaphore.available_permits(), 1);
}

/// A plain argument binding keeps `mut`, attributes and its place for the body.
#[vortelle]
async fn count_down(mut n: u32, #[allow(unused_variables)] unused: u8) -> u32 {
    while n > 3 {
        n -= 1;
    }
    n
}

#[test]
fn rebound_arguments_keep_mut_and_their_attributes() {
    assert_eq!(block_on(count_down(9, 0)), 3);
}

// ---------------------------------------------------------------------------
// The body is checked against the declared return type.

trait Shape: Send {
    fn area(&self) -> u32;
}
struct Square(u32);
impl Shape for Square {
    fn area(&self) -> u32 {
        self.0 * self.0
    }
}

async fn plain_make(n: u32) -> Box<dyn Shape> {
    if n == 0 {
        return Box::new(Square(1));
    }
    Box::new(Square(n))
}
#[vortelle]
async fn make(n: u32) -> Box<dyn Shape> {
    if n == 0 {
        return Box::new(Square(1));
    }
    if n > 100 {
        return make(n / 100).await;
    }
    Box::new(Square(n))
}

struct Named {
    name: String,
    bytes: Vec<u8>,
}

impl Named {
    async fn plain_name(&self, early: bool) -> &str {
        if early {
            return &self.name;
        }
        &self.name
    }
    #[vortelle]
    async fn name(&self, early: bool) -> &str {
        if early {
            return &self.name;
        }
        &self.name
    }
    async fn plain_bytes(&self) -> &[u8] {
        &self.bytes
    }
    #[vortelle]
    async fn bytes(&self) -> &[u8] {
        &self.bytes
    }
}

type BoxError = Box<dyn Error + Send + Sync>;

async fn plain_descend(n: u32) -> Result<u32, BoxError> {
    if n == 0 {
        return Err("bottom".into());
    }
    Ok(n)
}
#[vortelle]
async fn descend(n: u32) -> Result<u32, BoxError> {
    if n == 0 {
        return Err("bottom".into());
    }
    let below = descend(n - 1).await?;
    Ok(below + n)
}

#[vortelle]
async fn with_question_mark(text: &str) -> Result<u32, BoxError> {
    let n: u32 = text.parse()?;
    Ok(n)
}

#[test]
fn tails_and_returns_coerce_to_the_declared_type() {
    assert_eq!(block_on(make(0)).area(), block_on(plain_make(0)).area());
    assert_eq!(block_on(make(5)).area(), block_on(plain_make(5)).area());
    assert_eq!(block_on(make(500)).area(), 25);
    let n = Named {
        name: "tree".into(),
        bytes: vec![1, 2],
    };
    for early in [false, true] {
        assert_eq!(block_on(n.name(early)), block_on(n.plain_name(early)));
    }
    assert_eq!(block_on(n.bytes()), block_on(n.plain_bytes()));
    assert_eq!(
        block_on(descend(0)).unwrap_err().to_string(),
        block_on(plain_descend(0)).unwrap_err().to_string()
    );
    assert_eq!(block_on(descend(3)).unwrap_err().to_string(), "bottom");
    assert_eq!(block_on(with_question_mark("12")).unwrap(), 12);
    assert!(block_on(with_question_mark("x")).is_err());
}

// ---------------------------------------------------------------------------
// Receivers by value and with a type.

struct Chain<T> {
    value: T,
    next: Option<Box<Chain<T>>>,
}

impl<T: std::fmt::Display + Send + Sync> Chain<T> {
    async fn plain_show(self) -> String {
        self.value.to_string()
    }
    #[vortelle]
    async fn show(self) -> String {
        match self.next {
            Some(next) => format!("{} {}", self.value, next.show().await),
            None => self.value.to_string(),
        }
    }
    #[vortelle]
    async fn show_boxed(self: Box<Self>) -> String {
        match self.next {
            Some(next) => format!("{} {}", self.value, next.show_boxed().await),
            None => self.value.to_string(),
        }
    }
    #[vortelle]
    async fn show_ref(self: &Self) -> String {
        match &self.next {
            Some(next) => format!("{} {}", self.value, next.show_ref().await),
            None => self.value.to_string(),
        }
    }
    #[vortelle]
    async fn first(self: &Self) -> &T {
        &self.value
    }
}

impl<T: Send + Sync> Chain<T> {
    #[vortelle]
    async fn set_all(self: &mut Self, value: T)
    where
        T: Clone,
    {
        self.value = value.clone();
        if let Some(next) = &mut self.next {
            next.set_all(value).await;
        }
    }
}

struct Parser<'a> {
    input: &'a str,
}

impl<'a> Parser<'a> {
    async fn plain_rest(self) -> &'a str {
        self.input
    }
    #[vortelle]
    async fn rest(self) -> &'a str {
        match self.input.strip_prefix(' ') {
            Some(rest) => Parser { input: rest }.rest().await,
            None => self.input,
        }
    }
    // The future holds the `Rc`, so it cannot be `Send`, as with a plain `async fn`.
    #[vortelle(?Send)]
    async fn rest_rc(self: Rc<Self>) -> &'a str {
        self.input
    }
    #[vortelle]
    async fn rest_arc(self: Arc<Self>) -> &'a str {
        self.input
    }
    #[vortelle]
    async fn rest_pinned(self: Pin<Box<Self>>) -> &'a str {
        self.input
    }
}

/// `Unpin`, so a pinned borrow can reach its fields.
struct Countdown {
    left: u32,
    seen: Vec<u32>,
}

impl Countdown {
    #[vortelle]
    async fn run(mut self: Pin<&mut Self>) -> usize {
        if self.left == 0 {
            return self.seen.len();
        }
        let left = self.left;
        self.seen.push(left);
        self.left -= 1;
        yield_now().await;
        self.as_mut().run().await
    }
}

#[test]
fn receivers_by_value_and_typed_work_as_in_a_plain_async_fn() {
    let chain = || Chain {
        value: 1,
        next: Some(Box::new(Chain {
            value: 2,
            next: None,
        })),
    };
    assert_eq!(block_on(chain().show()), "1 2");
    assert_eq!(
        block_on(
            Chain {
                value: 3,
                next: None
            }
            .plain_show()
        ),
        "3"
    );
    assert_eq!(block_on(Box::new(chain()).show_boxed()), "1 2");
    assert_eq!(block_on(chain().show_ref()), "1 2");

    // A `T` that is itself a borrow needs no `T: 'static`.
    let (one, two) = (String::from("one"), String::from("two"));
    let borrowed = Chain {
        value: one.as_str(),
        next: Some(Box::new(Chain {
            value: two.as_str(),
            next: None,
        })),
    };
    assert_eq!(*block_on(borrowed.first()), "one");
    assert_eq!(block_on(borrowed.show()), "one two");

    let mut c = chain();
    block_on(c.set_all(9));
    assert_eq!((c.value, c.next.as_ref().map(|n| n.value)), (9, Some(9)));

    let text = String::from("  words");
    assert_eq!(block_on(Parser { input: &text }.rest()), "words");
    assert_eq!(block_on(Parser { input: &text }.plain_rest()), "  words");
    assert_eq!(
        block_on(Rc::new(Parser { input: &text }).rest_rc()),
        "  words"
    );
    assert_eq!(
        block_on(Arc::new(Parser { input: &text }).rest_arc()),
        "  words"
    );
    assert_eq!(
        block_on(Box::pin(Parser { input: &text }).rest_pinned()),
        "  words"
    );

    let mut countdown = Countdown {
        left: 3,
        seen: Vec::new(),
    };
    assert_eq!(block_on(Pin::new(&mut countdown).run()), 3);
    assert_eq!(countdown.seen, [3, 2, 1]);
}

// ---------------------------------------------------------------------------
// What an argument holds by value when there is no receiver to bound it:
// `Self`, and the impl block's type parameters.

struct Upgradable<'a, T> {
    value: &'a T,
}

impl<'a, T: Sync> Upgradable<'a, T> {
    async fn plain_upgrade(guard: Self) -> &'a T {
        guard.value
    }
    #[vortelle]
    async fn upgrade(guard: Self, depth: u32) -> &'a T {
        if depth == 0 {
            return guard.value;
        }
        Self::upgrade(guard, depth - 1).await
    }
}

struct Connection<T, B> {
    io: T,
    body: B,
}

impl<T: Send, B: Send> Connection<T, B> {
    async fn plain_handshake(io: T, body: B) -> Self {
        Connection { io, body }
    }
    #[vortelle]
    async fn handshake(io: T, body: B) -> Self {
        Connection { io, body }
    }
    #[vortelle]
    async fn collect(mut parts: Vec<T>, body: B) -> (usize, B) {
        if parts.is_empty() {
            return (0, body);
        }
        parts.pop();
        let (n, body) = Self::collect(parts, body).await;
        (n + 1, body)
    }
}

struct Removed;

impl Removed {
    // The receiver is configured away, and so is its capture.
    #[vortelle]
    async fn configured(#[cfg(any())] self, x: u8) -> u8 {
        x
    }
}

#[test]
fn arguments_held_by_value_outlive_the_future() {
    let value = String::from("borrowed");
    let up = || Upgradable { value: &value };
    assert_eq!(
        block_on(Upgradable::upgrade(up(), 2)),
        block_on(Upgradable::plain_upgrade(up()))
    );
    let plain = block_on(Connection::plain_handshake(1u8, "body"));
    let annotated = block_on(Connection::handshake(1u8, "body"));
    assert_eq!((annotated.io, annotated.body), (plain.io, plain.body));
    // The impl's parameters may be borrows themselves.
    let text = String::from("text");
    let f = Connection::<&str, &str>::collect(vec![&text, &text], &text);
    assert_send(&f);
    assert_eq!(block_on(f), (2, "text"));
    assert_eq!(block_on(Removed::configured(7)), 7);
}

// ---------------------------------------------------------------------------
// Generated names never clash with the user's.

#[vortelle]
async fn prefix<'life0>(a: &'life0 str, b: &str) -> usize {
    if b.is_empty() {
        return a.len();
    }
    prefix(a, &b[1..]).await + 1
}

struct Holder<'life0>(&'life0 str);

impl<'life0> Holder<'life0> {
    // `'life0` comes from the impl block: the attribute cannot see it
    // declared, but sees it written.
    #[vortelle]
    async fn joined(&self, other: &str, again: &'life0 str) -> String {
        format!("{}{other}{again}", self.0)
    }
}

#[test]
fn generated_lifetimes_skip_the_users_own() {
    assert_eq!(block_on(prefix("ab", "cde")), 5);
    let (a, b) = (String::from("a"), String::from("c"));
    let holder = Holder(&a);
    assert_eq!(block_on(holder.joined("b", &b)), "abc");
}

// The names the body binds for itself cannot be seen by the user's code, nor
// clash with the user's own of the same spelling.
#[vortelle]
#[allow(non_snake_case)]
async fn same_spelling((a, _): (u32, u32), __arg0: u32) -> u32 {
    let __ret = 100;
    if a == 0 {
        return __ret + __arg0;
    }
    same_spelling((a - 1, 0), __arg0).await + 1
}

#[test]
fn generated_bindings_are_invisible_to_the_body() {
    assert_eq!(block_on(same_spelling((2, 9), 5)), 107);
}
