#!/usr/bin/env bash
# Where the macro's instructions go: rustc under callgrind expanding N of the
# generated functions (default 300) with the proc-macro dylib a user's
# `cargo build` produces, then the inclusive counts of the macro's main
# parts. Instruction counts do not move with the host's load, so two trees
# can be compared on one run each.
#
#   benches/run-callgrind.sh [N]
#   VORTELLE_ROOT=/path/to/tree benches/run-callgrind.sh   another tree
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
n="${1:-300}"
tag="$(basename "$root")"
out="$work/callgrind-$tag"
rm -rf "$out"
mkdir -p "$out"
make_user_crate "$out/user" "vortelle = { path = \"$root\" }"
(cd "$out/user" && cargo build "${cargo_offline[@]}" -q)
mkdir -p "$out/lib"
cp "$(ls -t "$out"/user/target/debug/deps/libvortelle-*.so | head -n1)" "$out/lib/libvortelle.so"
python3 "$benches/gen.py" file "$n" "$out/attr.rs"
sysroot="$(rustc --print sysroot)"
RUSTC_BOOTSTRAP=1 valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" \
  "$sysroot/bin/rustc" --edition 2021 --crate-type lib -Zunpretty=expanded \
  --extern vortelle="$out/lib/libvortelle.so" "$out/attr.rs" >"$out/expanded.rs" 2>"$out/valgrind.log"
callgrind_annotate --inclusive=yes "$out/callgrind.out" >"$out/inclusive.txt" 2>/dev/null
# The parts: a label, then a pattern for the function's line (demangled,
# inclusive counts).
parts=(
  'the macro|[?]:vortelle::vortelle '
  'encoding the item|Encoder::item '
  'the C ABI call|vortelle_v1_expand '
  '  parse, rewrite, print|expand_tokens'
  '  the output writer|OutputWriter::measure'
  '    marking the text tokens|OutputWriter::mark_text'
  '    finding the runs|OutputWriter::find_runs'
  'decoding the output|vortelle::bridge::decode::decode '
  '  checking the records|vortelle::bridge::decode::plan '
  '    of it, the text runs|is_token_text'
  '  lexing the text runs|TokenStream as core::str::traits::FromStr>::from_str'
  '  building the streams|Level::finish'
  '  adding streams|Level::push_stream'
)
total="$(sed -n 's/^\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' "$out/inclusive.txt")"
echo "rustc on $n functions ($tag): ${total} instructions in all"
for part in "${parts[@]}"; do
  label="${part%%|*}"
  line="$(grep -E "${part#*|}" "$out/inclusive.txt" | head -n1 || true)"
  printf '%-32s %15s\n' "$label" "$(echo "$line" | awk '{print $1}')"
done
echo "(all of it: $out/inclusive.txt)"
