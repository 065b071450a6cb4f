//! Encoding: the compiler's token streams flattened into the input buffer,
//! with the compiler's handles kept by span index for the way back.

use super::*;
use proc_macro::{Delimiter, Group, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;

/// The role of a span index: what it stands for, so that a Kept record (an
/// input tree the core hands back unchanged) can be answered with the
/// compiler's own tree.
/// Handing back an input group keeps what no rebuilt group can carry: the
/// separate spans of its two delimiters, and for an invisible group from a
/// `macro_rules!` fragment, the fact that it stands for one expression or
/// type (a rebuilt one would let `$e * 3` with `$e = 1 + 2` become
/// `1 + 2 * 3`).
#[derive(Clone, Copy, PartialEq, Eq)]
pub(super) enum SpanRole {
    Nothing,
    /// An input token or group, kept in the encoder's `trees`.
    Tree,
    /// The body's statements, sent as the placeholder with this span.
    Body,
    /// The opening delimiter of the group at the index before: its span is
    /// asked of the compiler only if the output uses it (an error pointing
    /// there), which saves a bridge call per input group.
    OpenDelimiter,
}

/// The input as the core sees it, with what each span index stands for:
/// plain data, so that everything decided about the output can be tested
/// without a compiler.
pub(crate) struct Input {
    pub(super) records: Vec<Record>,
    pub(super) text: String,
    /// By span index; starts with the call site and the mixed site.
    pub(super) roles: Vec<SpanRole>,
}

impl Input {
    pub(super) fn new() -> Input {
        Input {
            records: Vec::new(),
            text: String::new(),
            roles: vec![SpanRole::Nothing, SpanRole::Nothing],
        }
    }

    pub(super) fn n_records(&self) -> usize {
        self.records.len()
    }

    /// A new span index.
    pub(super) fn span(&mut self) -> u32 {
        self.roles.push(SpanRole::Nothing);
        (self.roles.len() - 1) as u32
    }

    /// Appends a record whose text, if any, is `text`.
    pub(super) fn push(&mut self, kind: Kind, flag: bool, ch: u8, span: u32, a: u32, text: &str) {
        let (a, b) = match kind {
            Kind::Ident | Kind::Literal => {
                let offset = self.text.len() as u32;
                self.text.push_str(text);
                (offset, text.len() as u32)
            }
            Kind::Punct | Kind::Open | Kind::Close | Kind::Kept | Kind::Text => (a, 0),
        };
        self.record(kind, flag, ch, span, a, b);
    }

    /// Appends a record; each field `kind` does not use must be 0.
    pub(super) fn record(&mut self, kind: Kind, flag: bool, ch: u8, span: u32, a: u32, b: u32) {
        self.records.push(Record {
            kind: kind as u8,
            flag: flag as u8,
            ch,
            reserved: 0,
            span,
            a,
            b,
        });
    }

    /// The input buffer for the core: the header, the records of the
    /// arguments (the first `n_args`) and of the item, and the text.
    pub(super) fn finish(&self, n_args: usize) -> Result<Vec<u8>, String> {
        let too_large = || "internal error in vortelle: the item is too large".to_string();
        let n_records = u32::try_from(self.n_records()).map_err(|_| too_large())?;
        let n_args = u32::try_from(n_args).map_err(|_| too_large())?;
        let text_len = u32::try_from(self.text.len()).map_err(|_| too_large())?;
        if self.roles.len() > u32::MAX as usize || n_args > n_records {
            return Err(too_large());
        }
        let records = Record::bytes(&self.records);
        let header = InputHeader {
            magic: MAGIC,
            version: VERSION,
            n_args,
            n_item: n_records - n_args,
            text_len,
        };
        let mut buffer = Vec::with_capacity(HEADER_SIZE + records.len() + self.text.len());
        // SAFETY: the header is five u32 without padding.
        buffer.extend_from_slice(unsafe {
            std::slice::from_raw_parts((&header as *const InputHeader).cast::<u8>(), HEADER_SIZE)
        });
        buffer.extend_from_slice(records);
        buffer.extend_from_slice(self.text.as_bytes());
        Ok(buffer)
    }

    /// Whether the records from `first` on, the item before its last brace
    /// group, head a trait or impl block: `trait` or `impl` comes before any
    /// `fn` among their top-level words. A function's signature holds
    /// neither outside its groups before `fn`. Read from what is encoded
    /// already, which costs no call to the compiler.
    pub(super) fn heads_a_block(&self, first: usize) -> bool {
        let mut depth = 0usize;
        let mut k = first;
        while k < self.records.len() {
            let r = &self.records[k];
            k += 1;
            if r.kind == Kind::Open as u8 {
                depth += 1;
            } else if r.kind == Kind::Close as u8 {
                depth = depth.saturating_sub(1);
            } else if depth == 0 && r.kind == Kind::Ident as u8 && r.flag == 0 {
                match r.text(&self.text) {
                    Some("fn") => return false,
                    Some("trait" | "impl") => return true,
                    _ => {}
                }
            }
        }
        false
    }

    /// The span index of an input identifier spelt `word`, raw or not.
    pub(super) fn find_ident(&self, word: &str, raw: u8) -> Option<u32> {
        let mut found = None;
        for r in &self.records {
            if r.kind == Kind::Ident as u8 && r.flag == raw && r.text(&self.text) == Some(word) {
                found = Some(r.span);
                break;
            }
        }
        found
    }
}

/// Builds the input, and keeps the compiler's handles by span index.
pub(crate) struct Encoder {
    pub(super) input: Input,
    pub(super) spans: Vec<Span>,
    /// The input token or group at each span index, to hand back whole.
    pub(super) trees: Vec<Option<TokenTree>>,
    /// The span index of the item's body (its group is in `trees`), and
    /// its statements when inner attributes come before them (otherwise
    /// they are the whole body's stream).
    pub(super) body: Option<(u32, Option<TokenStream>)>,
}

/// A group being encoded: the rest of its stream, and what its Close needs.
pub(super) struct OpenGroup {
    rest: proc_macro::token_stream::IntoIter,
    group: Group,
    span: u32,
    delim: u8,
}

impl Encoder {
    pub(crate) fn new() -> Encoder {
        Encoder {
            input: Input::new(),
            spans: vec![Span::call_site(), Span::mixed_site()],
            trees: vec![None, None],
            body: None,
        }
    }

    pub(super) fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        self.trees.push(None);
        self.input.span()
    }

    /// Appends the records of the attribute's arguments; returns how many.
    pub(crate) fn args(&mut self, args: TokenStream) -> usize {
        self.trees(&mut args.into_iter()).0
    }

    /// Appends the item's records like a stream's, except that the
    /// statements of its body (the last token tree, a brace group) go as one
    /// placeholder: the core only moves them, so flattening and rebuilding
    /// them would be wasted crossings. Inner attributes stay visible. A
    /// trait or impl block goes whole: its braces hold the items the core
    /// rewrites. Returns how many records lie outside the body.
    pub(crate) fn item(&mut self, item: TokenStream) -> usize {
        let mut trees: Vec<TokenTree> = item.into_iter().collect();
        // Taken out, not cloned: a clone and a drop of a group are two
        // bridge calls.
        let body = match trees.pop() {
            Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
            last => {
                trees.extend(last);
                return self.trees(&mut trees.into_iter()).1;
            }
        };
        let first = self.input.n_records();
        let (_, outside) = self.trees(&mut trees.into_iter());
        if self.input.heads_a_block(first) {
            // Every method's signature in it is parsed: all of it counts.
            let (inside, _) = self.trees(&mut std::iter::once(TokenTree::Group(body)));
            return outside + inside;
        }
        let mut inner: Vec<TokenTree> = body.stream().into_iter().collect();
        // Leading `#![..]` are the item's: keep them as tokens.
        let mut k = 0;
        while let [
            TokenTree::Punct(p),
            TokenTree::Punct(q),
            TokenTree::Group(a),
            ..,
        ] = &inner[k..]
        {
            if p.as_char() != '#' || q.as_char() != '!' || a.delimiter() != Delimiter::Bracket {
                break;
            }
            k += 3;
        }
        let has_statements = inner.len() > k;
        let (span, delim) = self.open(&body);
        let statements = if k > 0 {
            let rest = inner.split_off(k);
            self.trees(&mut inner.into_iter());
            Some(rest)
        } else {
            forget_handles(inner);
            None
        };
        if has_statements {
            let placeholder = self.span(body.span());
            self.input.roles[placeholder as usize] = SpanRole::Body;
            self.input
                .push(Kind::Ident, false, 0, placeholder, 0, BODY_PLACEHOLDER);
        }
        let statements = statements.map(|rest| rest.into_iter().collect());
        self.close(body, span, delim);
        self.body = Some((span, statements));
        outside + 1
    }

    /// Appends the records of `trees`; returns how many there were and how
    /// many of them lie outside top-level brace groups (each of which counts
    /// as one). `dyn`: one instance to compile, whatever the caller iterates.
    pub(super) fn trees(&mut self, trees: &mut dyn Iterator<Item = TokenTree>) -> (usize, usize) {
        let first = self.input.n_records();
        let mut outside = 0;
        for tree in trees {
            let before = self.input.n_records();
            match tree {
                TokenTree::Group(group) => {
                    let brace = group.delimiter() == Delimiter::Brace;
                    self.group(group);
                    outside += if brace {
                        1
                    } else {
                        self.input.n_records() - before
                    };
                }
                leaf => {
                    self.leaf(leaf);
                    outside += 1;
                }
            }
        }
        (self.input.n_records() - first, outside)
    }

    /// Appends a group's records. Walks with an explicit stack: a body can
    /// hold 100,000 nested groups.
    pub(super) fn group(&mut self, group: Group) {
        let mut stack = vec![self.open_group(group)];
        while let Some(top) = stack.last_mut() {
            match top.rest.next() {
                Some(TokenTree::Group(inner)) => {
                    let inner = self.open_group(inner);
                    stack.push(inner);
                }
                Some(leaf) => self.leaf(leaf),
                None => {
                    if let Some(g) = stack.pop() {
                        self.close(g.group, g.span, g.delim);
                    }
                }
            }
        }
    }

    pub(super) fn open_group(&mut self, group: Group) -> OpenGroup {
        let (span, delim) = self.open(&group);
        OpenGroup {
            rest: group.stream().into_iter(),
            group,
            span,
            delim,
        }
    }

    /// A group's Open record; returns its span index and delimiter code,
    /// for `close`.
    pub(super) fn open(&mut self, group: &Group) -> (u32, u8) {
        let delim = DELIMITERS
            .iter()
            .position(|&d| d == group.delimiter())
            .unwrap_or(DELIMITER_NONE as usize) as u8;
        let span = self.span(group.span());
        let open_span = self.span(Span::call_site());
        self.input.roles[open_span as usize] = SpanRole::OpenDelimiter;
        self.input
            .push(Kind::Open, false, delim, span, open_span, "");
        (span, delim)
    }

    pub(super) fn close(&mut self, group: Group, span: u32, delim: u8) {
        self.input.push(Kind::Close, false, delim, span, 0, "");
        self.input.roles[span as usize] = SpanRole::Tree;
        self.trees[span as usize] = Some(group.into());
    }

    /// Appends a token's record, with its tree and span at a new span
    /// index. The text goes straight into the input's text, without a string
    /// of its own: this runs once per input token, at opt-level 0.
    pub(super) fn leaf(&mut self, tree: TokenTree) {
        let span = self.input.roles.len() as u32;
        self.spans.push(tree.span());
        let text = &mut self.input.text;
        let start = text.len();
        let (kind, flag, ch) = match &tree {
            TokenTree::Ident(ident) => {
                // Writing to a String cannot fail.
                let _ = write!(text, "{ident}");
                let bytes = text.as_bytes();
                let raw =
                    bytes.len() >= start + 2 && bytes[start] == b'r' && bytes[start + 1] == b'#';
                if raw {
                    text.replace_range(start..start + 2, "");
                }
                (Kind::Ident, raw, 0)
            }
            TokenTree::Punct(punct) => (
                Kind::Punct,
                punct.spacing() == Spacing::Joint,
                punct.as_char() as u8,
            ),
            TokenTree::Literal(literal) => {
                let _ = write!(text, "{literal}");
                (Kind::Literal, false, 0)
            }
            TokenTree::Group(_) => unreachable!("groups go through `group`"),
        };
        let (a, b) = if matches!(kind, Kind::Punct) {
            (0, 0)
        } else {
            (start as u32, (text.len() - start) as u32)
        };
        self.input.record(kind, flag, ch, span, a, b);
        self.input.roles.push(SpanRole::Tree);
        self.trees.push(Some(tree));
    }

    pub(crate) fn finish(&self, n_args: usize) -> Result<Vec<u8>, String> {
        self.input.finish(n_args)
    }
}

impl Drop for Encoder {
    fn drop(&mut self) {
        forget_handles(std::mem::take(&mut self.trees));
        if let Some((_, statements)) = self.body.take() {
            std::mem::forget(statements);
        }
    }
}

/// Frees a vector of trees without dropping the compiler's handles in them.
/// Dropping a group's stream is a call across the bridge, and the compiler
/// frees every handle a macro left when the macro returns: an expansion
/// would otherwise make one call per input group just to say what the
/// compiler does anyway. Only the handles are forgotten, all at once: a tree
/// owns no memory of the macro's own, and the vector's buffer is freed.
pub(super) fn forget_handles<T: Forgettable>(trees: Vec<T>) {
    let mut trees = std::mem::ManuallyDrop::new(trees);
    let (ptr, len, capacity) = (trees.as_mut_ptr(), trees.len(), trees.capacity());
    // SAFETY: the parts are those of a vector of T that is never used
    // again, and MaybeUninit<T> has T's size and alignment, so the buffer
    // goes back with the layout it was allocated with; MaybeUninit drops
    // nothing.
    drop(unsafe { Vec::from_raw_parts(ptr.cast::<std::mem::MaybeUninit<T>>(), len, capacity) });
}

/// The values `forget_handles` may forget: trees, which own nothing but
/// compiler handles.
pub(super) trait Forgettable {}
impl Forgettable for TokenTree {}
impl Forgettable for Option<TokenTree> {}
