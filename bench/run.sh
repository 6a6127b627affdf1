#!/usr/bin/env bash
# Throughput benchmark: railfix against the tools that move the same bytes
# without changing them, on generated netlists. The references, from the
# cheapest: cat (which copies inside the kernel), a plain read/write copy with
# 1 MB buffers, a memchr line-by-line copy (the two built here, under bench/),
# sed -n p and awk 1.
#
#   bash bench/run.sh            the full run (200 MB netlists, 10/100/1,000 MB scaling)
#   bash bench/run.sh --quick    a tenth of the sizes, 3 runs each
#   bash bench/run.sh --paired   the paired, pinned section alone (below)
#
# Every run ends with a paired section on a 100 MB mixed netlist (10 MB with
# --quick), each pair run one after the other, round-robin: railfix
# --jobs=1 pinned to one CPU beside an earlier build of railfix
# (BENCH_BASELINE, a railfix binary; left out without it) on the same CPU,
# and railfix with its default threads pinned to two CPUs beside cat on the
# same two; the medians, their ratios and the targets.
#
# Environment: BENCH_RUNS (runs per tool and netlist, default 5),
# BENCH_BUILD_DIR (default build-bench), BENCH_BASELINE, BENCH_ONE_CPU (the
# CPU of the one-CPU pairs, default 0), BENCH_TWO_CPUS (default 0,1). Builds railfix (Release) and the
# helpers (netlist generator, timer, the two reference copies) first. The
# netlists are written to a temporary directory under /tmp, which is removed
# at the end; each command reads a netlist file on standard input (the
# scaling runs read it from a pipe) and writes a file there too.
# MB is 1,000,000 bytes; every figure is the median of the runs, every ratio
# a ratio of medians taken in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

mixed_mb=200 copy_mb=200 stimulus_mb=100 scaling_mb=(10 100 1000) paired_mb=100
runs=${BENCH_RUNS:-5}
paired_only=false
if [ "${1:-}" = "--quick" ]; then
  mixed_mb=20 copy_mb=20 stimulus_mb=10 scaling_mb=(1 10 100) paired_mb=10
  runs=${BENCH_RUNS:-3}
elif [ "${1:-}" = "--paired" ]; then
  paired_only=true
elif [ $# -gt 0 ]; then
  echo "usage: bash bench/run.sh [--quick | --paired]" >&2
  exit 2
fi
one_cpu=${BENCH_ONE_CPU:-0}
two_cpus=${BENCH_TWO_CPUS:-0,1}
baseline=${BENCH_BASELINE:-}
if [ -n "$baseline" ] && [ ! -x "$baseline" ]; then
  echo "bench: BENCH_BASELINE=$baseline is no program" >&2
  exit 2
fi

build=${BENCH_BUILD_DIR:-build-bench}
jobs=$(nproc 2>/dev/null || echo 2)
configure=(-DCMAKE_BUILD_TYPE=Release -DRAILFIX_BENCH=ON)
# A build directory of its own needs no test suite.
[ -f "$build/CMakeCache.txt" ] || configure+=(-DRAILFIX_TESTS=OFF)
cmake -S . -B "$build" "${configure[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target railfix railfix_netgen railfix_bench_timer \
  railfix_read_write_copy railfix_line_copy >/dev/null
build=$(cd "$build" && pwd)
railfix=$build/railfix
netgen=$build/bench/railfix_netgen
timer=$build/bench/railfix_bench_timer

work=$(mktemp -d /tmp/railfix-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# The peers at their fastest: no multibyte locale.
export LC_ALL=C

# The references first, railfix last; "ratios" compares each railfix row with
# each reference. --jobs=1 is the single pass on one thread; without --jobs
# railfix takes one thread per CPU and cuts a large netlist into pieces.
labels=("cat" "read/write copy" "memchr line copy" "sed -n p" "awk 1"
  "railfix --jobs=1 -q" "railfix -q" "railfix --jobs=1 -l -q" "railfix -l -q")
commands=("cat" "$build/bench/railfix_read_write_copy" "$build/bench/railfix_line_copy" "sed -n p" "awk 1"
  "$railfix --jobs=1 -q" "$railfix -q" "$railfix --jobs=1 -l -q" "$railfix -l -q")
references=5  # the first five are references
short=("cat" "r/w copy" "line copy" "sed" "awk")

# time_once [--pipe] FILE COMMAND...: prints "seconds peak-KiB" of one run.
time_once() {
  local pipe=()
  if [ "$1" = --pipe ]; then
    pipe=(--pipe)
    shift
  fi
  local file=$1
  shift
  local seconds rss status
  read -r seconds rss status < <("$timer" "${pipe[@]}" "$file" "$work/out" "$@")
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

# bench NAME FILE: every command, round-robin over the runs so that drift in
# the machine's speed hits all of them alike; then the table of times and the
# table of ratios.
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
  local -a t
  echo
  echo "$name netlist, $mb MB, median of $runs runs"
  printf '  %-22s %9s %9s %11s\n' "command" "seconds" "MB/s" "peak RSS"
  for ((i = 0; i < ${#labels[@]}; i++)); do
    local m
    t[i]=$(median <"$work/t$i")
    m=$(maximum <"$work/m$i")
    awk -v l="${labels[$i]}" -v t="${t[i]}" -v mb="$mb" -v m="$m" \
      'BEGIN { printf "  %-22s %9.3f %9.0f %8.1f MB\n", l, t, mb / t, m / 1024 }'
    echo "$name|${labels[$i]}|${t[i]}|$mb|$m" >>"$summary"
  done
  echo "  time of railfix / time of:"
  printf '  %-22s' ""
  for ((i = 0; i < references; i++)); do printf ' %10s' "${short[$i]}"; done
  echo
  for ((i = references; i < ${#labels[@]}; i++)); do
    printf '  %-22s' "${labels[$i]}"
    for ((r = 0; r < references; r++)); do awk -v a="${t[i]}" -v b="${t[r]}" 'BEGIN { printf " %9.2fx", a / b }'; done
    echo
  done
}

# speedup NAME FILE: railfix -q at --jobs=1, 2, 4, 8 and the default (one
# thread per CPU), round-robin like the tools above: the seconds, the
# speed-up over --jobs=1 and the peak RSS of each.
jobs_rows=(1 2 4 8 default)
speedup() {
  local name=$1 file=$2
  local n r
  for n in "${jobs_rows[@]}"; do : >"$work/j$n"; : >"$work/jm$n"; done
  for ((r = 0; r < runs; r++)); do
    for n in "${jobs_rows[@]}"; do
      local option=()
      [ "$n" = default ] || option=(--jobs="$n")
      time_once "$file" "$railfix" "${option[@]}" -q | { read -r s m; echo "$s" >>"$work/j$n"; echo "$m" >>"$work/jm$n"; }
    done
  done
  echo
  echo "$name netlist: railfix -q on N threads, median of $runs runs"
  printf '  %-12s %9s %9s %11s\n' "--jobs" "seconds" "speed-up" "peak RSS"
  local t1 t m
  t1=$(median <"$work/j1")
  for n in "${jobs_rows[@]}"; do
    t=$(median <"$work/j$n")
    m=$(maximum <"$work/jm$n")
    awk -v n="$n" -v t="$t" -v t1="$t1" -v m="$m" -v cpus="$(nproc)" \
      'BEGIN { printf "  %-12s %9.3f %8.2fx %8.1f MB\n", n == "default" ? "default (" cpus ")" : n, t, t1 / t, m / 1024 }'
    echo "jobs $name|$n|$t|0|$m" >>"$summary"
  done
}

# paired FILE: the pinned pairs, round-robin, their medians and ratios.
paired() {
  local file=$1 r
  local -a names=() cmds=()
  if [ -n "$baseline" ]; then
    names+=("baseline --jobs=1 -q" "railfix --jobs=1 -q")
    cmds+=("taskset -c $one_cpu $baseline --jobs=1 -q" "taskset -c $one_cpu $railfix --jobs=1 -q")
  fi
  names+=("cat" "railfix -q (default jobs)")
  cmds+=("taskset -c $two_cpus cat" "taskset -c $two_cpus $railfix -q")
  local i
  for ((i = 0; i < ${#names[@]}; i++)); do : >"$work/p$i"; done
  for ((r = 0; r < runs; r++)); do
    for ((i = 0; i < ${#names[@]}; i++)); do
      # shellcheck disable=SC2086 # the command is words on purpose
      time_once "$file" ${cmds[$i]} | { read -r s _; echo "$s" >>"$work/p$i"; }
    done
  done
  local -a t
  for ((i = 0; i < ${#names[@]}; i++)); do t[i]=$(median <"$work/p$i"); done
  echo
  echo "Paired and pinned: the mixed netlist, $(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }') MB, median of $runs runs, on a machine of $(nproc) CPUs"
  printf '  %-28s %-8s %9s\n' "command" "CPUs" "seconds"
  i=0
  if [ -n "$baseline" ]; then
    printf '  %-28s %-8s %9.3f\n' "${names[0]}" "$one_cpu" "${t[0]}" "${names[1]}" "$one_cpu" "${t[1]}"
    i=2
  fi
  printf '  %-28s %-8s %9.3f\n' "${names[$i]}" "$two_cpus" "${t[$i]}" "${names[$((i + 1))]}" "$two_cpus" "${t[$((i + 1))]}"
  if [ -n "$baseline" ]; then
    awk -v a="${t[1]}" -v b="${t[0]}" 'BEGIN { printf "  %-4s railfix --jobs=1 <= 0.67 x the baseline'"'"'s, one CPU    %.2fx\n", a <= 0.67 * b ? "met" : "MISS", a / b }'
    # The same bytes as the earlier build's, or the ratio means nothing.
    "$baseline" --jobs=1 -q <"$file" >"$work/baseline.out"
    "$railfix" --jobs=1 -q <"$file" >"$work/railfix.out"
    if cmp -s "$work/baseline.out" "$work/railfix.out"; then
      echo "  met  the output is the baseline's, byte for byte"
    else
      echo "  MISS the output differs from the baseline's: $(cmp "$work/baseline.out" "$work/railfix.out" 2>&1 | head -n 1)"
    fi
    rm -f "$work/baseline.out" "$work/railfix.out"
  else
    echo "  (no BENCH_BASELINE: the single pass is not compared with an earlier build)"
  fi
  awk -v a="${t[$((i + 1))]}" -v b="${t[$i]}" 'BEGIN { printf "  %-4s railfix -q <= 4 x cat, two CPUs                   %.2fx\n", a <= 4 * b ? "met" : "MISS", a / b }'
}

echo "railfix throughput on $(nproc) CPUs ($(uname -m)); awk is $(basename "$(readlink -f "$(command -v awk)")")"

if $paired_only; then
  generate mixed "$paired_mb" "$work/paired.cir"
  paired "$work/paired.cir"
  exit 0
fi

generate mixed "$mixed_mb" "$work/mixed.cir"
bench Mixed "$work/mixed.cir"
speedup Mixed "$work/mixed.cir"
rm -f "$work/mixed.cir"

generate copy "$copy_mb" "$work/copy.cir"
bench Copy-only "$work/copy.cir"
speedup Copy-only "$work/copy.cir"
rm -f "$work/copy.cir"

generate stimulus "$stimulus_mb" "$work/stimulus.cir"
bench "One-statement stimulus" "$work/stimulus.cir"
rm -f "$work/stimulus.cir"

# Scaling: the mixed netlist at every size, read from a pipe as at the end of
# a shell pipeline, with cat through the same pipe beside it. All sizes
# round-robin, like the tools above, so that a slow spell of the machine does
# not land on one size alone.
echo
echo "Scaling: the mixed netlist from a pipe, railfix --jobs=1 -q and railfix -q, median of $runs runs"
printf '  %9s %9s %12s %9s %11s %13s %9s %9s %11s %9s\n' "MB" "seconds" "ms per MB" "MB/s" "peak RSS" "per MB / 1st" "/ cat" \
  "default" "peak RSS" "/ cat"
for size in "${scaling_mb[@]}"; do
  generate mixed "$size" "$work/scaling$size.cir"
  : >"$work/ts$size"; : >"$work/ms$size"; : >"$work/tc$size"; : >"$work/tp$size"; : >"$work/mp$size"
done
for ((r = 0; r < runs; r++)); do
  for size in "${scaling_mb[@]}"; do
    time_once --pipe "$work/scaling$size.cir" "$railfix" --jobs=1 -q | { read -r s m; echo "$s" >>"$work/ts$size"; echo "$m" >>"$work/ms$size"; }
    time_once --pipe "$work/scaling$size.cir" "$railfix" -q | { read -r s m; echo "$s" >>"$work/tp$size"; echo "$m" >>"$work/mp$size"; }
    time_once --pipe "$work/scaling$size.cir" cat | { read -r s m; echo "$s" >>"$work/tc$size"; }
  done
done
first=
for size in "${scaling_mb[@]}"; do
  bytes=$(stat -c %s "$work/scaling$size.cir")
  t=$(median <"$work/ts$size")
  c=$(median <"$work/tc$size")
  m=$(maximum <"$work/ms$size")
  tp=$(median <"$work/tp$size")
  mp=$(maximum <"$work/mp$size")
  per=$(awk -v b="$bytes" -v t="$t" 'BEGIN { print t * 1e6 / b }')
  first=${first:-$per}
  awk -v b="$bytes" -v t="$t" -v m="$m" -v per="$per" -v first="$first" -v c="$c" -v tp="$tp" -v mp="$mp" \
    'BEGIN { printf "  %9.0f %9.3f %12.3f %9.0f %8.1f MB %12.2fx %8.2fx %9.3f %8.1f MB %8.2fx\n", b / 1e6, t, per * 1e3, b / 1e6 / t, m / 1024, per / first, t / c, tp, mp / 1024, tp / c }'
  mbs=$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')
  echo "scaling|$size|$t|$mbs|$m" >>"$summary"
  echo "scaling default|$size|$tp|$mbs|$mp" >>"$summary"
  echo "scaling cat|$size|$c|$mbs|0" >>"$summary"
  rm -f "$work/scaling$size.cir"
done


# The targets, from the figures above.
echo
if [ "$mixed_mb" = 200 ]; then
  echo "Targets (--jobs=1: the single pass; default: one thread per CPU)"
else
  echo "Targets (indicative only: they are set for the 200 MB and 10 to 1,000 MB runs)"
fi
awk -F'|' -v first="${scaling_mb[0]}" -v last="${scaling_mb[${#scaling_mb[@]} - 1]}" '
  { t[$1 "|" $2] = $3; mb[$1 "|" $2] = $4; rss[$1 "|" $2] = $5 }
  function check(what, ok, detail) { printf "  %-4s %-62s %s\n", ok ? "met" : "MISS", what, detail }
  END {
    q = t["Mixed|railfix --jobs=1 -q"]
    check("mixed: railfix --jobs=1 -q <= 0.7 x sed -n p", q <= 0.7 * t["Mixed|sed -n p"], sprintf("%.2fx", q / t["Mixed|sed -n p"]))
    check("mixed: railfix --jobs=1 -q <= 5 x cat", q <= 5 * t["Mixed|cat"], sprintf("%.2fx", q / t["Mixed|cat"]))
    d = t["Mixed|railfix -q"]
    check("mixed: railfix -q (default jobs) <= 2 x cat", d <= 2 * t["Mixed|cat"], sprintf("%.2fx", d / t["Mixed|cat"]))
    c = t["Copy-only|railfix --jobs=1 -q"]
    check("copy-only: railfix --jobs=1 -q <= 2 x cat", c <= 2 * t["Copy-only|cat"], sprintf("%.2fx", c / t["Copy-only|cat"]))
    d = t["Copy-only|railfix -q"]
    check("copy-only: railfix -q (default jobs) <= 1.5 x cat", d <= 1.5 * t["Copy-only|cat"], sprintf("%.2fx", d / t["Copy-only|cat"]))
    mixedRate = mb["Mixed|railfix --jobs=1 -q"] / q
    stimRate = mb["One-statement stimulus|railfix --jobs=1 -q"] / t["One-statement stimulus|railfix --jobs=1 -q"]
    check("one statement: railfix --jobs=1 -q >= 0.5 x mixed MB/s", stimRate >= 0.5 * mixedRate, sprintf("%.2fx", stimRate / mixedRate))
    perFirst = t["scaling|" first] / mb["scaling|" first]
    perLast = t["scaling|" last] / mb["scaling|" last]
    check(sprintf("scaling: --jobs=1 time per MB at %s MB within 20%% of %s MB (pipe)", last, first),
          perLast <= 1.2 * perFirst && perLast >= perFirst / 1.2, sprintf("%+.0f%%", 100 * (perLast - perFirst) / perFirst))
    p = t["scaling default|" last]; pc = t["scaling cat|" last]
    check(sprintf("scaling: railfix -q at %s MB <= 3 x cat from the same pipe", last), p <= 3 * pc, sprintf("%.2fx", p / pc))
    peak = 0
    for (k in rss) if (k ~ /^(Mixed|Copy-only)\|railfix --jobs=1/ || k ~ /^scaling\|/ || k ~ /^jobs [^|]*\|1$/) if (rss[k] > peak) peak = rss[k]
    check("peak RSS of --jobs=1 < 16 MB on the ordinary netlists", peak < 16 * 1024, sprintf("%.1f MB", peak / 1024))
    peak = 0
    for (k in rss) if (k ~ /^(Mixed|Copy-only)\|railfix/ || k ~ /^scaling/ || k ~ /^jobs /) if (rss[k] > peak) peak = rss[k]
    check("peak RSS of every railfix run < 48 MB on the ordinary netlists", peak < 48 * 1024, sprintf("%.1f MB", peak / 1024))
  }' "$summary"

generate mixed "$paired_mb" "$work/paired.cir"
paired "$work/paired.cir"
