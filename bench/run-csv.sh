#!/usr/bin/env bash
# CSV output's speed and memory: the built joken-batch writing a CSV file
# (UTF-8 with its mark, and CP932) against a bare ODBC fetch of the same
# query (bench/bare_fetch.c), each as a whole process under /usr/bin/time,
# median of the runs. Prints the ratio to the bare fetch and the peak memory
# at two sizes (a flat figure means the rows are streamed). "thread" is the
# same bare fetch with one idle thread (bare_fetch --idle-thread): the
# least any program with a second thread pays on this driver, whose every
# call takes locks that are atomic once a process has threads. "vs-same" is
# joken-batch's time against the bare fetch with SQLite set up as
# joken-batch sets it up (bare_fetch --sqlite-unlocked: no lock around each
# call and each allocation): what the reading and writing cost over a fetch
# given the same saving. A benchmark,
# not a test: it judges nothing, and exits 0 when every run worked.
#   bench/run-csv.sh                          250,000 and 1,000,000 rows x 8 columns, 3 runs each
#   bench/run-csv.sh --rows 20000,80000 --repeat 1
# JOKEN_BUILD_DIR names the build folder (default: build/ of this checkout).
set -euo pipefail

rows_list="250000,1000000"
repeat=3
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows_list="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    *) echo "usage: $0 [--rows N,N] [--repeat N]" >&2; exit 2 ;;
  esac
done
IFS=, read -r -a sizes <<< "$(tr ',' '\n' <<< "$rows_list" | sort -n | paste -sd,)"
largest="${sizes[-1]}"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
[ -d "$build" ] || bash "$here/scripts/build.sh"
cmake --build "$build" --target joken-batch >/dev/null
batch="$build/src/batch/joken-batch"

work="$(mktemp -d /tmp/joken-csv-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/bare_fetch" "$here/bench/bare_fetch.c" -lodbc -lpthread -ldl

# Eight mixed columns: an id, a code with leading zeros, a Japanese name, an
# amount, a quantity, a date, a note that is sometimes NULL, a timestamp.
sqlite3 "$work/t.db" "PRAGMA journal_mode=OFF;
  CREATE TABLE t(id INTEGER PRIMARY KEY, code TEXT, name TEXT, amount REAL, qty INTEGER, sold_on DATE,
    note TEXT, updated_at TIMESTAMP);
  WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < $largest)
  INSERT INTO t SELECT i, printf('%08d', i * 7 % 100000000), '高橋 花子 ' || (i % 997), (i % 100000) * 1.25,
    i % 50 + 1, printf('2024-%02d-%02d', i % 12 + 1, i % 28 + 1),
    CASE WHEN i % 5 = 0 THEN NULL ELSE '備考, \"引用\" ' || (i % 1234) END,
    printf('2024-01-01 %02d:%02d:%02d', i % 24, i % 60, i % 60) FROM s;" > /dev/null

driver=$(odbcinst -q -d -n SQLite3 2>/dev/null | sed -n 's/^Driver=//p' | head -n 1)
[ -n "$driver" ] || driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so | head -n 1)
export ODBCSYSINI="$work" ODBCINI="$work/odbc.ini" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
printf '[SQLite3]\nDriver=%s\n' "$driver" > "$work/odbcinst.ini"
printf '[CsvBench]\nDriver=SQLite3\nDatabase=%s\nStepAPI=1\n' "$work/t.db" > "$work/odbc.ini"
report="$work/report"
mkdir -p "$report"
printf '[CAPTION]\nCAPTION=csv\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=t\n[CONTROL_COUNT]\nCOUNT=0\n' \
  > "$report/MAIN.INI"
printf '[CONNECT]\nDSN=CsvBench\nUID=\n' > "$report/CONNECT.INI"

# timed COMMAND...: "wall-seconds peak-KiB" of the whole process.
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null 2> "$work/stderr" < /dev/null \
    || { cat "$work/stderr" >&2; exit 1; }
  tail -n 1 "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%10s  %-10s %8s %8s %7s %8s %7s %9s\n' rows output seconds fetch ratio thread vs-same peak-MiB
for rows in "${sizes[@]}"; do
  sql="SELECT * FROM t WHERE id <= $rows"
  printf '%s\r\n' "$sql" > "$report/PRINT.SQL"
  for encoding in UTF-8 CP932; do
    : > "$work/batch" ; : > "$work/fetch" ; : > "$work/thread" ; : > "$work/off"
    for _ in $(seq "$repeat"); do
      timed "$batch" --quiet --encoding "$encoding" -o "$work/out.csv" "$report" >> "$work/batch"
      timed "$work/bare_fetch" CsvBench "" "$sql" >> "$work/fetch"
      timed "$work/bare_fetch" --idle-thread CsvBench "" "$sql" >> "$work/thread"
      timed "$work/bare_fetch" --sqlite-unlocked CsvBench "" "$sql" >> "$work/off"
    done
    [ "$(wc -l < "$work/out.csv")" -eq $((rows + 1)) ] || { echo "run-csv: the CSV lacks rows" >&2; exit 1; }
    b=$(cut -d' ' -f1 "$work/batch" | median)
    f=$(cut -d' ' -f1 "$work/fetch" | median)
    t=$(cut -d' ' -f1 "$work/thread" | median)
    o=$(cut -d' ' -f1 "$work/off" | median)
    peak=$(cut -d' ' -f2 "$work/batch" | sort -n | tail -n 1)
    awk -v r="$rows" -v e="$encoding" -v b="$b" -v f="$f" -v t="$t" -v o="$o" -v m="$peak" \
      'BEGIN { printf "%10d  %-10s %8.2f %8.2f %7.3f %8.3f %7.3f %9.1f\n", r, e, b, f, (f > 0 ? b / f : 0), (f > 0 ? t / f : 0), (o > 0 ? b / o : 0), m / 1024 }'
  done
done
