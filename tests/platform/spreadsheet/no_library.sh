#!/usr/bin/env bash
# The programs write workbooks with our own writer: no spreadsheet library
# is loaded at run time (libxlsxwriter serves only the benchmark's baseline).
set -euo pipefail
status=0
for program in "$@"; do
  if ldd "$program" | grep -i xlsxwriter; then
    echo "$program loads a spreadsheet library"
    status=1
  fi
done
exit $status
