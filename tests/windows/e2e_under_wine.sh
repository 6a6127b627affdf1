#!/usr/bin/env bash
# The end-to-end tests of a Linux build (label e2e, and the golden cases in
# pieces) against railfix.exe:
#   e2e_under_wine.sh LINUX_BUILD RAILFIX_EXE [JOBS]
# The tests run the program named by RAILFIX_BINARY, here
# railfix_under_wine.sh, which runs railfix.exe under $WINE with the same
# words and streams. The tests of what only POSIX has, or of what Wine
# cannot show, are left out: posix_only.txt names them and says why (and so
# does HACKING.md). RAILFIX_TARGET=windows leaves out the checks of
# permission bits in tests that check more than those.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
native=$1 exe=$2 jobs=${3:-2}
: "${WINE:?the wine64 program}" "${WINEPREFIX:?}"
export RAILFIX_WINE=$WINE RAILFIX_EXE=$exe RAILFIX_BINARY=$here/railfix_under_wine.sh RAILFIX_TARGET=windows
# The golden cases in pieces too (label golden; the cases themselves ran in
# the cross build, and their reports in pieces take too long under Wine).
skipped=$(grep -v '^#' "$here/posix_only.txt" | awk 'NF { print $1 }' | paste -sd '|')
selection=(-L 'e2e|golden' -E "$skipped|^Golden\.|^GoldenInPiecesReports\.")
log=$(mktemp "${TMPDIR:-/tmp}/railfix-wine-e2e-XXXXXX")
trap 'rm -f "$log"' EXIT
if ctest --test-dir "$native" --output-on-failure -j "$jobs" "${selection[@]}" 2>&1 | tee "$log"; then
  exit 0
fi
# Under load, a Wine client of railfix.exe now and then loses its
# connection to the wineserver ("wine client error:0: recvmsg: Connection
# reset by peer") and ends with status 1, output cut short, while the server
# stays up: seen in about one run in three of this step (one or two tests a
# run), never in the Linux build. The tests that failed run once more,
# named here; a test that fails again fails the step.
echo "e2e_under_wine.sh: these failed under Wine and run once more:"
sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
{ grep -c 'wine client error:' "$log" || true; } | sed 's/^/e2e_under_wine.sh: lines that say "wine client error": /'
ctest --test-dir "$native" --output-on-failure -j "$jobs" --rerun-failed
