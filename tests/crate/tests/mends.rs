//! Argument shapes whose plain rewrite would not compile: `impl Trait`
//! arguments, callbacks that take a borrow of any lifetime, and lifetimes
//! carried outside references. Each function recurses, so the boxed future is
//! really needed, and each is called with borrows of local values.

use futures::executor::block_on;
use std::borrow::Cow;
use std::fmt::Display;
use vortelle::vortelle;
use vortelle_tests::{assert_send, yield_now};

// ---------------------------------------------------------------------------
// `impl Trait` arguments are anonymous type parameters: they must outlive the
// future like named ones.

#[vortelle]
async fn label_len(label: impl AsRef<str> + Send + Sync, n: u32) -> usize {
    if n == 0 {
        return label.as_ref().len();
    }
    yield_now().await;
    label_len(label, n - 1).await
}

#[vortelle]
async fn sum_bytes(mut bytes: impl Iterator<Item = &u8> + Send, acc: u32) -> u32 {
    match bytes.next() {
        Some(b) => sum_bytes(bytes, acc + u32::from(*b)).await,
        None => acc,
    }
}

#[vortelle(?Send)]
async fn join_all(items: Vec<impl Display>, sep: impl Display + Clone) -> String {
    let mut out = String::new();
    for (i, item) in items.iter().enumerate() {
        if i > 0 {
            out += &sep.to_string();
        }
        out += &item.to_string();
    }
    out
}

#[test]
fn impl_trait_arguments() {
    let owned = String::from("seven!!");
    assert_eq!(block_on(label_len(owned.as_str(), 3)), 7);
    let fut = label_len(String::from("abc"), 2);
    assert_send(&fut);
    assert_eq!(block_on(fut), 3);

    let data = vec![1u8, 2, 3, 4];
    assert_eq!(block_on(sum_bytes(data.iter(), 0)), 10);
    assert_eq!(block_on(join_all(vec![1, 2, 3], ", ")), "1, 2, 3");
}

// ---------------------------------------------------------------------------
// Callbacks that accept a borrow of any lifetime keep accepting any.

#[vortelle]
async fn apply_n(f: fn(&u8) -> u8, x: u8, n: u32) -> u8 {
    if n == 0 {
        return x;
    }
    let local = x;
    apply_n(f, f(&local), n - 1).await
}

#[vortelle]
async fn count_matching(
    pred: Box<dyn Fn(&str) -> bool + Send>,
    words: Vec<String>,
    i: usize,
) -> usize {
    if i == words.len() {
        return 0;
    }
    let here = usize::from(pred(&words[i]));
    let word = words[i].clone();
    let _ = pred(word.as_str());
    here + count_matching(pred, words, i + 1).await
}

#[vortelle]
async fn trim_n(f: &(dyn for<'a> Fn(&'a str) -> &'a str + Sync), text: String, n: u32) -> String {
    if n == 0 {
        return text;
    }
    let local = text.clone();
    let trimmed = f(&local).to_string();
    trim_n(f, trimmed, n - 1).await
}

fn next(x: &u8) -> u8 {
    x + 1
}

fn chop(s: &str) -> &str {
    &s[..s.len().saturating_sub(1)]
}

#[test]
fn higher_ranked_callbacks() {
    assert_eq!(block_on(apply_n(next, 1, 4)), 5);
    let words = vec![
        "apple".to_string(),
        "avocado".to_string(),
        "banana".to_string(),
    ];
    assert_eq!(
        block_on(count_matching(
            Box::new(|w: &str| w.starts_with('a')),
            words,
            0
        )),
        2
    );
    assert_eq!(
        block_on(trim_n(&chop, "recursion".to_string(), 3)),
        "recurs"
    );
}

// ---------------------------------------------------------------------------
// Lifetimes written with `'_`, and borrows carried in a path's arguments.

#[vortelle]
async fn count_down(text: &'_ str, n: usize) -> usize {
    if n == 0 {
        return text.len();
    }
    count_down(text, n - 1).await
}

#[vortelle]
async fn cow_len(text: Cow<'_, str>, n: usize) -> usize {
    if n == 0 {
        return text.len();
    }
    cow_len(text, n - 1).await
}

#[vortelle]
async fn cow_first<'a>(text: Cow<'a, str>, n: usize) -> Cow<'a, str> {
    if n == 0 {
        return text;
    }
    cow_first(text, n - 1).await
}

struct Ctx<'a> {
    name: &'a str,
}

struct Walker<'a> {
    prefix: &'a str,
}

impl<'a> Walker<'a> {
    #[vortelle]
    async fn describe(&self, other: Ctx<'a>, depth: u32) -> String {
        if depth == 0 {
            return format!("{}{}", self.prefix, other.name);
        }
        self.describe(other, depth - 1).await
    }
}

#[test]
fn lifetimes_outside_references() {
    let local = String::from("four");
    assert_eq!(block_on(count_down(&local, 3)), 4);
    assert_eq!(block_on(cow_len(Cow::Borrowed(local.as_str()), 2)), 4);
    assert_eq!(
        block_on(cow_first(Cow::Borrowed(local.as_str()), 2)),
        "four"
    );
    let prefix = String::from("> ");
    let name = String::from("ctx");
    let walker = Walker { prefix: &prefix };
    assert_eq!(block_on(walker.describe(Ctx { name: &name }, 2)), "> ctx");
}
