// Generic parameters and where clauses: lifetimes print first, every type
// parameter outlives 'vortelle, new predicates follow the user's.
//---
async fn one<T>(x: T) -> T { x }
//---
async fn bounded<T: Clone + Send, U>(x: &T, y: U) where U: Into<T> {}
//---
async fn trailing<T,>(x: T) where T: Send, {}
//---
async fn consts<const N: usize>(x: [u8; N]) {}
//---
async fn mixed<'a, T: 'a, const N: usize = 3>(x: &'a [T; N], y: &T) -> usize { N }
//---
async fn higher<F>(f: F) where for<'a> F: Fn(&'a str) -> &'a str {}
