//! Compile-fail cases: each `tests/ui/*.rs` must fail to compile with exactly
//! the diagnostics in the `.stderr` file next to it, message and underlined
//! code both. `TRYBUILD=overwrite cargo test --test ui` rewrites the expected
//! files from the actual output; review the diff before keeping it.

use std::path::Path;

#[test]
fn ui() {
    use_system_packages_in_scratch_project();
    // `ui` is a link to the repository's tests/ui. Going through it keeps the
    // cases inside this crate's directory, where the harness reports them
    // with their line and column numbers.
    let cases = trybuild::TestCases::new();
    cases.compile_fail("ui/*.rs");
}

/// The harness compiles the cases in a scratch project of its own under the
/// target directory, running cargo there. Cargo reads the configuration of
/// the directory it runs in and of that directory's ancestors, so wherever
/// `CARGO_TARGET_DIR` puts the target directory, this crate's
/// `.cargo/config.toml` (the system packages instead of the network
/// registry) would not be found. The scratch project goes instead under a
/// directory of this test's own inside the target directory (cargo's
/// `CARGO_TARGET_TMPDIR`), next to a copy of that configuration: it applies
/// to nothing else, not even to other projects sharing the target directory.
fn use_system_packages_in_scratch_project() {
    let scratch = Path::new(env!("CARGO_TARGET_TMPDIR")).join("ui");
    let config = scratch.join(".cargo");
    std::fs::create_dir_all(&config).expect("create the harness's scratch directory");
    std::fs::write(
        config.join("config.toml"),
        include_str!("../.cargo/config.toml"),
    )
    .expect("write the harness's cargo configuration");
    // The harness takes its target directory from `cargo metadata`, which
    // follows this variable. Nothing else runs in this test binary yet.
    std::env::set_var("CARGO_TARGET_DIR", &scratch);
}
