//! Compiles the C++ core into a static library and links it into the macro.
//!
//! Every `.cpp` under `src/` is a translation unit, except the lexer, which
//! only the command-line tool and the tests need (the compiler lexes for the
//! macro). The units are compiled in parallel, one compiler process each,
//! with the host C++ compiler: this runs in every user's clean build, so it
//! takes no dependencies and its cost is the product's cost.
//!
//! Environment: `CXX` (default `c++`, or `cl.exe` for MSVC targets) may hold a
//! launcher and arguments (`ccache g++`); `CXXFLAGS` is split on whitespace and
//! passed after our own flags so that it can override them; `AR` (default
//! `ar`, or `lib.exe` for MSVC). `VORTELLE_WERROR=1` turns warnings into
//! errors, for CI only: a new compiler's new warning must never break a user.

use std::env;
use std::fs;
use std::io;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
use std::sync::atomic::{AtomicUsize, Ordering};
use std::sync::Mutex;
use std::thread;

/// The optimisation level of every unit. Expansion takes microseconds and
/// compiling takes seconds, so this is chosen by measuring the build.
const OPT_LEVEL: &str = "1";

/// Sources under `src/` that are not part of the macro.
const EXCLUDED: &[&str] = &["syntax/lexer.cpp"];

const LIB_NAME: &str = "vortelle_core";

struct Toolchain {
    msvc: bool,
    /// The compiler program and the arguments every unit gets before its own.
    cxx: Vec<String>,
    ar: Vec<String>,
}

fn main() {
    for var in ["CXX", "CXXFLAGS", "AR", "VORTELLE_WERROR"] {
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

    let target_env = env::var("CARGO_CFG_TARGET_ENV").unwrap_or_default();
    let target_os = env::var("CARGO_CFG_TARGET_OS").unwrap_or_default();
    let target_vendor = env::var("CARGO_CFG_TARGET_VENDOR").unwrap_or_default();
    let toolchain = Toolchain::from_env(target_env == "msvc", &src);

    let obj_dir = out_dir.join("obj");
    let objects: Vec<PathBuf> = sources
        .iter()
        .map(|source| {
            let relative = source
                .strip_prefix(&src)
                .expect("sources are found under src/");
            obj_dir
                .join(relative)
                .with_extension(if toolchain.msvc { "obj" } else { "o" })
        })
        .collect();
    for object in &objects {
        let dir = object.parent().expect("an object file has a directory");
        fs::create_dir_all(dir)
            .unwrap_or_else(|e| panic!("vortelle: cannot create {}: {e}", dir.display()));
    }

    compile_all(&toolchain, &sources, &objects);
    let library = archive(&toolchain, &out_dir, &objects);

    println!(
        "cargo:rustc-link-search=native={}",
        library.parent().expect("in OUT_DIR").display()
    );
    println!("cargo:rustc-link-lib=static={LIB_NAME}");
    // The core uses the C++ standard library; MSVC links its own by default.
    if target_env != "msvc" {
        let stdlib = if target_vendor == "apple" || target_os == "freebsd" || target_os == "openbsd"
        {
            "c++"
        } else {
            "stdc++"
        };
        println!("cargo:rustc-link-lib={stdlib}");
    }
}

impl Toolchain {
    fn from_env(msvc: bool, src: &Path) -> Toolchain {
        let mut cxx = command_from_env("CXX", if msvc { "cl.exe" } else { "c++" });
        let werror = env::var("VORTELLE_WERROR").is_ok_and(|v| v == "1");
        let include = src.display().to_string();
        if msvc {
            cxx.extend(["/nologo", "/std:c++17", "/EHsc"].map(String::from));
            cxx.push(format!("/O{OPT_LEVEL}"));
            if werror {
                cxx.extend(["/W4", "/WX"].map(String::from));
            }
            cxx.push(format!("/I{include}"));
        } else {
            cxx.extend(["-std=c++17", "-fPIC"].map(String::from));
            cxx.push(format!("-O{OPT_LEVEL}"));
            if werror {
                cxx.extend(["-Wall", "-Wextra", "-Werror"].map(String::from));
            }
            cxx.push(format!("-I{include}"));
        }
        if let Ok(flags) = env::var("CXXFLAGS") {
            cxx.extend(flags.split_whitespace().map(String::from));
        }
        let ar = command_from_env("AR", if msvc { "lib.exe" } else { "ar" });
        Toolchain { msvc, cxx, ar }
    }
}

/// A program named by an environment variable, with any arguments after it.
/// A value that names an existing file is taken whole (a path with spaces).
fn command_from_env(var: &str, default: &str) -> Vec<String> {
    match env::var(var) {
        Ok(value) if Path::new(value.trim()).is_file() => vec![value.trim().to_string()],
        Ok(value) if !value.trim().is_empty() => {
            value.split_whitespace().map(String::from).collect()
        }
        _ => vec![default.to_string()],
    }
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
