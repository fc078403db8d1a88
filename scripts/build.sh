#!/usr/bin/env bash
# Configures and builds Joken into build/ (or $JOKEN_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
werror=OFF
launcher=()
if command -v ccache >/dev/null; then
  # Checkouts side by side (git worktrees) share one compiler cache.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${JOKEN_BUILD_TYPE:-RelWithDebInfo}" \
  -DJOKEN_WERROR="$werror" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
