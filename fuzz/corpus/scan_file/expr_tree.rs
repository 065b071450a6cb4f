//! An expression tree evaluated through `Box<dyn Node>`.
use std::sync::Arc;

/// What every node of the tree can do.
#[vortelle]
pub trait Node: Send + Sync {
    /// Evaluates the node; `#[vortelle]` in a doc is only text.
    async fn eval(&self, ctx: &Ctx) -> i64;

    #[vortelle(?Send)]
    async fn describe(&self) -> String {
        String::from("node")
    }

    const NAME: &'static str = "node";
    type Out;
    fn arity(&self) -> usize { 0 }
}

pub struct Add(Box<dyn Node<Out = ()>>, Box<dyn Node<Out = ()>>);

#[vortelle]
impl Node for Add {
    type Out = ();
    async fn eval(&self, ctx: &Ctx) -> i64 {
        self.0.eval(ctx).await + self.1.eval(ctx).await
    }
    /* #[vortelle] in a block comment */
    fn arity(&self) -> usize { 2 }
}

fn main() {
    let s = "#[vortelle] impl Node for Str {}";
    let r = r#"#[vortelle] trait "Q" {}"#;
    let c = '{';
    let l: &'static str = s;
    println!("{} {} {}", s, r, c);
}
