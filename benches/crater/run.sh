#!/usr/bin/env bash
# Rebuilds Debian-packaged async crates with every eligible `async fn` under
# `#[vortelle::vortelle(impl)]`, falling back to `impl, ?Send`, and counts.
#
#   benches/crater/run.sh VORTELLE_DIR [CRATE[@FEATURES]...]
#
# VORTELLE_DIR is the vortelle tree the crates depend on (a path dependency).
# CRATE is a directory name under $CRATER_REGISTRY (name-version); FEATURES
# is `default` or a comma-separated list added to the defaults. Without
# crates, the list below (defaults, and `full` where the defaults are
# empty). Works in $CRATER_DIR (default /tmp/crater-run), one
# directory per crate, $CRATER_JOBS crates at a time (default 4); ends with
# the table of figures (report.py).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] || { sed -n '2,14p' "$0"; exit 2; }
vortelle=$(cd "$1" && pwd)
shift
registry=${CRATER_REGISTRY:-/usr/share/cargo/registry}
work=${CRATER_DIR:-/tmp/crater-run}
jobs=${CRATER_JOBS:-4}

if [ $# -eq 0 ]; then
  set -- tokio-1.24.2@default hyper-0.14.19@default h2-0.3.13@default \
    async-lock-2.6.0@default async-io-1.11.0@default async-std-1.12.0@default \
    tokio-util-0.7.3@default tokio-postgres-0.7.7@default \
    async-channel-1.8.0@default blocking-1.3.0@default smol-1.3.0@default \
    tokio-1.24.2@full hyper-0.14.19@full tokio-util-0.7.3@full
fi

mkdir -p "$work"
for spec in "$@"; do
  crate=${spec%@*}
  features=default
  [ "$spec" = "$crate" ] || features=${spec#*@}
  [ -d "$registry/$crate" ] || { echo "$crate: not in $registry" >&2; exit 1; }
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  dir="$work/$crate@$features"
  (
    python3 "$here/crater.py" "$vortelle" "$registry" "$registry/$crate" "$dir" \
      --features "$features" > "$dir.log" 2>&1 || echo "$crate@$features: crater.py failed, see $dir.log" >&2
    echo "  $(tail -n 1 "$dir.log")"
  ) &
done
wait

python3 "$here/report.py" "$work"
