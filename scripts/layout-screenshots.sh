#!/usr/bin/env bash
# Screenshots of windows whose MAIN.INI has LAYOUT=AUTO and no coordinates
# (the demo, a page of thirty conditions, a rebuilt window), on Xvfb at the
# font DPIs 96, 120 and 144, from the window test's own checks. Writes
# docs/screenshots/layout-*.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
if [ "${JOKEN_SKIP_BUILD:-}" != "1" ]; then
  bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
fi
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
for dpi in 96 120 144; do
  XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_FONT_DPI="$dpi" \
    JOKEN_SOURCE_DIR="$here" JOKEN_BINARY_DIR="$build" JOKEN_LAYOUT_SCREENSHOTS="$here/docs/screenshots" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/app/test_window_layout" pagesAsTheUserSeesThem
done
