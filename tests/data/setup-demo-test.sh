#!/usr/bin/env bash
# setup-demo as installed (share/joken next to bin) in a private ODBC set-up:
# it registers JokenDemo for its folder, and never repoints a JokenDemo that
# reads another database unless told to with --force. The checkout's
# scripts/setup-demo.sh refuses the same way.
set -euo pipefail
src="$1"; configured="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

prefix="$work/prefix"
mkdir -p "$prefix/bin" "$prefix/share/joken/demo" "$work/home" "$work/sys"
cp "$configured" "$prefix/share/joken/setup-demo"
cp "$src/demo/MAIN.INI" "$src/demo/PRINT.SQL" "$src/demo/CONNECT.INI" "$src/demo/create-demo-db.sql" \
  "$prefix/share/joken/demo/"
touch "$prefix/bin/joken"
export HOME="$work/home" ODBCINI="$work/home/.odbc.ini" ODBCSYSINI="$work/sys"

demoDatabase() {
  odbcinst -q -s -n JokenDemo 2>/dev/null | sed -n 's/^Database=//p'
}
fail() { echo "FAIL: $*" >&2; exit 1; }

# arguments (| between them) | status | JokenDemo's database afterwards | words on stderr
cases=(
  "$work/a||0|$work/a/demo.db|"
  "$work/a||0|$work/a/demo.db|"
  "$work/b||1|$work/a/demo.db|JokenDemo --force $work/a/demo.db"
  "--force|$work/b|0|$work/b/demo.db|"
  "$work/c|--force|0|$work/c/demo.db|"
  "--bogus||2|$work/c/demo.db|--force"
  "$work/d|$work/e|2|$work/c/demo.db|--force"
)
for row in "${cases[@]}"; do
  IFS='|' read -r first second status database words <<<"$row"
  args=("$first")
  [ -z "$second" ] || args+=("$second")
  rc=0
  sh "$prefix/share/joken/setup-demo" "${args[@]}" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = "$status" ] || fail "${args[*]}: status $rc, not $status: $(cat "$work/err")"
  [ "$(demoDatabase)" = "$database" ] || fail "${args[*]}: JokenDemo reads $(demoDatabase)"
  for word in $words; do
    grep -qF -- "$word" "$work/err" || fail "${args[*]}: no \"$word\" in: $(cat "$work/err")"
  done
  if [ "$status" = 0 ]; then
    folder="$(dirname "$database")"
    for f in demo.db MAIN.INI; do
      [ -f "$folder/$f" ] || fail "${args[*]}: no $f in $folder"
    done
    [ "$(readlink "$folder/joken")" = "$prefix/bin/joken" ] || fail "${args[*]}: no link to joken"
  elif [ "${first#-}" = "$first" ]; then
    [ ! -e "$first" ] || fail "${args[*]}: a refused run made $first"
  fi
done

# The checkout's script refuses before it writes anything.
rc=0
JOKEN_BUILD_DIR="$work/build" bash "$src/scripts/setup-demo.sh" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "scripts/setup-demo.sh: status $rc: $(cat "$work/err")"
grep -qF -- --force "$work/err" || fail "scripts/setup-demo.sh: no --force in: $(cat "$work/err")"
[ "$(demoDatabase)" = "$work/c/demo.db" ] || fail "scripts/setup-demo.sh repointed JokenDemo"
echo "setup-demo: all cases passed"
