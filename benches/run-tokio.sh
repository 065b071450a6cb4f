#!/usr/bin/env bash
# The clean build a new user meets: an otherwise empty binary crate that
# depends on tokio (features "full") and futures, which already builds syn
# and friends for tokio's own macros, built three ways in alternating rounds:
# alone, with the syn-based peer added, with vortelle added. Prints the extra
# wall and CPU time (user + sys) of each over the project alone (medians of
# the per-round differences), then the CPU time of vortelle's own clean build
# (an empty library depending on it) by phase: compiling build.rs, running it
# (the C++ core), compiling the adapter. All on the 2-core budget.
#
#   benches/run-tokio.sh [ROUNDS]          (default 5)
#   VORTELLE_BASELINE=/path/to/tree benches/run-tokio.sh
#       adds a fourth variant, vortelle from another tree (an older commit
#       from `git archive`, say), to every round and to the phase table
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
rounds="${1:-5}"
out="$work/tokio"
rm -rf "$out"
mkdir -p "$out"

variants=(alone peer vortelle)
declare -A dep=(
  [alone]=""
  [peer]="vortelle = { package = \"vortelle-peer\", path = \"$benches/peer\" }"
  [vortelle]="vortelle = { path = \"$root\" }"
)
if [ -n "${VORTELLE_BASELINE:-}" ]; then
  baseline="$(cd "$VORTELLE_BASELINE" && pwd)"
  variants+=(baseline)
  dep[baseline]="vortelle = { path = \"$baseline\" }"
fi

# The versions Debian packages (/usr/share/cargo/registry), whatever they are.
for which in "${variants[@]}"; do
  dir="$work/tokio-$which"
  mkdir -p "$dir/src"
  cat >"$dir/Cargo.toml" <<EOF
[package]
name = "tokio-project"
version = "0.0.0"
edition = "2021"
publish = false

[workspace]

[dependencies]
tokio = { version = "1", features = ["full"] }
futures = "0.3"
${dep[$which]}
EOF
  echo 'fn main() {}' >"$dir/src/main.rs"
  (cd "$dir" && cargo generate-lockfile "${cargo_offline[@]}" -q)
done

# The phases of vortelle's own build: every rustc the build runs goes through
# this wrapper, which logs its CPU time by crate; the rest of the build's CPU
# is cargo and the build script with the compilers it starts.
cat >"$out/rustc-wrapper" <<'EOF'
#!/bin/sh
# rustc-wrapper RUSTC ARGS...: runs rustc, logging "crate user sys".
crate=other
prev=
for arg in "$@"; do
  [ "$prev" = "--crate-name" ] && crate="$arg"
  prev="$arg"
done
exec /usr/bin/time -a -o "$PHASE_LOG" -f "$crate %U %S" "$@"
EOF
chmod +x "$out/rustc-wrapper"
phase_variants=(vortelle)
[ -n "${VORTELLE_BASELINE:-}" ] && phase_variants+=(baseline)
for which in "${phase_variants[@]}"; do
  make_user_crate "$work/phases-$which" "${dep[$which]}"
done

for round in $(seq "$rounds"); do
  for which in "${variants[@]}"; do
    dir="$work/tokio-$which"
    rm -rf "$dir/target"
    (cd "$dir" && /usr/bin/time -f '%e %U %S' -o "$out/$which-$round.time" \
      taskset -c "$cpus" cargo build -j"$jobs" "${cargo_offline[@]}" -q)
  done
  for which in "${phase_variants[@]}"; do
    dir="$work/phases-$which"
    rm -rf "$dir/target"
    (cd "$dir" && PHASE_LOG="$out/phases-$which-$round.log" RUSTC_WRAPPER="$out/rustc-wrapper" \
      /usr/bin/time -f '%e %U %S' -o "$out/phases-$which-$round.time" \
      taskset -c "$cpus" cargo build -j"$jobs" "${cargo_offline[@]}" -q)
  done
  echo "round $round of $rounds done" >&2
done

python3 - "$out" "$rounds" "${variants[*]}" "${phase_variants[*]}" "$cpus" "$jobs" <<'PY'
import statistics, sys
out, rounds, variants, phase_variants = sys.argv[1], int(sys.argv[2]), sys.argv[3].split(), sys.argv[4].split()
cpus, jobs = sys.argv[5], sys.argv[6]
med = statistics.median

def run(path):
    wall, user, sys_ = map(float, open(path).read().split())
    return wall, user + sys_

t = {v: [run(f"{out}/{v}-{r}.time") for r in range(1, rounds + 1)] for v in variants}
print(f"## Clean build of a tokio project, {rounds} alternating rounds (taskset -c {cpus}, -j{jobs})\n")
print("| | wall (median) | CPU (median) | extra wall over alone | extra CPU over alone |")
print("|---|---:|---:|---:|---:|")
for v in variants:
    wall, cpu = [w for w, _ in t[v]], [c for _, c in t[v]]
    dw = [w - a for (w, _), (a, _) in zip(t[v], t["alone"])]
    dc = [c - a for (_, c), (_, a) in zip(t[v], t["alone"])]
    extra = "" if v == "alone" else f"{med(dw):+.2f} s | {med(dc):+.2f} s"
    print(f"| {v} | {med(wall):.2f} s | {med(cpu):.2f} s | {extra or ' | '} |")
print("\nwall per round: " + "; ".join(f"{v} " + ", ".join(f"{w:.2f}" for w, _ in t[v]) for v in variants))

print("\n## vortelle's own clean build by phase, CPU (user + sys), medians\n")
print("| phase | " + " | ".join(phase_variants) + " |")
print("|---|" + "---:|" * len(phase_variants))
rows = {}
for v in phase_variants:
    per = {"compile build.rs": [], "run build.rs (the C++ core), and cargo": [], "compile the adapter": [], "the whole build": [], "wall": []}
    for r in range(1, rounds + 1):
        wall, total = run(f"{out}/phases-{v}-{r}.time")
        crates = {}
        for line in open(f"{out}/phases-{v}-{r}.log"):
            parts = line.split()
            if len(parts) == 3 and parts[0] != "Command":
                crates[parts[0]] = crates.get(parts[0], 0) + float(parts[1]) + float(parts[2])
        per["compile build.rs"].append(crates.get("build_script_build", 0))
        per["compile the adapter"].append(crates.get("vortelle", 0))
        # Cargo itself and the user crate are small and land here too.
        per["run build.rs (the C++ core), and cargo"].append(total - sum(crates.values()))
        per["the whole build"].append(total)
        per["wall"].append(wall)
    rows[v] = {k: med(x) for k, x in per.items()}
for k in rows[phase_variants[0]]:
    print(f"| {k} | " + " | ".join(f"{rows[v][k]:.2f} s" for v in phase_variants) + " |")
PY
