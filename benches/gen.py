#!/usr/bin/env python3
"""Writes the benchmarks' inputs. Deterministic: the same command always
writes the same bytes, so figures from two machines are about the same text.

  gen.py file N OUT        a Rust source file of N annotated async fns of
                           mixed shapes, free and in impl blocks
  gen.py file N OUT --bare the same file without the attribute (the baseline)
  gen.py file N OUT --expanded EXP
                           the same file with each function replaced by its
                           expansion, read from EXP (what `vortelle-expand
                           --batch` prints for the batch below): what the
                           compiler costs for the output alone
  gen.py batch N OUT       the same N functions as a batch for the core
                           harness (items separated by `//---` lines)
  gen.py body T OUT        one async fn whose body has about T tokens
  gen.py params P OUT      one async fn with P parameters of mixed shapes
"""

import sys

# Each shape is (receiver or None, parameters, generics, where clause,
# return type, body). `{i}` is the function's number; bodies are about ten
# statements of the kinds real async code has: bindings, loops, matches,
# macro calls, awaits and a recursive call.
SHAPES = [
    # A method borrowing its receiver and a slice; recursion through self.
    ("&self", "depth: usize, names: &[String]", "", "", "usize", """
        let mut total = self.base;
        let wanted = names.iter().filter(|n| n.len() > 2).count();
        for (k, child) in self.children.iter().enumerate() {
            if k % 2 == 0 {
                total += child.walk_{i}(depth + 1, names).await;
            } else {
                total -= 1;
            }
        }
        let label = format!("{}:{}", depth, wanted);
        match label.len() {
            0 => return 0,
            n if n > 10 => total += n,
            _ => {}
        }
        let extra: Vec<usize> = vec![1, 2, 3];
        total += extra.iter().sum::<usize>();
        total
    """),
    # A method taking &mut self and a mutable buffer; a Result and `?`.
    ("&mut self", "key: &str, out: &mut Vec<u8>", "", "", "Result<usize, String>", """
        let start = out.len();
        self.count += 1;
        if key.is_empty() {
            return Err(String::from("empty key"));
        }
        let bytes = key.as_bytes();
        out.extend_from_slice(bytes);
        while out.len() < start + 16 {
            out.push(b'.');
        }
        if self.count < 8 {
            let more = self.store_{i}(&key[1..], out).await?;
            self.total += more;
        }
        let written = out.len() - start;
        Ok(written)
    """),
    # A free generic function with a where clause and an explicit lifetime.
    (None, "items: &'a [T], pick: F, limit: usize", "<'a, T, F>",
     "where T: Clone + Send + Sync + 'a, F: Fn(&T) -> bool + Send + Sync",
     "Vec<T>", """
        let mut kept = Vec::with_capacity(limit);
        for item in items.iter() {
            if kept.len() >= limit {
                break;
            }
            if pick(item) {
                kept.push(item.clone());
            }
        }
        let half = items.len() / 2;
        if half > 0 && kept.is_empty() {
            let rest = collect_{i}(&items[half..], pick, limit).await;
            kept.extend(rest);
        }
        assert!(kept.len() <= limit, "kept {} of {}", kept.len(), limit);
        kept
    """),
    # A free function with patterns, an impl-trait argument and nested borrows.
    (None, "(x, y): (u32, u32), mut name: impl AsRef<str> + Send, map: &mut std::collections::HashMap<String, &str>",
     "", "", "Option<u64>", """
        let key = name.as_ref().to_owned();
        let sum = u64::from(x) + u64::from(y);
        if sum == 0 {
            return None;
        }
        let found = map.get(&key).copied();
        match found {
            Some(v) if v.len() > 3 => {
                map.insert(key.clone(), v);
            }
            Some(_) => {}
            None => {
                map.remove(&key);
            }
        }
        let next = step_{i}((x / 2, y / 2), key.as_str(), map).await?;
        let _ = &mut name;
        Some(sum + next)
    """),
    # A method on an owned receiver type with a generic bound and trait object.
    ("self: std::sync::Arc<Self>", "visit: &(dyn Fn(u64) -> u64 + Send + Sync), seed: Option<&u64>",
     "<E: std::fmt::Debug + Send>", "where Self: Send + Sync + 'static",
     "Result<u64, E>", """
        let mut acc = seed.copied().unwrap_or_default();
        for round in 0..4u64 {
            acc = visit(acc.wrapping_add(round));
            if acc % 7 == 0 {
                break;
            }
        }
        let shared = self.clone();
        if acc > 100 {
            let inner = shared.spread_{i}::<E>(visit, Some(&acc)).await?;
            acc = inner.max(acc);
        }
        let text = format!("{:?}", acc);
        drop(text);
        Ok(acc)
    """),
    # A free function with two elided borrows and an early return.
    (None, "a: &str, b: &str, n: u32", "", "", "String", """
        if n == 0 {
            return String::new();
        }
        let mut out = String::with_capacity(a.len() + b.len());
        out.push_str(a);
        out.push(' ');
        out.push_str(b);
        let tail = join_{i}(b, a, n - 1).await;
        if !tail.is_empty() {
            out.push_str(&tail);
        }
        let trimmed = out.trim_end().to_string();
        trimmed
    """),
]

# Which shapes are methods: they go in an impl block of their own type.
NAMES = ["walk", "store", "collect", "step", "spread", "join"]


def function(i, attribute):
    shape = i % len(SHAPES)
    receiver, params, generics, where, ret, body = SHAPES[shape]
    name = f"{NAMES[shape]}_{i}"
    inputs = f"{receiver}, {params}" if receiver else params
    args = "(?Send)" if i % 10 == 9 else ""
    head = f"    #[vortelle{args}]\n" if attribute else ""
    where_line = f"\n    {where}\n    " if where else " "
    body = body.replace("{i}", str(i)).rstrip()
    text = (f"{head}    async fn {name}{generics}({inputs}) -> {ret}{where_line}"
            f"{{{body}\n    }}\n")
    return shape, receiver is not None, text


def write_file(n, path, attribute, expansions=None):
    out = ["// Generated by benches/gen.py: do not edit.\n",
           "#![allow(unused)]\n"]
    if attribute:
        out.append("use vortelle::vortelle;\n")
    out.append("\n")
    for i in range(n):
        shape, method, text = function(i, attribute)
        if expansions is not None:
            text = f"    {expansions[i]}\n"
        if method:
            out.append(f"pub struct S{i} {{ base: usize, count: usize, total: usize, "
                       f"children: Vec<S{i}> }}\n\nimpl S{i} {{\n{text}}}\n\n")
        else:
            out.append(text.replace("\n    ", "\n").lstrip() + "\n")
    open(path, "w").write("".join(out))


def write_batch(n, path):
    out = ["// Generated by benches/gen.py: do not edit.\n"]
    for i in range(n):
        _, _, text = function(i, False)
        args = "?Send" if i % 10 == 9 else ""
        out.append(f"//--- args: {args}\n" if args else "//---\n")
        out.append(text)
    open(path, "w").write("".join(out))


def write_body(tokens, path):
    # One statement of 25 tokens with a nested group, a borrow, a method call
    # and a use of `self`; repeated to reach the size.
    stmt = "let v = self.get(&[a, b]).map(|x| x + 1);\n"
    count = max(1, tokens // 25)
    if tokens < 20:
        body = "let v = a + b;\n"  # 6 tokens, plus braces and the tail
    else:
        body = stmt * count
    text = ("async fn body(&self, a: &u32, b: u32) -> u32 {\n" + body + "0\n}\n")
    open(path, "w").write(text)


def write_params(count, path):
    kinds = ["a{k}: &u32", "b{k}: Vec<&str>", "mut c{k}: u64", "d{k}: &mut Option<&u8>", "(e{k}, f{k}): (u8, &i8)"]
    params = ", ".join(kinds[k % len(kinds)].format(k=k) for k in range(count))
    text = f"async fn params<T: Send>(&self, {params}) -> u32 {{\n    0\n}}\n"
    open(path, "w").write(text)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    kind, n, path = argv[1], int(argv[2]), argv[3]
    if kind == "file" and argv[4:5] == ["--expanded"]:
        lines = [l.rstrip("\n") for l in open(argv[5]) if not l.startswith("//---")]
        if len(lines) != n:
            sys.exit(f"{argv[5]}: {len(lines)} expansions for {n} functions")
        write_file(n, path, False, lines)
    elif kind == "file":
        write_file(n, path, "--bare" not in argv[4:])
    elif kind == "batch":
        write_batch(n, path)
    elif kind == "body":
        write_body(n, path)
    elif kind == "params":
        write_params(n, path)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
