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
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${1:-2}
build=$PWD/build-windows

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs"
# The zip carries the converter page, which the web build makes.
bash tools/build-web >/dev/null
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$build/railfix-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-win64.zip

wine=$(command -v /usr/lib/wine/wine64 wine64 | head -n 1)
wineserver=$(command -v /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver wineserver | head -n 1)
export WINE=$wine WINEPREFIX=$build/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
bash tests/windows/wine_server.sh start "$wine" "$wineserver"
trap 'bash tests/windows/wine_server.sh stop "$wine" "$wineserver"' EXIT

# The server is up already: the tests' own fixture, which starts and stops
# one for a ctest run by hand, is left out.
ctest --test-dir "$build" --output-on-failure -j "$jobs" --fixture-exclude-any wine
bash tests/windows/windows_test.sh "$PWD/build/railfix" "$build/railfix.exe" \
  "$build/tests/windows/railfix_windows_probe.exe" "$zip" "$PWD"
bash tests/windows/e2e_under_wine.sh "$PWD/build" "$build/railfix.exe" "$jobs"
