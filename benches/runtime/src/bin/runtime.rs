//! Times the workloads, or runs one of them a given number of times for an
//! instruction count.
//!
//!   runtime time ROUNDS [MS [FIRST]]
//!                                ns per call of every workload, variant and
//!                                executor, ROUNDS rounds of about MS ms
//!                                each measurement (default 10), printed as
//!                                JSON; the rounds count from FIRST (default
//!                                0)
//!   runtime run WORKLOAD VARIANT EXECUTOR ITERS
//!                                the workload ITERS times, nothing printed
//!
//! In each round the variants take turns in an order rotated by one from the
//! last round's (round R begins with variant R modulo 5), so that a change in
//! the machine's load falls on all alike.

use std::time::{Duration, Instant};
use vortelle_runtime_bench::{parse, Bench, Executor, Variant, Workload};

fn main() {
    let args: Vec<String> = std::env::args().skip(1).collect();
    // The deep recursion polls 10,000 futures inside one another.
    let worker = std::thread::Builder::new()
        .stack_size(256 << 20)
        .spawn(move || match args.first().map(String::as_str) {
            Some("time") => time(
                args[1].parse().expect("ROUNDS"),
                args.get(2).map_or(10, |ms| ms.parse().expect("MS")),
                args.get(3).map_or(0, |first| first.parse().expect("FIRST")),
            ),
            Some("run") if args.len() == 5 => {
                let w = parse(&Workload::ALL, Workload::name, &args[1]);
                let v = parse(&Variant::ALL, Variant::name, &args[2]);
                let e = parse(&Executor::ALL, Executor::name, &args[3]);
                Bench::default().run(w, v, e, args[4].parse().expect("ITERS"));
            }
            _ => {
                eprintln!(
                    "usage: runtime time ROUNDS [MS] | runtime run WORKLOAD VARIANT EXECUTOR ITERS"
                );
                std::process::exit(2);
            }
        })
        .expect("a thread");
    if worker.join().is_err() {
        std::process::exit(1);
    }
}

fn time(rounds: usize, ms: u64, first: usize) {
    let bench = Bench::default();
    let target = Duration::from_millis(ms);
    // Runs per measurement, from one run each (after a warm-up run).
    let mut iters = Vec::new();
    for w in Workload::ALL {
        for e in Executor::ALL {
            for v in Variant::ALL {
                bench.run(w, v, e, 1);
                let start = Instant::now();
                bench.run(w, v, e, 1);
                let once = start.elapsed().max(Duration::from_nanos(1));
                iters.push(((target.as_nanos() / once.as_nanos()) as u64).max(1));
            }
        }
    }
    let n = Variant::ALL.len();
    let mut ns = vec![Vec::new(); iters.len()];
    for round in first..first + rounds {
        let mut k = 0;
        for w in Workload::ALL {
            for e in Executor::ALL {
                for turn in 0..n {
                    let i = (turn + round) % n;
                    let v = Variant::ALL[i];
                    let start = Instant::now();
                    bench.run(w, v, e, iters[k + i]);
                    let elapsed = start.elapsed().as_nanos() as f64;
                    ns[k + i].push(elapsed / (iters[k + i] * w.calls()) as f64);
                }
                k += n;
            }
        }
    }
    let mut out = String::from("{\n");
    let mut k = 0;
    for w in Workload::ALL {
        for e in Executor::ALL {
            for v in Variant::ALL {
                let list: Vec<String> = ns[k].iter().map(|x| format!("{x:.3}")).collect();
                out += &format!(
                    "{}\"{}/{}/{}\": [{}]",
                    if k == 0 { "" } else { ",\n" },
                    w.name(),
                    e.name(),
                    v.name(),
                    list.join(", ")
                );
                k += 1;
            }
        }
    }
    out += "\n}";
    println!("{out}");
}
