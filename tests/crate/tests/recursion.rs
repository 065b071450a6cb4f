//! Async functions that call themselves, directly, through each other and
//! through methods with every receiver form. Without the attribute none of
//! these compiles ("recursion in an async fn requires boxing").

use futures::executor::block_on;
use std::future::Future;
use std::pin::Pin;
use vortelle::vortelle;
use vortelle_tests::yield_now;

#[vortelle]
async fn fib(n: u64) -> u64 {
    if n < 2 {
        n
    } else {
        fib(n - 1).await + fib(n - 2).await
    }
}

#[test]
fn direct_recursion() {
    let expected = [0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55];
    for (n, want) in expected.iter().enumerate() {
        assert_eq!(block_on(fib(n as u64)), *want, "fib({n})");
    }
    assert_eq!(block_on(fib(20)), 6765);
}

#[vortelle]
async fn countdown(n: u32) -> u32 {
    if n == 0 {
        return 0;
    }
    yield_now().await;
    1 + countdown(n - 1).await
}

#[test]
fn deep_recursion_with_suspensions() {
    assert_eq!(block_on(countdown(1000)), 1000);
}

#[vortelle]
async fn is_even(n: u32) -> bool {
    if n == 0 {
        true
    } else {
        is_odd(n - 1).await
    }
}

#[vortelle]
async fn is_odd(n: u32) -> bool {
    if n == 0 {
        false
    } else {
        yield_now().await;
        is_even(n - 1).await
    }
}

// One boxed function in a cycle is enough: the plain one's future holds a
// box, not the other future.
async fn plain_collatz_steps(n: u64) -> u32 {
    if n == 1 {
        0
    } else if n % 2 == 0 {
        1 + boxed_collatz_steps(n / 2).await
    } else {
        1 + boxed_collatz_steps(3 * n + 1).await
    }
}

#[vortelle]
async fn boxed_collatz_steps(n: u64) -> u32 {
    plain_collatz_steps(n).await
}

#[test]
fn mutual_recursion() {
    for n in 0..20 {
        assert_eq!(block_on(is_even(n)), n % 2 == 0, "is_even({n})");
        assert_eq!(block_on(is_odd(n)), n % 2 == 1, "is_odd({n})");
    }
    assert_eq!(block_on(plain_collatz_steps(27)), 111);
}

#[derive(Debug, Clone, PartialEq)]
struct Tree {
    value: u32,
    children: Vec<Tree>,
}

fn leaf(value: u32) -> Tree {
    Tree {
        value,
        children: Vec::new(),
    }
}

fn node(value: u32, children: Vec<Tree>) -> Tree {
    Tree { value, children }
}

fn sample() -> Tree {
    node(
        1,
        vec![
            node(2, vec![leaf(4), leaf(5)]),
            leaf(3),
            node(6, vec![node(7, vec![leaf(8)])]),
        ],
    )
}

impl Tree {
    #[vortelle]
    async fn sum(&self) -> u32 {
        let mut total = self.value;
        for child in &self.children {
            yield_now().await;
            total += child.sum().await;
        }
        total
    }

    #[vortelle]
    async fn depth(&self) -> usize {
        let mut deepest = 0;
        for child in self.children.iter() {
            deepest = deepest.max(child.depth().await);
        }
        deepest + 1
    }

    #[vortelle]
    async fn count_matching(&self, wanted: &(dyn Fn(u32) -> bool + Sync)) -> usize {
        let mut count = usize::from(wanted(self.value));
        for child in &self.children {
            count += child.count_matching(wanted).await;
        }
        count
    }

    #[vortelle]
    async fn scale(&mut self, factor: u32) {
        self.value *= factor;
        for child in &mut self.children {
            yield_now().await;
            child.scale(factor).await;
        }
    }

    #[vortelle]
    async fn into_values(self: Box<Self>, out: &mut Vec<u32>) {
        out.push(self.value);
        for child in self.children {
            Box::new(child).into_values(out).await;
        }
    }

    #[vortelle]
    async fn into_mirror(self) -> Tree {
        let mut children = Vec::new();
        for child in self.children.into_iter().rev() {
            children.push(child.into_mirror().await);
        }
        Tree {
            value: self.value,
            children,
        }
    }
}

#[test]
fn tree_through_shared_reference() {
    let tree = sample();
    block_on(async {
        assert_eq!(tree.sum().await, 36);
        assert_eq!(tree.depth().await, 4);
        assert_eq!(tree.count_matching(&|v| v % 2 == 0).await, 4);
    });
}

#[test]
fn tree_through_mutable_reference() {
    let mut tree = sample();
    block_on(tree.scale(10));
    assert_eq!(block_on(tree.sum()), 360);
    assert_eq!(tree.children[2].children[0].children[0].value, 80);
}

#[test]
fn tree_through_box_and_value() {
    let mut values = Vec::new();
    block_on(Box::new(sample()).into_values(&mut values));
    assert_eq!(values, [1, 2, 4, 5, 3, 6, 7, 8]);

    let mirror = block_on(sample().into_mirror());
    assert_eq!(mirror.children[0].value, 6);
    assert_eq!(block_on(block_on(mirror.into_mirror()).sum()), 36);
}

// Generic recursion: a type parameter and a where clause, both bounded by
// the future's lifetime.
#[vortelle]
async fn collect_into<T>(tree: &GenericTree<T>, out: &mut Vec<T>)
where
    T: Clone + Send + Sync,
{
    out.push(tree.value.clone());
    for child in &tree.children {
        collect_into(child, out).await;
    }
}

#[vortelle]
async fn fold<T, A, F>(tree: &GenericTree<T>, init: A, f: &F) -> A
where
    T: Sync,
    A: Send,
    F: Fn(A, &T) -> A + Sync,
{
    let mut acc = f(init, &tree.value);
    for child in &tree.children {
        acc = fold(child, acc, f).await;
    }
    acc
}

struct GenericTree<T> {
    value: T,
    children: Vec<GenericTree<T>>,
}

#[test]
fn generic_recursion_with_where_clauses() {
    let tree = GenericTree {
        value: "a",
        children: vec![
            GenericTree {
                value: "b",
                children: vec![GenericTree {
                    value: "c",
                    children: vec![],
                }],
            },
            GenericTree {
                value: "d",
                children: vec![],
            },
        ],
    };
    let mut out = Vec::new();
    block_on(collect_into(&tree, &mut out));
    assert_eq!(out, ["a", "b", "c", "d"]);
    let joined = block_on(fold(&tree, String::new(), &|acc: String, v: &&str| {
        acc + *v
    }));
    assert_eq!(joined, "abcd");
}

// A trait whose method returns the boxed future directly, written with the
// lifetime names that the attribute generates, so that an implementation can
// use the attribute and the tree can be walked through trait objects.
trait Shape: Sync {
    fn area<'life_self, 'vortelle>(
        &'life_self self,
    ) -> Pin<Box<dyn Future<Output = u32> + 'vortelle + Send>>
    where
        'life_self: 'vortelle;
}

struct Square(u32);

struct Group(Vec<Box<dyn Shape>>);

impl Shape for Square {
    #[vortelle]
    async fn area(&self) -> u32 {
        self.0 * self.0
    }
}

impl Shape for Group {
    #[vortelle]
    async fn area(&self) -> u32 {
        let mut total = 0;
        for shape in &self.0 {
            total += shape.area().await;
        }
        total
    }
}

#[test]
fn recursion_through_trait_objects() {
    let shapes = Group(vec![
        Box::new(Square(2)),
        Box::new(Group(vec![Box::new(Square(3)), Box::new(Group(vec![]))])),
    ]);
    assert_eq!(block_on(shapes.area()), 13);
}

macro_rules! recursive_sum {
    ($name:ident, $t:ty) => {
        #[vortelle]
        async fn $name(values: &[$t]) -> $t {
            match values {
                [] => 0,
                [first, rest @ ..] => *first + $name(rest).await,
            }
        }
    };
}

recursive_sum!(sum_u8, u8);
recursive_sum!(sum_i64, i64);

#[test]
fn recursion_in_macro_generated_functions() {
    assert_eq!(block_on(sum_u8(&[1, 2, 3])), 6);
    assert_eq!(block_on(sum_i64(&[-5, 10, 100])), 105);
}
