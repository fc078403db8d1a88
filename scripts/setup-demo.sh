#!/usr/bin/env bash
# Prepares the demo report folder: its SQLite database (made from
# demo/create-demo-db.sql), the user data source "JokenDemo" registered with
# odbcinst (other data sources are left alone), and the link demo/joken to
# the built program. A JokenDemo that reads another database is replaced
# only with --force.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
demo="$here/demo"
db="$demo/demo.db"
case "${1:-}" in
  "") force=no ;;
  --force) force=yes ;;
  *) echo "使い方: $0 [--force]   (usage: $0 [--force]: --force replaces a JokenDemo that reads another database)" >&2; exit 2 ;;
esac

# A JokenDemo that reads another database (another checkout's demo, a data
# source of the user's) is not repointed silently.
if [ "$force" = no ] && odbcinst -q -s -n JokenDemo >/dev/null 2>&1; then
  current="$(odbcinst -q -s -n JokenDemo 2>/dev/null | sed -n 's/^[[:space:]]*Database[[:space:]]*=[[:space:]]*//p' | head -n 1)"
  if [ "$current" != "$db" ]; then
    echo "エラー: データソース JokenDemo はすでにあり、別のデータベースを指しています: ${current:-(Database なし)}" >&2
    echo "置き換えてよければ --force を付けて実行してください: $0 --force" >&2
    echo "(error: the data source JokenDemo already reads another database; run with --force to point it at $db)" >&2
    exit 1
  fi
fi

if [ ! -f "$db" ] || [ "$demo/create-demo-db.sql" -nt "$db" ]; then
  rm -f "$db.tmp"
  sqlite3 "$db.tmp" < "$demo/create-demo-db.sql"
  mv -f "$db.tmp" "$db"
fi

template="$(mktemp)"
trap 'rm -f "$template"' EXIT
cat > "$template" <<DSN
[JokenDemo]
Description=Joken demo report (SQLite)
Driver=SQLite3
Database=$db
StepAPI=1
DSN
odbcinst -i -s -h -f "$template" >/dev/null

ln -sfn "$build/src/app/joken" "$demo/joken"
ln -sfn "$build/src/batch/joken-batch" "$demo/joken-batch"
