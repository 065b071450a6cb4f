//! The boundary between the compiler's tokens and the C++ core: the two
//! token streams are flattened into the byte buffer that src/wire.hpp
//! describes, the core is called through its C ABI, and the tokens that come
//! back are rebuilt. Spans cannot cross a C ABI, so they cross as indices
//! into a table kept here for the length of one call (0 is the call site,
//! 1 the mixed site of the names the expansion binds for itself).
//! Whatever the core returns, nothing here panics: anything unexpected
//! becomes a `compile_error!` at the call site.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

/// Items with more tokens than this outside their body get a big stack: a
/// signature this short nests at most a few hundred levels, well within the
/// compiler's own stack, and starting a thread costs a few hundred
/// microseconds.
pub(crate) const DEEP_ITEM: usize = 512;
const BIG_STACK: usize = 256 << 20;

// The layout of src/wire.hpp.
const MAGIC: u32 = 0x4C54_5256; // 'V' 'R' 'T' 'L' as little-endian bytes
const VERSION: u32 = 1;
const HEADER_SIZE: usize = 20;
const RECORD_SIZE: usize = 16;
const STATUS_TOKENS: u32 = 0;
const STATUS_FAILURE: u32 = 1;
const _: () = assert!(HEADER_SIZE == 5 * std::mem::size_of::<u32>());
const _: () = assert!(RECORD_SIZE == std::mem::size_of::<Record>());

const IDENT: u8 = 0;
const PUNCT: u8 = 1;
const LITERAL: u8 = 2;
const OPEN: u8 = 3;
const CLOSE: u8 = 4;
const BRACE: u8 = 1;

/// Characters `Punct::new` accepts; any other would make it panic.
const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

extern "C" {
    fn vortelle_v1_expand(
        input: *const u8,
        input_len: usize,
        output: *mut *mut u8,
        output_len: *mut usize,
    ) -> i32;
    fn vortelle_v1_free(output: *mut u8, output_len: usize);
}

/// What the adapter remembers of an input token, by span index, to hand it
/// back as it came when the core returns it unchanged.
enum Original {
    Nothing,
    /// A literal and its text's range in the input text: reusing it saves
    /// re-lexing the text across the compiler's bridge.
    Literal(Literal, usize, usize),
    /// A group and the range of its records (Open to Close). Reusing it keeps
    /// what no rebuilt group can carry: the separate spans of its two
    /// delimiters, and for an invisible group from a `macro_rules!`
    /// fragment, the fact that it stands for one expression or type (a
    /// rebuilt one would let `$e * 3` with `$e = 1 + 2` become `1 + 2 * 3`).
    Group(Group, usize, usize),
    /// The statements of the body, sent to the core as one placeholder
    /// identifier with this span: the core moves them without looking.
    Body(TokenStream),
}

/// Builds the input buffer and the span table. Each token crosses the
/// compiler's bridge once per property the core needs.
pub(crate) struct Encoder {
    records: Vec<u8>,
    text: String,
    spans: Vec<Span>,
    originals: Vec<Original>,
}

impl Encoder {
    pub(crate) fn new() -> Encoder {
        Encoder {
            records: Vec::new(),
            text: String::new(),
            spans: vec![Span::call_site(), Span::mixed_site()],
            originals: vec![Original::Nothing, Original::Nothing],
        }
    }

    fn span(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        self.originals.push(Original::Nothing);
        (self.spans.len() - 1) as u32
    }

    fn text(&mut self, text: &str) -> (u32, u32) {
        let offset = self.text.len();
        self.text.push_str(text);
        (offset as u32, text.len() as u32)
    }

    fn record(&mut self, kind: u8, flag: bool, ch: u8, span: u32, a: u32, b: u32) {
        Record {
            kind,
            flag: flag as u8,
            ch,
            reserved: 0,
            span,
            a,
            b,
        }
        .write(&mut self.records);
    }

    fn n_records(&self) -> usize {
        self.records.len() / RECORD_SIZE
    }

    /// Appends the item's records like `stream`, except that the statements
    /// of its body (the last token tree, a brace group) go as one
    /// placeholder: the core only moves them, so flattening and rebuilding
    /// them would be wasted crossings. Inner attributes stay visible.
    pub(crate) fn item(&mut self, item: TokenStream) -> (usize, usize) {
        let mut trees: Vec<TokenTree> = item.into_iter().collect();
        let body = match trees.last() {
            Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => {
                let inner: Vec<TokenTree> = g.stream().into_iter().collect();
                // Leading `#![..]` are the item's: keep them as tokens.
                let mut k = 0;
                while let [TokenTree::Punct(p), TokenTree::Punct(q), TokenTree::Group(a), ..] =
                    &inner[k..]
                {
                    if p.as_char() == '#'
                        && q.as_char() == '!'
                        && a.delimiter() == Delimiter::Bracket
                    {
                        k += 3;
                    } else {
                        break;
                    }
                }
                Some((g.clone(), inner, k))
            }
            _ => None,
        };
        let Some((group, inner, k)) = body else {
            return self.stream(trees.into_iter().collect());
        };
        trees.pop();
        let (n_head, outside) = self.stream(trees.into_iter().collect());
        let span = self.span(group.span());
        let open_span = self.span(group.span_open());
        let open = self.n_records();
        self.record(OPEN, false, BRACE, span, open_span, 0);
        let mut rest = inner.into_iter();
        let attrs: TokenStream = rest.by_ref().take(k).collect();
        let (n_attrs, _) = self.stream(attrs);
        let statements: TokenStream = rest.collect();
        let mut n_body = 0;
        if !statements.is_empty() {
            let placeholder = self.span(group.span());
            self.originals[placeholder as usize] = Original::Body(statements);
            let (a, b) = self.text("__vortelle_body");
            self.record(IDENT, false, 0, placeholder, a, b);
            n_body = 1;
        }
        self.record(CLOSE, false, BRACE, span, 0, 0);
        self.originals[span as usize] = Original::Group(group, open, self.n_records() - open);
        (n_head + 2 + n_attrs + n_body, outside + 1)
    }

    /// Appends a stream's records; returns how many there were and how many
    /// of them lie outside the stream's top-level brace groups (for an item,
    /// its body). Walks with an explicit stack: a body can hold 100,000
    /// nested groups.
    pub(crate) fn stream(&mut self, stream: TokenStream) -> (usize, usize) {
        let first = self.n_records();
        let mut outside_braces = 0;
        // Per open group: the enclosing stream's iterator, the group, its
        // span index, delimiter code and Open record's index.
        let mut stack = Vec::new();
        let mut iter = stream.into_iter();
        let mut braces = 0;
        loop {
            let Some(tree) = iter.next() else {
                let Some((parent, group, span, delim, open)) = stack.pop() else {
                    break;
                };
                self.record(CLOSE, false, delim, span, 0, 0);
                self.originals[span as usize] =
                    Original::Group(group, open, self.n_records() - open);
                braces -= (delim == BRACE && stack.is_empty()) as usize;
                iter = parent;
                continue;
            };
            outside_braces += (braces == 0) as usize;
            match tree {
                TokenTree::Group(group) => {
                    let delim = match group.delimiter() {
                        Delimiter::Parenthesis => 0,
                        Delimiter::Brace => BRACE,
                        Delimiter::Bracket => 2,
                        Delimiter::None => 3,
                    };
                    let span = self.span(group.span());
                    let open_span = self.span(group.span_open());
                    let open = self.n_records();
                    self.record(OPEN, false, delim, span, open_span, 0);
                    braces += (delim == BRACE && stack.is_empty()) as usize;
                    let inner = group.stream().into_iter();
                    stack.push((
                        std::mem::replace(&mut iter, inner),
                        group,
                        span,
                        delim,
                        open,
                    ));
                }
                TokenTree::Ident(ident) => {
                    let span = self.span(ident.span());
                    let text = ident.to_string();
                    let (raw, word) = match text.strip_prefix("r#") {
                        Some(word) => (true, word),
                        None => (false, text.as_str()),
                    };
                    let (a, b) = self.text(word);
                    self.record(IDENT, raw, 0, span, a, b);
                }
                TokenTree::Punct(punct) => {
                    let span = self.span(punct.span());
                    let joint = punct.spacing() == Spacing::Joint;
                    self.record(PUNCT, joint, punct.as_char() as u8, span, 0, 0);
                }
                TokenTree::Literal(literal) => {
                    let span = self.span(literal.span());
                    let (a, b) = self.text(&literal.to_string());
                    self.originals[span as usize] =
                        Original::Literal(literal, a as usize, b as usize);
                    self.record(LITERAL, false, 0, span, a, b);
                }
            }
        }
        (self.n_records() - first, outside_braces)
    }

    pub(crate) fn finish(&self, n_args: usize, n_item: usize) -> Result<Vec<u8>, String> {
        let too_large = || "internal error in vortelle: the item is too large".to_string();
        let n_args = u32::try_from(n_args).map_err(|_| too_large())?;
        let n_item = u32::try_from(n_item).map_err(|_| too_large())?;
        let text_len = u32::try_from(self.text.len()).map_err(|_| too_large())?;
        if self.spans.len() > u32::MAX as usize || n_args.checked_add(n_item).is_none() {
            return Err(too_large());
        }
        let mut buffer = Vec::with_capacity(HEADER_SIZE + self.records.len() + self.text.len());
        for field in [MAGIC, VERSION, n_args, n_item, text_len] {
            buffer.extend_from_slice(&field.to_ne_bytes());
        }
        buffer.extend_from_slice(&self.records);
        buffer.extend_from_slice(self.text.as_bytes());
        Ok(buffer)
    }

    /// The input literal at span `index` if its text is `word`.
    fn original_literal(&self, index: usize, word: &str) -> Option<Literal> {
        match self.originals.get(index)? {
            Original::Literal(literal, start, len)
                if self.text.get(*start..start + len) == Some(word) =>
            {
                Some(literal.clone())
            }
            _ => None,
        }
    }

    /// The record range of the input group at span `index`.
    fn original_group(&self, index: usize) -> Option<(usize, usize)> {
        match self.originals.get(index)? {
            Original::Group(_, open, len) => Some((*open, *len)),
            _ => None,
        }
    }

    /// Whether an output record is the input record at `index`, text included
    /// (a Close is judged with its group).
    fn is_unchanged(&self, out: Record, out_text: &str, index: usize) -> bool {
        let Some(bytes) = self
            .records
            .get(index * RECORD_SIZE..(index + 1) * RECORD_SIZE)
        else {
            return false;
        };
        let old = Record::read(bytes);
        let same_text =
            || out.text(out_text).is_some() && out.text(out_text) == old.text(&self.text);
        old.kind == out.kind
            && old.flag == out.flag
            && old.ch == out.ch
            && old.span == out.span
            && match out.kind {
                IDENT | LITERAL => same_text(),
                OPEN => old.a == out.a,
                _ => true,
            }
    }
}

/// A token record as src/wire.hpp lays it out (read and written field by
/// field: records in a buffer are not aligned).
#[derive(Clone, Copy)]
#[repr(C)]
struct Record {
    kind: u8,
    flag: u8,
    ch: u8,
    reserved: u8,
    span: u32,
    a: u32,
    b: u32,
}

impl Record {
    fn read(bytes: &[u8]) -> Record {
        let u32_at = |offset: usize| u32_at(bytes, offset);
        Record {
            kind: bytes[0],
            flag: bytes[1],
            ch: bytes[2],
            reserved: bytes[3],
            span: u32_at(4),
            a: u32_at(8),
            b: u32_at(12),
        }
    }

    /// An Ident's or Literal's text, if its range lies in `text`.
    fn text(self, text: &str) -> Option<&str> {
        text.get(self.a as usize..(self.a as usize).saturating_add(self.b as usize))
    }

    fn write(self, out: &mut Vec<u8>) {
        out.extend_from_slice(&[self.kind, self.flag, self.ch, self.reserved]);
        for field in [self.span, self.a, self.b] {
            out.extend_from_slice(&field.to_ne_bytes());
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

fn u32_at(bytes: &[u8], offset: usize) -> u32 {
    u32::from_ne_bytes(bytes[offset..offset + 4].try_into().expect("four bytes"))
}

/// Rebuilds the output tokens. Everything a proc_macro constructor could
/// panic on is checked first; an input group that comes back unchanged is
/// handed back whole. Iterative for the same reason as the encoder.
pub(crate) fn decode(bytes: &[u8], input: &Encoder) -> Result<TokenStream, String> {
    let (records, text) = split_output(bytes)?;
    let reuse = plan(records, text, input)?;
    let mut stack: Vec<(Vec<TokenTree>, Delimiter, Span)> = Vec::new();
    let mut trees: Vec<TokenTree> = Vec::new();
    let mut i = 0;
    while i < reuse.len() {
        let r = Record::read(&records[i * RECORD_SIZE..]);
        let span = input.spans[r.span as usize];
        // `plan` checked every text range and group.
        let word = || r.text(text).unwrap_or_default();
        match r.kind {
            OPEN if reuse[i] != 0 => {
                if let Original::Group(group, _, _) = &input.originals[r.span as usize] {
                    trees.push(group.clone().into());
                }
                i = reuse[i] as usize;
            }
            OPEN => stack.push((
                std::mem::take(&mut trees),
                delimiter(r.ch).expect("checked"),
                span,
            )),
            CLOSE => {
                let (parent, delim, span) = stack.pop().expect("checked");
                let mut group = Group::new(
                    delim,
                    std::mem::replace(&mut trees, parent).into_iter().collect(),
                );
                group.set_span(span);
                trees.push(group.into());
            }
            IDENT if matches!(input.originals[r.span as usize], Original::Body(_)) => {
                if let Original::Body(statements) = &input.originals[r.span as usize] {
                    trees.extend(statements.clone());
                }
            }
            IDENT => trees.push(
                make_ident(word(), r.flag != 0, span)
                    .ok_or_else(|| malformed("invalid identifier"))?
                    .into(),
            ),
            PUNCT => {
                let mut punct = Punct::new(
                    r.ch as char,
                    if r.flag != 0 {
                        Spacing::Joint
                    } else {
                        Spacing::Alone
                    },
                );
                punct.set_span(span);
                trees.push(punct.into());
            }
            _ => {
                let mut literal = match input.original_literal(r.span as usize, word()) {
                    Some(literal) => literal,
                    None if lexes_as_literal(word()) => word()
                        .parse::<Literal>()
                        .map_err(|_| malformed("invalid literal"))?,
                    None => return Err(malformed("invalid literal")),
                };
                literal.set_span(span);
                trees.push(literal.into());
            }
        }
        i += 1;
    }
    Ok(trees.into_iter().collect())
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
    if u32_at(bytes, 0) != MAGIC || u32_at(bytes, 4) != VERSION {
        return Err(malformed("bad magic number or version"));
    }
    let (status, n_tokens, text_len) = (
        u32_at(bytes, 8),
        u32_at(bytes, 12) as usize,
        u32_at(bytes, 16) as usize,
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

/// Validates the records and finds the groups to reuse: for each Open, the
/// index of its Close if the group equals the input group with its span, or
/// 0. One pass: each open group compares its records with the input group's
/// as they come, and a finished child tells its parent whether it matched.
fn plan(records: &[u8], text: &str, input: &Encoder) -> Result<Vec<u32>, String> {
    struct Frame {
        open: usize,
        delim: u8,
        /// The input group with this span: its Open record and length.
        original: Option<(usize, usize)>,
        /// Everything so far equals the input, whose next record is `next`.
        unchanged: bool,
        next: usize,
    }
    let mut reuse = vec![0u32; records.len() / RECORD_SIZE];
    let mut stack: Vec<Frame> = Vec::new();
    for (i, bytes) in records.chunks_exact(RECORD_SIZE).enumerate() {
        let r = Record::read(bytes);
        if r.span as usize >= input.spans.len() {
            return Err(malformed("span index out of range"));
        }
        match r.kind {
            IDENT | LITERAL => {
                if r.text(text).is_none() {
                    return Err(malformed("text range outside the text area"));
                }
            }
            PUNCT if !PUNCT_CHARS.contains(&r.ch) => return Err(malformed("invalid punctuation")),
            PUNCT => {}
            OPEN => {
                if delimiter(r.ch).is_none() {
                    return Err(malformed("unknown delimiter"));
                }
                let original = input.original_group(r.span as usize);
                let unchanged = original.is_some_and(|(open, _)| input.is_unchanged(r, text, open));
                let next = original.map_or(0, |(open, _)| open + 1);
                stack.push(Frame {
                    open: i,
                    delim: r.ch,
                    original,
                    unchanged,
                    next,
                });
                continue;
            }
            CLOSE => {
                let frame = stack
                    .pop()
                    .ok_or_else(|| malformed("group close without an open"))?;
                if frame.delim != r.ch {
                    return Err(malformed("group close that does not match its open"));
                }
                let matched = match frame.original {
                    Some((open, len)) if frame.unchanged && frame.next == open + len - 1 => {
                        reuse[frame.open] = i as u32;
                        Some((open, len))
                    }
                    _ => None,
                };
                if let Some(parent) = stack.last_mut().filter(|p| p.unchanged) {
                    parent.unchanged = matches!(matched, Some((open, _)) if open == parent.next);
                    parent.next += matched.map_or(0, |(_, len)| len);
                }
                continue;
            }
            _ => return Err(malformed("unknown token kind")),
        }
        if let Some(parent) = stack.last_mut().filter(|p| p.unchanged) {
            parent.unchanged = input.is_unchanged(r, text, parent.next);
            parent.next += 1;
        }
    }
    if !stack.is_empty() {
        return Err(malformed("group left open"));
    }
    Ok(reuse)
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

fn delimiter(code: u8) -> Option<Delimiter> {
    Some(match code {
        0 => Delimiter::Parenthesis,
        1 => Delimiter::Brace,
        2 => Delimiter::Bracket,
        3 => Delimiter::None,
        _ => return None,
    })
}

/// `Ident::new` panics on text that is not an identifier, so it gets only
/// text checked here; anything else (non-ASCII words) is lexed by the
/// compiler, which reports failure instead of panicking.
fn make_ident(word: &str, raw: bool, span: Span) -> Option<Ident> {
    // `$crate` arrives from `macro_rules!` bodies; it is an identifier to
    // proc_macro, though the lexer would never produce it.
    if word == "$crate" && !raw {
        return Some(Ident::new(word, span));
    }
    let bytes = word.as_bytes();
    let ascii = !bytes.is_empty()
        && (bytes[0].is_ascii_alphabetic() || bytes[0] == b'_')
        && bytes
            .iter()
            .all(|&c| c.is_ascii_alphanumeric() || c == b'_');
    if ascii {
        if !raw {
            return Some(Ident::new(word, span));
        }
        // Path-segment keywords cannot be raw.
        if matches!(word, "_" | "self" | "Self" | "super" | "crate") {
            return None;
        }
        return Some(Ident::new_raw(word, span));
    }
    let text = if raw {
        format!("r#{word}")
    } else {
        word.to_string()
    };
    let mut trees = text.parse::<TokenStream>().ok()?.into_iter();
    match (trees.next(), trees.next()) {
        (Some(TokenTree::Ident(mut ident)), None) => {
            ident.set_span(span);
            Some(ident)
        }
        _ => None,
    }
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
