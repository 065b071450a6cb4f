//! Compiles the C++ core into a static library and links it into the macro.
//!
//! Every `.cpp` under `src/` goes in, except the lexer and the token-text
//! printer, which only the command-line tool and the tests need (the compiler
//! lexes and prints for the macro; the package leaves them out). The sources
//! are shared out among a few unity units, one per job up to `MAX_UNITS`,
//! compiled in parallel by the host C++ compiler: this runs in every user's
//! clean build, so it takes no dependencies and its cost is the product's
//! cost.
//!
//! Environment: `CXX` (default: the first of `c++`, `g++`, `clang++` on PATH,
//! or `cl.exe` for MSVC) may hold a launcher and arguments (`ccache g++`);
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
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

/// The optimisation level of every unit. Expansion takes microseconds and
/// compiling takes seconds, so this is chosen by measuring the build: on two
/// cores `-Og` compiles the core in about 2.9 s against 3.8 s at `-O1`, and
/// expands 5,000 functions in 0.43 s of core time against 0.38 s (`-O0`
/// compiles barely faster and expands three times slower). MSVC has no
/// `/Og` that means the same; `/O1` is its smallest optimising level.
const OPT_LEVEL: &str = "-Og";
const MSVC_OPT_LEVEL: &str = "/O1";

/// Sources under `src/` that are not part of the macro.
const EXCLUDED: &[&str] = &["syntax/lexer.cpp", "syntax/text.cpp"];

const LIB_NAME: &str = "vortelle_core";

/// Past this many units, another unit's header parsing costs more CPU than
/// its parallelism saves in wall time.
const MAX_UNITS: usize = 4;

/// The environment variables we read, without their target and host forms.
const TOOL_VARS: &[&str] = &["CXX", "CXXFLAGS", "AR", "CXXSTDLIB"];

/// What the build script knows of the target (for a proc-macro, the host).
struct Target {
    triple: String,
    arch: String,
    os: String,
    env: String,
    vendor: String,
    /// `+crt-static`: MSVC's static C runtime, which the objects must match.
    crt_static: bool,
}

struct Toolchain {
    msvc: bool,
    /// The compiler program and the arguments every unit gets before its own.
    cxx: Vec<String>,
    ar: Vec<String>,
}

fn main() {
    let target = Target::from_env();
    for var in TOOL_VARS {
        for name in target.var_names(var) {
            println!("cargo:rerun-if-env-changed={name}");
        }
    }
    // Not PATH: it differs between a terminal and an editor, and rebuilding
    // the core each time one of them builds would cost more than it guards.
    for var in ["VORTELLE_WERROR", "MACOSX_DEPLOYMENT_TARGET"] {
        println!("cargo:rerun-if-env-changed={var}");
    }
    println!("cargo:rerun-if-changed=build.rs");

    let manifest_dir = PathBuf::from(
        env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"),
    );
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"));
    let src = manifest_dir.join("src");
    // The directory itself, so that adding or removing a file reruns us.
    println!("cargo:rerun-if-changed={}", src.display());

    let (sources, headers) = find_sources(&src);
    for path in sources.iter().chain(&headers) {
        println!("cargo:rerun-if-changed={}", path.display());
    }

    let toolchain = Toolchain::from_env(&target, &src);

    // One translation unit per job, each including a share of the sources:
    // every unit parses the standard headers once, and that parsing, not
    // our code, is most of what a unit costs.
    let units = unity_units(&sources, &out_dir.join("unity"), jobs().min(MAX_UNITS));
    let objects: Vec<PathBuf> = units
        .iter()
        .map(|unit| unit.with_extension(if toolchain.msvc { "obj" } else { "o" }))
        .collect();
    let sources = units;

    compile_all(&toolchain, &sources, &objects);
    let library = archive(&toolchain, &out_dir, &objects);

    println!(
        "cargo:rustc-link-search=native={}",
        library.parent().expect("in OUT_DIR").display()
    );
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    if let Some(stdlib) = target.cxx_stdlib() {
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

impl Target {
    fn from_env() -> Target {
        let cfg = |name: &str| env::var(format!("CARGO_CFG_TARGET_{name}")).unwrap_or_default();
        Target {
            triple: env::var("TARGET").unwrap_or_default(),
            arch: cfg("ARCH"),
            os: cfg("OS"),
            env: cfg("ENV"),
            vendor: cfg("VENDOR"),
            crt_static: cfg("FEATURE").split(',').any(|f| f == "crt-static"),
        }
    }

    fn msvc(&self) -> bool {
        self.env == "msvc"
    }

    /// The names `var` is looked up under, most specific first.
    fn var_names(&self, var: &str) -> [String; 4] {
        [
            format!("{var}_{}", self.triple),
            format!("{var}_{}", self.triple.replace('-', "_")),
            format!("HOST_{var}"),
            var.to_string(),
        ]
    }

    fn var(&self, var: &str) -> Option<String> {
        self.var_names(var)
            .iter()
            .find_map(|name| env::var(name).ok())
    }

    /// The C++ standard library the core's objects need at link time: each
    /// platform's own compiler decides which one that is. MSVC's is linked
    /// by the objects themselves.
    fn cxx_stdlib(&self) -> Option<String> {
        if let Some(name) = self.var("CXXSTDLIB") {
            let name = name.trim();
            return (!name.is_empty()).then(|| name.to_string());
        }
        if self.msvc() {
            return None;
        }
        let stdlib = if self.vendor == "apple" || matches!(self.os.as_str(), "freebsd" | "openbsd")
        {
            "c++"
        } else if self.os == "android" {
            "c++_shared"
        } else {
            // GNU/Linux, the other BSDs (whose system compiler is GCC),
            // MinGW, illumos.
            "stdc++"
        };
        Some(stdlib.to_string())
    }
}

impl Toolchain {
    fn from_env(target: &Target, src: &Path) -> Toolchain {
        let msvc = target.msvc();
        let compilers: &[&str] = if msvc {
            &["cl.exe"]
        } else {
            &["c++", "g++", "clang++"]
        };
        let mut cxx = command_from_env(target, "CXX", "C++ compiler", compilers);
        let werror = env::var("VORTELLE_WERROR").is_ok_and(|v| v == "1");
        let include = src.display().to_string();
        if msvc {
            // /EHsc: the core catches what the standard library throws.
            // /utf-8: the sources are UTF-8 whatever the system code page.
            // The C runtime must be the one Rust links: the DLL unless
            // +crt-static, and never the debug one.
            cxx.extend(
                [
                    "/nologo",
                    "/std:c++17",
                    "/EHsc",
                    "/utf-8",
                    "/Zc:__cplusplus",
                ]
                .map(String::from),
            );
            cxx.push(if target.crt_static { "/MT" } else { "/MD" }.to_string());
            cxx.push(MSVC_OPT_LEVEL.to_string());
            if werror {
                cxx.extend(["/W4", "/WX"].map(String::from));
            }
            cxx.push(format!("/I{include}"));
        } else {
            cxx.push("-std=c++17".to_string());
            // Windows code is position independent already, and MinGW's
            // compiler warns about the flag.
            if target.os != "windows" {
                cxx.push("-fPIC".to_string());
            }
            if target.vendor == "apple" {
                apple_flags(target, &mut cxx);
            }
            cxx.push(OPT_LEVEL.to_string());
            if werror {
                cxx.extend(["-Wall", "-Wextra", "-Wpedantic", "-Werror"].map(String::from));
            }
            cxx.push(format!("-I{include}"));
        }
        if let Some(flags) = target.var("CXXFLAGS") {
            cxx.extend(flags.split_whitespace().map(String::from));
        }
        let archivers: &[&str] = if msvc {
            &["lib.exe"]
        } else {
            &["ar", "llvm-ar"]
        };
        let ar = command_from_env(target, "AR", "archiver", archivers);
        Toolchain { msvc, cxx, ar }
    }
}

/// The architecture and the oldest macOS to build for, as rustc links: a
/// compiler that builds for every architecture (and by default for the
/// running system's version) must be told, or the linker warns about every
/// object and a cross-architecture build fails.
fn apple_flags(target: &Target, cxx: &mut Vec<String>) {
    let arch = match target.arch.as_str() {
        "aarch64" => "arm64",
        arch => arch,
    };
    cxx.extend(["-arch".to_string(), arch.to_string()]);
    if target.os == "macos" {
        let version = env::var("MACOSX_DEPLOYMENT_TARGET")
            .unwrap_or_else(|_| if arch == "arm64" { "11.0" } else { "10.12" }.to_string());
        cxx.push(format!("-mmacosx-version-min={version}"));
    }
}

/// A program named by an environment variable, with any arguments after it,
/// or else the first of `defaults` found on PATH. A value that names an
/// existing file is taken whole (a path with spaces). Panics, naming what it
/// looked for, when there is no default to be found.
fn command_from_env(target: &Target, var: &str, what: &str, defaults: &[&str]) -> Vec<String> {
    match target.var(var) {
        Some(value) if Path::new(value.trim()).is_file() => return vec![value.trim().to_string()],
        Some(value) if !value.trim().is_empty() => {
            return value.split_whitespace().map(String::from).collect()
        }
        _ => {}
    }
    if let Some(found) = defaults.iter().find(|name| on_path(name)) {
        return vec![found.to_string()];
    }
    let tried: Vec<String> = defaults.iter().map(|name| format!("`{name}`")).collect();
    panic!(
        "vortelle: no {what} found: looked for {} on PATH; install one{} or name it in the environment ({var})",
        tried.join(", "),
        if what == "C++ compiler" { " (C++17)" } else { "" },
    );
}

/// Whether `name` is an executable file in a PATH directory. Looking is
/// cheaper than running it, and the build runs in every clean build.
fn on_path(name: &str) -> bool {
    let Some(path) = env::var_os("PATH") else {
        return false;
    };
    let exts: Vec<String> = if cfg!(windows) && Path::new(name).extension().is_none() {
        vec![".exe".to_string(), String::new()]
    } else {
        vec![String::new()]
    };
    env::split_paths(&path).any(|dir| {
        exts.iter()
            .any(|ext| dir.join(format!("{name}{ext}")).is_file())
    })
}

/// The translation units and headers under `src`, in a stable order.
fn find_sources(src: &Path) -> (Vec<PathBuf>, Vec<PathBuf>) {
    let (mut sources, mut headers) = (Vec::new(), Vec::new());
    let mut dirs = vec![src.to_path_buf()];
    while let Some(dir) = dirs.pop() {
        let entries = fs::read_dir(&dir)
            .unwrap_or_else(|e| panic!("vortelle: cannot read {}: {e}", dir.display()));
        for entry in entries {
            let path = entry
                .unwrap_or_else(|e| panic!("vortelle: cannot read {}: {e}", dir.display()))
                .path();
            if path.is_dir() {
                println!("cargo:rerun-if-changed={}", path.display());
                dirs.push(path);
                continue;
            }
            let relative = path.strip_prefix(src).expect("found under src/");
            let relative = relative.to_string_lossy().replace('\\', "/");
            match path.extension().and_then(|e| e.to_str()) {
                Some("cpp") if !EXCLUDED.contains(&relative.as_str()) => sources.push(path),
                Some("hpp") => headers.push(path),
                _ => {}
            }
        }
    }
    sources.sort();
    headers.sort();
    (sources, headers)
}

/// Writes `jobs` unity sources (fewer if there are fewer sources) that
/// together include every source once, balanced by size; returns their paths.
fn unity_units(sources: &[PathBuf], dir: &Path, jobs: usize) -> Vec<PathBuf> {
    fs::create_dir_all(dir)
        .unwrap_or_else(|e| panic!("vortelle: cannot create {}: {e}", dir.display()));
    let n = jobs.clamp(1, sources.len().max(1));
    let mut by_size: Vec<(u64, &PathBuf)> = sources
        .iter()
        .map(|s| (fs::metadata(s).map_or(0, |m| m.len()), s))
        .collect();
    by_size.sort_by(|a, b| b.0.cmp(&a.0).then_with(|| a.1.cmp(b.1)));
    let mut groups: Vec<(u64, String)> = vec![(0, String::new()); n];
    for (size, source) in by_size {
        let lightest = (0..n).min_by_key(|&k| groups[k].0).expect("n >= 1");
        groups[lightest].0 += size;
        let path = source.display().to_string().replace('\\', "/");
        groups[lightest].1 += &format!("#include \"{path}\"\n");
    }
    groups
        .into_iter()
        .enumerate()
        .map(|(k, (_, text))| {
            let unit = dir.join(format!("unit{k}.cpp"));
            // Rewritten only when different, so an unchanged unit keeps its mtime.
            if fs::read_to_string(&unit).ok().as_deref() != Some(text.as_str()) {
                fs::write(&unit, text)
                    .unwrap_or_else(|e| panic!("vortelle: cannot write {}: {e}", unit.display()));
            }
            unit
        })
        .collect()
}

/// How many compilers to run at once: the CPUs we may use, capped by
/// cargo's -j.
fn jobs() -> usize {
    let jobs = thread::available_parallelism().map_or(1, |n| n.get());
    match env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
    {
        Some(cargo_jobs) => jobs.min(cargo_jobs.max(1)),
        None => jobs,
    }
}

/// Compiles each source to its object, in parallel, and panics with every
/// failing unit's diagnostics if any fails.
fn compile_all(toolchain: &Toolchain, sources: &[PathBuf], objects: &[PathBuf]) {
    let mut jobs = thread::available_parallelism().map_or(1, |n| n.get());
    // Cargo's -j, so that a build asked to stay small does.
    if let Some(cargo_jobs) = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
    {
        jobs = jobs.min(cargo_jobs.max(1));
    }
    let jobs = jobs.min(sources.len()).max(1);

    let next = AtomicUsize::new(0);
    let failures = Mutex::new(Vec::new());
    thread::scope(|scope| {
        for _ in 0..jobs {
            scope.spawn(|| loop {
                let i = next.fetch_add(1, Ordering::Relaxed);
                if i >= sources.len() {
                    break;
                }
                if let Err(message) = compile(toolchain, &sources[i], &objects[i]) {
                    failures
                        .lock()
                        .unwrap_or_else(|e| e.into_inner())
                        .push(message);
                }
            });
        }
    });
    let mut failures = failures.into_inner().unwrap_or_else(|e| e.into_inner());
    // A missing compiler fails every unit the same way: say it once.
    failures.sort();
    failures.dedup();
    if !failures.is_empty() {
        panic!(
            "vortelle: the C++ core failed to compile\n\n{}",
            failures.join("\n")
        );
    }
}

fn compile(toolchain: &Toolchain, source: &Path, object: &Path) -> Result<(), String> {
    let mut command = Command::new(&toolchain.cxx[0]);
    command.args(&toolchain.cxx[1..]);
    if toolchain.msvc {
        command
            .arg("/c")
            .arg(source)
            .arg(format!("/Fo{}", object.display()));
    } else {
        command.arg("-c").arg(source).arg("-o").arg(object);
    }
    let output = run(&toolchain.cxx[0], "C++ compiler", command)?;
    if output.status.success() {
        // Warnings stay out of the user's way (cargo shows them with -vv).
        eprint!("{}", String::from_utf8_lossy(&output.stderr));
        Ok(())
    } else {
        Err(format!(
            "{} ({}):\n{}{}",
            source.display(),
            output.status,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        ))
    }
}

fn archive(toolchain: &Toolchain, out_dir: &Path, objects: &[PathBuf]) -> PathBuf {
    let library = out_dir.join(if toolchain.msvc {
        format!("{LIB_NAME}.lib")
    } else {
        format!("lib{LIB_NAME}.a")
    });
    // The archiver adds to an existing archive: start afresh so that the
    // object of a deleted source does not linger.
    match fs::remove_file(&library) {
        Err(e) if e.kind() != io::ErrorKind::NotFound => {
            panic!("vortelle: cannot remove {}: {e}", library.display())
        }
        _ => {}
    }
    let mut command = Command::new(&toolchain.ar[0]);
    command.args(&toolchain.ar[1..]);
    if toolchain.msvc {
        command
            .arg("/NOLOGO")
            .arg(format!("/OUT:{}", library.display()));
    } else {
        command.arg("crs").arg(&library);
    }
    command.args(objects);
    let output =
        run(&toolchain.ar[0], "archiver", command).unwrap_or_else(|message| panic!("{message}"));
    if !output.status.success() {
        panic!(
            "vortelle: the archiver `{}` failed ({}):\n{}{}",
            toolchain.ar[0],
            output.status,
            String::from_utf8_lossy(&output.stdout),
            String::from_utf8_lossy(&output.stderr)
        );
    }
    library
}

fn run(program: &str, what: &str, mut command: Command) -> Result<Output, String> {
    command.output().map_err(|e| {
        if e.kind() == io::ErrorKind::NotFound {
            let var = if what == "archiver" { "AR" } else { "CXX" };
            format!("vortelle: the {what} `{program}` was not found; install one or name it in the environment ({var})")
        } else {
            format!("vortelle: cannot run the {what} `{program}`: {e}")
        }
    })
}
