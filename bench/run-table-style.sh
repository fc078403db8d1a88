#!/usr/bin/env bash
# What the table style ([OUTPUT] STYLE=TABLE) costs: the built joken-batch
# writes the same 8-column table from SQLite through its ODBC driver with
# and without the key, each run a whole process under /usr/bin/time, the two
# in turn. Prints each run, the median wall times and the ratio table/plain.
# A benchmark, not a test: it judges nothing, and exits 0 when every run worked.
#   bench/run-table-style.sh                    1,000,000 rows, 3 runs each
#   bench/run-table-style.sh --rows 200000 --repeat 5
set -euo pipefail

rows=1000000
repeat=3
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) echo "usage: $0 [--rows N] [--repeat N]" >&2; exit 2 ;;
  esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
batch="$build/src/batch/joken-batch"
if [ ! -x "$batch" ]; then
  bash "$here/scripts/build.sh"
fi

work="$(mktemp -d /tmp/joken-table-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
printf '[SQLite3]\nDriver=%s\n' "$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)" > "$ODBCSYSINI/odbcinst.ini"
printf '[BenchSqlite]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/bench.db" > "$ODBCINI"

# The table of bench/run-report.sh: a code with leading zeros, a Japanese
# name, an amount, a quantity, a date, a note that is sometimes NULL, a timestamp.
echo "== making $rows rows" >&2
sqlite3 -bail "$work/bench.db" <<SQL
CREATE TABLE bench_sales(id INTEGER PRIMARY KEY, code TEXT, name TEXT, amount REAL, qty INTEGER,
  sold_on DATE, note TEXT, updated_at TIMESTAMP);
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < $rows)
INSERT INTO bench_sales SELECT i, printf('%08d', i * 7 % 100000000),
  CASE i % 4 WHEN 0 THEN '山田 太郎' WHEN 1 THEN '佐藤 花子' WHEN 2 THEN '髙橋 一郎' ELSE '𠮷田 次郎' END,
  i * 1.25 + (i % 100) / 100.0, i % 50 + 1, date('2024-01-01', '+' || (i % 365) || ' days'),
  CASE WHEN i % 10 = 0 THEN NULL ELSE '備考 ' || i END,
  datetime('2024-01-01 00:00:00', '+' || (i * 37 % 31536000) || ' seconds') FROM seq;
SQL

make_report() { # NAME EXTRA-KEYS
  local folder="$work/$1"
  mkdir -p "$folder"
  printf '[CAPTION]\nCAPTION=ベンチマーク\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=0\n%s' \
    "$2" > "$folder/MAIN.INI"
  printf '[CONNECT]\nDSN=BenchSqlite\nUID=\n' > "$folder/CONNECT.INI"
  echo "SELECT * FROM bench_sales" > "$folder/PRINT.SQL"
}
make_report plain ''
make_report table '[OUTPUT]\nSTYLE=TABLE\n'

results="$work/results"
: > "$results"
for ((r = 1; r <= repeat; r++)); do
  for style in plain table; do
    rm -f "$work/out.xlsx"
    /usr/bin/time -f '%e %M' -o "$work/time" "$batch" --quiet -o "$work/out.xlsx" "$work/$style" < /dev/null > /dev/null
    [ -s "$work/out.xlsx" ] || { echo "joken-batch wrote no workbook" >&2; exit 1; }
    read -r seconds kib < "$work/time"
    echo "$style $seconds $kib" >> "$results"
    printf '   run %d %-5s: %s s, %.1f MiB\n' "$r" "$style" "$seconds" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" >&2
  done
done

median() { grep "^$1 " "$results" | awk '{ print $2 }' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
plain="$(median plain)"
table="$(median table)"
echo "joken-batch $rows x 8, SQLite via ODBC, median of $repeat: plain $plain s, STYLE=TABLE $table s, ratio $(awk -v t="$table" -v p="$plain" 'BEGIN { printf "%.3f", t / p }')"
