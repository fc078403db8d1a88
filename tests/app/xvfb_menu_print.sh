#!/usr/bin/env bash
# The built program in a real X session (Xvfb): start it in a copy of the demo
# report folder, choose ファイル > 印刷 with the keyboard (Alt+F, P) and check
# the workbook that appears in the documents folder.
set -euo pipefail
src="$1"; joken="$2"
work="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/report" "$work/home/Documents"
cp "$src/demo/MAIN.INI" "$src/demo/PRINT.SQL" "$src/demo/CONNECT.INI" "$work/report/"
ln -s "$joken" "$work/report/joken"
sqlite3 "$work/demo.db" < "$src/demo/create-demo-db.sql"
driver="$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)"
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
printf '[JokenDemo]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/demo.db" > "$work/odbc.ini"
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
export XDG_DATA_HOME="$work/home/.local/share" QT_QPA_PLATFORM=xcb
unset DBUS_SESSION_BUS_ADDRESS

"$work/report/joken" &
pid=$!
wid=""
for _ in $(seq 1 80); do
  wid="$(xdotool search --name '売上明細レポート' 2>/dev/null | head -n 1 || true)"
  [ -n "$wid" ] && break
  sleep 0.25
done
[ -n "$wid" ] || { echo "the window did not appear"; exit 1; }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
sleep 0.5
xdotool key --window "$wid" alt+f
sleep 0.5
xdotool key p

book=""
for _ in $(seq 1 80); do
  book="$(ls "$work/home/Documents/"*.xlsx 2>/dev/null | head -n 1 || true)"
  [ -n "$book" ] && break
  sleep 0.25
done
[ -n "$book" ] || { echo "no workbook was written"; exit 1; }
case "$(basename "$book")" in 売上明細レポート\ 2*.xlsx) ;; *) echo "unexpected name: $book"; exit 1 ;; esac
sheet="$(unzip -p "$book" xl/worksheets/sheet1.xml)"; grep -q "伝票番号" <<<"$sheet" || { echo "no header in $book"; exit 1; }
echo "printed: $book"
