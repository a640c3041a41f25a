#!/usr/bin/env bash
# Makes the Wine prefix that the Windows runs share. Wine's first start takes about ten
# seconds, so it is done once, before the cases.
set -euo pipefail
prefix=$1
loader=$2
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -f "$prefix/vornel-ready" ]; then exit 0; fi
# Windows shows folders whose names start with a dot; Wine hides them unless told not to.
"$loader" reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f
"$(dirname "$loader")/wineserver" -w
touch "$prefix/vornel-ready"
