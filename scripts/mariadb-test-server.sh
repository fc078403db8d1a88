#!/usr/bin/env bash
# A throwaway MariaDB server for the tests, on 127.0.0.1 and a free port,
# with a private socket and data folder.
#   mariadb-test-server.sh start DIR   writes DIR/env (JOKEN_TEST_MARIADB_* variables)
#   mariadb-test-server.sh stop DIR
set -euo pipefail
cmd="$1"; dir="$2"

# As root the server runs as the mysql account; otherwise as the caller,
# who then also owns the server's administrator account (socket login).
if [ "$(id -u)" -eq 0 ]; then owner=mysql; else owner="$(id -un)"; fi

admin() {
  mariadb --no-defaults -S "$dir/mariadbd.sock" -u "$(id -un)" "$@"
}

case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$owner" "$dir"
  port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
  password="te;st}+% pw"
  mariadb-install-db --no-defaults --user="$owner" --datadir="$dir/data" \
    --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1
  mariadbd --no-defaults --user="$owner" --datadir="$dir/data" --socket="$dir/mariadbd.sock" \
    --pid-file="$dir/mariadbd.pid" --log-error="$dir/server.log" \
    --bind-address=127.0.0.1 --port="$port" --skip-name-resolve \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_bin \
    --innodb-flush-log-at-trx-commit=0 --innodb-buffer-pool-size=64M >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    if admin -e 'SELECT 1' >/dev/null 2>&1; then break; fi
    sleep 0.5
  done
  admin -e 'SELECT 1' >/dev/null
  # The password holds no quote or backslash, so it needs no escaping here.
  # The test user may grant, as a database's administrator does: tests make
  # logins that read one table.
  admin <<SQL
CREATE DATABASE joken_test CHARACTER SET utf8mb4 COLLATE utf8mb4_bin;
CREATE USER 'joken_test'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER 'joken_test'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'joken_test'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO 'joken_test'@'localhost' WITH GRANT OPTION;
SQL
  cat > "$dir/env" <<ENV
export JOKEN_TEST_MARIADB_PORT=$port
export JOKEN_TEST_MARIADB_USER=joken_test
export JOKEN_TEST_MARIADB_PASSWORD='$password'
export JOKEN_TEST_MARIADB_DB=joken_test
export JOKEN_TEST_MARIADB_SOCKET='$dir/mariadbd.sock'
ENV
  ;;
stop)
  if [ -f "$dir/mariadbd.pid" ]; then
    pid="$(cat "$dir/mariadbd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 60); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.5
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
*) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
