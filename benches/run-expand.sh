#!/usr/bin/env bash
# Expansion cost on a generated file of N annotated async fns (default 5,000)
# of mixed shapes: `rustc -Zunpretty=expanded` (expansion without type
# checking) on the file, minus the same on the file without the attribute,
# for vortelle and for the peer. Both macros are the proc-macro dylibs a
# user's `cargo build` produces (dev profile: opt-level 0). Also times an
# attribute that returns its item unchanged (benches/null: what the compiler
# pays to run any attribute macro), the file with every function already
# expanded (what it pays for vortelle's larger output) and the C++ core alone
# on the same functions. Medians of RUNS interleaved runs on the 2-core budget.
#
#   benches/run-expand.sh [RUNS [N]]     (default 10 5000)
#   REPORT_ONLY=1 benches/run-expand.sh   redo the tables from the last timings
#   VORTELLE_BASELINE=/path/to/tree benches/run-expand.sh
#       also times vortelle built from another tree (an older commit from
#       `git archive`, say) in the same interleaved runs
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
runs="${1:-10}"
n="${2:-5000}"
out="$work/expand"
mkdir -p "$out"

opt="$(core_opt_level)"
if [ -z "${REPORT_ONLY:-}" ]; then
make_user_crates
variants=(vortelle peer null)
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  make_user_crate "$work/user-baseline" "vortelle = { path = \"$(cd "$VORTELLE_BASELINE" && pwd)\" }"
  variants+=(baseline)
fi
for which in "${variants[@]}"; do
  (cd "$work/user-$which" && taskset -c "$cpus" cargo build -j"$jobs" "${cargo_offline[@]}" -q)
done
dylib() { ls -t "$work/user-$1"/target/debug/deps/lib"$2"-*.so | head -n1; }
vortelle_so="$(dylib vortelle vortelle)"
peer_so="$(dylib peer vortelle_peer)"
null_so="$(dylib null vortelle_null)"
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  # rustc wants the file named lib<crate>.so.
  mkdir -p "$out/baseline"
  cp "$(dylib baseline vortelle)" "$out/baseline/libvortelle.so"
fi

# The C++ core as build.rs compiles it, for the expanded file and the core's time.
cmake -S "$root" -B "$out/cmake" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_CXX_FLAGS="-O$opt" >/dev/null
cmake --build "$out/cmake" --target vortelle-expand vortelle-core-bench >/dev/null

python3 "$benches/gen.py" file "$n" "$out/attr.rs"
python3 "$benches/gen.py" file "$n" "$out/bare.rs" --bare
python3 "$benches/gen.py" batch "$n" "$out/batch.txt"
"$out/cmake/vortelle-expand" --batch "$out/batch.txt" >"$out/expansions.txt"
python3 "$benches/gen.py" file "$n" "$out/expanded.rs" --expanded "$out/expansions.txt"

rustc_cmd="rustc --edition 2021 --crate-type lib -Zunpretty=expanded -o /dev/null"
baseline=()
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  baseline=(baseline "$rustc_cmd --extern vortelle=$out/baseline/libvortelle.so $out/attr.rs")
fi
export RUSTC_BOOTSTRAP=1
# A macro that fails would be timed reporting errors: check each once first.
for cmd in "$out/bare.rs" "$out/expanded.rs" "--extern vortelle=$vortelle_so $out/attr.rs" \
  "--extern vortelle=$peer_so $out/attr.rs" "--extern vortelle=$null_so $out/attr.rs"; do
  $rustc_cmd $cmd 2>"$out/check.txt" || { cat "$out/check.txt" >&2; exit 1; }
done
# The commands take turns, run after run, so that a change in the machine's
# load falls on all of them alike; wall and CPU time of each run are kept.
taskset -c "$cpus" python3 - "$runs" "$out/times.json" \
  bare "$rustc_cmd $out/bare.rs" \
  expanded "$rustc_cmd $out/expanded.rs" \
  vortelle "$rustc_cmd --extern vortelle=$vortelle_so $out/attr.rs" \
  peer "$rustc_cmd --extern vortelle=$peer_so $out/attr.rs" \
  null "$rustc_cmd --extern vortelle=$null_so $out/attr.rs" \
  "${baseline[@]}" <<'PY'
import json, os, subprocess, sys, time
runs, path, rest = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
commands = dict(zip(rest[::2], rest[1::2]))
times = {name: {"wall": [], "cpu": []} for name in commands}
for run in range(runs + 1):  # the first round warms the caches and is dropped
    for name, cmd in commands.items():
        start = time.perf_counter()
        child = subprocess.Popen(cmd.split(), stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            sys.exit(f"{name} failed: {cmd}")
        if run:
            times[name]["wall"].append(wall)
            times[name]["cpu"].append(usage.ru_utime + usage.ru_stime)
json.dump(times, open(path, "w"), indent=1)
PY

for run in $(seq 5); do
  taskset -c "$cpus" "$out/cmake/benches/vortelle-core-bench" --batch "$out/batch.txt"
done >"$out/core.txt"
fi

python3 - "$out" "$n" "$opt" <<'PY'
import json, re, statistics, sys
out, n, opt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
times = json.load(open(f"{out}/times.json"))
med = {k: statistics.median(v["wall"]) for k, v in times.items()}
cpu = {k: statistics.median(v["cpu"]) for k, v in times.items()}
core = statistics.median(float(re.search(r"expand_ms=([0-9.]+)", l).group(1)) for l in open(f"{out}/core.txt")) / 1000
v, p = med["vortelle"] - med["bare"], med["peer"] - med["bare"]
out_cost = med["expanded"] - med["bare"]
print(f"## Expansion of {n} annotated async fns (rustc -Zunpretty=expanded, medians)\n")
print("| file | wall | CPU |\n|---|---:|---:|")
for k, label in [("bare", "without the attribute"), ("expanded", "already expanded (vortelle's output, no attribute)"),
                 ("vortelle", "with #[vortelle]"), ("peer", "with the peer"),
                 ("null", "with an attribute that returns its item (benches/null)")]:
    print(f"| {label} | {med[k]:.3f} s | {cpu[k]:.3f} s |")
print()
print("| expansion cost (file minus file without the attribute) | vortelle | peer | vortelle / peer |")
print("|---|---:|---:|---:|")
print(f"| total, wall | {v:.3f} s | {p:.3f} s | {v/p:.3f} |")
cv, cp = cpu["vortelle"] - cpu["bare"], cpu["peer"] - cpu["bare"]
print(f"| total, CPU | {cv:.3f} s | {cp:.3f} s | {cv/cp:.3f} |")
print(f"| per function | {v/n*1e6:.0f} us | {p/n*1e6:.0f} us | |")
vn, pn = med["vortelle"] - med["null"], med["peer"] - med["null"]
print(f"| above the attribute that returns its item | {vn:.3f} s | {pn:.3f} s | {vn/pn:.3f} |")
print(f"| above it, less vortelle's larger output | {vn - out_cost:.3f} s | {pn:.3f} s | {(vn - out_cost)/pn:.3f} |")
if "baseline" in med:
    b = med["baseline"] - med["bare"]
    cb = cpu["baseline"] - cpu["bare"]
    print(f"\nvortelle from the baseline tree: {med['baseline']:.3f} s; expansion cost {b:.3f} s wall, "
          f"{cb:.3f} s CPU, {b/p:.3f} of the peer's (this tree: {v/p:.3f}); "
          f"the macro itself {b - out_cost:.3f} s against {v - out_cost:.3f} s")
print(f"\nOf vortelle's {v:.3f} s: the compiler handling the larger output {out_cost:.3f} s "
      f"(already-expanded file minus file without the attribute), the macro itself "
      f"{v - out_cost:.3f} s ({(v - out_cost)/p:.3f} of the peer's cost), of which the C++ core alone "
      f"(-O{opt}) {core:.3f} s; the rest is the adapter and the compiler's side of the bridge.")
PY
