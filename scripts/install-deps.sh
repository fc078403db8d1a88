#!/usr/bin/env bash
# Installs every Debian package Joken needs. Idempotent and non-interactive.
#   install-deps.sh            build + run (the demo)
#   install-deps.sh test       ... plus what the test suite starts and reads
#   install-deps.sh bench      ... plus the reference tools of the benchmarks
set -euo pipefail

mode="${1:-run}"

build_pkgs=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libgl-dev
  unixodbc-dev unixodbc odbcinst libsqliteodbc odbc-postgresql
  zlib1g-dev libsodium-dev libsecret-1-dev
  sqlite3 fonts-ipafont-gothic xdg-utils
)
test_pkgs=(
  postgresql mariadb-server odbc-mariadb xvfb xauth xdotool dbus gnome-keyring libsecret-tools
  libreoffice-calc-nogui gnumeric python3-openpyxl python3 unzip file poppler-utils
  desktop-file-utils appstream lintian dpkg-dev time systemd python3-yaml libsqlite3-dev
)
bench_pkgs=(
  libxlsxwriter-dev python3-pandas python3-xlsxwriter python3-pyodbc
)

pkgs=("${build_pkgs[@]}")
case "$mode" in
  run) ;;
  test) pkgs+=("${test_pkgs[@]}") ;;
  bench) pkgs+=("${test_pkgs[@]}" "${bench_pkgs[@]}") ;;
  *) echo "usage: $0 [run|test|bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
