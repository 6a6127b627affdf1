#!/usr/bin/env bash
# Throughput benchmark: railfix against the tools that move the same bytes
# without changing them (cat, sed -n p, awk 1), on generated netlists.
#
#   bash bench/run.sh            the full run (200 MB netlists, 10/100/1,000 MB scaling)
#   bash bench/run.sh --quick    a tenth of the sizes, 3 runs each
#
# Environment: BENCH_RUNS (runs per tool and netlist, default 5),
# BENCH_BUILD_DIR (default build-bench). Builds railfix (Release) and the
# two helpers (netlist generator, timer) first. The netlists are written to a
# temporary directory under /tmp, which is removed at the end; each command
# reads a netlist file on standard input and writes a file there too.
# MB is 1,000,000 bytes; every figure is the median of the runs.
set -euo pipefail
cd "$(dirname "$0")/.."

mixed_mb=200 copy_mb=200 stimulus_mb=100 scaling_mb=(10 100 1000)
runs=${BENCH_RUNS:-5}
if [ "${1:-}" = "--quick" ]; then
  mixed_mb=20 copy_mb=20 stimulus_mb=10 scaling_mb=(1 10 100)
  runs=${BENCH_RUNS:-3}
elif [ $# -gt 0 ]; then
  echo "usage: bash bench/run.sh [--quick]" >&2
  exit 2
fi

build=${BENCH_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
configure=(-DCMAKE_BUILD_TYPE=Release -DRAILFIX_BENCH=ON)
# A build directory of its own needs no test suite.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DRAILFIX_TESTS=OFF)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target railfix railfix_netgen railfix_bench_timer >/dev/null
build=$(cd "$build" && pwd)
railfix=$build/railfix
netgen=$build/bench/railfix_netgen
timer=$build/bench/railfix_bench_timer

work=$(mktemp -d /tmp/railfix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The peers at their fastest: no multibyte locale.
export LC_ALL=C

labels=("cat" "sed -n p" "awk 1" "railfix -q" "railfix -l -q")
commands=("cat" "sed -n p" "awk 1" "$railfix -q" "$railfix -l -q")

# time_once FILE COMMAND...: prints "seconds peak-KiB" of one run.
time_once() {
  local file=$1
  shift
  local seconds rss status
  read -r seconds rss status < <("$timer" "$file" "$work/out" "$@")
  if [ "$status" != 0 ]; then
    echo "bench: '$*' failed with status $status on $file" >&2
    exit 1
  fi
  echo "$seconds $rss"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
maximum() { sort -g | tail -n 1; }

generate() {  # generate KIND MB FILE
  "$netgen" "$1" "$2" >"$3"
  cat "$3" >/dev/null  # in the page cache for every tool alike
}

summary=$work/summary
: >"$summary"

# bench NAME FILE: every tool, round-robin over the runs so that drift in
# the machine's speed hits all tools alike; then the table.
bench() {
  local name=$1 file=$2
  local bytes mb
  bytes=$(stat -c %s "$file")
  mb=$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
  local i r
  for ((i = 0; i < ${#labels[@]}; i++)); do : >"$work/t$i"; : >"$work/m$i"; done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#labels[@]}; i++)); do
      # shellcheck disable=SC2086 # the command is words on purpose
      time_once "$file" ${commands[$i]} | { read -r s m; echo "$s" >>"$work/t$i"; echo "$m" >>"$work/m$i"; }
    done
  done
  local rq
  rq=$(median <"$work/t3")
  echo
  echo "$name netlist, $mb MB, median of $runs runs"
  printf '  %-15s %9s %9s %18s %11s\n' "command" "seconds" "MB/s" "railfix -q / this" "peak RSS"
  for ((i = 0; i < ${#labels[@]}; i++)); do
    local t m
    t=$(median <"$work/t$i")
    m=$(maximum <"$work/m$i")
    awk -v l="${labels[$i]}" -v t="$t" -v mb="$mb" -v rq="$rq" -v m="$m" \
      'BEGIN { printf "  %-15s %9.3f %9.0f %17.2fx %8.1f MB\n", l, t, mb / t, rq / t, m / 1024 }'
    echo "$name|${labels[$i]}|$t|$mb|$m" >>"$summary"
  done
}

echo "railfix throughput on $(nproc) CPUs ($(uname -m)); awk is $(basename "$(readlink -f "$(command -v awk)")")"

generate mixed "$mixed_mb" "$work/mixed.cir"
bench Mixed "$work/mixed.cir"
rm -f "$work/mixed.cir"

generate copy "$copy_mb" "$work/copy.cir"
bench Copy-only "$work/copy.cir"
rm -f "$work/copy.cir"

generate stimulus "$stimulus_mb" "$work/stimulus.cir"
bench "One-statement stimulus" "$work/stimulus.cir"
rm -f "$work/stimulus.cir"

echo
echo "Scaling: railfix -q on the mixed netlist, median of $runs runs"
printf '  %9s %9s %12s %9s %11s\n' "MB" "seconds" "ms per MB" "MB/s" "peak RSS"
# All sizes round-robin, like the tools above, so that a slow spell of the
# machine does not land on one size alone.
for size in "${scaling_mb[@]}"; do
  generate mixed "$size" "$work/scaling$size.cir"
  : >"$work/ts$size"; : >"$work/ms$size"
done
for ((r = 0; r < runs; r++)); do
  for size in "${scaling_mb[@]}"; do
    time_once "$work/scaling$size.cir" "$railfix" -q | { read -r s m; echo "$s" >>"$work/ts$size"; echo "$m" >>"$work/ms$size"; }
  done
done
for size in "${scaling_mb[@]}"; do
  bytes=$(stat -c %s "$work/scaling$size.cir")
  t=$(median <"$work/ts$size")
  m=$(maximum <"$work/ms$size")
  awk -v b="$bytes" -v t="$t" -v m="$m" \
    'BEGIN { printf "  %9.0f %9.3f %12.3f %9.0f %8.1f MB\n", b / 1e6, t, t * 1e9 / b, b / 1e6 / t, m / 1024 }'
  echo "scaling|$size|$t|$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')|$m" >>"$summary"
  rm -f "$work/scaling$size.cir"
done

# The targets, from the figures above.
echo
if [ "$mixed_mb" = 200 ]; then
  echo "Targets"
else
  echo "Targets (indicative only: they are set for the 200 MB and 10 to 1,000 MB runs)"
fi
awk -F'|' '
  { t[$1 "|" $2] = $3; mb[$1 "|" $2] = $4; rss[$1 "|" $2] = $5
    if ($1 == "scaling") { per = $3 / $4; if (!n++ || per < lo) lo = per; if (per > hi) hi = per } }
  function check(what, ok, detail) { printf "  %-4s %-58s %s\n", ok ? "met" : "MISS", what, detail }
  END {
    q = t["Mixed|railfix -q"]
    check("mixed: railfix -q <= 0.5 x sed -n p", q <= 0.5 * t["Mixed|sed -n p"], sprintf("%.2fx", q / t["Mixed|sed -n p"]))
    check("mixed: railfix -q <= 3 x cat", q <= 3 * t["Mixed|cat"], sprintf("%.2fx", q / t["Mixed|cat"]))
    c = t["Copy-only|railfix -q"]
    check("copy-only: railfix -q <= 1.5 x cat", c <= 1.5 * t["Copy-only|cat"], sprintf("%.2fx", c / t["Copy-only|cat"]))
    mixedRate = mb["Mixed|railfix -q"] / q
    stimRate = mb["One-statement stimulus|railfix -q"] / t["One-statement stimulus|railfix -q"]
    check("one statement: railfix -q >= 0.5 x mixed MB/s", stimRate >= 0.5 * mixedRate, sprintf("%.2fx", stimRate / mixedRate))
    check("scaling: time per MB varies < 20%", hi < 1.2 * lo, sprintf("%.0f%%", 100 * (hi - lo) / lo))
    peak = 0
    for (k in rss) if (k ~ /^(Mixed|Copy-only|scaling)\|/ && (k ~ /railfix/ || k ~ /^scaling/) && rss[k] > peak) peak = rss[k]
    check("peak RSS < 16 MB on the ordinary netlists", peak < 16 * 1024, sprintf("%.1f MB", peak / 1024))
  }' "$summary"
