#!/usr/bin/env bash
# Clean debug build of the vortelle crate against a clean debug build of the
# peer with its dependencies, each as a user's `cargo build` builds it (an
# empty user crate depending on it), on the 2-core budget. Prints wall and CPU
# time (medians of RUNS alternating runs), cargo's per-unit times, and the
# compile time of each C++ translation unit alone on one core.
#
#   benches/run-build.sh [RUNS]      (default 5)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${1:-5}"
out="$work/build"
rm -rf "$out"
mkdir -p "$out"
make_user_crates

for run in $(seq "$runs"); do
  for which in vortelle peer; do
    dir="$work/user-$which"
    rm -rf "$dir/target"
    (cd "$dir" && /usr/bin/time -f '%e %U %S' -o "$out/$which-$run.time" \
      taskset -c "$cpus" cargo build -j"$jobs" --timings "${cargo_offline[@]}" -q)
    cp "$dir/target/cargo-timings/cargo-timing.html" "$out/$which-$run.html"
  done
done

# Each translation unit alone, with build.rs's flags, on one core.
opt="$(core_opt_level)"
units=$(core_units)
for run in 1 2 3; do
  for unit in $units; do
    /usr/bin/time -f "./$unit %e" -a -o "$out/units.time" taskset -c "${cpus%%,*}" \
      c++ -std=c++17 -fPIC -O"$opt" -I"$root/src" -c "$root/src/$unit" -o "$out/unit.o"
  done
done

python3 - "$out" "$runs" "$opt" <<'PY'
import json, re, statistics, sys
out, runs, opt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
med = statistics.median

def times(which):
    rows = [open(f"{out}/{which}-{r}.time").read().split() for r in range(1, runs + 1)]
    return [float(w) for w, _, _ in rows], [float(u) + float(s) for _, u, s in rows]

def units(which):
    per = {}
    for r in range(1, runs + 1):
        html = open(f"{out}/{which}-{r}.html").read()
        data = json.loads(re.search(r"const UNIT_DATA = (\[.*?\]);\n", html, re.S).group(1))
        for u in data:
            # target is "" for a library, " build-script" for compiling a
            # build script and " build-script (run)" for running it.
            per.setdefault(u["name"] + u["target"], []).append(u["duration"])
    return {k: med(v) for k, v in per.items()}

(vw, vc), (pw, pc) = times("vortelle"), times("peer")
print(f"## Clean debug build, {runs} runs, medians (taskset -c 0,1, -j2)\n")
print("| | vortelle | peer (syn full + visit-mut) | vortelle / peer |")
print("|---|---:|---:|---:|")
print(f"| wall time | {med(vw):.2f} s | {med(pw):.2f} s | {med(vw)/med(pw):.2f} |")
print(f"| CPU time (user + sys) | {med(vc):.2f} s | {med(pc):.2f} s | {med(vc)/med(pc):.2f} |")
print(f"\nwall per run: vortelle {vw}, peer {pw}\n")
for which in ("vortelle", "peer"):
    print(f"### cargo units, {which} (median duration)\n")
    print("| unit | seconds |\n|---|---:|")
    for name, d in units(which).items():
        print(f"| {name} | {d:.2f} |")
    print()
per = {}
for line in open(f"{out}/units.time"):
    unit, t = line.split()
    per.setdefault(unit, []).append(float(t))
print(f"### C++ translation units alone (-O{opt}, one core, median of 3)\n")
print("| unit | seconds |\n|---|---:|")
total = 0
for unit, ts in per.items():
    total += med(ts)
    print(f"| {unit[2:]} | {med(ts):.2f} |")
print(f"| **sum** | **{total:.2f}** |")
PY
