// Generated from src/wire.def by tools/wire-rs.cpp (`cmake --build BUILD --target update-wire-rs`);
// do not edit.

pub(crate) const MAGIC: u32 = 0x4C545256;
pub(crate) const VERSION: u32 = 4;
pub(crate) const LOCATED_AT: u32 = 0x80000000;
pub(crate) const LOCATED_MIXED: u32 = 0x40000000;
pub(crate) const SPAN_INDEX: u32 = 0x3FFFFFFF;
pub(crate) const RECORD_SIZE: usize = 16;
pub(crate) const STATUS_TOKENS: u32 = 0;
pub(crate) const STATUS_FAILURE: u32 = 1;
pub(crate) const DELIMITER_PARENTHESIS: u8 = 0;
pub(crate) const DELIMITER_BRACE: u8 = 1;
pub(crate) const DELIMITER_BRACKET: u8 = 2;
pub(crate) const DELIMITER_NONE: u8 = 3;
pub(crate) const HEADER_SIZE: usize = 20;
/// The delimiters by their code.
pub(crate) const DELIMITERS: [proc_macro::Delimiter; 4] = [
    proc_macro::Delimiter::Parenthesis,
    proc_macro::Delimiter::Brace,
    proc_macro::Delimiter::Bracket,
    proc_macro::Delimiter::None,
];
/// The characters a Punct record may carry (`Punct::new` panics on any other).
pub(crate) const PUNCT_CHARS: &[u8] = b"=<>!~+-*/%^&|@.,;:#$?'";

/// A record's kind.
#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
pub(crate) enum Kind {
    Ident = 0,
    Punct = 1,
    Literal = 2,
    Open = 3,
    Close = 4,
    Kept = 5,
    Text = 6,
}

impl Kind {
    /// The kind a record's `kind` byte names, if any.
    pub(crate) fn of(byte: u8) -> Option<Kind> {
        match byte {
            0 => Some(Kind::Ident),
            1 => Some(Kind::Punct),
            2 => Some(Kind::Literal),
            3 => Some(Kind::Open),
            4 => Some(Kind::Close),
            5 => Some(Kind::Kept),
            6 => Some(Kind::Text),
            _ => None,
        }
    }
}

#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
#[repr(C)]
pub(crate) struct InputHeader {
    pub(crate) magic: u32,
    pub(crate) version: u32,
    pub(crate) n_args: u32,
    pub(crate) n_item: u32,
    pub(crate) text_len: u32,
}

#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
#[repr(C)]
pub(crate) struct OutputHeader {
    pub(crate) magic: u32,
    pub(crate) version: u32,
    pub(crate) status: u32,
    pub(crate) n_records: u32,
    pub(crate) text_len: u32,
}

#[derive(Clone, Copy)]
#[cfg_attr(test, derive(PartialEq, Eq, Debug))]
#[repr(C)]
pub(crate) struct Record {
    pub(crate) kind: u8,
    pub(crate) flag: u8,
    pub(crate) ch: u8,
    pub(crate) reserved: u8,
    pub(crate) span: u32,
    pub(crate) a: u32,
    pub(crate) b: u32,
}

impl Record {
    /// Whether every field that a record of `kind` does not use is 0, and a
    /// flag that is a bit is 0 or 1.
    pub(crate) fn unused_fields_clear(self, kind: Kind) -> bool {
        self.reserved == 0
            && match kind {
                Kind::Ident => self.flag <= 1 && self.ch == 0,
                Kind::Punct => self.flag <= 1 && self.a == 0 && self.b == 0,
                Kind::Literal => self.flag == 0 && self.ch == 0,
                Kind::Open => self.flag == 0 && self.b == 0,
                Kind::Close => self.flag == 0 && self.a == 0 && self.b == 0,
                Kind::Kept => self.flag == 0 && self.ch == 0 && self.a == 0 && self.b == 0,
                Kind::Text => self.flag == 0 && self.ch == 0,
            }
    }
}
