// The attribute's arguments choose the future's auto-trait bounds.
//---
async fn plain() {}
//--- args: ?Send
async fn local(rc: Rc<u8>) {}
//--- args: Sync
async fn shared() {}
//--- args: ?Send, Sync
async fn both() {}
//--- args: Sync, ?Send,
async fn trailing_comma() {}
//--- args: Send
async fn needs_question_mark() {}
//--- args: ?Send, ?Send
async fn duplicate() {}
//--- args: Sync, ?Send, Sync
async fn too_many() {}
//---
fn not_async() {}
//---
struct NotAFunction;
