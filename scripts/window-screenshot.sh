#!/usr/bin/env bash
# Renders the demo report's main window offscreen into docs/main-window.png,
# using the start-up test's rendering check.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$runtime" JOKEN_SOURCE_DIR="$here" \
  JOKEN_WINDOW_SCREENSHOT="$here/docs/main-window.png" \
  "$build/tests/app/test_window_startup" demoWindow
