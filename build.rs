//! Compiles the C++ derive library into a static archive that the adapter
//! links.
//!
//! The library's build is part of every clean build of a crate that uses the
//! derives, so it is arranged for time: the sources are compiled as a few
//! larger units (each includes several `.cpp` files, so the standard headers
//! are parsed and their templates instantiated once per unit instead of once
//! per file), and the units are compiled side by side, one compiler process
//! each, no more of them than the number of jobs cargo allows and only as
//! many as pay for themselves (see `choose_units`). Only the archiving is
//! left to the `cc` crate, which also finds the compiler and its flags.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Child, Command, Output, Stdio};
use std::thread;

/// The optimisation level of the C++ library. Compiling it is most of the
/// crate's build time, and every derive use runs it. Unoptimised, a typical
/// expansion takes 20-35 us instead of 4-7 us at `-O1`, which for a crate of
/// a few thousand derive uses adds about 0.1 s, while `-O1` costs about
/// 0.5 s more to build: `-O0` gives the lowest total of build and expansion
/// time until a crate reaches some ten thousand derive uses (see the README's
/// Performance section for the figures). `FLATCAST_DERIVE_OPT_LEVEL`
/// overrides it, for measuring or for crates with far more derive uses.
const DEFAULT_OPT_LEVEL: &str = "0";

/// At most this many units, whatever the job count.
const MAX_UNITS: usize = 16;

/// The compile cost of each source file (path under `src/`), in millions of
/// compiler instructions, and UNIT_OVERHEAD, what each unit costs beyond its
/// files: the standard and project headers parsed again, and the inline and
/// template code they bring instantiated and compiled again. Measured with
/// GCC 12 at `-O0` by `bash bench/unit_costs.sh`, which prints these lines.
/// A file's cost says how long it takes far better than its size does (from
/// 20 to 250 thousand instructions per byte); the costs only steer the
/// split, so an outdated table makes the units less even, never wrong.
const SOURCE_COSTS: &[(&str, u64)] = &[
    ("bounds.cpp", 757),
    ("bridge/run_expansion.cpp", 89),
    ("bridge/table.cpp", 36),
    ("bridge/wire.cpp", 559),
    ("lib.cpp", 1748),
    ("syntax/error.cpp", 137),
    ("syntax/expansion_context.cpp", 82),
    ("syntax/generics.cpp", 383),
    ("syntax/lexer.cpp", 759),
    ("syntax/literal.cpp", 366),
    ("syntax/literal_scan.cpp", 699),
    ("syntax/parser_attributes.cpp", 866),
    ("syntax/parser_cursor.cpp", 632),
    ("syntax/parser_expressions.cpp", 1057),
    ("syntax/parser_items.cpp", 1142),
    ("syntax/parser_patterns.cpp", 258),
    ("syntax/parser_types.cpp", 566),
    ("syntax/quote.cpp", 332),
    ("syntax/token.cpp", 185),
    ("syntax/unicode_tables.cpp", 224),
    ("traits/asserts.cpp", 356),
    ("traits/checked.cpp", 907),
    ("traits/checked_enum.cpp", 1115),
    ("traits/common.cpp", 307),
    ("traits/contiguous.cpp", 263),
    ("traits/discriminant.cpp", 475),
    ("traits/pod.cpp", 254),
    ("traits/repr.cpp", 393),
    ("traits/transparent.cpp", 384),
    ("traits/zeroable.cpp", 280),
];
/// What a unit costs beyond its files (see SOURCE_COSTS).
const UNIT_OVERHEAD: u64 = 2733;
/// The cost of a file that the table does not list, per KiB of source: the
/// median of the table's.
const UNLISTED_COST_PER_KIB: u64 = 60;

/// Every `.cpp` file under `dir`, with its cost (see SOURCE_COSTS).
fn collect_sources(src: &Path, dir: &Path, out: &mut Vec<(PathBuf, u64)>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("cannot read {}: {e}", dir.display()),
    };
    for entry in entries {
        let path = entry.expect("directory entry").path();
        if path.is_dir() {
            collect_sources(src, &path, out);
        } else if path.extension().is_some_and(|ext| ext == "cpp") {
            let cost = source_cost(src, &path);
            out.push((path, cost));
        }
    }
}

/// The cost of one source file: its entry in SOURCE_COSTS, or for a file the
/// table does not list yet, an estimate from its size.
fn source_cost(src: &Path, path: &Path) -> u64 {
    let relative = path.strip_prefix(src).unwrap_or(path);
    let name: Vec<String> = relative
        .components()
        .map(|c| c.as_os_str().to_string_lossy().into_owned())
        .collect();
    let name = name.join("/");
    if let Some((_, cost)) = SOURCE_COSTS.iter().find(|(listed, _)| *listed == name) {
        return *cost;
    }
    let size = fs::metadata(path).map(|m| m.len()).unwrap_or(0);
    (size * UNLISTED_COST_PER_KIB / 1024).max(1)
}

/// Splits the sources into at most `count` units of about equal cost, so
/// that the units finish at about the same time: the costliest file first,
/// each into the unit that has the least so far. The split depends only on
/// the sources and the count, and each unit lists its files in path order,
/// so an unchanged tree gives unchanged units. Each unit comes with its
/// cost.
fn split_into_units(sources: &[(PathBuf, u64)], count: usize) -> Vec<(u64, Vec<PathBuf>)> {
    let mut by_cost: Vec<&(PathBuf, u64)> = sources.iter().collect();
    by_cost.sort_by(|a, b| b.1.cmp(&a.1).then_with(|| a.0.cmp(&b.0)));
    let mut units: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count.max(1)];
    for (path, cost) in by_cost {
        let lightest = (0..units.len())
            .min_by_key(|&i| (units[i].0, i))
            .unwrap_or(0);
        units[lightest].0 += cost;
        units[lightest].1.push(path.clone());
    }
    units.retain(|(_, unit)| !unit.is_empty());
    for (_, unit) in &mut units {
        unit.sort();
    }
    units
}

/// The split into units for `jobs` parallel jobs: the count that minimises
/// the time the units take side by side plus the time they take one after
/// another shared among the jobs. More units finish sooner, but each adds
/// its overhead to the work, which a build that compiles other crates at
/// the same time, or a machine of few cores, pays in time too; past the
/// best count a further unit saves less wall time than it costs the other
/// jobs. A unit's cost is the sum of its files' plus UNIT_OVERHEAD, and its
/// time is taken to be proportional to its cost.
fn choose_units(sources: &[(PathBuf, u64)], jobs: usize) -> Vec<Vec<PathBuf>> {
    let total: u64 = sources.iter().map(|(_, cost)| cost).sum();
    let most = jobs.clamp(1, MAX_UNITS).min(sources.len().max(1));
    let jobs = jobs.max(1) as u64;
    let mut best: Option<(u64, Vec<(u64, Vec<PathBuf>)>)> = None;
    for count in 1..=most {
        let units = split_into_units(sources, count);
        let largest = units.iter().map(|(cost, _)| *cost).max().unwrap_or(0);
        let side_by_side = UNIT_OVERHEAD + largest;
        let one_after_another = units.len() as u64 * UNIT_OVERHEAD + total;
        // side_by_side + one_after_another / jobs, scaled by jobs.
        let score = side_by_side * jobs + one_after_another;
        if best.as_ref().map_or(true, |(s, _)| score < *s) {
            best = Some((score, units));
        }
    }
    best.map(|(_, units)| units.into_iter().map(|(_, unit)| unit).collect())
        .unwrap_or_default()
}

/// Starts `rustc -vV`, whose answer `compiler_is_nightly` reads once the
/// C++ compilers are running.
fn start_rustc_version() -> Option<Child> {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    Command::new(rustc)
        .arg("-vV")
        .stdout(Stdio::piped())
        .stderr(Stdio::null())
        .spawn()
        .ok()
}

/// Whether the compiler accepts unstable features, for the span joining that
/// gives compile errors their full range. Stable compilers do without.
fn compiler_is_nightly(rustc_version: Option<Child>) -> bool {
    let Some(Ok(output)) = rustc_version.map(Child::wait_with_output) else {
        return false;
    };
    let version = String::from_utf8_lossy(&output.stdout);
    version.lines().any(|line| {
        line.starts_with("release:") && (line.contains("-nightly") || line.contains("-dev"))
    })
}

/// Hands the compiler's diagnostics to cargo, which shows them as warnings.
fn forward_diagnostics(output: &Output) {
    for line in String::from_utf8_lossy(&output.stderr).lines() {
        println!("cargo:warning={line}");
    }
}

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let out_dir = PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR"));
    let src = root.join("src");
    let include = root.join("include");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed={}", src.display());
    println!("cargo:rerun-if-changed={}", include.display());
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");
    println!("cargo:rerun-if-env-changed=FLATCAST_DERIVE_OPT_LEVEL");

    println!("cargo:rustc-check-cfg=cfg(flatcast_span_join)");
    let rustc_version = start_rustc_version();

    let mut sources = Vec::new();
    collect_sources(&src, &src, &mut sources);
    sources.sort();

    let opt_level =
        env::var("FLATCAST_DERIVE_OPT_LEVEL").unwrap_or_else(|_| DEFAULT_OPT_LEVEL.into());
    let mut build = cc::Build::new();
    build.cpp(true).include(&src).include(&include);
    // Debug information would only slow the library's build; the optimisation
    // level is the library's own, whatever the profile (see DEFAULT_OPT_LEVEL).
    build.opt_level_str(&opt_level).debug(false);
    let compiler = build.get_compiler();
    if compiler.is_like_msvc() {
        // The units below use GCC-style options; MSVC gets the plain build.
        build.flag("/std:c++20").flag("/EHsc").flag("/W4");
        build.files(sources.iter().map(|(path, _)| path));
        build.compile("flatcast_derive_core");
        if compiler_is_nightly(rustc_version) {
            println!("cargo:rustc-cfg=flatcast_span_join");
        }
        return;
    }
    build.flag("-std=c++20").flag("-Wall").flag("-Wextra");
    let compiler = build.get_compiler();

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1);
    let units = choose_units(&sources, jobs);

    let mut objects = Vec::new();
    let mut commands = Vec::new();
    for (index, unit) in units.iter().enumerate() {
        let unit_path = out_dir.join(format!("flatcast_unit_{index}.cpp"));
        let mut text =
            String::from("// Generated by build.rs: one compilation unit of the library.\n");
        for path in unit {
            text.push_str(&format!("#include \"{}\"\n", path.display()));
        }
        // Rewritten only when it changes, so that an unchanged unit keeps its
        // timestamp.
        if fs::read_to_string(&unit_path).ok().as_deref() != Some(text.as_str()) {
            fs::write(&unit_path, &text).expect("write a compilation unit");
        }
        let object = out_dir.join(format!("flatcast_unit_{index}.o"));
        let mut command = compiler.to_command();
        command.arg("-c").arg(&unit_path).arg("-o").arg(&object);
        commands.push(command);
        objects.push(object);
    }

    // One thread per unit, each waiting for its compiler process.
    let outputs: Vec<(String, std::io::Result<Output>)> = thread::scope(|scope| {
        let handles: Vec<_> = commands
            .into_iter()
            .map(|mut command| {
                let shown = format!("{command:?}");
                scope.spawn(move || (shown, command.output()))
            })
            .collect();
        handles
            .into_iter()
            .map(|h| h.join().expect("compiler thread"))
            .collect()
    });
    for (shown, output) in &outputs {
        match output {
            Ok(output) if output.status.success() => forward_diagnostics(output),
            Ok(output) => {
                forward_diagnostics(output);
                panic!("the C++ compiler failed ({}): {shown}", output.status);
            }
            Err(e) => panic!("cannot run the C++ compiler: {e}: {shown}"),
        }
    }

    if compiler_is_nightly(rustc_version) {
        println!("cargo:rustc-cfg=flatcast_span_join");
    }

    let mut archive = cc::Build::new();
    archive.cpp(true);
    for object in &objects {
        archive.object(object);
    }
    archive.compile("flatcast_derive_core");
}
