#!/usr/bin/env bash
# Installs what the tests need (tools/setup --tests), builds railfix and runs
# every test, from any directory:
#   1. the unit, end-to-end and golden tests (build/);
#   2. the Debian package, checked by lintian;
#   3. the whole suite again with AddressSanitizer and UndefinedBehavior-
#      Sanitizer (build-asan/), and the tests of the parallel path with
#      ThreadSanitizer (build-tsan/);
#   4. a minute of fuzzing (build-fuzz/);
#   5. the memory test: 1 GiB through a pipe under 16 MB of memory in one
#      pass, under 48 MB in pieces on every CPU;
#   6. the layout of src/ against .clang-format;
#   7. the web page (build-web/): every quiet golden case through its
#      WebAssembly module under node, and the page in headless Chromium;
#   8. railfix.exe and its zip, cross-built (build-windows/), under Wine:
#      every golden case, the Windows tests and the end-to-end suites.
# Each long step says what it does when it starts and how long it took when
# it ends. Every ctest run has a timeout per test (a test's own TIMEOUT, where
# it has one, comes first), so that a test that hangs fails alone. Where a tool for a step is missing, the step is named and skipped;
# on CI (CI=true) every step must run, and a missing tool is an error.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
started=$SECONDS
skipped=()

on_ci() { [ "${CI:-}" = true ]; }

# step TITLE COMMAND...: runs the command between a line that says what it
# is doing and one that says how long it took; a failure names the step.
current_step=""
step() {
  current_step=$1
  shift
  echo "==> $current_step"
  step_started=$SECONDS
  "$@"
  echo "<== $current_step: done in $((SECONDS - step_started)) s"
  current_step=""
}
trap 'status=$?; if [ $status -ne 0 ] && [ -n "$current_step" ]; then
  echo "<== $current_step: FAILED after $((SECONDS - step_started)) s" >&2; fi' EXIT

# available STEP TOOL PACKAGE [CHECK...]: true when TOOL is on the PATH and
# CHECK, if given, succeeds. Otherwise the step is skipped with one line, or
# on CI the run ends with an error.
available() {
  local title=$1 tool=$2 package=$3
  shift 3
  if command -v "$tool" >/dev/null 2>&1 && { [ $# -eq 0 ] || "$@" >/dev/null 2>&1; }; then
    return 0
  fi
  if on_ci; then
    echo "run_all.sh: $title needs $tool (Debian package $package), which is missing on CI" >&2
    exit 1
  fi
  echo "--- skipped: $title ($tool missing: Debian package $package; bash tools/setup --tests)"
  skipped+=("$title")
  return 1
}

# clang++ builds a libFuzzer program only with its runtime libraries
# (libclang-rt-dev).
libfuzzer_links() {
  local probe
  probe=$(mktemp -d "${TMPDIR:-/tmp}/railfix-libfuzzer-XXXXXX")
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
  clang++ -fsanitize=fuzzer "$probe/p.cpp" -o "$probe/p"
  local status=$?
  rm -rf "$probe"
  return $status
}

# tools/setup waits for another apt or dpkg that holds the package locks;
# a failure to install is an error on CI, and elsewhere a line before the
# steps that are then skipped or fail.
install_packages() {
  bash tools/setup --tests && return 0
  if on_ci; then
    echo "run_all.sh: the packages the tests need could not be installed" >&2
    return 1
  fi
  echo "run_all.sh: going on without them; the steps that need them are skipped or fail"
}
step "installing what the tests need (tools/setup --tests)" install_packages

# 1. The ordinary build and its tests. RAILFIX_TESTS=ON: without GoogleTest
# the configuration fails instead of leaving the tests out.
step "building railfix and the tests (build/, Release)" \
  bash -c "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DRAILFIX_TESTS=ON >/dev/null && cmake --build build -j $jobs"
step "running the tests (build/)" ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300 -LE memory

# 2. The Debian package.
# It carries the converter page, which the web build makes (tested in 7).
if available "the Debian package's lintian check" lintian lintian &&
   available "the Debian package's lintian check" dpkg-deb dpkg &&
   available "the Debian package's lintian check" em++ emscripten; then
  step "building the web page for the package (build-web/, emscripten)" bash tools/build-web
  step "building the Debian package and checking it with lintian" bash tests/package_test.sh build
fi

# 3. The whole suite again, built with AddressSanitizer and UndefinedBehavior-
# Sanitizer; the first error ends the process that made it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
step "building the sanitizer suite (build-asan/, ASan and UBSan)" \
  bash -c "cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAILFIX_SANITIZE=ON -DRAILFIX_TESTS=ON >/dev/null &&
           cmake --build build-asan -j $jobs"
# The kill test (label kill) runs in step 1 only: it checks the order of
# system calls, which the sanitizers do not change, and takes them a while.
step "running the sanitizer suite (build-asan/)" \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900 -LE 'memory|kill'

# The tests of the parallel path (the worker pool, the pieces in memory and
# through the binary, the golden cases in pieces, the batch modes) again,
# built with ThreadSanitizer: a data race between the threads ends the
# process that has it.
export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:second_deadlock_stack=1
step "building the parallel tests with ThreadSanitizer (build-tsan/)" \
  bash -c "cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAILFIX_SANITIZE_THREADS=ON -DRAILFIX_TESTS=ON >/dev/null &&
           cmake --build build-tsan -j $jobs --target railfix railfix_unit_tests railfix_e2e_tests"
step "running the parallel tests under ThreadSanitizer (build-tsan/)" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -LE 'memory|kill' \
  -R 'WorkerPool|InPieces|PieceCutter|ParallelPath|JobsOption|GoldenInPieces|Batch|InterruptCleanup|InPlaceSafety|ConversionsEqual'

# 4. A minute of fuzzing. libFuzzer reports every new input; keep that in a
# file and show only its totals, or the end of it when the fuzzer found
# something.
fuzz_minute() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/railfix-fuzz-log-XXXXXX")
  if bash fuzz/run.sh 60 >"$log" 2>&1; then
    grep '^stat::' "$log"
    rm -f "$log"
  else
    tail -n 80 "$log"
    echo "run_all.sh: the fuzzer failed; its whole output is in $log" >&2
    return 1
  fi
}
if available "fuzzing" clang++ "clang and libclang-rt-dev" libfuzzer_links; then
  step "building the fuzzer (build-fuzz/, clang++, libFuzzer)" bash fuzz/run.sh --build-only
  step "fuzzing for 60 s" fuzz_minute
fi

# 5. Peak memory over a netlist of 1 GiB (the ordinary build: sanitizers add
# memory of their own).
step "the memory test: 1 GiB through a pipe" ctest --test-dir build --output-on-failure --timeout 900 -L memory

# 6. The layout of the sources.
if available "the clang-format check of src/" clang-format clang-format; then
  format_check() {
    find src -name '*.h' -o -name '*.cpp' | sort | xargs clang-format --dry-run --Werror || {
      echo "run_all.sh: src/ does not follow .clang-format; clang-format -i FILE... lays a file out" >&2
      return 1
    }
  }
  step "checking src/ against .clang-format" format_check
fi

# 7. The web page, built with emscripten (tools/build-web, which installs
# the page's npm packages from web/package-lock.json); its tests compare
# with the binary of step 1.
if available "the web page's tests" em++ emscripten &&
   available "the web page's tests" node nodejs &&
   available "the web page's tests" npm npm &&
   available "the web page's tests" chromium chromium; then
  step "building the web page (build-web/, emscripten)" bash tools/build-web
  step "testing the web page (the module under node, the page in headless Chromium)" \
    node --test web/tests/module_test.mjs web/tests/line_diff_test.mjs web/tests/page_helpers_test.mjs web/tests/browser_test.mjs
fi

# 8. The Windows build: railfix.exe and its zip cross-built with MinGW-w64,
# and under Wine (64-bit, wine64) every golden case, the Windows tests and
# the end-to-end suites of step 1 against railfix.exe (tests/windows/run.sh).
wine64_installed() { [ -x /usr/lib/wine/wine64 ] || command -v wine64; }
if available "the Windows build and its tests" x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix &&
   available "the Windows build and its tests" wine "wine and wine64" wine64_installed &&
   available "the Windows build and its tests" mandoc mandoc &&
   available "the Windows build and its tests" unzip unzip; then
  step "railfix.exe (build-windows/, MinGW-w64) and its tests under Wine" bash tests/windows/run.sh "$jobs"
fi

if [ ${#skipped[@]} -gt 0 ]; then
  echo "run_all.sh: done in $((SECONDS - started)) s; skipped: $(IFS=';'; echo "${skipped[*]}" | sed 's/;/; /g')"
else
  echo "run_all.sh: every step passed in $((SECONDS - started)) s"
fi
