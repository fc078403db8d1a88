#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests, on 127.0.0.1 and a free port.
#   pg-test-server.sh start DIR   writes DIR/env (JOKEN_TEST_PG_* variables)
#   pg-test-server.sh stop DIR
set -euo pipefail
cmd="$1"; dir="$2"
bindir="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  password="te;st}+% pw"
  printf '%s\n' "$password" > "$dir/pwfile"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pwfile"
  as_owner "$bindir/initdb" -D "$dir/data" -U joken_test --pwfile="$dir/pwfile" \
    --auth=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null
  PGPASSWORD="$password" psql -X -q -h 127.0.0.1 -p "$port" -U joken_test -d postgres \
    -c "CREATE DATABASE joken_test" >/dev/null
  cat > "$dir/env" <<ENV
export JOKEN_TEST_PG_PORT=$port
export JOKEN_TEST_PG_USER=joken_test
export JOKEN_TEST_PG_PASSWORD='$password'
export JOKEN_TEST_PG_DB=joken_test
export JOKEN_TEST_PG_DATA='$dir/data'
export JOKEN_TEST_PG_BIN='$bindir'
ENV
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
