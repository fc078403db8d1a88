#!/usr/bin/env bash
# The layer rules, checked on the sources and on the built program:
#   - joken-batch loads no Qt Gui or Widgets library;
#   - the core and the platform layers below it include nothing of the
#     window (Qt Gui/Widgets headers, app/, platform/ui/);
#   - the core includes no front end, and no layer includes one above it;
#   - the core calls no ODBC itself: the driver manager's headers are
#     included only below it, in platform/odbc;
#   - the data access and the workbook know neither each other nor anything
#     above the value type they share (platform/values).
set -euo pipefail
src="$1/src"
batch="$2"
status=0

if ldd "$batch" | grep -E 'libQt6(Gui|Widgets)' ; then
  echo "joken-batch loads Qt Gui or Widgets (above)" >&2
  status=1
fi

# Headers of the window system, by module and by class name.
window_includes='#include *[<"](QtGui|QtWidgets|QWidget|QDialog|QMessageBox|QApplication|QGuiApplication|QDesktopServices|QImage|QPixmap|QFont|QPainter|QColor|QIcon|QScreen)[/>"]'
for dir in core platform/values platform/odbc platform/spreadsheet platform/credentials platform/mail batch; do
  if grep -rEn "$window_includes" "$src/$dir"; then
    echo "src/$dir includes window-system headers (above)" >&2
    status=1
  fi
  if grep -rEn '#include *"(app|platform/ui)/' "$src/$dir"; then
    echo "src/$dir includes the window front end (above)" >&2
    status=1
  fi
done
if grep -rEn '#include *"batch/' "$src/core" "$src/platform" "$src/app"; then
  echo "a layer includes joken-batch's front end (above)" >&2
  status=1
fi
if grep -rEn '#include *"core/' "$src/platform"; then
  echo "the platform layer includes the core above it (above)" >&2
  status=1
fi
if grep -rEn '#include *[<"](sql|sqlext|sqltypes|sqlucode|odbcinst)\.h[>"]' "$src/core"; then
  echo "src/core includes ODBC headers (above): the driver manager is platform/odbc's" >&2
  status=1
fi
if grep -rEn '#include *"platform/spreadsheet/' "$src/platform/odbc" "$src/platform/values" \
  || grep -rEn '#include *"platform/odbc/' "$src/platform/spreadsheet" "$src/platform/values"; then
  echo "the data access and the workbook include each other (above): they share platform/values" >&2
  status=1
fi
[ "$status" -eq 0 ] && echo "layers: ok"
exit "$status"
