// Every malformed, excessive or duplicated argument list, each reported once
// with its fixed message.

use vortelle::vortelle;

// Only `Send` may follow the question mark.
#[vortelle(?Sync)]
async fn question_sync() {}

// `Send` is already the default; only `?Send` and `Sync` are arguments.
#[vortelle(Send)]
async fn bare_send() {}

// Keywords are matched exactly: neither another case nor a raw identifier.
#[vortelle(sync)]
async fn lower_case() {}

#[vortelle(r#Sync)]
async fn raw_identifier() {}

#[vortelle("Sync")]
async fn string_literal() {}

#[vortelle((Sync))]
async fn parenthesized() {}

#[vortelle(,)]
async fn lone_comma() {}

#[vortelle(Sync,,)]
async fn double_comma() {}

#[vortelle(?Send Sync)]
async fn missing_comma() {}

#[vortelle(Sync = true)]
async fn with_value() {}

#[vortelle(?Send, Sync, ?Send)]
async fn three_arguments() {}

// The count is checked before duplicates.
#[vortelle(Sync, Sync, Sync)]
async fn three_equal_arguments() {}

#[vortelle(Sync, Sync)]
async fn duplicate_sync() {}

#[vortelle(?Send, ?Send)]
async fn duplicate_question_send() {}

// Nothing left after the question mark.
#[vortelle(?)]
async fn lone_question_mark() {}

#[vortelle(Sync, ?)]
async fn trailing_question_mark() {}

fn main() {}
