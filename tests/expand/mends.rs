// impl Trait arguments, higher-ranked callbacks, lifetimes outside
// references, and the lint allowed when a named lifetime meets an elided
// output.
//---
async fn walk(label: impl AsRef<str> + Send, n: u32) -> usize { 0 }
//---
async fn bytes(it: impl Iterator<Item = &u8> + Send) {}
//---
async fn callbacks(f: fn(&u8) -> u8, g: Box<dyn Fn(&str) -> bool + Send>, h: &(dyn for<'a> Fn(&'a str) -> &'a str + Sync)) {}
//---
async fn placeholders<'a>(x: &'_ str, y: Cow<'_, str>, z: Cow<'a, str>, w: Box<dyn Display + '_>) {}
//---
async fn name(&self) -> &str { &self.name }
