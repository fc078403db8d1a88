#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: a throwaway
# PostgreSQL server on 127.0.0.1 and a private D-Bus session with GNOME
# Keyring are started for the run and stopped afterwards. A full run (no
# arguments) then makes the Debian package and tries it installed
# (package-test.sh); with arguments (e.g. -R regex) only CTest runs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" test
bash "$here/scripts/build.sh" -DJOKEN_BUILD_TESTS=ON
build="${JOKEN_BUILD_DIR:-$here/build}"

run="$(mktemp -d /tmp/joken-test.XXXXXX)"
chmod 755 "$run"
cleanup() {
  bash "$here/scripts/pg-test-server.sh" stop "$run/pg" || true
  rm -rf "$run"
}
trap cleanup EXIT
bash "$here/scripts/pg-test-server.sh" start "$run/pg"
# shellcheck disable=SC1091
. "$run/pg/env"

export HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share"
export XDG_RUNTIME_DIR="$run/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

cd "$build"
ctest --output-on-failure -j 2 "$@"
if [ $# -eq 0 ]; then
  bash "$here/scripts/package-test.sh"
fi
