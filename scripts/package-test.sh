#!/usr/bin/env bash
# Makes the Debian package from the build folder and tries it as a user
# would: lintian, the desktop entry and AppStream metadata validated, the
# package installed with apt-get, joken-batch and the demo report run from
# the installed files in a throwaway HOME, joken-open started on a report
# folder, and the package removed again. Packages apt-get installed for it
# are removed too, so the machine is left as it was. Called by test.sh.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

step() { echo "== package-test: $*"; }
fail() { echo "package-test: 失敗 (failed): $*" >&2; exit 1; }

work="$(mktemp -d /tmp/joken-package.XXXXXX)"
chmod 755 "$work"
installed_packages() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | sort
}
# Removes joken and whatever apt-get installed with it.
installed_by_us=""
remove_added() {
  [ -n "$installed_by_us" ] || return 0
  installed_by_us=""
  local added
  mapfile -t added < <(installed_packages | comm -13 "$work/before" -)
  [ ${#added[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get purge -y -qq "${added[@]}" >/dev/null
}
cleanup() {
  remove_added || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen
# unixODBC finds the user's data sources through the password database, not
# $HOME: without this, setup-demo would write the real user's ~/.odbc.ini.
export ODBCINI="$HOME/.odbc.ini"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

step "パッケージを作っています (cpack -G DEB)"
(cd "$build" && cpack -G DEB -B "$work/cpack" >/dev/null)
debs=("$work"/cpack/joken_*.deb)
deb="${debs[0]}"
[ -f "$deb" ] || fail "no package in $work/cpack"
chmod 644 "$deb"
echo "$(basename "$deb")"
dpkg-deb -f "$deb" Package Version Depends Recommends

step "lintian"
lintian --fail-on error,warning "$deb"

step "メニュー項目と AppStream の検査 (desktop-file-validate, appstreamcli)"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml >/dev/null
appstreamcli validate-tree --no-net "$work/root" >/dev/null
[ -f "$work/root/usr/share/doc/joken/tutorial.md" ] || fail "no tutorial in /usr/share/doc/joken"

if dpkg-query -W -f='${Status}' joken 2>/dev/null | grep -q 'install ok installed'; then
  step "joken パッケージがすでにインストールされているため、インストールの試験を省きます (joken is installed already: install test skipped)"
  exit 0
fi

step "インストール (apt-get install)"
installed_packages > "$work/before"
installed_by_us=yes
(cd "$work/cpack" && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq ./joken_*.deb >/dev/null)

step "インストールしたファイルで実行 (joken-batch, setup-demo, joken-open)"
[ "$(command -v joken-batch)" = /usr/bin/joken-batch ] || fail "joken-batch is not /usr/bin/joken-batch"
# Output is taken whole before grep reads it: grep -q stops at its first match,
# and with pipefail a writer cut off by that would count as a failure.
help_text="$(joken-batch --help)" || fail "joken-batch --help"
grep -qF "使い方: joken-batch" <<<"$help_text" || fail "joken-batch --help"
for p in joken joken-batch joken-open; do
  [ "$(man -w "$p")" = "/usr/share/man/man1/$p.1.gz" ] || fail "man $p"
  page="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "/usr/share/man/ja/man1/$p.1.gz" 2>/dev/null)" \
    || fail "Japanese manual page of $p"
  grep -q "^名前" <<<"$page" || fail "Japanese manual page of $p"
done

/usr/share/joken/setup-demo "$HOME/デモ" >/dev/null
[ "$(readlink "$HOME/デモ/joken")" = /usr/bin/joken ] || fail "setup-demo did not link joken"
(cd "$HOME" && joken-batch --quiet --set 2=20260101 --set 7=東日本 -o 売上.xlsx デモ >/dev/null)
unzip -p "$HOME/売上.xlsx" xl/worksheets/sheet1.xml > "$work/sheet.xml"
grep -q '<row r="2"' "$work/sheet.xml" || fail "the demo workbook has no data row"
# The starter report's MAIN.INI names the installed tutorial.
joken-batch --new --dsn JokenDemo --table sales "$HOME/新規" >/dev/null 2>&1 || fail "joken-batch --new"
grep -qF /usr/share/doc/joken/tutorial.md "$HOME/新規/MAIN.INI" || fail "the starter MAIN.INI does not name the tutorial"

# joken-open starts /usr/bin/joken on the folder: joken reports the folder's
# own MAIN.INI error (and ends), a value found only there.
cp -r "$HOME/デモ" "$HOME/壊れた"
sed -i 's/^HEIGHT=.*/HEIGHT=壊れた高さ/' "$HOME/壊れた/MAIN.INI"
status=0
joken-open "$HOME/壊れた" 2>"$work/err" || status=$?
grep -qF 'HEIGHT = "壊れた高さ"' "$work/err" || fail "joken-open: status $status, $(cat "$work/err")"

step "削除 (apt-get purge)"
remove_added
[ ! -e /usr/bin/joken ] || fail "/usr/bin/joken is still there"
[ -z "$(installed_packages | comm -3 "$work/before" -)" ] || fail "the installed packages differ from before"
echo "package-test: ok"
