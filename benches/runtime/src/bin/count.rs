//! Counts what every workload allocates under every variant and executor,
//! the size of what one call returns and of its box, the peak heap and the
//! stack of each level of the deep recursion. Prints JSON.

use vortelle_runtime_bench::{Bench, Counting, Executor, Variant, Workload, DEPTH};

#[global_allocator]
static ALLOCATOR: Counting = Counting;

fn main() {
    let worker = std::thread::Builder::new()
        .stack_size(256 << 20)
        .spawn(count)
        .expect("a thread");
    if worker.join().is_err() {
        std::process::exit(1);
    }
}

fn count() {
    let bench = Bench::default();
    let mut rows = Vec::new();
    for w in Workload::ALL {
        for v in Variant::ALL {
            let (returned, call) = bench.call(w, v);
            // A boxed form allocates its box when called; the plain async
            // fn allocates nothing until it recurses.
            let boxed = if call.allocs == 1 { call.last_size } else { 0 };
            for e in Executor::ALL {
                bench.run(w, v, e, 1);
                let top = 0u8;
                let top = std::hint::black_box(&top) as *const u8 as usize;
                let (c, low) = bench.run_counted(w, v, e);
                let stack = if w == Workload::Deep && low != 0 {
                    format!("{:.1}", (top - low) as f64 / DEPTH as f64)
                } else {
                    "null".into()
                };
                rows.push(format!(
                    "\"{}/{}/{}\": {{\"allocs\": {}, \"bytes\": {}, \"calls\": {}, \"returned\": {returned}, \"box\": {boxed}, \"first_alloc\": {}, \"peak\": {}, \"peak_chunks\": {}, \"stack_per_level\": {stack}}}",
                    w.name(),
                    e.name(),
                    v.name(),
                    c.allocs,
                    c.bytes,
                    w.calls(),
                    if c.allocs > 0 { c.bytes / c.allocs } else { 0 },
                    c.peak,
                    c.peak_chunks,
                ));
            }
        }
    }
    println!("{{\n{}\n}}", rows.join(",\n"));
}
