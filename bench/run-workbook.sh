#!/usr/bin/env bash
# Builds and runs the workbook benchmark: a diagnosis of the workbook engine
# only. It drives the report's classes inside its own process and opens its
# connection its own way, bypassing the report path the programs take, so its
# figures are not the product's. For what a user gets (the built joken-batch
# and the window's Print as whole processes) run bench/run-report.sh.
# Arguments go to the benchmark:
#   bench/run-workbook.sh                       10k, 100k and 1M rows, with pandas
#   bench/run-workbook.sh --rows 10000,100000   smaller runs
#   bench/run-workbook.sh --no-pandas --repeat 5
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" bench
bash "$here/scripts/build.sh" -DJOKEN_BUILD_BENCH=ON
build="${JOKEN_BUILD_DIR:-$here/build}"
exec "$build/bench/bench_workbook" "$@"
