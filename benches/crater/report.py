#!/usr/bin/env python3
"""The figures from the result.json files under a run.sh directory: a table
per crate and feature set, two totals, and the causes, counted."""

import collections
import json
import os
import re
import sys


def send_cause(errors):
    """Why a function's `impl` (Send) build failed, from rustc's notes."""
    text = errors[0]["rendered"]
    if "opaque type `impl" in text:
        return "Send only for some type arguments: an `impl Trait` argument"
    if re.search(r"restricting type parameter `\w+` with trait `Sync`", text):
        return "Send only for some type arguments: a `&T` that needs `T: Sync`"
    if re.search(r"has type `\w+` which is not `Send`", text):
        return "Send only for some type arguments: a type parameter held by value"
    if "restricting the associated type" in text:
        return "Send only for some type arguments: an associated type of one (`<R as Resolve>::Future`)"
    if "restricting type parameter" in text:
        return "Send only for some type arguments: a type built from one (`&Mutex<T>`, `Unblock<T>`, a future `F`)"
    m = re.search(r"has type `([^`]+)` which is not `Send`", text)
    return "a value that is never `Send` (%s)" % (m.group(1) if m else "see log")


def fail_cause(errors):
    codes = {e["code"] for e in errors}
    msgs = " ".join(e["message"] for e in errors)
    if "expected an async function" in msgs:
        return "the impl's own attribute (`#[async_trait]`) rewrote the method first: \"expected an async function\""
    if "E0792" in codes:
        return "E0792: a trait's default method recursing through `Self`"
    if "E0700" in codes:
        return "E0700: `impl Trait` captures a lifetime the bounds do not name"
    return "%s: %s" % (",".join(sorted(c or "-" for c in codes)), errors[0]["message"].splitlines()[0])


def main(work):
    runs = []
    for d in sorted(os.listdir(work)):
        p = os.path.join(work, d, "result.json")
        if os.path.exists(p):
            with open(p) as f:
                runs.append(json.load(f))
    head = ("crate", "features", "eligible", "built with `impl`", "needed `impl, ?Send`", "failed")
    print("| " + " | ".join(head) + " |")
    print("|---|---|--:|--:|--:|--:|")
    figures = {}
    for r in runs:
        if "skipped" in r:
            print("| %s | %s | skipped: does not build unmodified (%s) | | | |" % (r["crate"], r["features"], r["skipped"].splitlines()[0][:80]))
            continue
        t = r.get("totals", {"impl": r.get("eligible", 0), "nosend": 0, "failed": 0})
        row = (r.get("eligible", 0), t["impl"], t["nosend"], t["failed"])
        figures[(r["crate"], r["features"])] = row
        note = " (stuck: errors outside annotated fns)" if "stuck" in r else ""
        print("| %s | %s | %d | %d | %d | %d%s |" % ((r["crate"], r["features"]) + row + (note,)))

    def total(keys):
        return tuple(sum(figures[k][i] for k in keys) for i in range(4))

    defaults = [k for k in figures if k[1] == "default"]
    best = {}
    for k in figures:
        if k[1] != "default" or k[0] not in best:
            best[k[0]] = k
    print("| **total, default features** | | %d | %d | %d | %d |" % total(defaults))
    others = sorted({k[1] for k in best.values() if k[1] != "default"})
    if others:
        print("| **total, default features, `%s` where measured** | | %d | %d | %d | %d |"
              % ((", ".join(others),) + total(list(best.values()))))
    for title, state, cause in (("Needed `impl, ?Send` (why `impl` failed)", "nosend", send_cause),
                                ("Failed with both forms", "failed", fail_cause)):
        print("\n%s:\n" % title)
        counts = collections.Counter()
        examples = {}
        for r in runs:
            for fn in r.get("fns", []):
                if fn["state"] == state:
                    c = cause(fn["history"][-1]["errors"])
                    counts[(r["crate"], r["features"], c)] += 1
                    examples.setdefault(c, "%s %s:%d `%s`" % (r["crate"], fn["file"], fn["line"], fn["name"]))
        by_cause = collections.defaultdict(list)
        for (crate, feats, c), n in sorted(counts.items()):
            by_cause[c].append("%s@%s %d" % (crate, feats, n))
        chosen = {"%s@%s" % k for k in best.values()}
        for c, where in sorted(by_cause.items()):
            n = sum(counts[(crate, feats, c)] for crate, feats, cc in counts if cc == c and "%s@%s" % (crate, feats) in chosen)
            print("- %s: %d with the totals' last row; %s (e.g. %s)" % (c, n, ", ".join(where), examples[c]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/tmp/crater-run")
