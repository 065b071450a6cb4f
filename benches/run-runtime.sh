#!/usr/bin/env bash
# What a #[vortelle] function costs when the program runs, beside the future
# boxed by hand and a plain async fn: benches/runtime (release profile) on
# four workloads (fib(22), a tree sum through &self, a linear recursion
# 10,000 deep, a call that does not recurse), five variants (#[vortelle],
# #[vortelle(impl)], #[vortelle(?Send)], the box written by hand, a plain
# async fn boxing only its recursive call) and two executors (the futures
# crate's block_on, tokio's current-thread runtime). Prints ns per call
# (median and minimum over ROUNDS rounds, the variants taking turns in a
# rotated order), instructions per call (perf where the machine counts them,
# else cachegrind), allocations and bytes per call from a counting
# allocator, the size of each call's box, and the deep recursion's peak heap
# and stack per level. Ratios are against the box written by hand.
#
#   benches/run-runtime.sh [ROUNDS]         (default 5: quick)
#   VORTELLE_BASELINE=/path/to/tree benches/run-runtime.sh
#       also builds the benchmark against vortelle from another tree (an
#       older commit from `git archive`, say): its rounds alternate with
#       this tree's, and its counts are printed beside them
#   RUNTIME_MS=N    milliseconds of each measurement (default 10)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds="${1:-5}"
out="$work/runtime"
mkdir -p "$out"

# build_bench NAME TREE: a copy of benches/runtime that takes vortelle from
# TREE, built with the release profile.
build_bench() {
  local dir="$out/$1"
  rm -rf "$dir/src"
  mkdir -p "$dir"
  cp -r "$benches/runtime/src" "$dir/"
  sed "s|^vortelle = { path = \"../..\" }|vortelle = { path = \"$2\" }|" \
    "$benches/runtime/Cargo.toml" >"$dir/Cargo.toml"
  grep -q "^vortelle = { path = \"$2\" }" "$dir/Cargo.toml"
  (cd "$dir" && taskset -c "$cpus" cargo build --release -j"$jobs" "${cargo_offline[@]}" -q)
}

trees=(tree)
build_bench tree "$root"
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  build_bench baseline "$(cd "$VORTELLE_BASELINE" && pwd)"
  trees+=(baseline)
fi

# Instructions: perf's hardware counter where there is one, else valgrind's
# count of executed instructions (both exact from run to run).
if perf stat -x, -e instructions:u true 2>&1 >/dev/null | grep -q '^[0-9]'; then
  counter=perf
elif command -v valgrind >/dev/null; then
  counter=cachegrind
else
  echo "run-runtime.sh: neither perf with hardware counters nor valgrind" >&2
  exit 1
fi

taskset -c "$cpus" python3 - "$out" "$rounds" "${RUNTIME_MS:-10}" "$counter" "$jobs" "${trees[@]}" <<'PY'
import json, re, statistics, subprocess, sys
from concurrent.futures import ThreadPoolExecutor

out, rounds, ms, counter, jobs, trees = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6:]
workloads = {"fib": "fib(22), 57,313 calls", "tree": "tree sum via &self, 100,000 calls",
             "deep": "linear recursion, depth 10,000", "leaf": "a call that does not recurse, 100,000 calls"}
variants = ["default", "impl", "?Send", "hand", "plain"]
labels = {"default": "`#[vortelle]`", "impl": "`#[vortelle(impl)]`", "?Send": "`#[vortelle(?Send)]`",
          "hand": "boxed by hand", "plain": "plain `async fn`"}
executors = ["futures", "tokio"]
med = statistics.median

def program(tree, name):
    return f"{out}/{tree}/target/release/{name}"

# Timings: one process per tree and round, the trees taking turns.
times = {t: {} for t in trees}
for r in range(rounds):
    for t in (trees if r % 2 == 0 else trees[::-1]):
        got = json.loads(subprocess.check_output([program(t, "runtime"), "time", "1", ms, str(r)]))
        for key, ns in got.items():
            times[t].setdefault(key, []).extend(ns)

counts = {t: json.loads(subprocess.check_output([program(t, "runtime-count")])) for t in trees}

# Instructions per call: the difference between 1 and 5 runs of the workload
# in one process, so that building the tree and the runtime drops out.
def instructions(args):
    if counter == "perf":
        cmd = ["perf", "stat", "-x,", "-e", "instructions:u", "--"] + args
        err = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
        return int(re.search(r"^(\d+),", err, re.M).group(1))
    cmd = ["valgrind", "--tool=cachegrind", "--cache-sim=no", "--cachegrind-out-file=/dev/null"] + args
    err = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
    return int(re.search(r"I\s+refs:\s+([\d,]+)", err).group(1).replace(",", ""))

jobs_list = [(t, w, e, v, n) for t in trees for w in workloads for e in executors for v in variants for n in (1, 5)]
with ThreadPoolExecutor(jobs) as pool:
    got = list(pool.map(lambda j: instructions([program(j[0], "runtime"), "run", j[1], j[3], j[2], str(j[4])]), jobs_list))
raw = dict(zip(jobs_list, got))
instr = {(t, w, e, v): (raw[(t, w, e, v, 5)] - raw[(t, w, e, v, 1)]) / 4 / counts[t][f"{w}/{e}/{v}"]["calls"]
         for t in trees for w in workloads for e in executors for v in variants}
json.dump({"times": times, "counts": counts, "instructions": {"/".join(k): x for k, x in instr.items()}},
          open(f"{out}/results.json", "w"), indent=1)

def report(t):
    title = "this tree" if t == "tree" else "the baseline tree"
    print(f"## Run-time cost, {title} (release; {rounds} rounds of {ms} ms per measurement; "
          f"instructions from {counter})\n")
    print("ns per call: median (minimum); ratio: of the medians (of the minima) to the box written by hand. "
          "Instructions per call, with their ratio to the box written by hand.\n")
    print("| workload | variant | futures: ns | ratio | tokio: ns | ratio | futures: instr | ratio | tokio: instr | ratio "
          "| allocs / call | bytes / call | box |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for w, wname in workloads.items():
        for v in variants:
            cells = [wname if v == "default" else "", labels[v]]
            for e in executors:
                ns, hand = times[t][f"{w}/{e}/{v}"], times[t][f"{w}/{e}/hand"]
                cells += [f"{med(ns):.1f} ({min(ns):.1f})", f"{med(ns)/med(hand):.2f} ({min(ns)/min(hand):.2f})"]
            for e in executors:
                i, hand = instr[(t, w, e, v)], instr[(t, w, e, "hand")]
                cells += [f"{i:.1f}", f"{i/hand:.3f}"]
            c = counts[t][f"{w}/futures/{v}"]
            box = f"{c['box']} B" if c["box"] else (f"{c['first_alloc']} B at the recursive call" if c["allocs"] else "none")
            cells += [f"{c['allocs']/c['calls']:.3f}", f"{c['bytes']/c['calls']:.1f}", box]
            print("| " + " | ".join(cells) + " |")
    print("\nThe deep recursion (10,000 levels): peak heap above the start (requested bytes, and what glibc's "
          "malloc takes for them: the request and 8 bytes, in 16-byte steps, 32 at least), and stack per level.\n")
    print("| variant | peak heap | malloc chunks | stack per level |\n|---|---:|---:|---:|")
    for v in variants:
        c = counts[t][f"deep/futures/{v}"]
        print(f"| {labels[v]} | {c['peak']/1000:.1f} KB | {c['peak_chunks']/1000:.1f} KB | {c['stack_per_level']:.0f} B |")
    print()

for t in trees:
    report(t)
if "baseline" in trees:
    print("## This tree against the baseline\n")
    print("| workload | variant | instructions (futures), now / baseline | box, now / baseline |\n|---|---|---:|---:|")
    for w, wname in workloads.items():
        for v in ["default", "impl", "?Send"]:
            a, b = instr[("tree", w, "futures", v)], instr[("baseline", w, "futures", v)]
            ca, cb = counts["tree"][f"{w}/futures/{v}"], counts["baseline"][f"{w}/futures/{v}"]
            print(f"| {wname if v == 'default' else ''} | {labels[v]} | {a:.1f} / {b:.1f} ({a/b:.3f}) | {ca['box']} / {cb['box']} B |")
PY
