#!/usr/bin/env bash
# Builds the derive library, runs the showcase program through the real
# compiler, and prints the tokens one derive emits.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

ensure_packages $FLATCAST_PACKAGES_BUILD
setup_cargo

echo "== building and running examples/showcase"
(cd "$FLATCAST_ROOT" && cargo run --quiet --offline -p showcase)

echo
echo "== what #[derive(...)] emits, as flatcast-expand shows it"
configure_cmake "$FLATCAST_BUILD_DIR/cmake"
cmake --build "$FLATCAST_BUILD_DIR/cmake" -j "$(build_jobs)" --target flatcast-expand >/dev/null
echo "\$ flatcast-expand examples/showcase/expand_sample.rs"
cd "$FLATCAST_ROOT"
"$FLATCAST_BUILD_DIR/cmake/flatcast-expand" examples/showcase/expand_sample.rs
