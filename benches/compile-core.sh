#!/usr/bin/env bash
# The CPU time of compiling the C++ core, side by side with a baseline
# commit: both cores are split into unity units the way build.rs splits them
# (balanced by size, the lexer and the text printer left out), each unit is
# compiled as build.rs compiles it, the units of one build in parallel, on
# two cores, and the two builds alternate round by round so that the
# machine's drift falls on both. Prints the user+sys seconds of every round
# and the ratio of the medians.
#
#   benches/compile-core.sh [BASELINE] [ROUNDS]        (default 4c4867d, 5)
#   CXX=clang++ UNITS=1 OPT=-Og BASE_OPT=-Og benches/compile-core.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
baseline="${1:-4c4867d}"
rounds="${2:-5}"
cxx="${CXX:-g++}"
units="${UNITS:-2}"
opt="${OPT:-$(sed -n 's/^const OPT_LEVEL: &str = "\(.*\)";/\1/p' "$root/build.rs")}"
base_opt="${BASE_OPT:-$opt}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

git -C "$root" archive "$baseline" src | tar -x -C "$work" --transform "s|^src|base|"
cp -r "$root/src" "$work/new"

# unity DIR: writes DIR/unit*.cpp as build.rs would.
unity() {
  python3 - "$1" "$units" <<'PY'
import os, sys
src, n = sys.argv[1], int(sys.argv[2])
files = []
for d, _, names in os.walk(src):
    for f in names:
        p = os.path.join(d, f)
        if f.endswith('.cpp') and os.path.relpath(p, src) not in ('syntax/lexer.cpp', 'syntax/text.cpp'):
            files.append((os.path.getsize(p), p))
files.sort(key=lambda x: (-x[0], x[1]))
n = max(1, min(n, len(files)))
groups = [[0, ''] for _ in range(n)]
for size, p in files:
    k = min(range(n), key=lambda i: groups[i][0])
    groups[k][0] += size
    groups[k][1] += '#include "%s"\n' % os.path.abspath(p)
for k, (_, text) in enumerate(groups):
    open(os.path.join(src, 'unit%d.cpp' % k), 'w').write(text)
PY
}
unity "$work/base"
unity "$work/new"

# build DIR OPT: the CPU seconds of compiling DIR's units in parallel on two cores.
build() {
  /usr/bin/time -f "%U %S" taskset -c 0,1 bash -c \
    "for u in $1/unit*.cpp; do $cxx -std=c++17 -fPIC $2 -I $1 -c \$u -o \${u%.cpp}.o & done; wait" 2>&1 |
    tail -n 1 | awk '{ print $1 + $2 }'
}
median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

base=() new=()
for _ in $(seq "$rounds"); do
  base+=("$(build "$work/base" "$base_opt")")
  new+=("$(build "$work/new" "$opt")")
done
mb="$(median "${base[@]}")" mn="$(median "${new[@]}")"
echo "$cxx, $units unit(s): $baseline at $base_opt: ${base[*]} s (median $mb)"
echo "$cxx, $units unit(s): this core at $opt: ${new[*]} s (median $mn)"
awk -v b="$mb" -v n="$mn" 'BEGIN { printf "ratio %.3f\n", n / b }'
