#!/usr/bin/env bash
# The product's own figures. The built joken-batch and the window's Print
# (bench_print_window: the real window, offscreen) run a report over the same
# table in SQLite, PostgreSQL and MariaDB, each as a whole process, in turn
# with a bare ODBC fetch of the same query (bare_fetch). /usr/bin/time gives
# each process's wall time and peak memory. A benchmark, not a test: it
# judges nothing, and exits 0 when every run worked.
#   bench/run-report.sh                       250,000 and 1,000,000 rows, 3 runs each, every database
#   bench/run-report.sh --rows 20000,80000 --repeat 1 --db sqlite,mariadb
#   bench/run-report.sh --one-core            also every program pinned to one core (taskset -c 0)
#   bench/run-report.sh --no-window           joken-batch and the bare fetch only
set -euo pipefail

# The data sources' attribute lines, as the README tells users to write them
# (the driver, server, port and database are added by the script).
SQLITE_DSN_LINES='StepAPI=1'
POSTGRES_DSN_LINES='UseDeclareFetch=1'
MARIADB_DSN_LINES=''

rows_list="250000,1000000"
repeat=3
databases="sqlite,postgresql,mariadb"
one_core=0
window=1
while [ $# -gt 0 ]; do
  case "$1" in
    --rows) rows_list="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --db) databases="$2"; shift 2 ;;
    --one-core) one_core=1; shift ;;
    --no-window) window=0; shift ;;
    *) echo "usage: $0 [--rows N,N...] [--repeat N] [--db sqlite,postgresql,mariadb] [--one-core] [--no-window]" >&2
       exit 2 ;;
  esac
done
IFS=, read -r -a sizes <<< "$(tr ',' '\n' <<< "$rows_list" | sort -n | paste -sd,)"
IFS=, read -r -a dbs <<< "$databases"
largest="${sizes[-1]}"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" bench
bash "$here/scripts/build.sh" -DJOKEN_BUILD_BENCH=ON
build="${JOKEN_BUILD_DIR:-$here/build}"
batch="$build/src/batch/joken-batch"
fetch="$build/bench/bare_fetch"
print_window="$build/bench/bench_print_window"

work="$(mktemp -d /tmp/joken-report-bench.XXXXXX)"
chmod 755 "$work" # the servers' accounts make their folders in it when run as root
cleanup() {
  bash "$here/scripts/pg-test-server.sh" stop "$work/pg" || true
  bash "$here/scripts/mariadb-test-server.sh" stop "$work/mariadb" || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private home: the window's workbooks go to its Documents, and with no
# session bus the kept password is the sealed one under it.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A private ODBC set-up.
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
mkdir -p "$ODBCSYSINI"
driver() { ls /usr/lib/*/odbc/"$1" | head -n 1; }
cat > "$ODBCSYSINI/odbcinst.ini" <<INI
[SQLite3]
Driver=$(driver libsqlite3odbc.so)

[PostgreSQL Unicode]
Driver=$(driver psqlodbcw.so)

[MariaDB Unicode]
Driver=$(driver libmaodbc.so)
INI
: > "$ODBCINI"
add_dsn() { # NAME ATTRIBUTE-LINES...
  local name="$1"; shift
  { echo "[$name]"; printf '%s\n' "$@" | grep -v '^$'; echo; } >> "$ODBCINI"
}

# --- The table: id, a code with leading zeros, a Japanese name, an amount, a
# quantity, a date, a note that is sometimes NULL, a timestamp. The same values
# in every database.
name_sql="CASE i % 4 WHEN 0 THEN '山田 太郎' WHEN 1 THEN '佐藤 花子' WHEN 2 THEN '髙橋 一郎' ELSE '𠮷田 次郎' END"
note_sql="CASE WHEN i % 10 = 0 THEN NULL ELSE CONCAT('備考 ', i) END"

make_sqlite() {
  local db="$work/bench.db"
  sqlite3 -bail "$db" <<SQL
CREATE TABLE bench_sales(id INTEGER PRIMARY KEY, code TEXT, name TEXT, amount REAL, qty INTEGER,
  sold_on DATE, note TEXT, updated_at TIMESTAMP);
WITH RECURSIVE seq(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM seq WHERE i < $largest)
INSERT INTO bench_sales SELECT i, printf('%08d', i * 7 % 100000000), $name_sql,
  i * 1.25 + (i % 100) / 100.0, i % 50 + 1, date('2024-01-01', '+' || (i % 365) || ' days'),
  CASE WHEN i % 10 = 0 THEN NULL ELSE '備考 ' || i END,
  datetime('2024-01-01 00:00:00', '+' || (i * 37 % 31536000) || ' seconds') FROM seq;
SQL
  add_dsn BenchSqlite "Driver=SQLite3" "Database=$db" "$SQLITE_DSN_LINES"
}

make_postgresql() {
  bash "$here/scripts/pg-test-server.sh" start "$work/pg"
  # shellcheck disable=SC1091
  . "$work/pg/env"
  PGPASSWORD="$JOKEN_TEST_PG_PASSWORD" psql -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$JOKEN_TEST_PG_PORT" \
    -U "$JOKEN_TEST_PG_USER" -d "$JOKEN_TEST_PG_DB" <<SQL
CREATE TABLE bench_sales(id integer PRIMARY KEY, code text, name text, amount double precision,
  qty integer, sold_on date, note text, updated_at timestamp);
INSERT INTO bench_sales SELECT i, lpad((i * 7 % 100000000)::text, 8, '0'), $name_sql,
  i * 1.25 + (i % 100) / 100.0, i % 50 + 1, DATE '2024-01-01' + i % 365, $note_sql,
  TIMESTAMP '2024-01-01 00:00:00' + (i * 37 % 31536000) * INTERVAL '1 second'
  FROM generate_series(1, $largest) AS i;
ANALYZE bench_sales;
SQL
  add_dsn BenchPostgresql "Driver=PostgreSQL Unicode" "Servername=127.0.0.1" "Port=$JOKEN_TEST_PG_PORT" \
    "Database=$JOKEN_TEST_PG_DB" "$POSTGRES_DSN_LINES"
  pg_uid="$JOKEN_TEST_PG_USER" pg_password="$JOKEN_TEST_PG_PASSWORD"
}

make_mariadb() {
  bash "$here/scripts/mariadb-test-server.sh" start "$work/mariadb"
  # shellcheck disable=SC1091
  . "$work/mariadb/env"
  MYSQL_PWD="$JOKEN_TEST_MARIADB_PASSWORD" mariadb --no-defaults --default-character-set=utf8mb4 \
    -h 127.0.0.1 -P "$JOKEN_TEST_MARIADB_PORT" -u "$JOKEN_TEST_MARIADB_USER" "$JOKEN_TEST_MARIADB_DB" <<SQL
CREATE TABLE bench_sales(id INT PRIMARY KEY, code VARCHAR(8), name VARCHAR(20), amount DOUBLE, qty INT,
  sold_on DATE, note VARCHAR(40), updated_at DATETIME) CHARACTER SET utf8mb4;
INSERT INTO bench_sales SELECT i, LPAD(i * 7 % 100000000, 8, '0'), $name_sql,
  i * 1.25 + (i % 100) / 100.0, i % 50 + 1, DATE '2024-01-01' + INTERVAL (i % 365) DAY, $note_sql,
  TIMESTAMP '2024-01-01 00:00:00' + INTERVAL (i * 37 % 31536000) SECOND
  FROM (SELECT seq AS i FROM seq_1_to_$largest) AS numbers;
SQL
  add_dsn BenchMariadb "Driver=MariaDB Unicode" "Server=127.0.0.1" "Port=$JOKEN_TEST_MARIADB_PORT" \
    "Database=$JOKEN_TEST_MARIADB_DB" "$MARIADB_DSN_LINES"
  mariadb_uid="$JOKEN_TEST_MARIADB_USER" mariadb_password="$JOKEN_TEST_MARIADB_PASSWORD"
}

# --- A report folder per database: no conditions, CONNECT.INI with the data
# source and user. Passwords: joken-batch and bare_fetch read them on standard
# input; the window's is kept for CONNECT.INI (sealed) as the connect dialog
# keeps it.
make_report() { # DB DSN UID PASSWORD
  local folder="$work/reports/$1"
  mkdir -p "$folder"
  printf '[CAPTION]\nCAPTION=ベンチマーク %s\n[FORM]\nHEIGHT=3000\nWIDTH=6000\n[TAB_COUNT]\nCOUNT=1\n[TAB1]\nCAPTION=条件\n[CONTROL_COUNT]\nCOUNT=0\n' \
    "$1" > "$folder/MAIN.INI"
  printf '[CONNECT]\nDSN=%s\nUID=%s\n' "$2" "$3" > "$folder/CONNECT.INI"
  printf '%s\n' "$4" > "$work/password-$1"
  chmod 600 "$work/password-$1"
  if [ -n "$4" ] && [ "$window" -eq 1 ]; then
    QT_QPA_PLATFORM=offscreen "$print_window" --keep-password "$folder" < "$work/password-$1"
  fi
}

echo "== making $largest rows in ${dbs[*]}" >&2
for db in "${dbs[@]}"; do
  case "$db" in
    sqlite) make_sqlite; make_report sqlite BenchSqlite "" "" ;;
    postgresql) make_postgresql; make_report postgresql BenchPostgresql "$pg_uid" "$pg_password" ;;
    mariadb) make_mariadb; make_report mariadb BenchMariadb "$mariadb_uid" "$mariadb_password" ;;
    *) echo "unknown database: $db (sqlite, postgresql, mariadb)" >&2; exit 2 ;;
  esac
done

# --- Timing. timed KEY COMMAND... runs the command as a whole process under
# /usr/bin/time and appends "KEY wall-seconds peak-KiB" to the results.
results="$work/results"
: > "$results"
timed() {
  local key="$1" input="$2"; shift 2
  if ! /usr/bin/time -f '%e %M' -o "$work/time" "$@" < "$input" > "$work/stdout" 2> "$work/stderr"; then
    echo "failed: $*" >&2
    cat "$work/stderr" "$work/time" >&2
    exit 1
  fi
  echo "$key $(tail -n 1 "$work/time")" >> "$results"
  echo "   $key: $(tail -n 1 "$work/time" | awk '{ printf "%s s, %.1f MiB", $1, $2 / 1024 }')" >&2
}

run_once() { # DB ROWS CORES
  local db="$1" rows="$2" cores="$3" folder="$work/reports/$1" pin=()
  local dsn uid
  dsn="$(sed -n 's/^DSN=//p' "$folder/CONNECT.INI")"
  uid="$(sed -n 's/^UID=//p' "$folder/CONNECT.INI")"
  [ "$cores" = 1 ] && pin=(taskset -c 0)
  local sql="SELECT * FROM bench_sales WHERE id <= $rows"
  local password=(--password-stdin) input="$work/password-$db"
  [ "$db" = sqlite ] && password=() && input=/dev/null

  rm -f "$work/out.xlsx"
  timed "$db $rows $cores batch" "$input" "${pin[@]}" "$batch" --quiet "${password[@]}" -o "$work/out.xlsx" "$folder"
  [ -s "$work/out.xlsx" ] || { echo "joken-batch wrote no workbook" >&2; exit 1; }

  timed "$db $rows $cores fetch" "$input" "${pin[@]}" "$fetch" "${password[@]}" "$dsn" "$uid" "$sql"
  grep -q "^$rows rows" "$work/stdout" || { echo "bare_fetch: $(cat "$work/stdout")" >&2; exit 1; }

  if [ "$window" -eq 1 ]; then
    timed "$db $rows $cores window" /dev/null env QT_QPA_PLATFORM=offscreen "${pin[@]}" "$print_window" "$folder"
    rm -f "$(cat "$work/stdout")"
  fi
}

core_counts=("$(nproc)")
[ "$one_core" -eq 1 ] && core_counts+=(1)
echo "== load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
for db in "${dbs[@]}"; do
  for rows in "${sizes[@]}"; do
    echo "SELECT * FROM bench_sales WHERE id <= $rows" > "$work/reports/$db/PRINT.SQL"
    for ((r = 1; r <= repeat; r++)); do
      for cores in "${core_counts[@]}"; do
        echo "-- $db, $rows rows, $cores core(s), run $r of $repeat" >&2
        run_once "$db" "$rows" "$cores"
      done
    done
  done
done
echo "== load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# --- The table: medians of the wall times, the highest peak of each.
figure() { # "DB ROWS CORES VARIANT" seconds|mib -> the median seconds or the highest peak in MiB
  awk -v key="$1" -v kind="$2" '
    $1 " " $2 " " $3 " " $4 == key { n++; seconds[n] = $5; kib[n] = $6 }
    END {
      if (n == 0) { print "-"; exit }
      if (kind == "mib") { m = 0; for (i = 1; i <= n; i++) if (kib[i] > m) m = kib[i]; printf "%.1f", m / 1024; exit }
      for (i = 2; i <= n; i++) for (j = i; j > 1 && seconds[j - 1] > seconds[j]; j--) {
        t = seconds[j]; seconds[j] = seconds[j - 1]; seconds[j - 1] = t }
      printf "%.2f", (n % 2) ? seconds[(n + 1) / 2] : (seconds[n / 2] + seconds[n / 2 + 1]) / 2 }' "$results"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

echo
echo "Rows x 8 columns, each program a whole process; seconds are medians of $repeat, MiB the highest peak."
echo "ratio: joken-batch / bare fetch; w/b: the window's Print / joken-batch."
fmt="%-10s %9s %5s | %8s %8s %6s %8s %8s | %8s %6s %8s\n"
# shellcheck disable=SC2059
printf "$fmt" database rows cores "batch s" "fetch s" ratio "batch MiB" "fetch MiB" "window s" "w/b" "win MiB"
for db in "${dbs[@]}"; do
  for cores in "${core_counts[@]}"; do
    for rows in "${sizes[@]}"; do
      key="$db $rows $cores"
      b="$(figure "$key batch" seconds)" f="$(figure "$key fetch" seconds)" w="$(figure "$key window" seconds)"
      # shellcheck disable=SC2059
      printf "$fmt" "$db" "$rows" "$cores" "$b" "$f" "$(ratio "$b" "$f")" "$(figure "$key batch" mib)" \
        "$(figure "$key fetch" mib)" "$w" "$(ratio "$w" "$b")" "$(figure "$key window" mib)"
    done
  done
done
echo
echo "Peak memory growth from ${sizes[0]} to $largest rows (all cores):"
for db in "${dbs[@]}"; do
  line="  $db:"
  for variant in batch fetch window; do
    small="$(figure "$db ${sizes[0]} ${core_counts[0]} $variant" mib)"
    large="$(figure "$db $largest ${core_counts[0]} $variant" mib)"
    [ "$small" = - ] && continue
    line+="$(awk -v v="$variant" -v s="$small" -v l="$large" 'BEGIN { printf " %s %+.1f MiB (%.1f -> %.1f)", v, l - s, s, l }')"
  done
  echo "$line"
done
