#!/usr/bin/env bash
# Builds Joken and starts it on the demo report folder (demo/): its MAIN.INI
# describes the condition window of a sales report.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh" run
bash "$here/scripts/build.sh"
# The demo database, its data source and the link demo/joken.
bash "$here/scripts/setup-demo.sh"
# The report folder is the folder of the link the program is started through.
exec "$here/demo/joken"
