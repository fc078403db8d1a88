#!/usr/bin/env bash
# Prepares the demo report folder: its SQLite database (made from
# demo/create-demo-db.sql), the user data source "JokenDemo" registered with
# odbcinst (other data sources are left alone), and the link demo/joken to
# the built program.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${JOKEN_BUILD_DIR:-$here/build}"
demo="$here/demo"
db="$demo/demo.db"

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
