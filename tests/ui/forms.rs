// The return forms: a second one is an error at the argument that gives it,
// and the item is still expanded in the first, so its callers compile. Then
// what rustc says where a form does not fit: a future that is not `Send`
// where one is needed, and a given lifetime that what the future holds does
// not outlive.
use std::rc::Rc;
use vortelle::vortelle;

trait Walk {
    async fn walk(&self) -> u32;
}

struct Leaf;

impl Walk for Leaf {
    #[vortelle(impl, impl)]
    async fn walk(&self) -> u32 {
        1
    }
}

#[vortelle('a, 'b)]
async fn two_lifetimes<'a>(x: &'a u8) -> u8 {
    *x
}

#[vortelle(impl, '_)]
async fn both(x: &u8) -> u8 {
    *x
}

#[vortelle(impl, ?Send)]
async fn hold<T: Clone>(t: T, n: u32) -> T {
    if n == 0 { t } else { hold(t.clone(), n - 1).await }
}

fn assert_send<T: Send>(_: T) {}

#[vortelle('static)]
async fn escapes(x: &u8) -> u8 {
    *x
}

#[vortelle('_)]
async fn which(x: &u8, y: &u8) -> u8 {
    *x + *y
}

fn main() {
    let _ = Leaf.walk();
    let _ = two_lifetimes(&1);
    let _ = both(&1);
    assert_send(hold(1u32, 1));
    assert_send(hold(Rc::new(1u8), 1));
}
