#!/usr/bin/env bash
# The end-to-end tests of a Linux build (label e2e, and the golden cases in
# pieces) against railfix.exe:
#   e2e_under_wine.sh LINUX_BUILD RAILFIX_EXE [JOBS]
# The tests run the program named by RAILFIX_BINARY, here
# railfix_under_wine.sh, which runs railfix.exe under $WINE with the same
# words and streams. The tests of what only POSIX has, or of what Wine
# cannot show, are left out: posix_only.txt names them and says why (and so
# does HACKING.md). RAILFIX_TARGET=windows leaves out the checks of
# permission bits in tests that check more than those. A wineserver for
# $WINEPREFIX is running (wine_server.sh start); a test that fails fails
# the step, with its output.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1 exe=$2 jobs=${3:-2}
: "${WINE:?the wine64 program}" "${WINEPREFIX:?}"
export RAILFIX_WINE=$WINE RAILFIX_EXE=$exe RAILFIX_BINARY=$here/railfix_under_wine.sh RAILFIX_TARGET=windows
# The golden cases in pieces too (label golden; the cases themselves ran in
# the cross build, and their reports in pieces take too long under Wine).
skipped=$(grep -v '^#' "$here/posix_only.txt" | awk 'NF { print $1 }' | paste -sd '|')
selection=(-L 'e2e|golden' -E "$skipped|^Golden\.|^GoldenInPiecesReports\.")
# A test that hangs fails alone after --timeout seconds.
ctest --test-dir "$native" --output-on-failure -j "$jobs" --timeout 600 "${selection[@]}"
