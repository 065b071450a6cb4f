//! The boundary between the compiler's tokens and the C++ core: the two
//! token streams are flattened into the byte buffer that src/wire.hpp
//! describes, the core is called through its C ABI, and the tokens that come
//! back are rebuilt. Spans cannot cross a C ABI, so they cross as indices
//! into a table kept here for the length of one call (0 is the call site,
//! 1 the mixed site of the names the expansion binds for itself, input
//! tokens from 2).
//!
//! The adapter knows one piece of syntax, and only this one: an item's body
//! is its last token tree when that is a brace group. The statements in it
//! cross as one placeholder identifier, which the core moves without looking
//! inside, and the adapter puts them back where the placeholder returns; the
//! inner attributes at the top of the body (`#![..]`, which belong to the
//! item) are found here and sent as tokens. Everything else about the
//! language is the core's.
//!
//! Whatever the core returns, nothing here panics: `plan` checks every
//! record and decides every constructor call before the first one is made,
//! and anything unexpected becomes a `compile_error!` at the call site. The
//! decisions are plain functions over bytes and text (`split_output`,
//! `plan`, `ident_text`, `lexes_as_literal`), tested without a compiler;
//! `decode` only carries them out.
//!
//! Every call into the compiler's bridge is a round trip, and this crate is
//! built at opt-level 0, so the tokens go back in as few calls as the plan
//! allows: an input token or group that comes back unchanged is handed back
//! as it came, and runs of tokens the core generated (all with the call-site
//! span) are written out as text that the compiler lexes in one call.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Items with more tokens than this outside their body get a big stack: a
/// signature this short nests at most a few hundred levels, well within the
/// compiler's own stack, and starting a thread costs a few hundred
/// microseconds.
pub(crate) const DEEP_ITEM: usize = 512;
const BIG_STACK: usize = 256 << 20;

// The constants, the headers and the record of src/wire.def, which the core
// includes too; build.rs writes them as Rust.
#[allow(dead_code)]
mod wire {
    include!(concat!(env!("OUT_DIR"), "/wire.rs"));
}
use wire::*;
const _: () = assert!(RECORD_SIZE == std::mem::size_of::<Record>());
const _: () = assert!(HEADER_SIZE == std::mem::size_of::<InputHeader>());
const _: () = assert!(HEADER_SIZE == std::mem::size_of::<OutputHeader>());

/// The span index of the call site; 1 is the mixed site.
const CALL_SITE: u32 = 0;

/// Characters `Punct::new` accepts; any other would make it panic.
const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

/// The identifier that stands for the body's statements on the wire.
const BODY_PLACEHOLDER: &str = "__vortelle_body";

/// Runs of generated tokens shorter than this are built one by one: each
/// text the compiler lexes is a source file of its own, which costs about
/// what building a few tokens does.
const MIN_TEXT_RUN: usize = 4;

extern "C" {
    fn vortelle_v1_expand(
        input: *const u8,
        input_len: usize,
        output: *mut *mut u8,
        output_len: *mut usize,
    ) -> i32;
    fn vortelle_v1_free(output: *mut u8, output_len: usize);
}

impl Record {
    /// The records of a buffer, copied out in one go: they are not aligned
    /// there, and at opt-level 0 one copy costs less than any per-record
    /// read. `bytes` holds whole records.
    fn all(bytes: &[u8]) -> Vec<Record> {
        let n = bytes.len() / RECORD_SIZE;
        let mut records: Vec<Record> = Vec::with_capacity(n);
        // SAFETY: the vector has room for `n` records, any bytes are a valid
        // Record (plain integers, no padding), and the ranges do not overlap.
        unsafe {
            std::ptr::copy_nonoverlapping(
                bytes.as_ptr(),
                records.as_mut_ptr().cast::<u8>(),
                n * RECORD_SIZE,
            );
            records.set_len(n);
        }
        records
    }

    /// The bytes of `records`, as the buffer lays them out.
    fn bytes(records: &[Record]) -> &[u8] {
        // SAFETY: a Record is 16 initialised bytes without padding.
        unsafe {
            std::slice::from_raw_parts(records.as_ptr().cast::<u8>(), records.len() * RECORD_SIZE)
        }
    }

    /// An Ident's or Literal's text, if its range lies in `text`.
    fn text(self, text: &str) -> Option<&str> {
        text.get(self.a as usize..(self.a as usize).checked_add(self.b as usize)?)
    }
}

/// What a span index stands for, so that a Kept record (an input tree the
/// core hands back unchanged) can be answered with the compiler's own tree.
/// Handing back an input group keeps what no rebuilt group can carry: the
/// separate spans of its two delimiters, and for an invisible group from a
/// `macro_rules!` fragment, the fact that it stands for one expression or
/// type (a rebuilt one would let `$e * 3` with `$e = 1 + 2` become
/// `1 + 2 * 3`).
#[derive(Clone, Copy, PartialEq, Eq)]
enum Kept {
    Nothing,
    /// An input token or group, kept in the encoder's `trees`.
    Tree,
    /// The body's statements, sent as the placeholder with this span.
    Body,
}

/// The input as the core sees it, with what each span index stands for:
/// plain data, so that everything decided about the output can be tested
/// without a compiler.
pub(crate) struct Input {
    records: Vec<Record>,
    text: String,
    /// By span index; starts with the call site and the mixed site.
    kept: Vec<Kept>,
}

impl Input {
    fn new() -> Input {
        Input {
            records: Vec::new(),
            text: String::new(),
            kept: vec![Kept::Nothing, Kept::Nothing],
        }
    }

    fn n_records(&self) -> usize {
        self.records.len()
    }

    /// A new span index.
    fn span(&mut self) -> u32 {
        self.kept.push(Kept::Nothing);
        (self.kept.len() - 1) as u32
    }

    /// Appends a record whose text, if any, is `text`; returns its index.
    fn push(&mut self, kind: u8, flag: bool, ch: u8, span: u32, a: u32, text: &str) -> usize {
        let (a, b) = if kind == IDENT || kind == LITERAL {
            let offset = self.text.len() as u32;
            self.text.push_str(text);
            (offset, text.len() as u32)
        } else {
            (a, 0)
        };
        self.records.push(Record {
            kind,
            flag: flag as u8,
            ch,
            reserved: 0,
            span,
            a,
            b,
        });
        self.records.len() - 1
    }

    /// The input buffer for the core: the header, the records of the
    /// arguments (the first `n_args`) and of the item, and the text.
    fn finish(&self, n_args: usize) -> Result<Vec<u8>, String> {
        let too_large = || "internal error in vortelle: the item is too large".to_string();
        let n_records = u32::try_from(self.n_records()).map_err(|_| too_large())?;
        let n_args = u32::try_from(n_args).map_err(|_| too_large())?;
        let text_len = u32::try_from(self.text.len()).map_err(|_| too_large())?;
        if self.kept.len() > u32::MAX as usize || n_args > n_records {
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

    /// The span index of an input identifier spelt `word`, raw or not.
    fn find_ident(&self, word: &str, raw: u8) -> Option<u32> {
        let mut found = None;
        for r in &self.records {
            if r.kind == IDENT && r.flag == raw && r.text(&self.text) == Some(word) {
                found = Some(r.span);
                break;
            }
        }
        found
    }
}

/// Builds the input, and keeps the compiler's handles by span index.
pub(crate) struct Encoder {
    input: Input,
    spans: Vec<Span>,
    /// The input token or group at each span index, to hand back whole.
    trees: Vec<Option<TokenTree>>,
    /// The span index of the item's body (its group is in `trees`), and
    /// its statements when inner attributes come before them (otherwise
    /// they are the whole body's stream).
    body: Option<(u32, Option<TokenStream>)>,
}

/// A group being encoded: the rest of its stream, and what its Close needs.
struct OpenGroup {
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

    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        self.trees.push(None);
        self.input.span()
    }

    /// Appends the records of the attribute's arguments; returns how many.
    pub(crate) fn args(&mut self, args: TokenStream) -> usize {
        self.trees(args.into_iter()).0
    }

    /// Appends the item's records like a stream's, except that the
    /// statements of its body (the last token tree, a brace group) go as one
    /// placeholder: the core only moves them, so flattening and rebuilding
    /// them would be wasted crossings. Inner attributes stay visible.
    /// Returns how many records lie outside the body.
    pub(crate) fn item(&mut self, item: TokenStream) -> usize {
        let mut trees: Vec<TokenTree> = item.into_iter().collect();
        // Taken out, not cloned: a clone and a drop of a group are two
        // bridge calls.
        let body = match trees.pop() {
            Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
            last => {
                trees.extend(last);
                return self.trees(trees.into_iter()).1;
            }
        };
        let (_, outside) = self.trees(trees.into_iter());
        let inner: Vec<TokenTree> = body.stream().into_iter().collect();
        // Leading `#![..]` are the item's: keep them as tokens.
        let mut k = 0;
        while let [TokenTree::Punct(p), TokenTree::Punct(q), TokenTree::Group(a), ..] = &inner[k..]
        {
            if p.as_char() != '#' || q.as_char() != '!' || a.delimiter() != Delimiter::Bracket {
                break;
            }
            k += 3;
        }
        let has_statements = inner.len() > k;
        let mut rest = inner.into_iter();
        let (span, delim) = self.open(&body);
        self.trees(rest.by_ref().take(k));
        if has_statements {
            let placeholder = self.span(body.span());
            self.input.kept[placeholder as usize] = Kept::Body;
            self.input
                .push(IDENT, false, 0, placeholder, 0, BODY_PLACEHOLDER);
        }
        let statements = if k > 0 {
            Some(rest.collect())
        } else {
            forget_handles(rest);
            None
        };
        self.close(body, span, delim);
        self.body = Some((span, statements));
        outside + 1
    }

    /// Appends the records of `trees`; returns how many there were and how
    /// many of them lie outside top-level brace groups (each of which counts
    /// as one).
    fn trees(&mut self, trees: impl Iterator<Item = TokenTree>) -> (usize, usize) {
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
    fn group(&mut self, group: Group) {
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

    fn open_group(&mut self, group: Group) -> OpenGroup {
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
    fn open(&mut self, group: &Group) -> (u32, u8) {
        let delim = DELIMITERS
            .iter()
            .position(|&d| d == group.delimiter())
            .unwrap_or(DELIMITER_NONE as usize) as u8;
        let span = self.span(group.span());
        let open_span = self.span(group.span_open());
        self.input.push(OPEN, false, delim, span, open_span, "");
        (span, delim)
    }

    fn close(&mut self, group: Group, span: u32, delim: u8) {
        self.input.push(CLOSE, false, delim, span, 0, "");
        self.input.kept[span as usize] = Kept::Tree;
        self.trees[span as usize] = Some(group.into());
    }

    fn leaf(&mut self, tree: TokenTree) {
        let span = self.span(tree.span());
        match &tree {
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(word) => self.input.push(IDENT, true, 0, span, 0, word),
                    None => self.input.push(IDENT, false, 0, span, 0, &text),
                }
            }
            TokenTree::Punct(punct) => {
                let joint = punct.spacing() == Spacing::Joint;
                self.input
                    .push(PUNCT, joint, punct.as_char() as u8, span, 0, "")
            }
            TokenTree::Literal(literal) => {
                self.input
                    .push(LITERAL, false, 0, span, 0, &literal.to_string())
            }
            TokenTree::Group(_) => unreachable!("groups go through `group`"),
        };
        self.input.kept[span as usize] = Kept::Tree;
        self.trees[span as usize] = Some(tree);
    }

    pub(crate) fn finish(&self, n_args: usize) -> Result<Vec<u8>, String> {
        self.input.finish(n_args)
    }
}

impl Drop for Encoder {
    fn drop(&mut self) {
        forget_handles(self.trees.drain(..).flatten());
        if let Some((_, statements)) = self.body.take() {
            std::mem::forget(statements);
        }
    }
}

/// Drops trees without dropping the compiler's handles in them. Dropping a
/// group's stream is a call across the bridge, and the compiler frees every
/// handle a macro left when the macro returns: an expansion would otherwise
/// make one call per input group just to say what the compiler does anyway.
/// Only handles are forgotten; a tree owns no memory of the macro's own.
fn forget_handles(trees: impl Iterator<Item = TokenTree>) {
    for tree in trees {
        if let TokenTree::Group(group) = tree {
            std::mem::forget(group);
        }
    }
}

/// An output buffer owned by the core, released when dropped.
pub(crate) struct Output {
    ptr: *mut u8,
    len: usize,
}

// The buffer is plain bytes that nothing else refers to.
unsafe impl Send for Output {}

impl Output {
    pub(crate) fn bytes(&self) -> &[u8] {
        // SAFETY: the core handed over `len` initialised bytes at `ptr`, which
        // stay valid until vortelle_v1_free.
        unsafe { std::slice::from_raw_parts(self.ptr, self.len) }
    }
}

impl Drop for Output {
    fn drop(&mut self) {
        if !self.ptr.is_null() {
            // SAFETY: `ptr` came from vortelle_v1_expand and is freed once.
            unsafe { vortelle_v1_free(self.ptr, self.len) }
        }
    }
}

pub(crate) fn call_core(input: &[u8]) -> Result<Output, String> {
    let mut output = Output {
        ptr: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: `input` is valid for its length; the core writes the two
    // out-parameters and catches every exception before returning.
    let code = unsafe {
        vortelle_v1_expand(
            input.as_ptr(),
            input.len(),
            &mut output.ptr,
            &mut output.len,
        )
    };
    if code != 0 || output.ptr.is_null() {
        return Err(format!(
            "internal error in vortelle: the expander returned no output (code {code})"
        ));
    }
    Ok(output)
}

pub(crate) fn call_on_big_stack(input: Vec<u8>) -> Result<Output, String> {
    let thread = std::thread::Builder::new()
        .name("vortelle".into())
        .stack_size(BIG_STACK)
        .spawn(move || call_core(&input))
        .map_err(|e| {
            format!(
                "internal error in vortelle: cannot start a thread for a deeply nested item: {e}"
            )
        })?;
    thread.join().unwrap_or_else(|_| {
        Err("internal error in vortelle: the expander thread failed".to_string())
    })
}

fn malformed(what: &str) -> String {
    format!("internal error in vortelle: malformed output buffer: {what}")
}

/// Checks the output header; returns the records and the text, or the
/// message of a failure buffer.
fn split_output(bytes: &[u8]) -> Result<(&[u8], &str), String> {
    if bytes.len() < HEADER_SIZE {
        return Err(malformed("truncated buffer"));
    }
    // SAFETY: the buffer holds a whole header; any bytes are a valid one.
    let header = unsafe { std::ptr::read_unaligned(bytes.as_ptr().cast::<OutputHeader>()) };
    if header.magic != MAGIC || header.version != VERSION {
        return Err(malformed("bad magic number or version"));
    }
    let (status, n_tokens, text_len) = (
        header.status,
        header.n_records as usize,
        header.text_len as usize,
    );
    let size = n_tokens
        .checked_mul(RECORD_SIZE)
        .and_then(|n| n.checked_add(HEADER_SIZE + text_len));
    if size != Some(bytes.len()) {
        return Err(malformed("length does not match the header"));
    }
    let (records, text) = bytes[HEADER_SIZE..].split_at(n_tokens * RECORD_SIZE);
    match status {
        STATUS_TOKENS => Ok((
            records,
            std::str::from_utf8(text).map_err(|_| malformed("text is not UTF-8"))?,
        )),
        STATUS_FAILURE => Err(String::from_utf8_lossy(text).into_owned()),
        _ => Err(malformed("unknown status")),
    }
}

/// One step of rebuilding the output. Text ranges are offsets into the
/// output's text, except `Text`'s, which are into the plan's.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
enum Step {
    /// The input token or group at this span index, as it came.
    Kept(u32),
    /// A new identifier whose text `ident_text` found valid.
    Ident {
        start: u32,
        len: u32,
        raw: bool,
        span: u32,
    },
    /// The input identifier at span index `from`, with the span at `span`:
    /// a non-ASCII word, which only the compiler can check, and which the
    /// compiler already checked there.
    CopyIdent {
        from: u32,
        span: u32,
    },
    /// `ch` is one of PUNCT_CHARS.
    Punct {
        ch: u8,
        joint: bool,
        span: u32,
    },
    /// A literal whose text `lexes_as_literal` found safe to parse.
    Literal {
        start: u32,
        len: u32,
        span: u32,
    },
    Open {
        delim: u8,
        span: u32,
    },
    Close {
        delim: u8,
    },
    /// The body's statements.
    Body,
    /// Tokens with the call-site span, lexed by the compiler from the text.
    Text {
        start: u32,
        end: u32,
    },
}

/// What `decode` does: every step checked, in output order.
struct Plan {
    steps: Vec<Step>,
    /// The runs of generated tokens, as source text.
    text: String,
}

/// Validates the records and decides how each output token is built: a Kept
/// record hands back the input tree the core names, and runs of generated
/// tokens become text.
fn plan(records: &[u8], text: &str, input: &Input) -> Result<Plan, String> {
    let records = Record::all(records);
    let mut steps = Vec::with_capacity(records.len());
    // The delimiters of the open groups.
    let mut opens: Vec<u8> = Vec::new();
    for &r in &records {
        let Some(&kept) = input.kept.get(r.span as usize) else {
            return Err(malformed("span index out of range"));
        };
        let step = match r.kind {
            KEPT => match kept {
                Kept::Tree => Step::Kept(r.span),
                Kept::Body => Step::Body,
                Kept::Nothing => return Err(malformed("kept tree that is not in the input")),
            },
            IDENT if kept == Kept::Body => Step::Body,
            IDENT => {
                let word = r
                    .text(text)
                    .ok_or_else(|| malformed("text range outside the text area"))?;
                match ident_text(word, r.flag != 0) {
                    IdentText::Valid => Step::Ident {
                        start: r.a,
                        len: r.b,
                        raw: r.flag != 0,
                        span: r.span,
                    },
                    IdentText::NonAscii => match input.find_ident(word, r.flag) {
                        Some(from) => Step::CopyIdent { from, span: r.span },
                        None => return Err(malformed("invalid identifier")),
                    },
                    IdentText::Invalid => return Err(malformed("invalid identifier")),
                }
            }
            LITERAL => {
                let word = r
                    .text(text)
                    .ok_or_else(|| malformed("text range outside the text area"))?;
                if !lexes_as_literal(word) {
                    return Err(malformed("invalid literal"));
                }
                Step::Literal {
                    start: r.a,
                    len: r.b,
                    span: r.span,
                }
            }
            PUNCT if PUNCT_CHARS.contains(&r.ch) => Step::Punct {
                ch: r.ch,
                joint: r.flag != 0,
                span: r.span,
            },
            PUNCT => return Err(malformed("invalid punctuation")),
            OPEN => {
                if r.ch as usize >= DELIMITERS.len() {
                    return Err(malformed("unknown delimiter"));
                }
                opens.push(r.ch);
                Step::Open {
                    delim: r.ch,
                    span: r.span,
                }
            }
            CLOSE => {
                let delim = opens
                    .pop()
                    .ok_or_else(|| malformed("group close without an open"))?;
                if delim != r.ch {
                    return Err(malformed("group close that does not match its open"));
                }
                Step::Close { delim }
            }
            _ => return Err(malformed("unknown token kind")),
        };
        steps.push(step);
    }
    if !opens.is_empty() {
        return Err(malformed("group left open"));
    }
    Ok(as_text(steps, text))
}

/// Whether the compiler, lexing text, gives back exactly this token (with
/// the call-site span): identifiers it cannot mistake, punctuation whose
/// jointness the text can say, groups with nothing else inside. Not
/// literals: a bad one in text would be a fatal error, not a failure.
fn is_text(step: Step, text: &str) -> bool {
    match step {
        Step::Ident {
            start,
            len,
            raw: false,
            span: CALL_SITE,
        } => len != 6 || text.get(start as usize..(start + len) as usize) != Some("$crate"),
        Step::Punct {
            ch,
            span: CALL_SITE,
            joint,
        } => joint || ch != b'\'',
        Step::Open {
            delim,
            span: CALL_SITE,
        } => delim != DELIMITER_NONE,
        Step::Close { .. } => true,
        _ => false,
    }
}

/// Whether a joint `ch` followed by `next` reads back from text as written:
/// `'` only as a lifetime's, the others only before punctuation, and never
/// as the start of a comment (`//`, `/*`, `*/`) or of front matter (`--`).
fn joins_in_text(ch: u8, next: Step) -> bool {
    match next {
        Step::Ident { .. } => ch == b'\'',
        Step::Punct { ch: next, .. } => {
            ch != b'\''
                && next != b'\''
                && !matches!(
                    (ch, next),
                    (b'/', b'/') | (b'/', b'*') | (b'*', b'/') | (b'-', b'-')
                )
        }
        _ => false,
    }
}

/// Replaces every run of at least MIN_TEXT_RUN steps that `is_text` accepts
/// by one Text step. A group goes in whole or not at all. Indexed loops:
/// this runs over every output token, at opt-level 0.
fn as_text(steps: Vec<Step>, text: &str) -> Plan {
    // Slices, not vectors: indexing a slice is no call at opt-level 0.
    let steps: &[Step] = &steps;
    let n = steps.len();
    let mut ok = vec![false; n];
    let ok: &mut [bool] = &mut ok;
    // Backwards, so that a joint punctuation sees whether what follows
    // goes in with it.
    let mut i = n;
    while i > 0 {
        i -= 1;
        ok[i] = match steps[i] {
            Step::Punct {
                ch,
                joint: true,
                span: CALL_SITE,
            } => i + 1 < n && ok[i + 1] && joins_in_text(ch, steps[i + 1]),
            step => is_text(step, text),
        };
    }
    // A group goes in if all of it does: its Open and Close agree.
    let mut opens: Vec<(usize, bool)> = Vec::new();
    for i in 0..n {
        match steps[i] {
            Step::Open { .. } => opens.push((i, ok[i])),
            Step::Close { .. } => {
                if let Some((open, all)) = opens.pop() {
                    ok[open] = all && ok[i];
                    ok[i] = ok[open];
                }
            }
            _ => {}
        }
        if !ok[i] {
            if let Some(parent) = opens.last_mut() {
                parent.1 = false;
            }
        }
    }
    let mut plan = Plan {
        steps: Vec::with_capacity(n),
        text: String::new(),
    };
    let mut i = 0;
    while i < n {
        let mut end = i;
        while end < n && ok[end] {
            end += 1;
        }
        if end - i < MIN_TEXT_RUN {
            plan.steps.push(steps[i]);
            i += 1;
            continue;
        }
        // A leading space: `#!` at the start of a text would be a shebang.
        let start = plan.text.len() as u32;
        plan.text.push(' ');
        while i < end {
            match steps[i] {
                Step::Ident { start, len, .. } => {
                    plan.text
                        .push_str(&text[start as usize..(start + len) as usize]);
                    plan.text.push(' ');
                }
                Step::Punct { ch, joint, .. } => {
                    plan.text.push(ch as char);
                    if !joint {
                        plan.text.push(' ');
                    }
                }
                Step::Open { delim, .. } => plan.text.push_str(["(", "{", "["][delim as usize]),
                Step::Close { delim } => plan.text.push_str([") ", "} ", "] "][delim as usize]),
                _ => {}
            }
            i += 1;
        }
        plan.steps.push(Step::Text {
            start,
            end: plan.text.len() as u32,
        });
    }
    plan
}

/// What `Ident::new` would make of a word, which it panics on unless it is
/// an identifier.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
enum IdentText {
    /// `Ident::new` (or `Ident::new_raw`) accepts it.
    Valid,
    /// Not ASCII: whether it is an identifier depends on Unicode tables
    /// only the compiler has.
    NonAscii,
    Invalid,
}

/// The bytes of an ASCII identifier.
const IDENT_BYTES: [bool; 128] = {
    let mut table = [false; 128];
    let mut c = 0;
    while c < 128 {
        table[c] = (c as u8).is_ascii_alphanumeric() || c == b'_' as usize;
        c += 1;
    }
    table
};

fn ident_text(word: &str, raw: bool) -> IdentText {
    // `$crate` arrives from `macro_rules!` bodies; it is an identifier to
    // proc_macro, though the lexer would never produce it.
    if word.len() == 6 && word == "$crate" {
        return if raw {
            IdentText::Invalid
        } else {
            IdentText::Valid
        };
    }
    // A table and a plain loop: this runs for every identifier the core
    // creates, and at opt-level 0 every character test is a call.
    let bytes = word.as_bytes();
    let mut ascii = !bytes.is_empty() && (bytes[0] < b'0' || bytes[0] > b'9');
    let mut k = 0;
    while k < bytes.len() {
        let c = bytes[k] as usize;
        if c >= 0x80 {
            return IdentText::NonAscii;
        }
        ascii = ascii && IDENT_BYTES[c];
        k += 1;
    }
    // Path-segment keywords cannot be raw.
    if !ascii
        || (raw && bytes.len() <= 5 && matches!(word, "_" | "self" | "Self" | "super" | "crate"))
    {
        return IdentText::Invalid;
    }
    IdentText::Valid
}

/// Whether `text` is shaped like one literal. `str::parse::<Literal>` reports
/// most bad text as an error, but text that the compiler's lexer cannot finish
/// (an unterminated string, say) is a fatal error that aborts the macro, so it
/// must not get that far.
fn lexes_as_literal(text: &str) -> bool {
    let body = text.strip_prefix('-').unwrap_or(text);
    let is_suffix = |s: &str| s.bytes().all(|c| c.is_ascii_alphanumeric() || c == b'_');
    if body.starts_with(|c: char| c.is_ascii_digit()) {
        return body
            .bytes()
            .all(|c| c.is_ascii_alphanumeric() || matches!(c, b'_' | b'.' | b'+' | b'-'));
    }
    let quoted = body.trim_start_matches(['b', 'c', 'r']);
    let prefix = &body[..body.len() - quoted.len()];
    if matches!(prefix, "r" | "br" | "cr") {
        let hashes = quoted.len() - quoted.trim_start_matches('#').len();
        let Some(content) = quoted[hashes..].strip_prefix('"') else {
            return false;
        };
        let close = format!("\"{}", "#".repeat(hashes));
        return content
            .find(&close)
            .is_some_and(|end| is_suffix(&content[end + close.len()..]));
    }
    if !matches!(prefix, "" | "b" | "c") {
        return false;
    }
    let mut chars = quoted.char_indices();
    let Some((_, quote @ ('"' | '\''))) = chars.next() else {
        return false;
    };
    while let Some((i, c)) = chars.next() {
        if c == '\\' {
            chars.next();
        } else if c == quote {
            return is_suffix(&quoted[i + 1..]);
        }
    }
    false
}

/// The tokens of one group level being rebuilt: trees not yet sent, and
/// streams already built (each send is one bridge call, so trees wait until
/// a stream must go in between).
struct Level {
    trees: Vec<TokenTree>,
    streams: Vec<TokenStream>,
    delim: Delimiter,
    span: Span,
}

impl Level {
    fn new(delim: Delimiter, span: Span) -> Level {
        Level {
            trees: Vec::new(),
            streams: Vec::new(),
            delim,
            span,
        }
    }

    fn push_stream(&mut self, stream: TokenStream) {
        if !self.trees.is_empty() {
            self.streams
                .push(std::mem::take(&mut self.trees).into_iter().collect());
        }
        self.streams.push(stream);
    }

    fn finish(mut self) -> TokenStream {
        if self.streams.is_empty() {
            return self.trees.into_iter().collect();
        }
        if !self.trees.is_empty() {
            self.streams.push(self.trees.into_iter().collect());
        }
        if self.streams.len() == 1 {
            return self.streams.pop().unwrap_or_default();
        }
        self.streams.into_iter().collect()
    }
}

/// Rebuilds the output tokens by the plan. Iterative for the same reason as
/// the encoder.
pub(crate) fn decode(bytes: &[u8], input: &Encoder) -> Result<TokenStream, String> {
    let (records, text) = split_output(bytes)?;
    let plan = plan(records, text, &input.input)?;
    let mut stack: Vec<Level> = Vec::new();
    let mut level = Level::new(Delimiter::None, Span::call_site());
    // `plan` checked every index and range, so the fallbacks below are
    // never taken.
    let word = |start: u32, len: u32| {
        text.get(start as usize..(start + len) as usize)
            .unwrap_or_default()
    };
    let span = |index: u32| {
        input
            .spans
            .get(index as usize)
            .copied()
            .unwrap_or_else(Span::call_site)
    };
    for step in plan.steps {
        match step {
            Step::Kept(index) => {
                if let Some(tree) = &input.trees[index as usize] {
                    level.trees.push(tree.clone());
                }
            }
            Step::Ident {
                start,
                len,
                raw,
                span: s,
            } => {
                let ident = if raw {
                    Ident::new_raw(word(start, len), span(s))
                } else {
                    Ident::new(word(start, len), span(s))
                };
                level.trees.push(ident.into());
            }
            Step::CopyIdent { from, span: s } => {
                if let Some(TokenTree::Ident(ident)) = &input.trees[from as usize] {
                    let mut ident = ident.clone();
                    ident.set_span(span(s));
                    level.trees.push(ident.into());
                }
            }
            Step::Punct { ch, joint, span: s } => {
                let spacing = if joint {
                    Spacing::Joint
                } else {
                    Spacing::Alone
                };
                let mut punct = Punct::new(ch as char, spacing);
                punct.set_span(span(s));
                level.trees.push(punct.into());
            }
            Step::Literal {
                start,
                len,
                span: s,
            } => {
                let mut literal = word(start, len)
                    .parse::<Literal>()
                    .map_err(|_| malformed("invalid literal"))?;
                literal.set_span(span(s));
                level.trees.push(literal.into());
            }
            Step::Open { delim, span: s } => {
                let inner = Level::new(DELIMITERS[delim as usize], span(s));
                stack.push(std::mem::replace(&mut level, inner));
            }
            Step::Close { .. } => {
                let Some(parent) = stack.pop() else { break };
                let inner = std::mem::replace(&mut level, parent);
                let (delim, span) = (inner.delim, inner.span);
                let mut group = Group::new(delim, inner.finish());
                group.set_span(span);
                level.trees.push(group.into());
            }
            Step::Body => match &input.body {
                Some((_, Some(statements))) => level.push_stream(statements.clone()),
                Some((span, None)) => {
                    if let Some(TokenTree::Group(group)) = &input.trees[*span as usize] {
                        level.push_stream(group.stream());
                    }
                }
                None => {}
            },
            Step::Text { start, end } => {
                let source = &plan.text[start as usize..end as usize];
                let tokens = source
                    .parse::<TokenStream>()
                    .map_err(|_| malformed("generated tokens that do not lex"))?;
                level.push_stream(tokens);
            }
        }
    }
    Ok(level.finish())
}

/// `::core::compile_error!{"message"}` at the call site.
pub(crate) fn compile_error(message: &str) -> TokenStream {
    let span = Span::call_site();
    let colons = || {
        [
            Punct::new(':', Spacing::Joint).into(),
            Punct::new(':', Spacing::Alone).into(),
        ]
    };
    let mut trees: Vec<TokenTree> = Vec::new();
    trees.extend(colons());
    trees.push(Ident::new("core", span).into());
    trees.extend(colons());
    trees.push(Ident::new("compile_error", span).into());
    trees.push(Punct::new('!', Spacing::Alone).into());
    let body = TokenTree::from(Literal::string(message));
    trees.push(Group::new(Delimiter::Brace, body.into()).into());
    trees.into_iter().collect()
}

#[cfg(test)]
mod tests;
