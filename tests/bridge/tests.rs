//! The adapter's decisions, without a compiler: proc_macro panics outside a
//! macro, so these tests drive the functions over bytes and text that
//! decide everything before `decode` makes a single constructor call.

use super::decode::*;
use super::encode::*;
use super::*;

const MIXED_SITE: u32 = 1;

/// An input as the encoder leaves it, built without a compiler.
struct In(Input);

impl In {
    fn new() -> In {
        In(Input::new())
    }

    /// An identifier, punctuation or literal; returns its span index.
    fn token(&mut self, kind: Kind, flag: bool, ch: u8, text: &str) -> u32 {
        let span = self.0.span();
        self.0.push(kind, flag, ch, span, 0, text);
        self.0.roles[span as usize] = SpanRole::Tree;
        span
    }

    fn ident(&mut self, word: &str) -> u32 {
        self.token(Kind::Ident, false, 0, word)
    }

    /// A group around the tokens `inside` adds; returns the group's span
    /// index and its opening delimiter's.
    fn group(&mut self, delim: u8, inside: impl FnOnce(&mut In)) -> (u32, u32) {
        let span = self.0.span();
        let open_span = self.0.span();
        self.0.push(Kind::Open, false, delim, span, open_span, "");
        inside(self);
        self.0.push(Kind::Close, false, delim, span, 0, "");
        self.0.roles[span as usize] = SpanRole::Tree;
        (span, open_span)
    }

    /// The body placeholder's span index.
    fn body(&mut self) -> u32 {
        let span = self.0.span();
        self.0.roles[span as usize] = SpanRole::Body;
        self.0
            .push(Kind::Ident, false, 0, span, 0, BODY_PLACEHOLDER);
        span
    }
}

/// The core's output: records and their text.
#[derive(Default)]
struct Out {
    records: Vec<u8>,
    text: String,
}

impl Out {
    fn record(self, kind: Kind, flag: u8, ch: u8, span: u32, a: u32, b: u32) -> Out {
        self.raw_record(kind as u8, flag, ch, span, a, b)
    }

    /// A record of any kind byte.
    fn raw_record(self, kind: u8, flag: u8, ch: u8, span: u32, a: u32, b: u32) -> Out {
        self.whole_record(Record {
            kind,
            flag,
            ch,
            reserved: 0,
            span,
            a,
            b,
        })
    }

    fn whole_record(mut self, record: Record) -> Out {
        self.records.extend_from_slice(Record::bytes(&[record]));
        self
    }

    fn text_token(mut self, kind: Kind, raw: bool, word: &str, span: u32) -> Out {
        let a = self.text.len() as u32;
        self.text.push_str(word);
        self.record(kind, raw as u8, 0, span, a, word.len() as u32)
    }

    fn ident(self, word: &str, span: u32) -> Out {
        self.text_token(Kind::Ident, false, word, span)
    }

    fn raw(self, word: &str, span: u32) -> Out {
        self.text_token(Kind::Ident, true, word, span)
    }

    fn literal(self, word: &str, span: u32) -> Out {
        self.text_token(Kind::Literal, false, word, span)
    }

    fn punct(self, ch: char, joint: bool, span: u32) -> Out {
        self.record(Kind::Punct, joint as u8, ch as u8, span, 0, 0)
    }

    /// `:: name` at the call site.
    fn path(self, name: &str) -> Out {
        self.punct(':', true, CALL_SITE)
            .punct(':', false, CALL_SITE)
            .ident(name, CALL_SITE)
    }

    fn open(self, delim: u8, span: u32, open_span: u32) -> Out {
        self.record(Kind::Open, 0, delim, span, open_span, 0)
    }

    fn close(self, delim: u8, span: u32) -> Out {
        self.record(Kind::Close, 0, delim, span, 0, 0)
    }

    /// The input tree with this span, handed back unchanged.
    fn kept(self, span: u32) -> Out {
        self.record(Kind::Kept, 0, 0, span, 0, 0)
    }

    /// Generated tokens as source text.
    fn text(self, run: &str) -> Out {
        self.text_token(Kind::Text, false, run, CALL_SITE)
    }

    /// The whole buffer, as the core writes it.
    fn buffer(&self, status: u32) -> Vec<u8> {
        let mut bytes = Vec::new();
        let n = (self.records.len() / RECORD_SIZE) as u32;
        for field in [MAGIC, VERSION, status, n, self.text.len() as u32] {
            bytes.extend_from_slice(&field.to_ne_bytes());
        }
        bytes.extend_from_slice(&self.records);
        bytes.extend_from_slice(self.text.as_bytes());
        bytes
    }
}

/// The plan, one line a step, for comparing with a table.
fn render(steps: &[Step], text: &str) -> Vec<String> {
    let word = |start: u32, len: u32| &text[start as usize..(start + len) as usize];
    steps
        .iter()
        .map(|&step| match step {
            Step::Kept(span) => format!("kept {span}"),
            Step::Ident {
                start,
                len,
                raw,
                span,
            } => format!(
                "{} {} @{span}",
                if raw { "raw" } else { "ident" },
                word(start, len)
            ),
            Step::CopyIdent { from, span } => format!("copy {from} @{span}"),
            Step::Punct { ch, joint, span } => {
                format!(
                    "punct {}{} @{span}",
                    ch as char,
                    if joint { " joint" } else { "" }
                )
            }
            Step::Literal { start, len, span } => format!("literal {} @{span}", word(start, len)),
            Step::Open { delim, span } => format!("open {delim} @{span}"),
            Step::Close => "close".to_string(),
            Step::Body => "body".to_string(),
            Step::Text { start, end } => format!("text `{}`", word(start, end - start)),
        })
        .collect()
}

fn run_plan(input: &In, out: &Out) -> Result<Vec<String>, String> {
    let bytes = out.buffer(STATUS_TOKENS);
    let (records, text) = split_output(&bytes)?;
    plan(records, text, &input.0).map(|p| render(&p, text))
}

#[test]
fn record_layout_round_trips() {
    let record = Record {
        kind: Kind::Close as u8,
        flag: 1,
        ch: 2,
        reserved: 3,
        span: 0x0102_0304,
        a: u32::MAX,
        b: 7,
    };
    let other = Record {
        kind: Kind::Ident as u8,
        ..record
    };
    // At an odd offset, as records sit in a buffer.
    let mut bytes = vec![0xAA; 5];
    bytes.extend_from_slice(Record::bytes(&[other, record]));
    assert_eq!(bytes.len(), 5 + 2 * RECORD_SIZE);
    assert_eq!(&bytes[21..25], &[Kind::Close as u8, 1, 2, 3]);
    assert_eq!(&bytes[25..29], &0x0102_0304u32.to_ne_bytes());
    assert_eq!(&bytes[29..33], &u32::MAX.to_ne_bytes());
    assert_eq!(&bytes[33..37], &7u32.to_ne_bytes());
    assert_eq!(Record::all(&bytes[5..]), [other, record]);
    assert_eq!(
        Record::all(&bytes[5..5 + RECORD_SIZE + 3]),
        [other],
        "a partial record is not read"
    );
}

#[test]
fn input_header_counts_arguments_and_item() {
    let mut input = In::new();
    input.token(Kind::Punct, false, b'?', "");
    input.ident("Send");
    input.ident("f");
    let buffer = input.0.finish(2).unwrap();
    let u32_at = |at: usize| u32::from_ne_bytes(buffer[at..at + 4].try_into().unwrap());
    let fields: Vec<u32> = (0..5).map(|k| u32_at(4 * k)).collect();
    assert_eq!(fields, [MAGIC, VERSION, 2, 1, 5]);
    assert_eq!(buffer.len(), HEADER_SIZE + 3 * RECORD_SIZE + 5);
    assert_eq!(&buffer[buffer.len() - 5..], b"Sendf");
    assert!(input.0.finish(4).is_err(), "more arguments than records");
}

#[test]
fn output_headers() {
    let ok = Out::default().ident("a", 0);
    let failure = Out {
        records: Vec::new(),
        text: "expected an async function".into(),
    };
    let mut bad_magic = ok.buffer(STATUS_TOKENS);
    bad_magic[0] ^= 1;
    let mut bad_version = ok.buffer(STATUS_TOKENS);
    bad_version[4] ^= 1;
    let mut longer = ok.buffer(STATUS_TOKENS);
    longer.push(0);
    let mut shorter = ok.buffer(STATUS_TOKENS);
    shorter.pop();
    let mut huge_count = ok.buffer(STATUS_TOKENS);
    huge_count[12..16].copy_from_slice(&u32::MAX.to_ne_bytes());
    let mut huge_text = ok.buffer(STATUS_TOKENS);
    huge_text[16..20].copy_from_slice(&u32::MAX.to_ne_bytes());
    let not_utf8 = Out::default().ident("\u{e9}", 0);
    let mut not_utf8 = not_utf8.buffer(STATUS_TOKENS);
    let last = not_utf8.len() - 1;
    not_utf8[last] = 0xFF;
    let cases: Vec<(&str, Vec<u8>, Result<usize, &str>)> = vec![
        ("tokens", ok.buffer(STATUS_TOKENS), Ok(1)),
        ("empty", Vec::new(), Err("truncated buffer")),
        (
            "shorter than a header",
            ok.buffer(STATUS_TOKENS)[..19].to_vec(),
            Err("truncated buffer"),
        ),
        ("bad magic", bad_magic, Err("bad magic number or version")),
        (
            "bad version",
            bad_version,
            Err("bad magic number or version"),
        ),
        (
            "a byte more",
            longer,
            Err("length does not match the header"),
        ),
        (
            "a byte less",
            shorter,
            Err("length does not match the header"),
        ),
        (
            "record count too large",
            huge_count,
            Err("length does not match the header"),
        ),
        (
            "text length too large",
            huge_text,
            Err("length does not match the header"),
        ),
        ("text not UTF-8", not_utf8, Err("text is not UTF-8")),
        ("unknown status", ok.buffer(2), Err("unknown status")),
    ];
    for (name, bytes, expected) in cases {
        let got = split_output(&bytes).map(|(records, _)| records.len() / RECORD_SIZE);
        let expected = expected.map_err(malformed);
        assert_eq!(got, expected, "{name}");
    }
    // A failure carries the core's message, not a malformed-buffer one.
    assert_eq!(
        split_output(&failure.buffer(STATUS_FAILURE)),
        Err("expected an async function".to_string())
    );
}

/// The first byte that names no kind, past the kinds of src/wire.def.
fn first_unknown_kind() -> u8 {
    (0..=u8::MAX).find(|&b| Kind::of(b).is_none()).unwrap()
}

#[test]
fn malformed_records_are_refused() {
    let mut input = In::new();
    let f = input.ident("f");
    let (args, args_open) = input.group(0, |_| {});
    input.ident("\u{e9}t\u{e9}");
    let first = input.0.roles.len() as u32;
    let cases: Vec<(&str, Out, &str)> = vec![
        (
            "span index past the table",
            Out::default().ident("a", first),
            "span index out of range",
        ),
        (
            "span index far past the table",
            Out::default().punct(',', false, u32::MAX),
            "span index out of range",
        ),
        (
            "unknown kind",
            Out::default().raw_record(first_unknown_kind(), 0, 0, 0, 0, 0),
            "unknown token kind",
        ),
        (
            "unknown delimiter",
            Out::default().open(4, 0, 0).close(4, 0),
            "unknown delimiter",
        ),
        (
            "close without open",
            Out::default().close(0, 0),
            "group close without an open",
        ),
        (
            "close of another delimiter",
            Out::default().open(0, 0, 0).close(2, 0),
            "group close that does not match its open",
        ),
        (
            "group left open",
            Out::default().open(1, 0, 0),
            "group left open",
        ),
        (
            "inner group left open",
            Out::default().open(1, 0, 0).open(0, 0, 0).close(1, 0),
            "group close that does not match its open",
        ),
        (
            "text past the end",
            Out::default()
                .ident("a", 0)
                .record(Kind::Ident, 0, 0, 0, 0, 2),
            "text range outside the text area",
        ),
        (
            "text offset past the end",
            Out::default().record(Kind::Literal, 0, 0, 0, 9, 0),
            "text range outside the text area",
        ),
        (
            "text range overflowing",
            Out::default()
                .ident("ab", 0)
                .record(Kind::Ident, 0, 0, 0, 1, u32::MAX),
            "text range outside the text area",
        ),
        (
            "text inside a character",
            Out::default()
                .literal("\"\u{e9}\"", 0)
                .record(Kind::Ident, 0, 0, 0, 2, 1),
            "text range outside the text area",
        ),
        (
            "letter as punctuation",
            Out::default().punct('a', false, 0),
            "invalid punctuation",
        ),
        (
            "space as punctuation",
            Out::default().punct(' ', false, 0),
            "invalid punctuation",
        ),
        (
            "quote as punctuation",
            Out::default().punct('"', false, 0),
            "invalid punctuation",
        ),
        (
            "nul as punctuation",
            Out::default().punct('\0', false, 0),
            "invalid punctuation",
        ),
        (
            "empty identifier",
            Out::default().ident("", 0),
            "invalid identifier",
        ),
        (
            "identifier with a digit first",
            Out::default().ident("1a", 0),
            "invalid identifier",
        ),
        (
            "identifier with a dash",
            Out::default().ident("a-b", 0),
            "invalid identifier",
        ),
        (
            "identifier with a space",
            Out::default().ident("a b", 0),
            "invalid identifier",
        ),
        (
            "two colons as an identifier",
            Out::default().ident("::", 0),
            "invalid identifier",
        ),
        (
            "raw self",
            Out::default().raw("self", 0),
            "invalid identifier",
        ),
        (
            "raw Self",
            Out::default().raw("Self", 0),
            "invalid identifier",
        ),
        (
            "raw underscore",
            Out::default().raw("_", 0),
            "invalid identifier",
        ),
        (
            "raw super",
            Out::default().raw("super", 0),
            "invalid identifier",
        ),
        (
            "raw crate",
            Out::default().raw("crate", 0),
            "invalid identifier",
        ),
        (
            "raw $crate",
            Out::default().raw("$crate", 0),
            "invalid identifier",
        ),
        (
            "new non-ASCII word",
            Out::default().ident("\u{e7}a", 0),
            "invalid identifier",
        ),
        (
            "non-ASCII input word made raw",
            Out::default().raw("\u{e9}t\u{e9}", 0),
            "invalid identifier",
        ),
        (
            "unterminated string",
            Out::default().literal("\"abc", 0),
            "invalid literal",
        ),
        (
            "a word as a literal",
            Out::default().literal("abc", 0),
            "invalid literal",
        ),
        (
            "empty literal",
            Out::default().literal("", 0),
            "invalid literal",
        ),
        (
            "raw string without its hashes",
            Out::default().literal("r#\"a\"", 0),
            "invalid literal",
        ),
        (
            "unterminated character",
            Out::default().literal("'a", 0),
            "invalid literal",
        ),
        // An input token's span with other contents is a new token, checked as one.
        (
            "input span, bad word",
            Out::default().ident("f f", f),
            "invalid identifier",
        ),
        (
            "group's span on a literal",
            Out::default().literal("\"", args),
            "invalid literal",
        ),
        (
            "kept call site",
            Out::default().kept(0),
            "kept tree that is not in the input",
        ),
        (
            "kept mixed site",
            Out::default().kept(MIXED_SITE),
            "kept tree that is not in the input",
        ),
        (
            "kept opening delimiter",
            Out::default().kept(args_open),
            "kept tree that is not in the input",
        ),
        (
            "kept span past the table",
            Out::default().kept(first),
            "span index out of range",
        ),
        (
            "text past the text area",
            Out::default().record(Kind::Text, 0, 0, CALL_SITE, 0, 4),
            "text range outside the text area",
        ),
        (
            "text away from the call site",
            Out::default()
                .text(" a b ")
                .record(Kind::Text, 0, 0, f, 0, 5),
            "text run that does not read back as tokens",
        ),
        (
            "text that would not lex",
            Out::default().text(" \"a "),
            "text run that does not read back as tokens",
        ),
        (
            "error after valid tokens",
            Out::default()
                .open(0, args, args_open)
                .close(0, args)
                .punct('a', false, 0),
            "invalid punctuation",
        ),
    ];
    for (name, out, message) in cases {
        assert_eq!(run_plan(&input, &out), Err(malformed(message)), "{name}");
    }
}

#[test]
fn reserved_span_indices() {
    // With no input tokens, the table holds only the call site and the mixed site.
    let input = In::new();
    assert_eq!(
        run_plan(&input, &Out::default().ident("__self", MIXED_SITE)),
        Ok(vec!["ident __self @1".to_string()])
    );
    assert_eq!(
        run_plan(&input, &Out::default().ident("a", 2)),
        Err(malformed("span index out of range"))
    );
}

/// A trait or impl block crosses whole; a function's body crosses as the
/// placeholder. Told apart by the words before the item's last brace group.
#[test]
fn blocks_are_told_from_functions() {
    let cases: Vec<(&str, Vec<&str>, bool)> = vec![
        ("a trait", vec!["pub", "trait", "Node"], true),
        (
            "an unsafe impl",
            vec!["unsafe", "impl", "Send", "for", "S"],
            true,
        ),
        ("an inherent impl", vec!["impl", "S"], true),
        ("a function", vec!["pub", "async", "fn", "f"], false),
        // `impl` after `fn` is a return type's.
        (
            "a function returning impl",
            vec!["fn", "f", "impl", "Future"],
            false,
        ),
    ];
    for (what, words, block) in cases {
        let mut input = In::new();
        // An attribute and its group come first; words inside groups do not count.
        input.token(Kind::Punct, false, b'#', "");
        input.group(2, |i| {
            i.ident("impl");
        });
        for word in words {
            input.ident(word);
        }
        assert_eq!(input.0.heads_a_block(0), block, "{what}");
    }
}

/// A generated token located at the user's code names an input span in the
/// low bits; it stands for no input tree, and never for the body.
#[test]
fn located_spans() {
    let mut input = In::new();
    let name = input.ident("walk"); // 2
    let (_, _) = input.group(1, |i| {
        i.body();
    }); // (3, 4), the placeholder 5
    let placeholder = 5;
    let at = LOCATED_AT | name;
    let mixed = LOCATED_AT | LOCATED_MIXED | name;
    assert_eq!(
        run_plan(
            &input,
            &Out::default().ident("Box", at).ident("__ret", mixed)
        ),
        Ok(vec![
            format!("ident Box @{at}"),
            format!("ident __ret @{mixed}")
        ])
    );
    assert_eq!(
        run_plan(&input, &Out::default().ident("x", LOCATED_AT | placeholder)),
        Ok(vec![format!("ident x @{}", LOCATED_AT | placeholder)])
    );
    let refused: Vec<(&str, Out, &str)> = vec![
        (
            "mixed without located",
            Out::default().ident("a", LOCATED_MIXED | name),
            "span index out of range",
        ),
        (
            "located past the table",
            Out::default().ident("a", LOCATED_AT | (placeholder + 1)),
            "span index out of range",
        ),
        (
            "a located span handed back as an input tree",
            Out::default().kept(LOCATED_AT | name),
            "kept tree that is not in the input",
        ),
    ];
    for (what, out, message) in refused {
        assert_eq!(run_plan(&input, &out), Err(malformed(message)), "{what}");
    }
}

#[test]
fn plans() {
    let mut input = In::new();
    let name = input.ident("walk"); // 2
    let lit = input.token(Kind::Literal, false, 0, "1u8"); // 3
    let colon = input.token(Kind::Punct, true, b':', ""); // 4
    let mut x = 0;
    let (params, params_open) = input.group(0, |i| x = i.ident("x")); // (5, 6), x = 7
    let raw = input.token(Kind::Ident, true, 0, "type"); // 8
    let word = input.ident("\u{e9}t\u{e9}"); // 9
    let (body, body_open) = input.group(1, |i| {
        i.body(); // 12
    }); // (10, 11)
    let placeholder = 12;
    // The tables below name these indices by number.
    assert_eq!(
        (
            name,
            lit,
            colon,
            params,
            params_open,
            x,
            raw,
            word,
            body,
            body_open
        ),
        (2, 3, 4, 5, 6, 7, 8, 9, 10, 11)
    );
    let cases: Vec<(&str, Out, Vec<&str>)> = vec![
        (
            "input tokens handed back",
            Out::default().kept(name).kept(lit).kept(colon),
            vec!["kept 2", "kept 3", "kept 4"],
        ),
        (
            "an input token sent again is rebuilt",
            Out::default()
                .ident("walk", name)
                .literal("1u8", lit)
                .punct(':', true, colon),
            vec!["ident walk @2", "literal 1u8 @3", "punct : joint @4"],
        ),
        (
            "an input span with a new word",
            Out::default().ident("run", name),
            vec!["ident run @2"],
        ),
        (
            "an input literal with new text",
            Out::default().literal("2u8", lit),
            vec!["literal 2u8 @3"],
        ),
        (
            "an input punctuation with new spacing",
            Out::default().punct(':', false, colon),
            vec!["punct : @4"],
        ),
        (
            "an input group handed back",
            Out::default().kept(params),
            vec!["kept 5"],
        ),
        (
            "an input group with a token added",
            Out::default()
                .open(0, params, params_open)
                .kept(x)
                .punct(',', false, 0)
                .close(0, params),
            vec!["open 0 @5", "kept 7", "punct , @0", "close"],
        ),
        (
            "an input group rebuilt under another delimiter",
            Out::default()
                .open(2, params, params_open)
                .kept(x)
                .close(2, params),
            vec!["open 2 @5", "kept 7", "close"],
        ),
        (
            "the body handed back",
            Out::default().kept(body),
            vec!["kept 10"],
        ),
        (
            "the placeholder handed back",
            Out::default()
                .open(1, body, body_open)
                .kept(placeholder)
                .close(1, body),
            vec!["open 1 @10", "body", "close"],
        ),
        (
            "the placeholder sent as an identifier",
            Out::default().ident(BODY_PLACEHOLDER, placeholder),
            vec!["body"],
        ),
        (
            "the statements in a new block",
            Out::default()
                .open(1, body, body_open)
                .text(" :: a :: pin ")
                .open(0, 0, 0)
                .kept(placeholder)
                .close(0, 0)
                .close(1, body),
            vec![
                "open 1 @10",
                "text ` :: a :: pin `",
                "open 0 @0",
                "body",
                "close",
                "close",
            ],
        ),
        (
            "a raw input identifier",
            Out::default().kept(raw),
            vec!["kept 8"],
        ),
        (
            "a raw identifier made from text",
            Out::default().raw("type", 0),
            vec!["raw type @0"],
        ),
        (
            "a non-ASCII input word with a new span",
            Out::default().ident("\u{e9}t\u{e9}", 0),
            vec!["copy 9 @0"],
        ),
        (
            "$crate",
            Out::default().ident("$crate", 0).path("a"),
            vec![
                "ident $crate @0",
                "punct : joint @0",
                "punct : @0",
                "ident a @0",
            ],
        ),
        (
            "mixed-site names",
            Out::default()
                .ident("let", 0)
                .ident("__a", MIXED_SITE)
                .punct('=', false, 0)
                .kept(name),
            vec!["ident let @0", "ident __a @1", "punct = @0", "kept 2"],
        ),
        (
            "runs of text either side of an input token",
            Out::default()
                .text(" :: a :: b ")
                .kept(name)
                .text(" 'vortelle + Send "),
            vec!["text ` :: a :: b `", "kept 2", "text ` 'vortelle + Send `"],
        ),
        (
            "a negative literal",
            Out::default().literal("-1i32", 0),
            vec!["literal -1i32 @0"],
        ),
        ("an empty output", Out::default(), vec![]),
    ];
    for (name, out, expected) in cases {
        let got = run_plan(&input, &out);
        let expected: Vec<String> = expected.into_iter().map(String::from).collect();
        assert_eq!(got, Ok(expected), "{name}");
    }
}

/// The cases of tests/wire/text_runs.txt, which the core's tests share:
/// each run's text and whether the adapter lets it through.
fn text_run_cases() -> Vec<(String, bool)> {
    let mut cases = Vec::new();
    for line in include_str!("../wire/text_runs.txt").lines() {
        if line.is_empty() || line.starts_with('#') {
            continue;
        }
        let (first, last) = (line.find('|'), line.rfind('|'));
        let (Some(first), Some(last)) = (first, last) else {
            panic!("no run in {line:?}");
        };
        assert!(first < last, "no run in {line:?}");
        let passes = match line[..first].trim() {
            "written" | "accepted" => true,
            "refused" => false,
            verdict => panic!("unknown verdict {verdict:?} in {line:?}"),
        };
        let mut text = String::new();
        let mut chars = line[first + 1..last].chars();
        while let Some(c) = chars.next() {
            text.push(match (c, c == '\\') {
                (_, false) => c,
                (_, true) => match chars.next() {
                    Some('n') => '\n',
                    Some('\\') => '\\',
                    other => panic!("unknown escape {other:?} in {line:?}"),
                },
            });
        }
        cases.push((text, passes));
    }
    assert!(cases.len() > 1, "the table is read");
    cases
}

#[test]
fn token_text() {
    for (text, expected) in text_run_cases() {
        assert_eq!(is_token_text(&text), expected, "{text:?}");
    }
}

#[test]
fn unused_fields_are_refused() {
    let mut input = In::new();
    let name = input.ident("walk");
    let (params, params_open) = input.group(0, |_| {});
    let set = |kind: Kind, span: u32, a: u32, b: u32, field: &dyn Fn(&mut Record)| {
        let mut record = Record {
            kind: kind as u8,
            flag: 0,
            ch: 0,
            reserved: 0,
            span,
            a,
            b,
        };
        field(&mut record);
        let valid = Out {
            records: Vec::new(),
            text: "walk".into(),
        };
        valid.whole_record(record)
    };
    let cases: Vec<(&str, Out)> = vec![
        (
            "reserved byte",
            set(Kind::Punct, 0, 0, 0, &|r| r.reserved = 1),
        ),
        (
            "identifier flag above 1",
            set(Kind::Ident, 0, 0, 4, &|r| r.flag = 2),
        ),
        (
            "identifier with a character",
            set(Kind::Ident, 0, 0, 4, &|r| r.ch = b'x'),
        ),
        ("literal flag", set(Kind::Literal, 0, 0, 4, &|r| r.flag = 1)),
        (
            "punctuation with text",
            set(Kind::Punct, 0, 0, 0, &|r| r.b = 1),
        ),
        (
            "punctuation with an offset",
            set(Kind::Punct, 0, 0, 0, &|r| r.a = 1),
        ),
        (
            "punctuation flag above 1",
            set(Kind::Punct, 0, 0, 0, &|r| r.flag = 2),
        ),
        (
            "open with a flag",
            set(Kind::Open, params, params_open, 0, &|r| r.flag = 1),
        ),
        (
            "open with a length",
            set(Kind::Open, params, params_open, 0, &|r| r.b = 1),
        ),
        (
            "close with a field",
            set(Kind::Close, params, 0, 0, &|r| r.a = 1),
        ),
        (
            "kept with a flag",
            set(Kind::Kept, name, 0, 0, &|r| r.flag = 1),
        ),
        (
            "kept with a character",
            set(Kind::Kept, name, 0, 0, &|r| r.ch = 1),
        ),
        (
            "kept with a text range",
            set(Kind::Kept, name, 0, 0, &|r| r.b = 1),
        ),
        (
            "text with a flag",
            set(Kind::Text, 0, 0, 4, &|r| r.flag = 1),
        ),
        (
            "text with a character",
            set(Kind::Text, 0, 0, 4, &|r| r.ch = b' '),
        ),
    ];
    for (name, out) in cases {
        assert_eq!(
            run_plan(&input, &out),
            Err(malformed("bad field in a token record")),
            "{name}"
        );
    }
    // The same records with the field left at 0 pass the check (and fail,
    // if at all, for another reason).
    let clear = set(Kind::Kept, name, 0, 0, &|_| {});
    assert_eq!(run_plan(&input, &clear), Ok(vec!["kept 2".to_string()]));
}

#[test]
fn punctuation_characters() {
    for c in 0..=255u8 {
        assert_eq!(
            is_punct_char(c),
            PUNCT_CHARS.contains(&c),
            "{:?}",
            c as char
        );
    }
}

#[test]
fn identifier_text() {
    use IdentText::*;
    let cases = [
        ("a", false, Valid),
        ("_", false, Valid),
        ("_a1", false, Valid),
        ("Self", false, Valid),
        ("type", true, Valid),
        ("async", true, Valid),
        ("$crate", false, Valid),
        ("$crate", true, Invalid),
        ("self", true, Invalid),
        ("Self", true, Invalid),
        ("super", true, Invalid),
        ("crate", true, Invalid),
        ("_", true, Invalid),
        ("", false, Invalid),
        ("", true, Invalid),
        ("1", false, Invalid),
        ("a.b", false, Invalid),
        ("a'", false, Invalid),
        ("'a", false, Invalid),
        ("r#a", false, Invalid),
        ("$", false, Invalid),
        ("$crat", false, Invalid),
        ("a\u{0}", false, Invalid),
        ("\u{e9}", false, NonAscii),
        ("a\u{301}", true, NonAscii),
        ("\u{1f600}", false, NonAscii),
    ];
    for (word, raw, expected) in cases {
        assert_eq!(ident_text(word, raw), expected, "{word:?} raw={raw}");
    }
}

#[test]
fn literal_shapes() {
    let cases = [
        ("1", true),
        ("1u8", true),
        ("-1", true),
        ("1.5e-3", true),
        ("0x_ff", true),
        ("1.0f64", true),
        ("\"\"", true),
        ("\"a\\\"b\"", true),
        ("\"a\"suffix", true),
        ("b\"a\"", true),
        ("c\"a\"", true),
        ("'a'", true),
        ("'\\''", true),
        ("b'a'", true),
        ("r\"a\"", true),
        ("r#\"a\"b\"#", true),
        ("br##\"a\"#\"##", true),
        ("cr\"a\"", true),
        ("", false),
        ("-", false),
        ("a", false),
        ("true", false),
        ("\"", false),
        ("\"a", false),
        ("\"a\\\"", false),
        ("'a", false),
        ("'", false),
        ("r\"a", false),
        ("r#\"a\"", false),
        ("r#a", false),
        ("rb\"a\"", false),
        ("bb\"a\"", false),
        ("\"a\"-", false),
        ("\"a\" \"b\"", false),
        ("1 2", false),
        ("1\"", false),
        ("--1", false),
    ];
    for (text, expected) in cases {
        assert_eq!(lexes_as_literal(text), expected, "{text:?}");
    }
}
