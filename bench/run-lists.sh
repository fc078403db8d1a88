#!/usr/bin/env bash
# The window's start with a long list: the built joken (offscreen), as a
# whole process, until it is connected and every list is filled, once with
# 10,000 entries typed into MAIN.INI (ITEM_TEXTk) and once with the same
# 10,000 from ITEM_SQL over SQLite. The window tells it is ready by making
# the file named in JOKEN_READY_FILE. Prints each time (best of --repeat)
# and the ratio SQL / typed. A benchmark, not a test: it judges nothing.
#   bench/run-lists.sh                  10,000 entries, best of 5
#   bench/run-lists.sh --entries 50000 --repeat 3
set -euo pipefail

entries=10000
repeat=5
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) entries="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) echo "usage: $0 [--entries N] [--repeat N]" >&2; exit 2 ;;
  esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
[ -x "$build/src/app/joken" ] || bash "$here/scripts/build.sh"
joken="$build/src/app/joken"

work="$(mktemp -d /tmp/joken-lists-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
printf '[SQLite3]\nDriver=%s\n' "$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)" > "$ODBCSYSINI/odbcinst.ini"
printf '[BenchLists]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/lists.db" > "$ODBCINI"

sqlite3 -bail "$work/lists.db" <<SQL
CREATE TABLE names(n INTEGER PRIMARY KEY, name TEXT);
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < $entries)
INSERT INTO names SELECT n, printf('顧客 %05d', n) FROM k;
SQL

make_report() { # FOLDER LIST-KEYS-FILE
  local folder="$1"
  mkdir -p "$folder"
  {
    printf '[CAPTION]\nCAPTION=lists\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=a\n'
    printf '[CONTROL_COUNT]\nCOUNT=1\n[CONTROL1]\nTYPE=COMBO\nTOP=300\nLEFT=300\nTAB=1\nWIDTH=2500\n'
    cat "$2"
  } > "$folder/MAIN.INI"
  printf 'SELECT ? AS chosen\n' > "$folder/PRINT.SQL"
  printf '[CONNECT]\nDSN=BenchLists\nUID=\n' > "$folder/CONNECT.INI"
  ln -sfn "$joken" "$folder/joken"
}
{
  echo "ITEM_COUNT=$entries"
  sqlite3 "$work/lists.db" "SELECT 'ITEM_TEXT' || n || '=' || name FROM names ORDER BY n"
} > "$work/typed.keys"
echo "ITEM_SQL=SELECT name FROM names ORDER BY n" > "$work/sql.keys"
make_report "$work/typed" "$work/typed.keys"
make_report "$work/sql" "$work/sql.keys"

# Milliseconds from the start of the process until its ready file exists.
time_start() { # FOLDER
  local ready="$work/ready" start end pid
  rm -f "$ready"
  start=$(date +%s%N)
  JOKEN_READY_FILE="$ready" "$1/joken" >/dev/null 2>"$work/joken.err" &
  pid=$!
  while [ ! -e "$ready" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "joken ended before it was ready:" >&2; cat "$work/joken.err" >&2; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo $(( (end - start) / 1000000 ))
}

best() { # FOLDER
  local b="" t
  for _ in $(seq "$repeat"); do
    t=$(time_start "$1")
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

typed=$(best "$work/typed")
sql=$(best "$work/sql")
printf 'entries %d, best of %d\n' "$entries" "$repeat"
printf 'typed in MAIN.INI: %6d ms\n' "$typed"
printf 'from ITEM_SQL:     %6d ms\n' "$sql"
awk -v s="$sql" -v t="$typed" 'BEGIN { printf "ratio SQL / typed: %.3f\n", s / t }'
