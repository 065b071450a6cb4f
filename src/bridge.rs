//! The boundary between the compiler's tokens and the C++ core: the two
//! token streams are flattened into the byte buffer that src/wire.def lays
//! out and src/wire.hpp describes, the core is called through its C ABI, and the tokens that come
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
//! Whatever the core returns, nothing here panics: `decode::plan` checks
//! every field of every record (the unused ones are 0, as src/wire.def
//! says) and decides every constructor call before the first one is made;
//! what only the compiler can judge (a literal's or a Text record's tokens)
//! is parsed with its error kept, and anything unexpected becomes a
//! `compile_error!` at the call site. The decisions are plain functions over
//! bytes and text (`split_output`, `plan`, `ident_text`, `lexes_as_literal`,
//! `is_token_text`), tested without a compiler; `decode` only carries them
//! out.
//!
//! Every call into the compiler's bridge is a round trip, and this crate is
//! built at opt-level 0, so the tokens go back in as few calls as the core
//! allows: an input tree it hands back unchanged (a Kept record: the core
//! knows, since it copied it) is returned as it came, and a run of tokens it
//! generated at the call site (a Text record) is source text that the
//! compiler lexes in one call.
//!
//! `encode` builds the input, `decode` reads the output; this module holds
//! what both use and the call itself.

use proc_macro::TokenStream;

mod decode;
mod encode;
pub(crate) use decode::decode;
pub(crate) use encode::Encoder;

/// Items with more tokens than this outside their body get a big stack: a
/// signature this short nests at most a few hundred levels, well within the
/// compiler's own stack, and starting a thread costs a few hundred
/// microseconds.
pub(crate) const DEEP_ITEM: usize = 512;
const BIG_STACK: usize = 256 << 20;

// The constants, the kinds, the headers and the record of src/wire.def,
// which the core includes too: bridge/wire.rs, generated from it by
// tools/wire-rs.cpp and checked in, so that no build runs a generator.
#[allow(dead_code)]
mod wire;
use wire::*;
const _: () = assert!(RECORD_SIZE == std::mem::size_of::<Record>());
const _: () = assert!(HEADER_SIZE == std::mem::size_of::<InputHeader>());
const _: () = assert!(HEADER_SIZE == std::mem::size_of::<OutputHeader>());

/// The span index of the call site; 1 is the mixed site.
const CALL_SITE: u32 = 0;

/// The identifier that stands for the body's statements on the wire.
const BODY_PLACEHOLDER: &str = "__vortelle_body";

unsafe extern "C" {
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

/// `::core::compile_error!{"message"}` at the call site, for a failure
/// that left no tokens from the core (the core builds every other
/// `compile_error!`, with its spans, in src/syntax/error.cpp). Written as
/// source for the compiler to lex: one bridge call, and no second token
/// builder here. `{:?}` writes a string literal that lexes back as the text.
pub(crate) fn compile_error(message: &str) -> TokenStream {
    format!("::core::compile_error!{{{message:?}}}")
        .parse()
        .unwrap_or_default()
}

// The tests live outside src/, which holds only what the macro is built
// from and ships whole; they read the text-run cases the C++ tests share.
#[cfg(test)]
#[path = "../tests/bridge/tests.rs"]
mod tests;
