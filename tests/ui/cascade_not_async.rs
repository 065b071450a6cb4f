// An item that is not an `async fn` gets the attribute's error alone: the item is still emitted as written, so every use of it below
// compiles. (Were the items left out, the method calls would be E0599, the
// impl of `Walk` E0046 and the impl of `Visit` E0407; rustc keeps quiet about
// the rest either way.)

use vortelle::vortelle;

#[derive(Debug, Default)]
struct Counter {
    count: u32,
}

impl Counter {
    #[vortelle]
    fn bump(&mut self) -> u32 {
        self.count += 1;
        self.count
    }

    #[vortelle(?Send)]
    pub fn with_arguments<T: Clone>(&self, value: &T) -> T {
        value.clone()
    }
}

trait Walk {
    fn walk(&self) -> u32;
}

impl Walk for Counter {
    #[vortelle]
    fn walk(&self) -> u32 {
        self.count
    }
}

#[vortelle]
fn plain(n: u32) -> u32 {
    n + 1
}

#[vortelle]
#[derive(Debug)]
struct Label(&'static str);

#[vortelle(Bogus)]
enum Shape {
    Square(u32),
}

trait Visit {
    // A plain declaration without a body: the trait keeps it as written.
    #[vortelle]
    fn visit(&self) -> u32;
}

impl Visit for Counter {
    fn visit(&self) -> u32 {
        self.count
    }
}

fn main() {
    let mut counter = Counter::default();
    let _ = counter.visit();
    let Shape::Square(side) = Shape::Square(plain(1));
    let _ = counter.bump() + counter.walk() + counter.with_arguments(&side);
    println!("{counter:?} {:?}", Label("done"));
}
