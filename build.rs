//! Compiles the C++ derive library into a static archive that the adapter
//! links.
//!
//! The library's build is part of every clean build of a crate that uses the
//! derives, so it is arranged for wall time: the sources are compiled as a
//! few larger units (each includes several `.cpp` files, so the standard
//! headers are parsed and their templates instantiated once per unit instead
//! of once per file), and the units are compiled side by side, one compiler
//! process each, up to the number of jobs cargo allows. Only the archiving is
//! left to the `cc` crate, which also finds the compiler and its flags.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::{Command, Output};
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

/// At most this many units. Each unit pays for parsing the standard headers
/// once (about 0.4 s), so past one unit per core a further split only adds
/// work; the job count cargo gives usually sets the number first.
const MAX_UNITS: usize = 16;

/// Every `.cpp` file under `dir`, with its size.
fn collect_sources(dir: &Path, out: &mut Vec<(PathBuf, u64)>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("cannot read {}: {e}", dir.display()),
    };
    for entry in entries {
        let path = entry.expect("directory entry").path();
        if path.is_dir() {
            collect_sources(&path, out);
        } else if path.extension().is_some_and(|ext| ext == "cpp") {
            let size = fs::metadata(&path).map(|m| m.len()).unwrap_or(0);
            out.push((path, size));
        }
    }
}

/// Splits the sources into at most `count` units of about equal cost, so
/// that the units finish at about the same time: the largest file first,
/// each into the unit that has the least so far (a file's size stands for
/// its compile time). The split depends only on the sources and the count,
/// and each unit lists its files in path order, so an unchanged tree gives
/// unchanged units.
fn split_into_units(sources: &[(PathBuf, u64)], count: usize) -> Vec<Vec<PathBuf>> {
    let mut by_size: Vec<&(PathBuf, u64)> = sources.iter().collect();
    by_size.sort_by(|a, b| b.1.cmp(&a.1).then_with(|| a.0.cmp(&b.0)));
    let mut units: Vec<(u64, Vec<PathBuf>)> = vec![(0, Vec::new()); count.max(1)];
    for (path, size) in by_size {
        let lightest = (0..units.len())
            .min_by_key(|&i| (units[i].0, i))
            .unwrap_or(0);
        units[lightest].0 += size;
        units[lightest].1.push(path.clone());
    }
    let mut units: Vec<Vec<PathBuf>> = units
        .into_iter()
        .map(|(_, unit)| unit)
        .filter(|unit| !unit.is_empty())
        .collect();
    for unit in &mut units {
        unit.sort();
    }
    units
}

/// Whether the compiler accepts unstable features, for the span joining that
/// gives compile errors their full range. Stable compilers do without.
fn compiler_is_nightly() -> bool {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let Ok(output) = Command::new(rustc).arg("-vV").output() else {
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
    if compiler_is_nightly() {
        println!("cargo:rustc-cfg=flatcast_span_join");
    }

    let mut sources = Vec::new();
    collect_sources(&src, &mut sources);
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
        return;
    }
    build.flag("-std=c++20").flag("-Wall").flag("-Wextra");
    let compiler = build.get_compiler();

    let jobs = env::var("NUM_JOBS")
        .ok()
        .and_then(|n| n.parse::<usize>().ok())
        .or_else(|| thread::available_parallelism().ok().map(|n| n.get()))
        .unwrap_or(1)
        .clamp(1, MAX_UNITS);
    let units = split_into_units(&sources, jobs);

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

    let mut archive = cc::Build::new();
    archive.cpp(true);
    for object in &objects {
        archive.object(object);
    }
    archive.compile("flatcast_derive_core");
}
