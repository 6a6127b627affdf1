#!/usr/bin/env bash
# The Windows step of tests/run_all.sh, from any directory:
#   bash tests/windows/run.sh [JOBS]
# Cross-builds railfix.exe and its zip (build-windows/, with
# cmake/mingw-w64-x86_64.cmake), then, under Wine with the build's own
# prefix and one wineserver for the whole step:
#   1. every golden case through railfix.exe and the file layer's own test
#      (ctest in build-windows/);
#   2. what only Windows asks (windows_test.sh);
#   3. the end-to-end suites of the Linux build (build/, built first by
#      run_all.sh) run again against railfix.exe (e2e_under_wine.sh).
# The server started here must be the one that runs after each phase: a
# client that finds no server starts one of its own, which goes a few
# seconds after its last client, and a client that meets one going has its
# connection reset. A phase after which the server is gone fails the step.
set -euo pipefail

# The step runs without address space randomization (setarch -R, which
# every process it starts inherits). This Wine has no preloader (Debian's
# wine64 ships none) to reserve, before anything else is mapped, the areas
# Wine maps at fixed addresses at start-up (the shared data page at
# 0x7ffe0000 among them); with the kernel's randomization, now and then a
# client ends before railfix.exe starts, with status 1 and no output at
# all (Wine's own error line is one that WINEDEBUG=-all leaves out).
if (((16#$(cat /proc/self/personality) & 0x0040000) == 0)); then
  exec setarch "$(uname -m)" --addr-no-randomize bash "$0" "$@"
fi
cd "$(dirname "$0")/../.."
jobs=${1:-2}
build=$PWD/build-windows

started=$SECONDS
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
# The zip carries the converter page, which the web build makes.
bash tools/build-web >/dev/null
(cd "$build" && cpack -G ZIP >/dev/null)
echo "run.sh: railfix.exe and its zip built in $((SECONDS - started)) s"
zip=$build/railfix-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-win64.zip

# first_command NAME...: the path of the first NAME there is. No pipe into
# head: under pipefail, a command -v that writes its second line after head
# has gone dies of SIGPIPE and ends the step (status 141), now and then.
first_command() {
  local name
  for name in "$@"; do
    command -v "$name" && return 0
  done
  return 1
}
wine=$(first_command /usr/lib/wine/wine64 wine64)
wineserver=$(first_command /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver wineserver)
export WINE=$wine WINEPREFIX=$build/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
trap 'bash tests/windows/wine_server.sh stop "$wine" "$wineserver"' EXIT
bash tests/windows/wine_server.sh start "$wine" "$wineserver"
server=$(bash tests/windows/wine_server.sh pid)
echo "run.sh: wineserver $server for $WINEPREFIX"

# server_kept PHASE: the step's server still runs after PHASE, or the step
# fails naming it.
server_kept() {
  local now
  now=$(bash tests/windows/wine_server.sh pid 2>/dev/null) || now=none
  if [ "$now" != "$server" ]; then
    echo "run.sh: the wineserver of the step (pid $server) did not last through $1 (the prefix's server now: $now);" \
      "its clients may have met servers of their own that came and went" >&2
    exit 1
  fi
}

# phase TITLE COMMAND...: runs one phase, says how it ended and how long it
# took, and then whether the server lasted through it, failed or not.
phase() {
  local title=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  if [ $status -eq 0 ]; then
    echo "run.sh: $title: passed in $((SECONDS - started)) s"
  else
    echo "run.sh: $title: FAILED (status $status) after $((SECONDS - started)) s" >&2
  fi
  server_kept "$title"
  return $status
}

# The server is up already: the fixture that starts and stops one for a
# ctest run by hand (WineStart, WineStop) is neither selected nor added. A
# test that hangs fails alone after --timeout seconds.
phase "the tests of the cross build (ctest in build-windows/)" \
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -E '^Wine(Start|Stop)$' --fixture-exclude-any wine
phase "windows_test.sh" \
  bash tests/windows/windows_test.sh "$PWD/build/railfix" "$build/railfix.exe" \
  "$build/tests/windows/railfix_windows_probe.exe" "$zip" "$PWD"
phase "the end-to-end tests under Wine (e2e_under_wine.sh)" \
  bash tests/windows/e2e_under_wine.sh "$PWD/build" "$build/railfix.exe" "$jobs"
