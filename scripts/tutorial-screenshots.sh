#!/usr/bin/env bash
# Takes the screenshots of docs/tutorial.md from the real programs in an X
# session of their own (Xvfb): a report made by `joken-batch --new` on the
# demo data, its window on both tabs, and the window's offer after MAIN.INI
# was edited. Writes docs/tutorial-*.png and docs/tutorial-check.txt.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"

if [ "${1:-}" != "--inside-x" ]; then
  if [ "${JOKEN_SKIP_BUILD:-}" != "1" ]; then
    bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
  fi
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside-x
fi

joken_batch="$build/src/batch/joken-batch"
grab="$build/tests/app/x11_grab"
docs="$here/docs"
work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/home/Documents"
sqlite3 "$work/demo.db" < "$here/demo/create-demo-db.sql"
driver="$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)"
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
printf '[JokenDemo]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/demo.db" > "$work/odbc.ini"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS JOKEN_RELOAD

# The tutorial's own commands, in the throwaway home.
report="$HOME/reports/sales"
"$joken_batch" --new "$report" --dsn JokenDemo --table sales
"$joken_batch" --check "$report" | sed "s|$HOME|~|g" > "$docs/tutorial-check.txt"

wait_window() {
  wid=""
  for _ in $(seq 1 80); do
    wid="$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$wid" ] && return 0
    sleep 0.25
  done
  echo "the window \"$1\" did not appear" >&2
  exit 1
}

"$report/joken" &
pid=$!
wait_window 'sales の一覧'
sleep 1
"$grab" "$wid" "$docs/tutorial-window-tab1.png"

# The second tab: its caption is the second one on the strip.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" 110 62 click 1
sleep 0.5
"$grab" "$wid" "$docs/tutorial-window-tab2.png"

# An edit of MAIN.INI while the window is open: a new caption.
sed -i 's/^CAPTION=sales の一覧$/CAPTION=売上の一覧/' "$report/MAIN.INI"
sleep 1.5
"$grab" "$wid" "$docs/tutorial-reload-offer.png"

# Print through the menu: the workbook appears in the documents folder.
xdotool windowfocus --sync "$wid" 2>/dev/null || true
xdotool key --window "$wid" alt+f
sleep 0.5
xdotool key p
book=""
for _ in $(seq 1 80); do
  book="$(ls "$HOME/Documents/"*.xlsx 2>/dev/null | head -n 1 || true)"
  [ -n "$book" ] && break
  sleep 0.25
done
[ -n "$book" ] || { echo "no workbook was written" >&2; exit 1; }
echo "printed: $(basename "$book")"
sleep 1 # the window hands the workbook to the desktop's opener

kill "$pid"
wait "$pid" 2>/dev/null || true
echo "written: $docs/tutorial-window-tab1.png $docs/tutorial-window-tab2.png $docs/tutorial-reload-offer.png $docs/tutorial-check.txt"
