#!/usr/bin/env bash
# Builds with the benchmarks on and runs the data-access benchmark.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/build.sh" -DJOKEN_BUILD_BENCH=ON
build="${JOKEN_BUILD_DIR:-$here/build}"
"$build/bench/bench_odbc"
