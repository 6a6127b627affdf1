#!/usr/bin/env bash
# Batch benchmark: many small netlists converted by one railfix --in-place
# against the shell loop a user would write without it,
#   for f in *.cir; do railfix -q < "$f" > "$f.new" && mv "$f.new" "$f"; done
# and against a program that does only what --in-place must do to the file
# system (bench/swap_reference.cpp: the temporary files created and written
# with the conversions' sizes, the backups linked, the renames, the syncs,
# round by round as railfix), side by side in one run, on all CPUs and on
# two (taskset -c 0,1, or BENCH_TWO_CPUS).
#
#   bash bench/batch.sh            2,000 netlists of about 20 KB, 5 runs each
#   bash bench/batch.sh --quick    200 netlists, 3 runs each
#   bash bench/batch.sh --walk     a walk of 10,000 netlists in 100
#                                  directories against naming them (walk.sh)
#
# Environment: BENCH_RUNS (runs per command), BENCH_BUILD_DIR (default
# build-bench), BENCH_FILES (number of netlists), BENCH_TWO_CPUS (the two
# CPUs of the second set, default 0,1). The netlists are cut at
# statement starts out of one generated mixed netlist (so they differ), each
# under a title line of its own, and kept in a pristine tree; every run gets
# a fresh copy of it, made before the clock starts, on the same file system
# as /tmp. Each command's converted files are compared with the loop's, byte
# for byte. --in-place also makes a backup of every file and syncs the file
# system before it renames; the loop does neither.
set -euo pipefail
cd "$(dirname "$0")/.."

files=${BENCH_FILES:-2000}
runs=${BENCH_RUNS:-5}
walk=false
if [ "${1:-}" = "--quick" ]; then
  files=${BENCH_FILES:-200}
  runs=${BENCH_RUNS:-3}
elif [ "${1:-}" = "--walk" ]; then
  walk=true
elif [ $# -gt 0 ]; then
  echo "usage: bash bench/batch.sh [--quick | --walk]" >&2
  exit 2
fi
size=20000  # bytes per netlist, about

build=${BENCH_BUILD_DIR:-build-bench}
configure=(-DCMAKE_BUILD_TYPE=Release -DRAILFIX_BENCH=ON)
[ -f "$build/CMakeCache.txt" ] || configure+=(-DRAILFIX_TESTS=OFF)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target railfix railfix_netgen railfix_swap_reference >/dev/null
build=$(cd "$build" && pwd)
railfix=$build/railfix
netgen=$build/bench/railfix_netgen
swap_reference=$build/bench/railfix_swap_reference
two_cpus=${BENCH_TWO_CPUS:-0,1}

work=$(mktemp -d /tmp/railfix-batch-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

if $walk; then
  bash bench/walk.sh "$railfix" "$netgen" "$work" "${BENCH_RUNS:-15}"
  exit 0
fi

# The pristine tree: one mixed netlist cut into pieces of about $size bytes,
# each cut right before a line that starts a statement (not a "+" line).
mkdir "$work/pristine"
"$netgen" mixed "$(awk -v n="$files" -v s="$size" 'BEGIN { printf "%.3f", n * s * 1.01 / 1e6 }')" |
  awk -v dir="$work/pristine" -v size="$size" -v files="$files" '
    function open_next() { n++; name = sprintf("%s/n%05d.cir", dir, n); bytes = 0; print "Netlist " n > name }
    BEGIN { open_next() }
    {
      if (bytes >= size && substr($0, 1, 1) != "+" && n < files) { close(name); open_next() }
      print > name; bytes += length($0) + 1
    }'
count=$(find "$work/pristine" -name '*.cir' | wc -l)
total=$(du -sb "$work/pristine" | cut -f1)

loop() {  # loop DIR: the user's shell loop
  local f
  for f in "$1"/*.cir; do "$railfix" -q <"$f" >"$f.new" && mv "$f.new" "$f"; done
}
in_place() {  # in_place DIR
  "$railfix" --in-place "$1"/*.cir 2>"$work/report"
}
reference() {  # reference DIR: the file system's part of --in-place alone
  "$swap_reference" "$work/sizes"
}

# run_once NAME CPUS FUNCTION: a fresh copy, then the timed command; prints
# seconds. The reference converts nothing, so only the others are checked.
run_once() {
  local name=$1 cpus=$2 fn=$3 dir=$work/run
  rm -rf "$dir"
  cp -r "$work/pristine" "$dir"
  sync
  local start end
  start=$(date +%s.%N)
  if [ "$cpus" = all ]; then "$fn" "$dir"; else
    taskset -c "$cpus" bash -c "$(declare -f "$fn"); railfix=$railfix swap_reference=$swap_reference work=$work; $fn $dir"
  fi
  end=$(date +%s.%N)
  # Every converted file is the loop's, byte for byte.
  if [ "$fn" = reference ]; then
    :
  elif [ -d "$work/expected" ]; then
    local f
    for f in "$work/expected"/*.cir; do
      cmp -s "$f" "$dir/${f##*/}" || { echo "bench: $name: ${f##*/} differs from the loop's conversion" >&2; exit 1; }
    done
  else
    rm -rf "$work/expected"
    mkdir "$work/expected"
    cp "$dir"/*.cir "$work/expected/"
    # What the reference writes: each file's conversion, as many bytes.
    for f in "$work/expected"/*.cir; do echo "$(stat -c %s "$f") $dir/${f##*/}"; done >"$work/sizes"
  fi
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "$count netlists, $(awk -v b="$total" -v n="$count" 'BEGIN { printf "%.1f MB, %.1f KB each", b / 1e6, b / n / 1e3 }') on average; median of $runs runs; $(nproc) CPUs"
echo "  CPUs  command                               seconds   files/s   loop / this   this / reference"
: >"$work/targets"
for cpus in all "$two_cpus"; do
  : >"$work/t-loop"; : >"$work/t-inplace"; : >"$work/t-reference"
  for ((r = 0; r < runs; r++)); do  # round-robin: drift hits all alike
    run_once loop "$cpus" loop >>"$work/t-loop"
    run_once in-place "$cpus" in_place >>"$work/t-inplace"
    run_once reference "$cpus" reference >>"$work/t-reference"
  done
  t_loop=$(median <"$work/t-loop")
  t_in_place=$(median <"$work/t-inplace")
  t_reference=$(median <"$work/t-reference")
  label=$([ "$cpus" = all ] && nproc || echo "$cpus")
  awk -v c="$label" -v n="$count" -v l="$t_loop" -v p="$t_in_place" -v f="$t_reference" 'BEGIN {
    printf "  %4s  %-36s %8.3f %9.0f %12s %18.2fx\n", c, "for loop of railfix -q and mv", l, n / l, "1.00x", l / f
    printf "  %4s  %-36s %8.3f %9.0f %11.1fx %18.2fx\n", c, "railfix --in-place", p, n / p, l / p, p / f
    printf "  %4s  %-36s %8.3f %9.0f %11.1fx %18s\n", c, "only the swaps (swap_reference)", f, n / f, l / f, "1.00x"
  }'
  echo "$cpus $t_in_place $t_reference" >>"$work/targets"
done
tail -n 1 "$work/report" | sed 's/^/  last report: /'
echo "Target"
awk '{ printf "  %-4s --in-place <= 1.25 x the swaps alone, CPUs %-6s %.2fx\n", $2 <= 1.25 * $3 ? "met" : "MISS", $1, $2 / $3 }' "$work/targets"
