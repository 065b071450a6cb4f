//! Real items go through the attribute and come back as working functions:
//! methods with every receiver form, `unsafe` and `extern` markers, outer,
//! inner and doc attributes, generics with bounds and where clauses, const
//! generics, every kind of argument pattern, and items that a `macro_rules!`
//! macro writes from `ty`, `pat`, `vis`, `ident`, `lifetime` and `meta`
//! fragments. Each test calls the item and checks what it returns, so an item
//! that comes back wrong either fails to compile or gives a wrong value.

// An attribute that is lost on the way through turns one of these warnings
// into a compile error below.
#![deny(unused_variables, unused_mut)]

use futures::executor::block_on;
use std::fmt::Display;
use vortelle::vortelle;
use vortelle_tests::yield_now;

// ---- methods and receivers ------------------------------------------------

#[derive(Debug, Clone, PartialEq)]
struct Counter {
    count: u32,
}

impl Counter {
    #[vortelle]
    async fn new(start: u32) -> Self {
        yield_now().await;
        Counter { count: start }
    }

    #[vortelle]
    async fn get(&self) -> u32 {
        yield_now().await;
        self.count
    }

    #[vortelle]
    async fn add(&mut self, by: u32) -> u32 {
        yield_now().await;
        self.count += by;
        self.count
    }

    #[vortelle]
    async fn into_count(self) -> u32 {
        yield_now().await;
        self.count
    }

    #[vortelle]
    async fn incremented(mut self) -> Self {
        self.count += 1;
        self
    }

    #[vortelle]
    async fn unboxed(self: Box<Self>) -> u32 {
        yield_now().await;
        self.count
    }

    #[vortelle]
    async fn sum_with<'a>(&'a self, other: &'a Counter) -> u32 {
        self.count + other.count
    }

    #[vortelle]
    async fn add_through<'c>(&'c mut self, by: &u32) -> &'c mut Counter {
        self.count += *by;
        self
    }
}

#[test]
fn every_receiver_form() {
    block_on(async {
        let mut c = Counter::new(1).await;
        assert_eq!(c.get().await, 1);
        assert_eq!(c.add(4).await, 5);
        assert_eq!(c.sum_with(&Counter { count: 10 }).await, 15);
        assert_eq!(c.add_through(&2).await.count, 7);
        assert_eq!(c.clone().incremented().await, Counter { count: 8 });
        assert_eq!(Box::new(c.clone()).unboxed().await, 7);
        assert_eq!(c.into_count().await, 7);
    });
}

struct Wrapper<T> {
    inner: T,
}

impl<T: Clone + Send + Sync> Wrapper<T> {
    #[vortelle]
    async fn cloned(&self) -> T {
        yield_now().await;
        self.inner.clone()
    }
}

#[test]
fn method_of_a_generic_impl() {
    let w = Wrapper {
        inner: String::from("inside"),
    };
    assert_eq!(block_on(w.cloned()), "inside");
}

// ---- markers ------------------------------------------------------------

unsafe fn read_unchecked(values: &[u32], index: usize) -> u32 {
    *values.get_unchecked(index)
}

#[vortelle]
async unsafe fn unsafe_read(values: Vec<u32>, index: usize) -> u32 {
    yield_now().await;
    read_unchecked(&values, index)
}

#[vortelle]
#[allow(improper_ctypes_definitions)]
async extern "C" fn with_abi(x: u32) -> u32 {
    x * 2
}

#[vortelle]
#[allow(improper_ctypes_definitions)]
pub(crate) async unsafe extern "C" fn with_everything(x: u32) -> u32 {
    read_unchecked(&[x, x + 1], 1)
}

#[test]
fn unsafe_and_extern_markers_are_kept() {
    // Each call needs `unsafe` exactly when the function was declared unsafe.
    assert_eq!(block_on(unsafe { unsafe_read(vec![3, 4, 5], 2) }), 5);
    assert_eq!(block_on(with_abi(21)), 42);
    assert_eq!(block_on(unsafe { with_everything(9) }), 10);
}

// ---- attributes -----------------------------------------------------------

/// A doc comment before the attribute.
#[inline]
#[vortelle]
/// A doc comment after the attribute.
#[doc = "And one written as an attribute."]
#[must_use]
#[allow(clippy::needless_return)]
async fn documented() -> u32 {
    return 7;
}

// The lint attributes decide between compiling and failing: the later one
// wins, so they must come back in their written order.
#[vortelle]
#[deny(unused_variables)]
#[allow(unused_variables)]
async fn outer_lint_attributes() -> u32 {
    let unused = 1;
    2
}

#[vortelle]
async fn inner_lint_attributes() -> u32 {
    #![allow(unused_variables)]
    let unused = 1;
    3
}

#[vortelle]
#[cfg(any())]
async fn configured() -> u32 {
    1
}

#[vortelle]
#[cfg(all())]
async fn configured() -> u32 {
    2
}

#[test]
fn attributes_come_back_in_order() {
    assert_eq!(block_on(documented()), 7);
    assert_eq!(block_on(outer_lint_attributes()), 2);
    assert_eq!(block_on(inner_lint_attributes()), 3);
    assert_eq!(block_on(configured()), 2);
}

// ---- generics --------------------------------------------------------------

#[vortelle]
async fn largest<T>(items: Vec<T>) -> Option<T>
where
    T: PartialOrd + Send,
{
    let mut best: Option<T> = None;
    for item in items {
        yield_now().await;
        best = match best {
            Some(b) if b >= item => Some(b),
            _ => Some(item),
        };
    }
    best
}

#[vortelle]
async fn describe<T: Display + Sync, U>(value: &T, suffix: U) -> String
where
    U: AsRef<str> + Send,
    for<'x> &'x T: Display,
{
    yield_now().await;
    format!("{}{}", value, suffix.as_ref())
}

#[vortelle]
async fn pick<'a, T: Sync>(a: &'a T, b: &'a T, first: bool) -> &'a T {
    if first {
        a
    } else {
        b
    }
}

#[vortelle]
async fn sum_array<const N: usize>(values: [u32; N]) -> u32 {
    yield_now().await;
    values.iter().sum()
}

#[vortelle]
async fn first_of<T: Copy + Send, const N: usize>(values: [T; N]) -> Option<T> {
    values.first().copied()
}

#[vortelle]
async fn total<I>(iter: I) -> u32
where
    I: IntoIterator<Item = u32> + Send,
    I::IntoIter: Send,
{
    let mut sum = 0;
    for x in iter {
        yield_now().await;
        sum += x;
    }
    sum
}

#[test]
fn generics_bounds_and_where_clauses() {
    block_on(async {
        assert_eq!(largest(vec![3, 9, 2]).await, Some(9));
        assert_eq!(largest(Vec::<u8>::new()).await, None);
        assert_eq!(describe(&42, "!").await, "42!");
        assert_eq!(*pick(&1, &2, false).await, 2);
        assert_eq!(sum_array([1, 2, 3, 4]).await, 10);
        assert_eq!(sum_array([]).await, 0);
        assert_eq!(first_of(['a', 'b']).await, Some('a'));
        assert_eq!(total(vec![5, 6]).await, 11);
    });
}

// ---- argument patterns and argument types ---------------------------------

#[derive(Clone, Copy)]
struct Point {
    x: i32,
    y: i32,
}

struct Meters(f64);

#[vortelle]
async fn tuple_pattern((a, b): (u32, u32), (mut c, _): (u32, char)) -> u32 {
    yield_now().await;
    c += 1;
    a + b + c
}

#[vortelle]
async fn struct_pattern(Point { x, y }: Point, Point { x: other, .. }: Point) -> i32 {
    x * y + other
}

#[vortelle]
async fn tuple_struct_pattern(Meters(m): Meters) -> f64 {
    m * 2.0
}

#[vortelle]
async fn mutable_binding(mut x: u32, _: u32, _unused: u32) -> u32 {
    yield_now().await;
    x *= 10;
    x
}

#[vortelle]
async fn reference_pattern(&x: &u32, [first, .., last]: [u8; 4]) -> u32 {
    x + u32::from(first) + u32::from(last)
}

#[vortelle]
async fn attributed_argument(#[allow(unused_variables)] ignored: u32, used: u32) -> u32 {
    used
}

// Raw identifiers in the name, an argument and the body; the name recurses.
#[vortelle]
async fn r#match(r#type: u32, r#in: &str) -> String {
    if r#type == 0 {
        return r#in.to_string();
    }
    r#match(r#type - 1, r#in).await + "!"
}

#[vortelle]
async fn argument_types(
    strings: Vec<&str>,
    nested: &&u32,
    slice: &[u16],
    callback: &(dyn Fn(u32) -> u32 + Sync),
    pointer: fn(&u32) -> u32,
    boxed: Box<dyn Display + Send>,
) -> String {
    yield_now().await;
    format!(
        "{} {} {} {} {}",
        strings.join("+"),
        **nested,
        slice.len(),
        callback(pointer(&1)),
        boxed
    )
}

#[test]
fn argument_patterns() {
    block_on(async {
        assert_eq!(tuple_pattern((1, 2), (3, 'z')).await, 7);
        assert_eq!(
            struct_pattern(Point { x: 2, y: 3 }, Point { x: 4, y: 0 }).await,
            10
        );
        assert_eq!(tuple_struct_pattern(Meters(1.5)).await, 3.0);
        assert_eq!(mutable_binding(4, 5, 6).await, 40);
        assert_eq!(reference_pattern(&1, [2, 0, 0, 3]).await, 6);
        assert_eq!(attributed_argument(0, 8).await, 8);
        assert_eq!(r#match(2, "in").await, "in!!");
        let doubled = |x| x * 2;
        let text = argument_types(
            vec!["a", "b"],
            &&5,
            &[1, 2, 3],
            &doubled,
            |x| *x + 1,
            Box::new('!'),
        )
        .await;
        assert_eq!(text, "a+b 5 3 4 !");
    });
}

// ---- items written by macro_rules! -----------------------------------------

macro_rules! pattern_and_type {
    ($vis:vis $name:ident($p:pat, $t:ty) -> $ret:ty { $($body:tt)* }) => {
        #[vortelle]
        $vis async fn $name($p: $t) -> $ret {
            yield_now().await;
            $($body)*
        }
    };
}

pattern_and_type!(pub(crate) pair_sum((a, b), (u64, u64)) -> u64 { a + b });
pattern_and_type!(text_len(s, &str) -> usize { s.len() });
pattern_and_type!(first_byte([x, ..], &[u8; 3]) -> u8 { *x });
pattern_and_type!(point_x(Point { x, .. }, Point) -> i32 { x });

macro_rules! with_lifetime {
    ($name:ident, $lt:lifetime) => {
        #[vortelle]
        async fn $name<$lt>(a: &$lt str, b: &$lt str) -> &$lt str
        where
            'static: $lt,
        {
            if a.len() >= b.len() {
                a
            } else {
                b
            }
        }
    };
}

with_lifetime!(longer, 'a);

macro_rules! with_attributes {
    ($(#[$meta:meta])* $name:ident => $value:expr) => {
        $(#[$meta])*
        #[vortelle]
        async fn $name() -> u32 {
            $value
        }
    };
}

with_attributes!(#[doc = "Written by a macro."] #[inline] #[allow(clippy::identity_op)] from_meta => 6 * 1);

#[test]
fn items_from_macro_fragments() {
    block_on(async {
        assert_eq!(pair_sum((2, 3)).await, 5);
        assert_eq!(text_len("four").await, 4);
        assert_eq!(first_byte(&[9, 8, 7]).await, 9);
        assert_eq!(point_x(Point { x: -1, y: 1 }).await, -1);
        assert_eq!(longer("ab", "abc").await, "abc");
        assert_eq!(from_meta().await, 6);
    });
}

// ---- bodies ------------------------------------------------------------------

#[vortelle]
async fn empty_body() {}

#[vortelle]
async fn early_return(n: u32) -> &'static str {
    if n == 0 {
        return "zero";
    }
    yield_now().await;
    "other"
}

#[vortelle]
async fn question_mark(text: String) -> Result<u32, std::num::ParseIntError> {
    let n: u32 = text.trim().parse()?;
    Ok(n + 1)
}

#[test]
fn bodies() {
    block_on(async {
        let () = empty_body().await;
        assert_eq!(early_return(0).await, "zero");
        assert_eq!(early_return(1).await, "other");
        assert_eq!(question_mark(" 41 ".into()).await, Ok(42));
        assert!(question_mark("x".into()).await.is_err());
    });
}
