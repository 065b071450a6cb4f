# Shared by the run-*.sh scripts: where things are, the 2-core budget, and
# the two user crates through which both macros are built exactly as cargo
# builds a proc-macro dependency for a user (the dev profile's build
# override: opt-level 0, no debug info).
#
# Environment:
#   VORTELLE_ROOT        the tree to measure (default: this repository), so an
#                        alternative can be measured from a scratch copy
#   VORTELLE_BENCH_DIR   scratch directory (default /tmp/vortelle-bench)
#   BENCH_CPUS           CPUs to pin to (default 0,1); BENCH_JOBS (default 2)

benches="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="${VORTELLE_ROOT:-$(cd "$benches/.." && pwd)}"
work="${VORTELLE_BENCH_DIR:-/tmp/vortelle-bench}"
cpus="${BENCH_CPUS:-0,1}"
jobs="${BENCH_JOBS:-2}"
mkdir -p "$work"

# The benches depend on each macro by path, and cargo builds a path
# dependency incrementally, which no user's build of a published crate does
# (a registry dependency never is): about a second more CPU for vortelle's
# own two crates, and some for the peer's. So incremental builds are off,
# for every crate alike (the user crates themselves are empty).
export CARGO_INCREMENTAL=0

# The peer's dependencies come from the system's crate registry.
cargo_offline=(--offline
  --config 'source.crates-io.replace-with="system-packages"'
  --config 'source.system-packages.directory="/usr/share/cargo/registry"')

# make_user_crate DIR DEPENDENCY-LINE: an empty library that depends on one
# of the two macros under the name `vortelle`.
make_user_crate() {
  mkdir -p "$1/src"
  cat >"$1/Cargo.toml" <<EOF
[package]
name = "user"
version = "0.0.0"
edition = "2021"
publish = false

[workspace]

[dependencies]
$2
EOF
  : >"$1/src/lib.rs"
  (cd "$1" && cargo generate-lockfile "${cargo_offline[@]}" -q)
}

make_user_crates() {
  make_user_crate "$work/user-vortelle" "vortelle = { path = \"$root\" }"
  make_user_crate "$work/user-peer" "vortelle = { package = \"vortelle-peer\", path = \"$benches/peer\" }"
  make_user_crate "$work/user-null" "vortelle = { package = \"vortelle-null\", path = \"$benches/null\" }"
}

# The optimisation level build.rs compiles the C++ core with.
core_opt_level() {
  # The level alone (`g` of `-Og`): the scripts write `-O$opt`.
  sed -n 's/^const OPT_LEVEL: &str = "\(-O\)\{0,1\}\(.*\)";/\2/p' "$root/build.rs"
}

# The sources build.rs compiles (every .cpp under src/), one a line,
# relative to src/.
core_units() {
  (cd "$root/src" && find . -name '*.cpp' | sed 's|^\./||' | sort)
}
