#!/usr/bin/env bash
# Where the macro's instructions go: rustc under callgrind expanding N of the
# generated functions (default 300) with the proc-macro dylib a user's
# `cargo build` produces, then the inclusive counts of the macro's main
# parts. Instruction counts do not move with the host's load, so two trees
# can be compared on one run each.
#
# Then the expansion goal's measure in instructions: the same rustc command
# on the file without the attribute, on the file already expanded and with
# the attribute that returns its item (benches/null), and vortelle's own
# part: its cost minus those two floors, as run-expand.sh takes it in
# seconds. With VORTELLE_BASELINE, the same for a second tree.
#
#   benches/run-callgrind.sh [N]
#   VORTELLE_ROOT=/path/to/tree benches/run-callgrind.sh   another tree
#   VORTELLE_BASELINE=/path/to/tree benches/run-callgrind.sh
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

# The floors and the own part: totals only, the runs side by side.
make_user_crate "$out/user-null" "vortelle = { package = \"vortelle-null\", path = \"$benches/null\" }"
(cd "$out/user-null" && cargo build "${cargo_offline[@]}" -q)
mkdir -p "$out/null"
cp "$(ls -t "$out"/user-null/target/debug/deps/libvortelle_null-*.so | head -n1)" "$out/null/libvortelle.so"
variants=(vortelle)
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  make_user_crate "$out/user-baseline" "vortelle = { path = \"$(cd "$VORTELLE_BASELINE" && pwd)\" }"
  (cd "$out/user-baseline" && cargo build "${cargo_offline[@]}" -q)
  mkdir -p "$out/baseline"
  cp "$(ls -t "$out"/user-baseline/target/debug/deps/libvortelle-*.so | head -n1)" "$out/baseline/libvortelle.so"
  variants+=(baseline)
fi
cmake -S "$root" -B "$out/cmake" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O$(core_opt_level)" >/dev/null
cmake --build "$out/cmake" --target vortelle-expand >/dev/null
python3 "$benches/gen.py" file "$n" "$out/bare.rs" --bare
python3 "$benches/gen.py" batch "$n" "$out/batch.txt"
"$out/cmake/vortelle-expand" --batch "$out/batch.txt" >"$out/expansions.txt"
python3 "$benches/gen.py" file "$n" "$out/expanded-source.rs" --expanded "$out/expansions.txt"
# count NAME RUSTC-ARGS...: NAME's instruction total into $out/NAME.count.
count() {
  local name="$1"
  shift
  RUSTC_BOOTSTRAP=1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$sysroot/bin/rustc" --edition 2021 \
    --crate-type lib -Zunpretty=expanded -o /dev/null "$@" 2>&1 | sed -n 's/.*refs: *\([0-9,]*\).*/\1/p' | tr -d , \
    >"$out/$name.count"
}
count bare "$out/bare.rs" &
count expanded "$out/expanded-source.rs" &
count null --extern vortelle="$out/null/libvortelle.so" "$out/attr.rs" &
count vortelle --extern vortelle="$out/lib/libvortelle.so" "$out/attr.rs" &
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  count baseline --extern vortelle="$out/baseline/libvortelle.so" "$out/attr.rs" &
fi
wait
python3 - "$out" "${variants[@]}" <<'PY'
import sys
out, variants = sys.argv[1], sys.argv[2:]
c = {k: int(open(f"{out}/{k}.count").read()) for k in ["bare", "expanded", "null"] + variants}
m = lambda v: f"{v / 1e6:.1f} M"
print(f"\nrustc, instructions: the file without the attribute {m(c['bare'])}; already expanded"
      f" +{m(c['expanded'] - c['bare'])}; with the attribute that returns its item +{m(c['null'] - c['bare'])}\n")
print("| tree | expansion cost | own part (less both floors) |\n|---|---:|---:|")
own = {}
for v in variants:
    cost = c[v] - c["bare"]
    own[v] = cost - (c["null"] - c["bare"]) - (c["expanded"] - c["bare"])
    print(f"| {v} | {m(cost)} | {m(own[v])} |")
if "baseline" in own:
    print(f"\nown part against the baseline's: {own['vortelle'] / own['baseline']:.2f}")
PY
