#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: throwaway
# PostgreSQL and MariaDB servers on 127.0.0.1 and a private D-Bus session with GNOME
# Keyring are started for the run and stopped afterwards. The tests run
# twice: on the normal build, then on a build with AddressSanitizer,
# UndefinedBehaviorSanitizer and libstdc++'s assertions, where any finding
# fails the test. A full run (no arguments) also makes the Debian package
# and tries it installed (package-test.sh).
#   test.sh                            everything
#   test.sh --quick [ctest arguments]  the normal build's tests only
#   test.sh [ctest arguments]          the tests of both builds
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=1
if [ "${1:-}" = "--quick" ]; then
  sanitize=0
  shift
fi
bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
build="${JOKEN_BUILD_DIR:-$here/build}"
sanitize_build="${JOKEN_SANITIZE_BUILD_DIR:-$here/build-sanitize}"

run="$(mktemp -d /tmp/joken-test.XXXXXX)"
chmod 755 "$run"
cleanup() {
  bash "$here/scripts/pg-test-server.sh" stop "$run/pg" || true
  bash "$here/scripts/mariadb-test-server.sh" stop "$run/mariadb" || true
  rm -rf "$run"
}
trap cleanup EXIT
# Both servers start side by side.
bash "$here/scripts/mariadb-test-server.sh" start "$run/mariadb" &
mariadb_start=$!
bash "$here/scripts/pg-test-server.sh" start "$run/pg"
wait "$mariadb_start"
# shellcheck disable=SC1091
. "$run/pg/env"
# shellcheck disable=SC1091
. "$run/mariadb/env"

fresh_home() {
  rm -rf "$run/home" "$run/runtime"
  export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share"
  export XDG_RUNTIME_DIR="$run/runtime"
  # unixODBC finds the user's data sources through the password database,
  # not $HOME: without this a test could touch the real ~/.odbc.ini.
  export ODBCINI="$HOME/.odbc.ini"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
}

echo "== tests" >&2
fresh_home
(cd "$build" && ctest --output-on-failure -j 2 "$@")
if [ $# -eq 0 ] && [ "$sanitize" -eq 1 ]; then
  echo "== the Debian package" >&2
  bash "$here/scripts/package-test.sh"
fi

if [ "$sanitize" -eq 1 ]; then
  echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
  JOKEN_BUILD_DIR="$sanitize_build" JOKEN_BUILD_TYPE=RelWithDebInfo bash "$here/scripts/build.sh" \
    -DJOKEN_BUILD_TESTS=ON -DJOKEN_SANITIZE=ON -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
  fresh_home
  export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:abort_on_error=0:halt_on_error=1:exitcode=99:detect_stack_use_after_return=0"
  export LSAN_OPTIONS="suppressions=$here/tests/sanitizer/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=98"
  (cd "$sanitize_build" && ctest --output-on-failure -j 2 "$@")
fi
