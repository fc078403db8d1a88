#!/usr/bin/env bash
# Renders the About box offscreen into docs/about-box.png (sample caption
# "売上レポート"), using the About box test's rendering check.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
QT_QPA_PLATFORM=offscreen JOKEN_ABOUT_SCREENSHOT="$here/docs/about-box.png" \
  "$build/tests/app/test_about_dialog" japaneseTextRendersAndFits
