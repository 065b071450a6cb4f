#!/usr/bin/env bash
# The C++ core alone, compiled as build.rs compiles it: instructions counted
# by callgrind inside vortelle_v1_expand only (decode, parse, expand, encode;
# the harness lexes and encodes outside it), per expanded function on the
# generated file of N functions, and per input token as the body grows from
# 10 to 1,000,000 tokens and the parameters from 1 to 5,000. Then the peak
# memory of vortelle-expand (the whole filter: read, lex, expand, print) on
# the largest inputs. Instruction counts do not depend on the machine's load.
#
#   benches/run-core.sh [N]      (default 5000)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
n="${1:-5000}"
out="$work/core"
mkdir -p "$out"
command -v valgrind >/dev/null || { echo "run-core.sh needs valgrind" >&2; exit 2; }

opt="$(core_opt_level)"
cmake -S "$root" -B "$out/cmake" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O$opt" >/dev/null
cmake --build "$out/cmake" --target vortelle-expand vortelle-core-bench >/dev/null
bench="$out/cmake/benches/vortelle-core-bench"

# instructions NAME ARGS...: runs the harness under callgrind, prints
# "NAME <harness output> ir=<instructions>".
instructions() {
  local name="$1"
  shift
  local line
  line="$(valgrind --tool=callgrind --toggle-collect=vortelle_v1_expand \
    --callgrind-out-file="$out/$name.callgrind" "$bench" "$@" 2>/dev/null)"
  echo "$name $line ir=$(sed -n 's/^totals: //p' "$out/$name.callgrind")"
}

python3 "$benches/gen.py" batch "$n" "$out/batch.txt"
{
  instructions "functions" --batch "$out/batch.txt"
  for t in 10 100 1000 10000 100000 1000000; do
    python3 "$benches/gen.py" body "$t" "$out/body-$t.rs"
    instructions "body-$t" "$out/body-$t.rs"
  done
  for p in 1 10 100 1000 5000; do
    python3 "$benches/gen.py" params "$p" "$out/params-$p.rs"
    instructions "params-$p" "$out/params-$p.rs"
  done
} >"$out/instructions.txt"

# Peak resident memory of the whole filter; the 10-token body is the floor.
rm -f "$out/rss.txt"
for input in body-10 body-1000000 params-5000; do
  /usr/bin/time -f "$input %M" -a -o "$out/rss.txt" "$out/cmake/vortelle-expand" "$out/$input.rs" >/dev/null
done


python3 - "$out" "$n" "$opt" <<'PY'
import re, sys
out, n, opt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = {}
for line in open(f"{out}/instructions.txt"):
    name = line.split()[0]
    rows[name] = {k: int(float(v)) for k, v in re.findall(r"(\w+)=([0-9.]+)", line) if k != "expand_ms"}
f = rows["functions"]
print(f"## C++ core alone (-O{opt}, callgrind, instructions inside vortelle_v1_expand)\n")
print(f"{n} generated functions: {f['tokens_in']} input tokens, {f['ir']:,} instructions: "
      f"**{f['ir']/f['items']:,.0f} per function**, **{f['ir']/f['tokens_in']:,.0f} per input token**.\n")
print("| body tokens (requested) | input tokens | instructions | per input token |")
print("|---:|---:|---:|---:|")
for t in (10, 100, 1000, 10000, 100000, 1000000):
    r = rows[f"body-{t}"]
    print(f"| {t:,} | {r['tokens_in']:,} | {r['ir']:,} | {r['ir']/r['tokens_in']:.0f} |")
print("\n| parameters | input tokens | instructions | per input token | per parameter |")
print("|---:|---:|---:|---:|---:|")
for p in (1, 10, 100, 1000, 5000):
    r = rows[f"params-{p}"]
    print(f"| {p:,} | {r['tokens_in']:,} | {r['ir']:,} | {r['ir']/r['tokens_in']:.0f} | {r['ir']/p:,.0f} |")
print("\n| vortelle-expand input | peak RSS |\n|---|---:|")
seen = {}
for line in open(f"{out}/rss.txt"):
    name, kb = line.split()
    seen[name] = int(kb)
for name, kb in seen.items():
    print(f"| {name} | {kb/1024:.1f} MiB |")
PY
