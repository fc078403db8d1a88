#!/usr/bin/env bash
# The spreadsheet layer calls only libxlsxwriter's documented functions (no
# internal ones such as lxw_workbook_free), so that a new version of the
# library cannot break the workbook file. Argument: the built library.
set -euo pipefail
lib="$1"
documented="format_set_num_format format_set_num_format_index lxw_strerror
workbook_add_format workbook_add_worksheet workbook_close workbook_new_opt
worksheet_activate worksheet_ignore_errors worksheet_set_column
worksheet_write_blank worksheet_write_number worksheet_write_string"
status=0
for symbol in $(nm -u "$lib" | awk '{print $2}' | grep -E '^(lxw_|workbook_|worksheet_|format_|chart_)' | sort -u); do
  if ! grep -qw -- "$symbol" <<<"$documented"; then
    echo "not a documented libxlsxwriter function: $symbol"
    status=1
  fi
done
exit "$status"
