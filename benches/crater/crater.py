#!/usr/bin/env python3
"""Rebuild a packaged crate with every eligible `async fn` under the attribute.

One crate per call:

    crater.py VORTELLE_DIR REGISTRY_DIR CRATE_DIR WORK_DIR [--features LIST]

1. copies CRATE_DIR to WORK_DIR/src (the copy loses its checksum file and its
   dev-dependencies, and gains vortelle as a path dependency and an offline
   directory source for REGISTRY_DIR), and builds it unmodified;
2. finds every `async fn` with a body in the library's `src/` (skipping
   comments, string literals and `macro_rules!` bodies), puts an unknown
   marker attribute on each and builds once: the markers rustc reports are
   the functions the chosen features compile, the eligible ones;
3. annotates the eligible ones with `#[vortelle::vortelle(impl)]` and builds;
   every error is mapped to the innermost annotated function whose lines hold
   it, and that function moves on: `impl` -> `impl, ?Send` -> failed (the
   attribute comes off, so the next round sees the rest of the crate);
   repeats until a build succeeds;
4. writes WORK_DIR/result.json: each eligible function, its final state and
   the errors that moved it.
"""

import json
import os
import re
import shutil
import subprocess
import sys

MARK = "vortelle_crater_mark_"
FORMS = {"impl": "impl", "nosend": "impl, ?Send"}


# ---------------------------------------------------------------- lexing


class Tok:
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind, text, start, end, line):
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line

    def __repr__(self):
        return "%s(%r)@%d" % (self.kind, self.text, self.line)


IDENT_START = re.compile(r"[A-Za-z_\u0080-\U0010ffff]")
IDENT_CONT = re.compile(r"[A-Za-z0-9_\u0080-\U0010ffff]*")
NUMBER = re.compile(r"[0-9][0-9A-Za-z_]*(\.[0-9][0-9A-Za-z_]*)?([eE][+-]?[0-9_]+)?")


def lex(src):
    """Tokens of Rust source with comments dropped and literals kept whole."""
    toks = []
    i, n, line = 0, len(src), 1

    def add(kind, start, end):
        toks.append(Tok(kind, src[start:end], start, end, line))

    while i < n:
        c = src[i]
        if c == "\n":
            line += 1
            i += 1
        elif c.isspace():
            i += 1
        elif src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
        elif src.startswith("/*", i):
            depth, j = 1, i + 2
            while j < n and depth:
                if src.startswith("/*", j):
                    depth, j = depth + 1, j + 2
                elif src.startswith("*/", j):
                    depth, j = depth - 1, j + 2
                else:
                    j += 1
            line += src.count("\n", i, j)
            i = j
        else:
            m = re.match(r'(b|c)?r(#*)"', src[i:i + 300]) if c in "brc" else None
            if m:
                hashes = m.group(2)
                close = '"' + hashes
                j = src.find(close, i + m.end())
                j = n if j < 0 else j + len(close)
                add("lit", i, j)
                line += src.count("\n", i, j)
                i = j
                continue
            if c == '"' or (c in "bc" and i + 1 < n and src[i + 1] == '"'):
                j = i + (1 if c == '"' else 2)
                while j < n and src[j] != '"':
                    j += 2 if src[j] == "\\" else 1
                j += 1
                add("lit", i, j)
                line += src.count("\n", i, j)
                i = j
                continue
            if c == "'" or (c == "b" and i + 1 < n and src[i + 1] == "'"):
                q = i if c == "'" else i + 1
                if q + 1 < n and src[q + 1] == "\\":
                    j = q + 2
                    while j < n and src[j] != "'":
                        j += 1
                    add("lit", i, j + 1)
                    i = j + 1
                    continue
                if q + 2 < n and src[q + 2] == "'":
                    add("lit", i, q + 3)
                    i = q + 3
                    continue
                if c == "'":
                    m = IDENT_CONT.match(src, q + 1)
                    add("lifetime", i, m.end())
                    i = m.end()
                    continue
            if src.startswith("r#", i) and i + 2 < n and IDENT_START.match(src[i + 2]):
                m = IDENT_CONT.match(src, i + 2)
                add("ident", i, m.end())
                i = m.end()
            elif IDENT_START.match(c):
                m = IDENT_CONT.match(src, i)
                add("ident", i, m.end())
                i = m.end()
            elif c.isdigit():
                m = NUMBER.match(src, i)
                add("lit", i, m.end())
                i = m.end()
            elif c in "([{":
                add("open", i, i + 1)
                i += 1
            elif c in ")]}":
                add("close", i, i + 1)
                i += 1
            else:
                add("punct", i, i + 1)
                i += 1
    return toks


def matching(toks):
    """Index of each delimiter's partner."""
    pair, stack = {}, []
    for k, t in enumerate(toks):
        if t.kind == "open":
            stack.append(k)
        elif t.kind == "close" and stack:
            o = stack.pop()
            pair[o], pair[k] = k, o
    return pair


# ---------------------------------------------------------------- finding


def find_async_fns(src):
    """(insert_offset, first_line, last_line, name) of each `async fn` with a
    body outside `macro_rules!` bodies. insert_offset is where the item's
    qualifiers begin: after its attributes, before `pub`/`const`/`async`."""
    toks = lex(src)
    pair = matching(toks)
    excluded = []
    for k, t in enumerate(toks):
        if t.kind == "ident" and t.text == "macro_rules" and k + 1 < len(toks) and toks[k + 1].text == "!":
            j = k + 2
            if j < len(toks) and toks[j].kind == "ident":
                j += 1
            if j < len(toks) and toks[j].kind == "open" and j in pair:
                excluded.append((toks[j].start, toks[pair[j]].end))
    out = []
    for k, t in enumerate(toks):
        if t.kind != "ident" or t.text != "fn":
            continue
        j = k - 1
        if j >= 0 and toks[j].kind == "lit" and j >= 1 and toks[j - 1].text == "extern":
            j -= 2
        elif j >= 0 and toks[j].text == "extern":
            j -= 1
        if j >= 0 and toks[j].text == "unsafe":
            j -= 1
        if j < 0 or toks[j].text != "async":
            continue
        first = j
        j -= 1
        if j >= 0 and toks[j].text == "const":
            first, j = j, j - 1
        if j >= 0 and toks[j].text == "default":
            first, j = j, j - 1
        if j >= 0 and toks[j].text == ")" and j in pair and pair[j] >= 1 and toks[pair[j] - 1].text == "pub":
            first = pair[j] - 1
        elif j >= 0 and toks[j].text == "pub":
            first = j
        if any(a <= toks[first].start < b for a, b in excluded):
            continue
        name = toks[k + 1].text if k + 1 < len(toks) else "?"
        # The body is the first `{` outside parentheses and brackets; a `;`
        # there first means a declaration without one.
        j, depth, body = k + 1, 0, None
        while j < len(toks):
            x = toks[j]
            if x.text in "([" and x.kind == "open":
                depth += 1
            elif x.text in ")]" and x.kind == "close":
                depth -= 1
            elif depth == 0 and x.text == ";":
                break
            elif depth == 0 and x.text == "{":
                body = j
                break
            j += 1
        if body is None or body not in pair:
            continue
        out.append((toks[first].start, toks[first].line, toks[pair[body]].line, name))
    return out


def lib_sources(root):
    """The .rs files of the library's source tree (not bins, tests, examples,
    benches, build scripts)."""
    src = os.path.join(root, "src")
    files = []
    for d, dirs, names in os.walk(src):
        rel = os.path.relpath(d, src)
        if rel == "bin" or rel.startswith("bin" + os.sep):
            continue
        for f in names:
            if f.endswith(".rs") and not (rel == "." and f == "main.rs"):
                files.append(os.path.relpath(os.path.join(d, f), root))
    return sorted(files)


def insert_attrs(src, items):
    """Insert one attribute per (offset, text); on a line of its own when the
    item starts its line, else inline before it."""
    pieces, last = [], 0
    for off, text in sorted(items):
        bol = src.rfind("\n", 0, off) + 1
        indent = src[bol:off]
        pieces.append(src[last:off])
        if indent.strip() == "":
            pieces.append("%s\n%s" % (text, indent))
        else:
            pieces.append(text + " ")
        last = off
    pieces.append(src[last:])
    return "".join(pieces)


# ---------------------------------------------------------------- manifests


def prepare(crate_dir, dest, vortelle, registry):
    if os.path.exists(dest):
        shutil.rmtree(dest)
    shutil.copytree(crate_dir, dest, symlinks=True)
    for junk in (".cargo-checksum.json", "Cargo.lock", "debian"):
        p = os.path.join(dest, junk)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)
    manifest = os.path.join(dest, "Cargo.toml")
    with open(manifest) as f:
        text = f.read()
    # Only the library is built: drop what the other targets need, so that
    # resolution never looks for a dev-dependency that is not packaged.
    kept, skip = [], False
    for ln in text.splitlines():
        s = ln.strip()
        if s.startswith("["):
            header = s.strip("[]")
            skip = (header.startswith("dev-dependencies") or ".dev-dependencies" in header
                    or header in ("bench", "test", "example", "bin"))
        if not skip:
            kept.append(ln)
    text = "\n".join(kept) + "\n"
    text = re.sub(r"(?m)^auto(bins|examples|tests|benches) = \w+\n", "", text)
    text = re.sub(r"(?m)^\[package\]\s*$",
                  "[package]\nautobins = false\nautoexamples = false\nautotests = false\nautobenches = false",
                  text, count=1)
    text += '\n[dependencies.vortelle]\npath = "%s"\n' % vortelle
    if not re.search(r"(?m)^\[workspace\]", text):
        text += "\n[workspace]\n"
    with open(manifest, "w") as f:
        f.write(text)
    os.makedirs(os.path.join(dest, ".cargo"), exist_ok=True)
    with open(os.path.join(dest, ".cargo", "config.toml"), "w") as f:
        f.write('[source.crates-io]\nreplace-with = "system-packages"\n\n'
                '[source.system-packages]\ndirectory = "%s"\n\n[net]\noffline = true\n' % registry)


# ---------------------------------------------------------------- building


def build(root, target, features, log):
    cmd = ["cargo", "build", "--lib", "--offline", "--message-format=json"]
    if features != "default":
        cmd += ["--features", features]
    env = dict(os.environ, CARGO_TARGET_DIR=target, RUSTFLAGS="--cap-lints=warn")
    p = subprocess.run(cmd, cwd=root, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    with open(log, "w") as f:
        f.write(p.stderr)
        f.write(p.stdout)
    msgs = []
    for ln in p.stdout.splitlines():
        try:
            m = json.loads(ln)
        except ValueError:
            continue
        if m.get("reason") == "compiler-message" and m["message"]["level"] in ("error", "error: internal compiler error"):
            if m["message"]["spans"] or m["message"]["code"]:
                msgs.append(m["message"])
    return p.returncode == 0, msgs, p.stderr


def local_spans(span, root):
    """The span and the spans it was expanded from, those in the crate."""
    out = []
    while span:
        fn = span["file_name"]
        if not fn.startswith("/") and not fn.startswith("<"):
            out.append((os.path.normpath(fn), span["line_start"], span["line_end"]))
        exp = span.get("expansion")
        span = exp["span"] if exp else None
    return out


def error_places(msg, root, primary_only):
    places = []
    for s in msg["spans"]:
        if s["is_primary"] or not primary_only:
            places += local_spans(s, root)
    if not primary_only:
        for c in msg.get("children", []):
            for s in c["spans"]:
                places += local_spans(s, root)
    return places


def summary(msg):
    return {"code": (msg.get("code") or {}).get("code"), "message": msg["message"],
            "rendered": msg.get("rendered", "")}


# ---------------------------------------------------------------- driver


def main(argv):
    args = argv[1:]
    features = "default"
    if "--features" in args:
        k = args.index("--features")
        features = args[k + 1]
        del args[k:k + 2]
    vortelle, registry, crate_dir, work = [os.path.abspath(a) for a in args]
    os.makedirs(work, exist_ok=True)
    root = os.path.join(work, "src")
    target = os.path.join(work, "target")
    logs = os.path.join(work, "logs")
    os.makedirs(logs, exist_ok=True)
    result = {"crate": os.path.basename(crate_dir), "features": features, "rounds": []}

    def save():
        with open(os.path.join(work, "result.json"), "w") as f:
            json.dump(result, f, indent=1)

    prepare(crate_dir, root, vortelle, registry)
    ok, msgs, err = build(root, target, features, os.path.join(logs, "0-unmodified.log"))
    if not ok:
        result["skipped"] = "does not build unmodified: " + (msgs[0]["message"] if msgs else err[-2000:])
        save()
        print("%s: skipped (does not build unmodified)" % result["crate"])
        return 0

    originals, cands = {}, []
    for rel in lib_sources(root):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            originals[rel] = f.read()
        for off, a, b, name in find_async_fns(originals[rel]):
            cands.append({"file": rel, "offset": off, "name": name, "line": a, "end_line": b})
    for k, c in enumerate(cands):
        c["id"] = k
    result["candidates"] = len(cands)

    def write(attrs):
        """attrs: id -> attribute text; returns id -> (first, last) line."""
        spans = {}
        for rel, text in originals.items():
            mine = [c for c in cands if c["file"] == rel and c["id"] in attrs]
            new = insert_attrs(text, [(c["offset"], attrs[c["id"]]) for c in mine])
            with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                f.write(new)
            # Recompute the lines after insertion: every attribute put on a
            # line of its own before an item shifts what follows by one.
            for c in mine:
                shift_before = sum(1 for d in mine if d["offset"] < c["offset"] and starts_line(text, d["offset"]))
                own = 1 if starts_line(text, c["offset"]) else 0
                spans[c["id"]] = (c["line"] + shift_before, c["end_line"] + shift_before + own)
        return spans

    # Which candidates the features compile: an unknown attribute is
    # reported only on an item that survives cfg-stripping.
    write({c["id"]: "#[%s%d]" % (MARK, c["id"]) for c in cands})
    _, msgs, _ = build(root, target, features, os.path.join(logs, "1-probe.log"))
    seen, other = set(), []
    for m in msgs:
        g = re.search(MARK + r"(\d+)", m["message"])
        if g:
            seen.add(int(g.group(1)))
        else:
            other.append(summary(m)["message"])
    eligible = [c for c in cands if c["id"] in seen]
    result["eligible"] = len(eligible)
    result["probe_other_errors"] = other
    state = {c["id"]: "impl" for c in eligible}
    history = {c["id"]: [] for c in eligible}
    byid = {c["id"]: c for c in cands}

    for rnd in range(1, 60):
        attrs = {i: "#[vortelle::vortelle(%s)]" % FORMS[s] for i, s in state.items() if s in FORMS}
        spans = write(attrs)
        ok, msgs, err = build(root, target, features, os.path.join(logs, "%d-round.log" % (rnd + 1)))
        counts = {s: sum(1 for v in state.values() if v == s) for s in ("impl", "nosend", "failed")}
        result["rounds"].append({"round": rnd, "annotated": len(spans), "errors": len(msgs), "states": counts})
        print("%s round %d: %d errors, %s" % (result["crate"], rnd, len(msgs), counts), flush=True)
        if ok:
            break

        def owner(places):
            best = None
            for f, a, b in places:
                for i, (s, e) in spans.items():
                    if byid[i]["file"] == f and s <= a and b <= e:
                        if best is None or (e - s) < (spans[best][1] - spans[best][0]):
                            best = i
            return best

        hit, unmapped = {}, []
        for m in msgs:
            i = owner(error_places(m, root, True))
            if i is None:
                i = owner(error_places(m, root, False))
            if i is None:
                unmapped.append(summary(m))
            else:
                hit.setdefault(i, []).append(summary(m))
        result["rounds"][-1]["unmapped"] = [u["message"] for u in unmapped]
        if not hit:
            result["stuck"] = unmapped or [{"message": err[-3000:]}]
            print("%s: errors outside every annotated fn; stopping" % result["crate"])
            break
        for i, ms in hit.items():
            history[i].append({"round": rnd, "form": state[i], "errors": ms})
            state[i] = "nosend" if state[i] == "impl" else "failed"
        save_fns(result, eligible, state, history, spans)
        save()
    save_fns(result, eligible, state, history, spans)
    save()
    for rel, text in originals.items():
        with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


def starts_line(text, off):
    bol = text.rfind("\n", 0, off) + 1
    return text[bol:off].strip() == ""


def save_fns(result, eligible, state, history, spans):
    result["fns"] = [{"file": c["file"], "line": c["line"], "name": c["name"], "state": state[c["id"]],
                      "history": history[c["id"]]} for c in eligible]
    result["totals"] = {s: sum(1 for v in state.values() if v == s) for s in ("impl", "nosend", "failed")}


if __name__ == "__main__":
    sys.exit(main(sys.argv))
