#!/usr/bin/env bash
# Builds railfix and runs every test. Run from the project's top directory.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE memory

# The whole suite again, built with AddressSanitizer and UndefinedBehavior-
# Sanitizer; the first error ends the process that made it.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRAILFIX_SANITIZE=ON
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE memory

# A minute of fuzzing, where clang++ is there to build the harness.
# libFuzzer reports every new input; keep that in a file and show only its
# totals, or the end of it when the fuzzer found something.
if command -v clang++ >/dev/null 2>&1; then
  fuzz_log=$(mktemp "${TMPDIR:-/tmp}/railfix-fuzz-log-XXXXXX")
  if bash fuzz/run.sh 60 >"$fuzz_log" 2>&1; then
    grep '^stat::' "$fuzz_log"
    rm -f "$fuzz_log"
  else
    tail -n 80 "$fuzz_log"
    echo "run_all.sh: the fuzzer failed; its whole output is in $fuzz_log" >&2
    exit 1
  fi
else
  echo "run_all.sh: clang++ not found, fuzzing skipped" >&2
fi

# Peak memory over a netlist of 1 GiB (the normal build: sanitizers add
# memory of their own).
ctest --test-dir build --output-on-failure -L memory
