//! Compiles the C++ core into a static library and links it into the macro.
//!
//! Every `.cpp` under `src/` goes in (what only the command-line tool and the
//! tests need lives under `tools/`). The sources are shared out among a few
//! unity units, one per job up to `MAX_UNITS`, each compiled by its own
//! compiler process: they are all started, then waited for. That is all it
//! does: the adapter's side of the buffer format is generated at
//! development time and checked in (`src/bridge/wire.rs`). This runs in
//! every user's clean build, and compiling this file is part of it, so it
//! takes no dependencies and no threads.
//!
//! Environment: `CXX` (default: `clang++`, `c++` and `g++` on PATH, each
//! tried in turn until one compiles the core, or `cl.exe` for MSVC) may hold
//! a launcher and arguments (`ccache g++`);
//! `CXXFLAGS` is split on whitespace and passed after our own flags so that it
//! can override them; `AR` (default `ar`, else `llvm-ar`; `lib.exe` for MSVC);
//! `CXXSTDLIB` names the C++ standard library to link (empty: none) when the
//! target's usual one is wrong, as with `-stdlib=libc++` on Linux. Each is
//! first looked up as `VAR_<target>` and `HOST_VAR`: a proc-macro is built for
//! the host, so a cross build can keep `CXX` for the target's own C code.
//! `VORTELLE_WERROR=1` turns warnings into errors, for CI only: a new
//! compiler's new warning must never break a user.

use std::env;
use std::fs;
use std::io::ErrorKind;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Stdio};

/// The optimisation level of every unit when cargo builds the macro at
/// opt-level 0, as it does by default. Expansion takes microseconds and
/// compiling takes seconds, so this is chosen by measuring the build: on two
/// cores, two units, g++ 12 compiles the core in about 0.8 s of CPU at `-O0`
/// against 1.3 s at `-Og` (clang++ 14: 0.5 s against 2.3 s), while the core's
/// share of expanding 5,000 functions grows from 0.8 to 1.2 G instructions,
/// small beside the compiler's own work for the same calls
/// (`benches/compile-core.sh`, `benches/run-expand.sh`). MSVC's level is
/// not measured; `/O1` is its smallest optimising one.
const OPT_LEVEL: &str = "-O0";
const MSVC_OPT_LEVEL: &str = "/O1";

/// The optimisation flag, following cargo's level for the macro (`OPT_LEVEL`,
/// which for a proc-macro is `[profile.*.package.vortelle] opt-level` or the
/// profile's `build-override`): a user who asks for a faster macro gets the
/// core optimised too, and every other build keeps the fast one. `-O1`
/// expands as fast as `-O2` and `-O3` (within 0.2% of rustc's instructions
/// on 500 functions) and compiles in about half their extra CPU time
/// (clang++ 14: +1.3 s over `-O0`, against +2.7 s).
fn opt_flag(msvc: bool) -> &'static str {
    match (env::var("OPT_LEVEL").as_deref(), msvc) {
        (Ok("1" | "2" | "3"), false) => "-O1",
        (Ok("1" | "2" | "3"), true) => "/O2",
        (Ok("s" | "z"), false) => "-Os",
        (_, false) => OPT_LEVEL,
        (_, true) => MSVC_OPT_LEVEL,
    }
}

/// Past this many units, another unit's header parsing costs more CPU than
/// its parallelism saves in wall time.
const MAX_UNITS: usize = 4;

const LIB_NAME: &str = "vortelle_core";

/// What the build script needs to know about the target (for a proc-macro,
/// the host), read once.
struct Target {
    triple: String,
    os: String,
    vendor: String,
    msvc: bool,
}

fn main() {
    // Not PATH: it differs between a terminal and an editor, and rebuilding
    // the core each time one of them builds would cost more than it guards.
    println!("cargo:rerun-if-changed=build.rs");
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let src = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("set by cargo")).join("src");
    let target = Target {
        triple: env::var("TARGET").unwrap_or_default(),
        os: cfg("OS"),
        vendor: cfg("VENDOR"),
        msvc: cfg("ENV") == "msvc",
    };
    let compilers = compilers(&target, &src);
    let ar = archiver(&target);
    // One translation unit per job, each including a share of the sources:
    // every unit parses the standard headers once, and that parsing, not
    // our code, is most of what a unit costs.
    let mut sources = Vec::new();
    find_sources(&src, &mut sources);
    let units = write_units(&mut sources, &out_dir.join("unity"), jobs());
    let objects = compile(&compilers, target.msvc, &units);
    archive(&ar, target.msvc, &out_dir, &objects);
    link(&target, &out_dir);
}

/// The C++ compilers to try in turn, each with every flag of ours, then
/// `CXXFLAGS`: the one `CXX` names, or else every default found on PATH.
/// clang++ comes first: it compiles the core in about 0.6 of g++'s CPU time
/// at this level (`benches/compile-core.sh`); the next is tried only when
/// one fails, as clang++ does where it picks a GCC installation that lacks
/// the C++ headers.
fn compilers(target: &Target, src: &Path) -> Vec<Vec<String>> {
    let defaults: &[&str] = if target.msvc {
        &["cl.exe"]
    } else {
        &["clang++", "c++", "g++"]
    };
    let flags = cxx_flags(target, src);
    let mut compilers = Vec::new();
    for mut cxx in tools(&target.triple, "CXX", "C++ compiler", defaults) {
        cxx.extend_from_slice(&flags);
        compilers.push(cxx);
    }
    compilers
}

/// Our flags for every compiler, then `CXXFLAGS`.
fn cxx_flags(target: &Target, src: &Path) -> Vec<String> {
    let mut cxx = Vec::new();
    let werror = var("VORTELLE_WERROR").as_deref() == Some("1");
    if target.msvc {
        // /EHsc: the core catches what the standard library throws.
        // /utf-8: the sources are UTF-8 whatever the system code page.
        push(
            &mut cxx,
            &[
                "/nologo",
                "/std:c++17",
                "/EHsc",
                "/utf-8",
                "/Zc:__cplusplus",
                opt_flag(true),
            ],
        );
        // The C runtime must be the one Rust links: the DLL unless
        // +crt-static, and never the debug one.
        let crt_static = cfg("FEATURE").split(',').any(|f| f == "crt-static");
        cxx.push(if crt_static { "/MT" } else { "/MD" }.into());
        if werror {
            push(&mut cxx, &["/W4", "/WX"]);
        }
        cxx.push(format!("/I{}", src.display()));
    } else {
        push(&mut cxx, &["-std=c++17", opt_flag(false)]);
        // No asynchronous unwind tables: exceptions still unwind (they get
        // the tables they need), and g++ 12 compiles the core in about 13%
        // less CPU without them. Measured on ELF targets only.
        if target.vendor != "apple" && target.os != "windows" {
            cxx.push("-fno-asynchronous-unwind-tables".into());
        }
        // Windows code is position independent already, and MinGW's
        // compiler warns about the flag.
        if target.os != "windows" {
            cxx.push("-fPIC".into());
        }
        if target.vendor == "apple" {
            apple_flags(&target.os, &mut cxx);
        }
        if werror {
            push(&mut cxx, &["-Wall", "-Wextra", "-Wpedantic", "-Werror"]);
        }
        cxx.push(format!("-I{}", src.display()));
    }
    if let Some(flags) = target_var(&target.triple, "CXXFLAGS") {
        split(&mut cxx, &flags);
    }
    cxx
}

/// The archiver, looked up before anything is compiled.
fn archiver(target: &Target) -> Vec<String> {
    let mut found = tools(
        &target.triple,
        "AR",
        "archiver",
        if target.msvc {
            &["lib.exe"]
        } else {
            &["ar", "llvm-ar"]
        },
    );
    found.swap_remove(0)
}

/// Archives the objects into the static library, from scratch.
fn archive(ar: &[String], msvc: bool, out_dir: &Path, objects: &[PathBuf]) {
    let library = out_dir.join(if msvc {
        format!("{LIB_NAME}.lib")
    } else {
        format!("lib{LIB_NAME}.a")
    });
    // The archiver adds to an existing archive: start afresh so that the
    // object of a deleted source does not linger.
    if let Err(e) = fs::remove_file(&library) {
        if e.kind() != ErrorKind::NotFound {
            panic!("vortelle: cannot remove {}: {e}", library.display());
        }
    }
    let mut command = Command::new(&ar[0]);
    command.args(&ar[1..]);
    if msvc {
        command
            .arg("/NOLOGO")
            .arg(format!("/OUT:{}", library.display()));
    } else {
        command.arg("crs").arg(&library);
    }
    let output = spawn(command.args(objects), &ar[0], "archiver", "AR").wait_with_output();
    match output {
        Ok(output) if output.status.success() => {}
        Ok(output) => panic!(
            "vortelle: the archiver `{}` failed ({}):\n{}{}",
            ar[0],
            output.status,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        ),
        Err(e) => panic!("vortelle: cannot run the archiver `{}`: {e}", ar[0]),
    }
}

/// Tells cargo to link the library, and the C++ standard library its
/// objects need: each platform's own compiler decides which one that is.
/// MSVC's is linked by the objects themselves.
fn link(target: &Target, out_dir: &Path) {
    println!("cargo:rustc-link-search=native={}", out_dir.display());
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    let os = target.os.as_str();
    let stdlib = match target_var(&target.triple, "CXXSTDLIB") {
        Some(name) => name.trim().to_string(),
        None if target.msvc => String::new(),
        None if target.vendor == "apple" || os == "freebsd" || os == "openbsd" => "c++".into(),
        None if os == "android" => "c++_shared".into(),
        // GNU/Linux, the other BSDs (whose system compiler is GCC), MinGW,
        // illumos.
        None => "stdc++".into(),
    };
    if !stdlib.is_empty() {
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

/// An environment variable the build depends on: cargo reruns us when it
/// changes.
fn var(name: &str) -> Option<String> {
    println!("cargo:rerun-if-env-changed={name}");
    env::var(name).ok()
}

/// A fact about the target (for a proc-macro, the host), set by cargo.
fn cfg(name: &str) -> String {
    env::var(format!("CARGO_CFG_TARGET_{name}")).unwrap_or_default()
}

/// `name` looked up as `name_<target>` (as spelt, then with underscores),
/// `HOST_name`, then `name`. Every form is read, so that each is watched.
fn target_var(triple: &str, name: &str) -> Option<String> {
    let forms = [
        format!("{name}_{triple}"),
        format!("{name}_{}", swap(triple, '-', '_')),
        format!("HOST_{name}"),
        name.to_string(),
    ];
    let mut found = None;
    for form in &forms {
        let value = var(form);
        if found.is_none() {
            found = value;
        }
    }
    found
}

// Plain loops here and below, rather than iterator chains and library
// helpers: every generic instance is code that each user's build compiles.
fn push(command: &mut Vec<String>, args: &[&str]) {
    for arg in args {
        command.push(arg.to_string());
    }
}

fn split(command: &mut Vec<String>, words: &str) {
    for word in words.split_whitespace() {
        command.push(word.to_string());
    }
}

/// `text` with every `from` turned into `to`.
fn swap(text: &str, from: char, to: char) -> String {
    let mut out = String::with_capacity(text.len());
    for c in text.chars() {
        out.push(if c == from { to } else { c });
    }
    out
}

/// The architecture and the oldest macOS to build for, as rustc links: a
/// compiler that builds for every architecture (and by default for the
/// running system's version) must be told, or the linker warns about every
/// object and a cross-architecture build fails.
fn apple_flags(os: &str, cxx: &mut Vec<String>) {
    let arch = cfg("ARCH");
    let arch = if arch == "aarch64" { "arm64" } else { &arch };
    push(cxx, &["-arch", arch]);
    if os == "macos" {
        let default = if arch == "arm64" { "11.0" } else { "10.12" };
        let version = var("MACOSX_DEPLOYMENT_TARGET").unwrap_or_else(|| default.into());
        cxx.push(format!("-mmacosx-version-min={version}"));
    }
}

/// A program named by an environment variable, with any arguments after it,
/// or else every one of `defaults` found on PATH, in order, each once (two
/// names for one file count once). A value that names an existing file is
/// taken whole (a path with spaces). Panics, naming what it looked for, when
/// there is no default to be found.
fn tools(triple: &str, name: &str, what: &str, defaults: &[&str]) -> Vec<Vec<String>> {
    let value = target_var(triple, name).unwrap_or_default();
    let value = value.trim();
    if Path::new(value).is_file() {
        return vec![vec![value.to_string()]];
    }
    if !value.is_empty() {
        let mut command = Vec::new();
        split(&mut command, value);
        return vec![command];
    }
    // Looking is cheaper than running each candidate.
    let path = env::var_os("PATH").unwrap_or_default();
    let mut found = Vec::new();
    let mut files: Vec<PathBuf> = Vec::new();
    for default in defaults {
        let exe = format!(
            "{default}{}",
            if cfg!(windows) && !default.contains('.') {
                ".exe"
            } else {
                ""
            }
        );
        for dir in env::split_paths(&path) {
            let file = dir.join(&exe);
            if file.is_file() {
                let file = fs::canonicalize(&file).unwrap_or(file);
                if !files.contains(&file) {
                    files.push(file);
                    found.push(vec![default.to_string()]);
                }
                break;
            }
        }
    }
    if !found.is_empty() {
        return found;
    }
    let mut tried = String::new();
    for default in defaults {
        if !tried.is_empty() {
            tried += ", ";
        }
        tried += &format!("`{default}`");
    }
    panic!(
        "vortelle: no {what} found: looked for {tried} on PATH; install one{} or name it in the environment ({name})",
        if name == "CXX" { " (C++17)" } else { "" },
    );
}

/// Collects the translation units under `dir`, and asks cargo to watch
/// every file and directory read (a directory, so that adding or removing a
/// file reruns us).
fn find_sources(dir: &Path, sources: &mut Vec<(u64, PathBuf)>) {
    println!("cargo:rerun-if-changed={}", dir.display());
    let entries = fs::read_dir(dir)
        .unwrap_or_else(|e| panic!("vortelle: cannot read {}: {e}", dir.display()));
    for entry in entries {
        let entry =
            entry.unwrap_or_else(|e| panic!("vortelle: cannot read {}: {e}", dir.display()));
        let path = entry.path();
        let meta = fs::metadata(&path)
            .unwrap_or_else(|e| panic!("vortelle: cannot read {}: {e}", path.display()));
        if meta.is_dir() {
            find_sources(&path, sources);
            continue;
        }
        let ext = path
            .extension()
            .and_then(|e| e.to_str())
            .unwrap_or_default();
        let source = ext == "cpp";
        if source || ext == "hpp" {
            println!("cargo:rerun-if-changed={}", path.display());
        }
        if source {
            sources.push((meta.len(), path));
        }
    }
}

/// How many units: one per CPU we may use, capped by cargo's -j and by
/// `MAX_UNITS`.
fn jobs() -> usize {
    let cpus = std::thread::available_parallelism().map_or(1, |n| n.get());
    let cargo_jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse().ok())
        .unwrap_or(cpus);
    cpus.min(cargo_jobs).clamp(1, MAX_UNITS)
}

/// Writes up to `jobs` unity sources that together include every source
/// once, balanced by size (largest first, each to the lightest unit), and
/// returns their paths. A unit is rewritten only when its text changes, so
/// that an unchanged one keeps its mtime.
fn write_units(sources: &mut [(u64, PathBuf)], dir: &Path, jobs: usize) -> Vec<PathBuf> {
    fs::create_dir_all(dir)
        .unwrap_or_else(|e| panic!("vortelle: cannot create {}: {e}", dir.display()));
    // By hand: a library sort is more code to compile than a dozen sources
    // take to sort.
    for i in 1..sources.len() {
        let mut j = i;
        while j > 0 && (sources[j - 1].0, &sources[j].1) < (sources[j].0, &sources[j - 1].1) {
            sources.swap(j - 1, j);
            j -= 1;
        }
    }
    let n = jobs.min(sources.len()).max(1);
    let mut units = vec![(0, String::new()); n];
    for (size, source) in sources.iter() {
        let mut lightest = 0;
        for k in 1..n {
            if units[k].0 < units[lightest].0 {
                lightest = k;
            }
        }
        units[lightest].0 += size;
        let path = swap(&source.display().to_string(), '\\', '/');
        units[lightest].1 += &format!("#include \"{path}\"\n");
    }
    let mut paths = Vec::new();
    for (k, (_, text)) in units.iter().enumerate() {
        let unit = dir.join(format!("unit{k}.cpp"));
        if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit, text)
                .unwrap_or_else(|e| panic!("vortelle: cannot write {}: {e}", unit.display()));
        }
        paths.push(unit);
    }
    paths
}

/// Compiles the units with the first of `compilers` that succeeds; returns
/// the objects. Panics with every compiler's diagnostics if none does.
fn compile(compilers: &[Vec<String>], msvc: bool, units: &[PathBuf]) -> Vec<PathBuf> {
    let mut failures = String::new();
    for cxx in compilers {
        match compile_with(cxx, msvc, units) {
            Ok(objects) => return objects,
            Err(failed) => failures += &format!("with `{}`:\n{failed}", cxx[0]),
        }
    }
    panic!("vortelle: the C++ core failed to compile\n\n{failures}");
}

/// Starts one compiler per unit, then waits for each; returns the objects,
/// or every failing unit's diagnostics. Warnings stay out of the user's way
/// (cargo shows them with -vv).
fn compile_with(cxx: &[String], msvc: bool, units: &[PathBuf]) -> Result<Vec<PathBuf>, String> {
    let mut running: Vec<(&PathBuf, Child)> = Vec::new();
    let mut objects = Vec::new();
    for unit in units {
        let object = unit.with_extension(if msvc { "obj" } else { "o" });
        let mut command = Command::new(&cxx[0]);
        command.args(&cxx[1..]);
        if msvc {
            command
                .arg("/c")
                .arg(unit)
                .arg(format!("/Fo{}", object.display()));
        } else {
            command.arg("-c").arg(unit).arg("-o").arg(&object);
        }
        running.push((unit, spawn(&mut command, &cxx[0], "C++ compiler", "CXX")));
        objects.push(object);
    }
    let mut failures = String::new();
    for (unit, child) in running {
        match child.wait_with_output() {
            Ok(output) => {
                let diagnostics = String::from_utf8_lossy(&output.stdout)
                    + String::from_utf8_lossy(&output.stderr);
                if output.status.success() {
                    eprint!("{diagnostics}");
                } else {
                    failures +=
                        &format!("{} ({}):\n{diagnostics}\n", unit.display(), output.status);
                }
            }
            Err(e) => {
                failures += &format!(
                    "{}: cannot wait for the C++ compiler: {e}\n",
                    unit.display()
                )
            }
        }
    }
    if failures.is_empty() {
        Ok(objects)
    } else {
        Err(failures)
    }
}

fn spawn(command: &mut Command, program: &str, what: &str, name: &str) -> Child {
    command.stdout(Stdio::piped()).stderr(Stdio::piped());
    command.spawn().unwrap_or_else(|e| {
        if e.kind() == ErrorKind::NotFound {
            panic!("vortelle: the {what} `{program}` was not found; install one or name it in the environment ({name})")
        }
        panic!("vortelle: cannot run the {what} `{program}`: {e}")
    })
}
