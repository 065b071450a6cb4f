//! Decoding: the output buffer checked and planned, then carried out with
//! as few calls into the compiler as the plan allows.

use super::encode::{Encoder, Input, SpanRole};
use super::*;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::cell::Cell;

/// Checks the output header; returns the records and the text, or the
/// message of a failure buffer.
pub(super) fn split_output(bytes: &[u8]) -> Result<(&[u8], &str), String> {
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
pub(super) enum Step {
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
    Close,
    /// The body's statements.
    Body,
    /// Tokens with the call-site span, lexed by the compiler from the text
    /// at these offsets, which `is_token_text` found safe to lex.
    Text {
        start: u32,
        end: u32,
    },
}

/// Validates the records and decides how each output token is built: a Kept
/// record hands back the input tree the core names, a Text record is lexed
/// by the compiler.
pub(super) fn plan(records: &[u8], text: &str, input: &Input) -> Result<Vec<Step>, String> {
    let records = Record::all(records);
    // Slices, and a loop over an index: at opt-level 0 indexing a slice is
    // inline, where an iterator or a Vec index is a call.
    let records: &[Record] = &records;
    let mut steps = Vec::with_capacity(records.len());
    // The delimiters of the open groups.
    let mut opens: Vec<u8> = Vec::new();
    let mut i = 0;
    while i < records.len() {
        let r = records[i];
        i += 1;
        steps.push(step(r, text, input, &mut opens)?);
    }
    if !opens.is_empty() {
        return Err(malformed("group left open"));
    }
    Ok(steps)
}

/// Checks one record and decides its step. A kind is matched without a
/// fallback, so that a kind added to src/wire.def is handled here before
/// this compiles.
fn step(r: Record, text: &str, input: &Input, opens: &mut Vec<u8>) -> Result<Step, String> {
    let roles: &[SpanRole] = &input.roles;
    // A generated token located at an input span plays no role of its own:
    // it is neither an input tree nor the body.
    let located = r.span & LOCATED_AT != 0;
    let index = if located { r.span & SPAN_INDEX } else { r.span };
    if index as usize >= roles.len() || (!located && r.span & LOCATED_MIXED != 0) {
        return Err(malformed("span index out of range"));
    }
    let role = if located {
        SpanRole::Nothing
    } else {
        roles[index as usize]
    };
    let kind = Kind::of(r.kind).ok_or_else(|| malformed("unknown token kind"))?;
    if !r.unused_fields_clear(kind) {
        return Err(malformed("bad field in a token record"));
    }
    match kind {
        Kind::Kept => kept_step(r.span, role),
        Kind::Ident => ident_step(r, role, text, input),
        Kind::Literal => literal_step(r, text),
        Kind::Punct => punct_step(r),
        Kind::Open => open_step(r, opens),
        Kind::Close => close_step(r, opens),
        Kind::Text => text_step(r, text),
    }
}

fn kept_step(span: u32, role: SpanRole) -> Result<Step, String> {
    match role {
        SpanRole::Tree => Ok(Step::Kept(span)),
        SpanRole::Body => Ok(Step::Body),
        SpanRole::Nothing | SpanRole::OpenDelimiter => {
            Err(malformed("kept tree that is not in the input"))
        }
    }
}

/// The text a record's `a` and `b` name.
fn record_text(r: Record, text: &str) -> Result<&str, String> {
    r.text(text)
        .ok_or_else(|| malformed("text range outside the text area"))
}

fn ident_step(r: Record, role: SpanRole, text: &str, input: &Input) -> Result<Step, String> {
    if matches!(role, SpanRole::Body) {
        return Ok(Step::Body);
    }
    let word = record_text(r, text)?;
    match ident_text(word, r.flag != 0) {
        IdentText::Valid => Ok(Step::Ident {
            start: r.a,
            len: r.b,
            raw: r.flag != 0,
            span: r.span,
        }),
        IdentText::NonAscii => match input.find_ident(word, r.flag) {
            Some(from) => Ok(Step::CopyIdent { from, span: r.span }),
            None => Err(malformed("invalid identifier")),
        },
        IdentText::Invalid => Err(malformed("invalid identifier")),
    }
}

fn literal_step(r: Record, text: &str) -> Result<Step, String> {
    if !lexes_as_literal(record_text(r, text)?) {
        return Err(malformed("invalid literal"));
    }
    Ok(Step::Literal {
        start: r.a,
        len: r.b,
        span: r.span,
    })
}

fn punct_step(r: Record) -> Result<Step, String> {
    if !is_punct_char(r.ch) {
        return Err(malformed("invalid punctuation"));
    }
    Ok(Step::Punct {
        ch: r.ch,
        joint: r.flag != 0,
        span: r.span,
    })
}

fn open_step(r: Record, opens: &mut Vec<u8>) -> Result<Step, String> {
    if r.ch as usize >= DELIMITERS.len() {
        return Err(malformed("unknown delimiter"));
    }
    opens.push(r.ch);
    Ok(Step::Open {
        delim: r.ch,
        span: r.span,
    })
}

fn close_step(r: Record, opens: &mut Vec<u8>) -> Result<Step, String> {
    let delim = opens
        .pop()
        .ok_or_else(|| malformed("group close without an open"))?;
    if delim != r.ch {
        return Err(malformed("group close that does not match its open"));
    }
    Ok(Step::Close)
}

fn text_step(r: Record, text: &str) -> Result<Step, String> {
    let run = record_text(r, text)?;
    if r.span != CALL_SITE || !is_token_text(run) {
        return Err(malformed("text run that does not read back as tokens"));
    }
    Ok(Step::Text {
        start: r.a,
        end: r.a + r.b,
    })
}

// What a byte may be in a Text record.
const OTHER: u8 = 0;
const SPACE: u8 = 1;
const LETTER: u8 = 2; // or `_`
const DIGIT: u8 = 3;
const PUNCT_BYTE: u8 = 4;
const QUOTE: u8 = 5;
const HASH: u8 = 6;
const OPENING: u8 = 7;
const CLOSING: u8 = 8;

static TEXT_BYTES: [u8; 256] = {
    let mut table = [OTHER; 256];
    let mut k = 0;
    while k < PUNCT_CHARS.len() {
        table[PUNCT_CHARS[k] as usize] = PUNCT_BYTE;
        k += 1;
    }
    let mut c = 0;
    while c < 128 {
        if (c as u8).is_ascii_alphabetic() || c == b'_' as usize {
            table[c] = LETTER;
        } else if (c as u8).is_ascii_digit() {
            table[c] = DIGIT;
        }
        c += 1;
    }
    table[b' ' as usize] = SPACE;
    table[b'\'' as usize] = QUOTE;
    table[b'#' as usize] = HASH;
    table[b'(' as usize] = OPENING;
    table[b'[' as usize] = OPENING;
    table[b'{' as usize] = OPENING;
    table[b')' as usize] = CLOSING;
    table[b']' as usize] = CLOSING;
    table[b'}' as usize] = CLOSING;
    table
};

/// Whether `ch` is one of PUNCT_CHARS, by the table.
pub(super) fn is_punct_char(ch: u8) -> bool {
    let class = TEXT_BYTES[ch as usize];
    class == PUNCT_BYTE || class == QUOTE || class == HASH
}

/// Whether a Text record keeps to what the core writes there (src/wire.hpp):
/// words, punctuation and balanced brackets with spaces between, and
/// nothing the compiler could read as a comment, a literal, a number, a
/// reserved prefix or a shebang. Text the compiler cannot lex stops the
/// whole build, so it never sees any other. One pass over the bytes, a
/// table lookup each, and for letters and spaces (most of the text) nothing
/// more: at opt-level 0 every operation costs.
pub(super) fn is_token_text(run: &str) -> bool {
    let bytes = run.as_bytes();
    let n = bytes.len();
    if n == 0 || bytes[0] != b' ' {
        return false;
    }
    let mut opens: Vec<u8> = Vec::new();
    let mut prev = SPACE;
    let mut k = 1;
    while k < n {
        let c = bytes[k];
        let class = TEXT_BYTES[c as usize];
        k += 1;
        if class == LETTER || class == SPACE {
            prev = class;
            continue;
        }
        // `k` is now the next byte's index.
        let next = if k < n { bytes[k] } else { b' ' };
        let in_word = prev == LETTER || prev == DIGIT;
        let ok = match class {
            // A word that starts with a digit is a number.
            DIGIT => in_word,
            PUNCT_BYTE => {
                !((c == b'/' && (next == b'/' || next == b'*'))
                    || (c == b'*' && next == b'/')
                    || (c == b'-' && next == b'-'))
            }
            // A lifetime's: after a word it would start a char literal or
            // a prefix, and a digit after it is no lifetime.
            QUOTE => !in_word && TEXT_BYTES[next as usize] == LETTER,
            // After a word, a reserved prefix; `##` is reserved too.
            HASH => !in_word && next != b'#',
            OPENING => {
                opens.push(c);
                true
            }
            CLOSING => {
                let open = if c == b')' {
                    b'('
                } else if c == b']' {
                    b'['
                } else {
                    b'{'
                };
                opens.pop() == Some(open)
            }
            _ => false,
        };
        if !ok {
            return false;
        }
        prev = class;
    }
    opens.is_empty()
}

/// What `Ident::new` would make of a word, which it panics on unless it is
/// an identifier.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
pub(super) enum IdentText {
    /// `Ident::new` (or `Ident::new_raw`) accepts it.
    Valid,
    /// Not ASCII: whether it is an identifier depends on Unicode tables
    /// only the compiler has.
    NonAscii,
    Invalid,
}

/// The bytes of an ASCII identifier.
pub(super) static IDENT_BYTES: [bool; 128] = {
    let mut table = [false; 128];
    let mut c = 0;
    while c < 128 {
        table[c] = (c as u8).is_ascii_alphanumeric() || c == b'_' as usize;
        c += 1;
    }
    table
};

pub(super) fn ident_text(word: &str, raw: bool) -> IdentText {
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
pub(super) fn lexes_as_literal(text: &str) -> bool {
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
        // The first `"` followed by `hashes` hashes closes it. Bytes, not a
        // string search: a searcher is a lot of code to compile.
        let bytes = content.as_bytes();
        let mut k = 0;
        while k < bytes.len() {
            if bytes[k] == b'"'
                && bytes.len() - (k + 1) >= hashes
                && bytes[k + 1..k + 1 + hashes].iter().all(|&c| c == b'#')
            {
                return is_suffix(&content[k + 1 + hashes..]);
            }
            k += 1;
        }
        return false;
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
pub(super) struct Level {
    trees: Vec<TokenTree>,
    streams: Vec<TokenStream>,
    delim: Delimiter,
    span: Span,
}

impl Level {
    pub(super) fn new(delim: Delimiter, span: Span) -> Level {
        Level {
            trees: Vec::new(),
            streams: Vec::new(),
            delim,
            span,
        }
    }

    pub(super) fn push_stream(&mut self, stream: TokenStream) {
        if !self.trees.is_empty() {
            self.streams
                .push(std::mem::take(&mut self.trees).into_iter().collect());
        }
        self.streams.push(stream);
    }

    pub(super) fn finish(mut self) -> TokenStream {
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
    let steps = plan(records, text, &input.input)?;
    let mut rebuild = Rebuild {
        input,
        text,
        stack: Vec::new(),
        level: Level::new(Delimiter::None, Span::call_site()),
        located: Cell::new(None),
    };
    let steps: &[Step] = &steps;
    let mut k = 0;
    while k < steps.len() {
        rebuild.step(steps[k])?;
        k += 1;
    }
    Ok(rebuild.level.finish())
}

/// The output being rebuilt: the current group level and the levels open
/// around it. `plan` checked every index, range and group, so the fallbacks
/// below are never taken.
struct Rebuild<'a> {
    input: &'a Encoder,
    text: &'a str,
    stack: Vec<Level>,
    level: Level,
    /// The last located span asked for: a method's generated tokens come in
    /// a row, all located at its name, and each would cost two bridge calls.
    located: Cell<Option<(u32, Span)>>,
}

impl<'a> Rebuild<'a> {
    /// Carries out one step.
    fn step(&mut self, step: Step) -> Result<(), String> {
        match step {
            Step::Kept(index) => self.kept(index),
            Step::Ident {
                start,
                len,
                raw,
                span,
            } => self.ident(self.word(start, len), raw, span),
            Step::CopyIdent { from, span } => self.copy_ident(from, span),
            Step::Punct { ch, joint, span } => self.punct(ch, joint, span),
            Step::Literal { start, len, span } => self.literal(self.word(start, len), span)?,
            Step::Open { delim, span } => self.open(delim, span),
            Step::Close => self.close(),
            Step::Body => self.body(),
            Step::Text { start, end } => self.text_run(self.word(start, end - start))?,
        }
        Ok(())
    }

    /// `len` bytes of the output's text from `start`.
    fn word(&self, start: u32, len: u32) -> &'a str {
        self.text
            .get(start as usize..(start + len) as usize)
            .unwrap_or_default()
    }

    /// The compiler's span for a span index. An opening delimiter's is asked
    /// of its group only now, when the output uses it.
    fn span(&self, index: u32) -> Span {
        if index & LOCATED_AT != 0 {
            if let Some((last, span)) = self.located.get() {
                if last == index {
                    return span;
                }
            }
            // Made by the expansion, but located at the user's code.
            let made = if index & LOCATED_MIXED != 0 {
                Span::mixed_site()
            } else {
                Span::call_site()
            };
            let span = made.located_at(self.span(index & SPAN_INDEX));
            self.located.set(Some((index, span)));
            return span;
        }
        let (trees, spans, roles) = (
            &self.input.trees,
            &self.input.spans,
            &self.input.input.roles,
        );
        let i = index as usize;
        if i < roles.len() && matches!(roles[i], SpanRole::OpenDelimiter) {
            if let Some(TokenTree::Group(group)) = &trees[i - 1] {
                return group.span_open();
            }
        }
        if i < spans.len() {
            spans[i]
        } else {
            Span::call_site()
        }
    }

    fn kept(&mut self, index: u32) {
        if let Some(tree) = &self.input.trees[index as usize] {
            self.level.trees.push(tree.clone());
        }
    }

    fn ident(&mut self, word: &str, raw: bool, span: u32) {
        let ident = if raw {
            Ident::new_raw(word, self.span(span))
        } else {
            Ident::new(word, self.span(span))
        };
        self.level.trees.push(ident.into());
    }

    fn copy_ident(&mut self, from: u32, span: u32) {
        if let Some(TokenTree::Ident(ident)) = &self.input.trees[from as usize] {
            let mut ident = ident.clone();
            ident.set_span(self.span(span));
            self.level.trees.push(ident.into());
        }
    }

    fn punct(&mut self, ch: u8, joint: bool, span: u32) {
        let spacing = if joint {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        let mut punct = Punct::new(ch as char, spacing);
        punct.set_span(self.span(span));
        self.level.trees.push(punct.into());
    }

    fn literal(&mut self, word: &str, span: u32) -> Result<(), String> {
        let mut literal = word
            .parse::<Literal>()
            .map_err(|_| malformed("invalid literal"))?;
        literal.set_span(self.span(span));
        self.level.trees.push(literal.into());
        Ok(())
    }

    fn open(&mut self, delim: u8, span: u32) {
        let inner = Level::new(DELIMITERS[delim as usize], self.span(span));
        self.stack.push(std::mem::replace(&mut self.level, inner));
    }

    fn close(&mut self) {
        let Some(parent) = self.stack.pop() else {
            return;
        };
        let inner = std::mem::replace(&mut self.level, parent);
        let (delim, span) = (inner.delim, inner.span);
        let mut group = Group::new(delim, inner.finish());
        group.set_span(span);
        self.level.trees.push(group.into());
    }

    /// The body's statements, as the encoder kept them.
    fn body(&mut self) {
        match &self.input.body {
            Some((_, Some(statements))) => self.level.push_stream(statements.clone()),
            Some((span, None)) => {
                if let Some(TokenTree::Group(group)) = &self.input.trees[*span as usize] {
                    self.level.push_stream(group.stream());
                }
            }
            None => {}
        }
    }

    fn text_run(&mut self, source: &str) -> Result<(), String> {
        let tokens = source
            .parse::<TokenStream>()
            .map_err(|_| malformed("generated tokens that do not lex"))?;
        self.level.push_stream(tokens);
        Ok(())
    }
}
