#!/usr/bin/env python3
"""The table of figures from the result.json files under a run.sh directory,
and each failed function with the codes and first lines of its errors."""

import json
import os
import sys


def main(work):
    rows, failed = [], []
    for d in sorted(os.listdir(work)):
        p = os.path.join(work, d, "result.json")
        if not os.path.exists(p):
            continue
        with open(p) as f:
            r = json.load(f)
        if "skipped" in r:
            rows.append((r["crate"], r["features"], "-", "-", "-", "-", "skipped: " + r["skipped"][:60]))
            continue
        t = r.get("totals", {"impl": r.get("eligible", 0), "nosend": 0, "failed": 0})
        note = "stuck: errors outside annotated fns" if "stuck" in r else ""
        rows.append((r["crate"], r["features"], r.get("eligible", 0), t["impl"], t["nosend"], t["failed"], note))
        for fn in r.get("fns", []):
            if fn["state"] != "impl":
                last = fn["history"][-1]["errors"]
                codes = sorted({e["code"] or "-" for e in last})
                first = last[0]["message"].splitlines()[0][:110]
                failed.append((fn["state"], r["crate"], "%s:%d" % (fn["file"], fn["line"]), fn["name"],
                               ",".join(codes), first))
    head = ("crate", "features", "eligible", "impl", "impl, ?Send", "failed", "")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(str(x) for x in row) + " |")
    tot = [sum(r[k] for r in rows if isinstance(r[k], int)) for k in (2, 3, 4, 5)]
    print("| total | | %d | %d | %d | %d | |" % tuple(tot))
    print()
    for state in ("nosend", "failed"):
        print("%s (errors of the last form tried):" % ("needed `impl, ?Send`" if state == "nosend" else "failed with both"))
        for s, crate, where, name, codes, msg in failed:
            if s == state:
                print("  %s %s %s [%s] %s" % (crate, where, name, codes, msg))
        print()


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/crater-run")
