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
# A test whose Wine client lost its server ("wine client error: ...
# Connection reset by peer") says nothing of railfix.exe: when every test
# that failed shows that in its own output, those run once more; any other
# failure fails the step as it is.
if awk '
  / Test +#[0-9]+: .*\*\*\*/ { current = $0; sub(/^.*Test +#[0-9]+: /, "", current); sub(/ .*/, "", current); failed[current] = 1; next }
  /^ *[0-9]+\/[0-9]+ Test / || /^ +Start +[0-9]+: / { current = ""; next }
  current != "" && /wine client error:/ { lost[current] = 1 }
  END { n = 0; for (name in failed) { n++; if (!(name in lost)) exit 1 } exit n == 0 }
' "$log"; then
  echo "e2e_under_wine.sh: the tests that failed lost the wineserver; running them once more"
  ctest --test-dir "$native" --output-on-failure -j "$jobs" --rerun-failed
else
  exit 1
fi
