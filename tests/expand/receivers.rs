// Every receiver form: only a reference receiver written without a lifetime
// is changed.
//---
async fn by_value(self) {}
//---
async fn by_mut_value(mut self) {}
//---
async fn by_ref(&self) {}
//---
async fn by_mut_ref(&mut self, n: u32) -> u32 { n }
//---
async fn written<'a>(&'a self, other: &'a Self) -> bool { true }
//---
async fn boxed(self: Box<Self>) {}
//---
async fn typed_ref(self: &Self) {}
//---
async fn pinned(mut self: Pin<&mut Self>) {}
//---
/// A tree walked through `&self`.
pub async fn sum(&self) -> u64 {
    let mut total = self.value;
    for child in &self.children {
        total += child.sum().await;
    }
    total
}
