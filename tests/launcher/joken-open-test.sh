#!/usr/bin/env bash
# joken-open-test.sh JOKEN_OPEN: joken-open starts the joken next to it with
# the given folder as its report folder, and refuses a folder without
# MAIN.INI. joken shows the definition error of the folder's MAIN.INI, which
# names a value found only in that folder.
set -euo pipefail
open="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fail() { echo "FAIL: $*" >&2; exit 1; }

report="$work/月次 レポート"
mkdir -p "$report" "$work/elsewhere"
printf '[CAPTION]\nCAPTION=確認\n\n[FORM]\nHEIGHT=目印-%s\nWIDTH=7905\n' "$$" > "$report/MAIN.INI"

# A relative folder, from another working folder: joken reads that MAIN.INI.
status=0
(cd "$work/elsewhere" && "$open" "../月次 レポート") 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status, expected joken's 1"
grep -qF "MAIN.INI [FORM] HEIGHT = \"目印-$$\"" "$work/err" || fail "joken did not read $report/MAIN.INI: $(cat "$work/err")"

# A folder without MAIN.INI: joken-open says so and starts nothing.
status=0
"$open" "$work/elsewhere" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "exit status $status for a folder without MAIN.INI"
grep -qF "MAIN.INI がありません" "$work/err" || fail "no message: $(cat "$work/err")"
! grep -qF "INIファイル" "$work/err" || fail "joken was started: $(cat "$work/err")"
echo "ok"
