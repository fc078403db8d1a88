#!/usr/bin/env bash
# Configures and builds Joken into build/ (or $JOKEN_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${JOKEN_BUILD_TYPE:-RelWithDebInfo}" \
  -DJOKEN_WERROR="$werror" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
