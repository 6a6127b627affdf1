#!/usr/bin/env bash
# Builds the libFuzzer harness (clang++, AddressSanitizer, UndefinedBehavior-
# Sanitizer) into build-fuzz/ and fuzzes the conversion for a while.
#
#   fuzz/run.sh [seconds] [libFuzzer flags...]
#   fuzz/run.sh --build-only
#
# seconds defaults to 60. Further words go to libFuzzer, e.g. -fork=4 to run
# four workers. The corpus starts from the end-to-end fixtures and lives in a
# temporary directory; inputs that crash are kept under $RAILFIX_FUZZ_ARTIFACTS
# (default /tmp/railfix-fuzz-artifacts), never in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
build_only=false
if [ "$seconds" = --build-only ]; then build_only=true; fi
jobs=$(nproc 2>/dev/null || echo 2)
artifacts=${RAILFIX_FUZZ_ARTIFACTS:-/tmp/railfix-fuzz-artifacts}

CXX=${FUZZ_CXX:-clang++} cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DRAILFIX_FUZZ=ON -DRAILFIX_SANITIZE=ON -DRAILFIX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target railfix_convert_fuzzer
if $build_only; then exit 0; fi

corpus=$(mktemp -d "${TMPDIR:-/tmp}/railfix-corpus-XXXXXX")
trap 'rm -rf "$corpus"' EXIT
for dir in tests/e2e/cases/*/; do
  if [ -f "$dir/in" ]; then cp "$dir/in" "$corpus/$(basename "$dir")"; fi
done
mkdir -p "$artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
build-fuzz/fuzz/railfix_convert_fuzzer "$corpus" \
  -dict=fuzz/netlist.dict -max_len=8192 -timeout=10 -max_total_time="$seconds" \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@"
