//! Compiles the C++ derive library into a static archive that the adapter
//! links.

use std::env;
use std::fs;
use std::path::{Path, PathBuf};
use std::process::Command;

/// Every `.cpp` file under `dir`, sorted so that builds are reproducible.
fn collect_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(e) => panic!("cannot read {}: {e}", dir.display()),
    };
    for entry in entries {
        let path = entry.expect("directory entry").path();
        if path.is_dir() {
            collect_sources(&path, out);
        } else if path.extension().is_some_and(|ext| ext == "cpp") {
            out.push(path);
        }
    }
}

/// Whether the compiler accepts unstable features, for the span joining that
/// gives compile errors their full range. Stable compilers do without.
fn compiler_is_nightly() -> bool {
    let rustc = env::var_os("RUSTC").unwrap_or_else(|| "rustc".into());
    let Ok(output) = Command::new(rustc).arg("-vV").output() else { return false };
    let version = String::from_utf8_lossy(&output.stdout);
    version.lines().any(|line| {
        line.starts_with("release:") && (line.contains("-nightly") || line.contains("-dev"))
    })
}

fn main() {
    let root = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR"));
    let src = root.join("src");
    let include = root.join("include");
    println!("cargo:rerun-if-changed=build.rs");
    println!("cargo:rerun-if-changed={}", src.display());
    println!("cargo:rerun-if-changed={}", include.display());
    println!("cargo:rerun-if-env-changed=CXX");
    println!("cargo:rerun-if-env-changed=CXXFLAGS");

    println!("cargo:rustc-check-cfg=cfg(flatcast_span_join)");
    if compiler_is_nightly() {
        println!("cargo:rustc-cfg=flatcast_span_join");
    }

    let mut sources = Vec::new();
    collect_sources(&src, &mut sources);
    sources.sort();

    let mut build = cc::Build::new();
    build.cpp(true).include(&src).include(&include).files(&sources);
    // The library runs inside every compilation that uses the derives, so
    // it is optimised whatever the profile; debug information would only
    // slow its build.
    build.opt_level(2).debug(false);
    if build.get_compiler().is_like_msvc() {
        build.flag("/std:c++20").flag("/EHsc").flag("/W4");
    } else {
        build.flag("-std=c++20").flag("-Wall").flag("-Wextra");
    }
    build.compile("flatcast_derive_core");
}
