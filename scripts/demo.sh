#!/usr/bin/env bash
# Installs what is needed, builds the programs (not the tests), prepares the
# demo report folder (demo/: its database and data source) and starts the
# demo report: the window where there is a display, else joken-batch, which
# prints where the workbook was written. --force is passed to setup-demo.sh
# (a JokenDemo that reads another database is replaced).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
step() { echo "== [$1/4] $2" >&2; }

step 1 "必要な Debian パッケージを確認しています (checking Debian packages)"
bash "$here/scripts/install-deps.sh" run
step 2 "joken と joken-batch をビルドしています。数分かかります (building the programs, not the tests)"
bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=OFF
step 3 "デモのデータベースとデータソース JokenDemo を用意しています (demo database and data source)"
# The demo database, its data source and the link demo/joken.
bash "$here/scripts/setup-demo.sh" "$@"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  step 4 "デモのレポートを起動します (starting the demo report)"
  # The report folder is the folder of the link the program is started through.
  exec "$here/demo/joken"
fi
step 4 "画面がないため joken-batch でデモのレポートを出力します (no display: running joken-batch)"
out="$("$build/src/batch/joken-batch" --set 2=20260101 "$here/demo")"
echo "$out"
