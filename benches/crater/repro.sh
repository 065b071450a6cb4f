#!/usr/bin/env bash
# Builds each reproducer under repro/ with `impl` and with `impl, ?Send`
# (edition 2018, as the crates measured) and prints what rustc says.
#
#   benches/crater/repro.sh VORTELLE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { sed -n '2,5p' "$0"; exit 2; }
vortelle=$(cd "$1" && pwd)
work=${CRATER_DIR:-/tmp/crater-run}/repro
mkdir -p "$work/src"
cat > "$work/Cargo.toml" <<TOML
[package]
name = "crater-repro"
version = "0.0.0"
edition = "2018"

[dependencies]
vortelle = { path = "$vortelle" }

[workspace]
TOML
for f in "$here"/repro/*.rs; do
  for form in 'impl' 'impl, ?Send'; do
    sed "s/FORM/$form/" "$f" > "$work/src/lib.rs"
    if out=$(cd "$work" && cargo build --offline --lib 2>&1); then
      printf '%-20s %-12s builds\n' "$(basename "$f" .rs)" "$form"
    else
      printf '%-20s %-12s %s\n' "$(basename "$f" .rs)" "$form" "$(grep -m1 '^error' <<<"$out")"
    fi
  done
done
