// Argument borrows: elided ones get 'life0, 'life1, ...; written ones are
// recorded once; nested ones are left alone.
//---
async fn three(a: &T, b: &mut U, c: &T) {}
//---
async fn nested(x: &&u8, y: &[&str], z: Vec<&u8>) {}
//---
async fn written<'a>(x: &'a u8, y: &'a u8, z: &'static str, w: &u8) {}
//---
async fn user_life0<'life0>(x: &'life0 u8, y: &u8) {}
//---
async fn patterns((a, b): (&u8, u8), Point { x, .. }: &Point, [first, ..]: [&str; 2]) {}
//---
async fn output_untouched(x: &str) -> (&str, Option<&'static u8>) { (x, None) }
