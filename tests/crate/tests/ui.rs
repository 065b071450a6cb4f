//! Compile-fail cases: each `tests/ui/*.rs` must fail to compile with exactly
//! the diagnostics in the `.stderr` file next to it, message and underlined
//! code both. `TRYBUILD=overwrite cargo test --test ui` rewrites the expected
//! files from the actual output; review the diff before keeping it.

#[test]
fn ui() {
    // `ui` is a link to the repository's tests/ui. Going through it keeps the
    // cases inside this crate's directory, where the harness reports them
    // with their line and column numbers.
    let cases = trybuild::TestCases::new();
    cases.compile_fail("ui/*.rs");
}
