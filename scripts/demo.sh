#!/usr/bin/env bash
# Installs what is needed, builds Joken, prepares the demo report folder
# (demo/: its database and data source) and starts the demo report: the
# window where there is a display, else joken-batch, which prints where the
# workbook was written.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" run
bash "$here/scripts/build.sh"
# The demo database, its data source and the link demo/joken.
bash "$here/scripts/setup-demo.sh"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # The report folder is the folder of the link the program is started through.
  exec "$here/demo/joken"
fi
echo "画面がないため joken-batch でデモのレポートを出力します (no display: running joken-batch)." >&2
out="$("$here/build/src/batch/joken-batch" --set 2=20260101 "$here/demo")"
echo "$out"
