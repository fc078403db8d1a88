#!/usr/bin/env bash
# Makes the demo's template workbook from its LibreOffice source: the flat
# spreadsheet 売上テンプレート.fods (plain XML; the logo is make-logo.py's PNG,
# kept in it as base64) converted by LibreOffice into 売上テンプレート.xlsx.
# Run it after editing the .fods (or open the .fods in LibreOffice Calc,
# change it there and save it as .xlsx yourself).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
if [ "${1:-}" = "--logo" ]; then
  # Puts a freshly drawn logo into the .fods.
  python3 "$here/make-logo.py" | base64 -w 76 >"$work/logo.b64"
  python3 - "$here/売上テンプレート.fods" "$work/logo.b64" <<'PY'
import re, sys
path, logo = sys.argv[1], open(sys.argv[2]).read()
text = open(path, encoding="utf-8").read()
text = re.sub(r"(<office:binary-data>\n).*?(\s*</office:binary-data>)", lambda m: m.group(1) + logo.rstrip("\n") + m.group(2), text, flags=re.S)
open(path, "w", encoding="utf-8").write(text)
PY
fi
# A profile of its own: no dialog, no lock on the user's LibreOffice.
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx:"Calc MS Excel 2007 XML" \
  --outdir "$work" "$here/売上テンプレート.fods" >/dev/null
mv "$work/売上テンプレート.xlsx" "$here/売上テンプレート.xlsx"
echo "$here/売上テンプレート.xlsx"
