#!/usr/bin/env bash
# Ticking a long multi-choice list from the command line: the built
# joken-batch, as whole processes, on a CHECKLIST of 70,000 entries from
# ITEM_SQL over SQLite and on the first 32,767 of them (the most ITEM_COUNT
# takes) typed into MAIN.INI (ITEM_TEXTk). Each list is timed as
#   baseline   --list with one --set tick (read the list, show it)
#   --list     the same with 3,000 ticks
#   report     the workbook of the 3,000 ticked rows (IN (?) written out 3,000 times)
#   same tick  the workbook with one entry given 1,000 times
# and the extra time of the ticks over the baseline is printed. Best of
# --repeat. A benchmark, not a test: it judges nothing.
#   bench/run-ticks.sh                          70,000 entries, 3,000 ticks, best of 3
#   bench/run-ticks.sh --entries 200000 --ticks 10000 --repeat 1
set -euo pipefail

entries=70000
ticks=3000
repeat=3
while [ $# -gt 0 ]; do
  case "$1" in
    --entries) entries="$2"; shift 2 ;;
    --ticks) ticks="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) echo "usage: $0 [--entries N] [--ticks N] [--repeat N]" >&2; exit 2 ;;
  esac
done
typed=$(( entries < 32767 ? entries : 32767 ))
[ "$ticks" -le "$typed" ] || { echo "--ticks must not exceed --entries (nor 32,767)" >&2; exit 2; }

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
[ -x "$build/src/batch/joken-batch" ] || bash "$here/scripts/build.sh"
batch="$build/src/batch/joken-batch"

work="$(mktemp -d /tmp/joken-ticks-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
printf '[SQLite3]\nDriver=%s\n' "$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)" > "$ODBCSYSINI/odbcinst.ini"
printf '[BenchTicks]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/ticks.db" > "$ODBCINI"

sqlite3 -bail "$work/ticks.db" <<SQL
CREATE TABLE names(n INTEGER PRIMARY KEY, name TEXT);
WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < $entries)
INSERT INTO names SELECT n, printf('顧客 %06d', n) FROM k;
SQL

make_report() { # FOLDER LIST-KEYS-FILE
  local folder="$1"
  mkdir -p "$folder"
  {
    printf '[CAPTION]\nCAPTION=ticks\n[FORM]\nHEIGHT=4635\nWIDTH=7905\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=a\n'
    printf '[CONTROL_COUNT]\nCOUNT=1\n'
    printf '[CONTROL1]\nTYPE=CHECKLIST\nTOP=300\nLEFT=300\nTAB=1\nWIDTH=2500\nHEIGHT=1200\n'
    cat "$2"
  } > "$folder/MAIN.INI"
  printf 'SELECT n, name FROM names WHERE name IN (?) ORDER BY n\n' > "$folder/PRINT.SQL"
  printf '[CONNECT]\nDSN=BenchTicks\nUID=\n' > "$folder/CONNECT.INI"
}
{
  echo "ITEM_COUNT=$typed"
  sqlite3 "$work/ticks.db" "SELECT 'ITEM_TEXT' || n || '=' || name FROM names WHERE n <= $typed ORDER BY n"
} > "$work/typed.keys"
echo "ITEM_SQL=SELECT name FROM names ORDER BY n" > "$work/sql.keys"
make_report "$work/typed" "$work/typed.keys"
make_report "$work/sql" "$work/sql.keys"

# The ticks of a list of N entries, spread over it from its last entry
# backwards (each one far from the one before), as --set arguments: many,
# one, and the last one 1,000 times.
ticks_for() { # N
  local step=$(( $1 / ticks ))
  mapfile -t many < <(sqlite3 "$work/ticks.db" \
    "SELECT '--set=1=' || name FROM names WHERE n <= $1 AND ($1 - n) % $step = 0 ORDER BY n DESC LIMIT $ticks")
  one=("--set=1=$(sqlite3 "$work/ticks.db" "SELECT name FROM names WHERE n = $1")")
  same=()
  for _ in $(seq 1000); do same+=("${one[0]}"); done
}

# Milliseconds of one joken-batch run; it must succeed.
time_run() { # ARGS...
  local start end
  start=$(date +%s%N)
  if ! "$batch" -q "$@" >/dev/null 2>"$work/batch.err"; then
    echo "joken-batch failed:" >&2; head -c 2000 "$work/batch.err" >&2; exit 1
  fi
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

best() { # ARGS...
  local b="" t
  for _ in $(seq "$repeat"); do
    t=$(time_run "$@")
    if [ -z "$b" ] || [ "$t" -lt "$b" ]; then b=$t; fi
  done
  echo "$b"
}

printf 'ticks %d, best of %d (ms, whole processes)\n' "$ticks" "$repeat"
printf '%-16s %9s %9s %9s %9s   %s\n' list baseline --list report 'same tick' 'ticks over baseline (--list - baseline)'
for kind in sql typed; do
  folder="$work/$kind"
  size=$([ "$kind" = sql ] && echo "$entries" || echo "$typed")
  ticks_for "$size"
  base=$(best --list "${one[@]}" "$folder")
  listed=$(best --list "${many[@]}" "$folder")
  report=$(best -o "$work/out-$kind.xlsx" "${many[@]}" "$folder")
  rm -f "$work/out-$kind.xlsx"
  repeated=$(best -o "$work/out-$kind.xlsx" "${same[@]}" "$folder")
  rm -f "$work/out-$kind.xlsx"
  printf '%-16s %9d %9d %9d %9d   %d\n' "$kind $size" "$base" "$listed" "$report" "$repeated" $(( listed - base ))
done
