#!/usr/bin/env bash
# Builds and runs the workbook benchmark. Arguments go to the benchmark:
#   bench/run-workbook.sh                       10k, 100k and 1M rows, with pandas
#   bench/run-workbook.sh --rows 10000,100000   smaller runs
#   bench/run-workbook.sh --no-pandas --repeat 5
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" bench
bash "$here/scripts/build.sh" -DJOKEN_BUILD_BENCH=ON
build="${JOKEN_BUILD_DIR:-$here/build}"
exec "$build/bench/bench_workbook" "$@"
