#!/usr/bin/env bash
# The walk's cost: railfix given a tree of 10,000 netlists in 100
# directories (--check TREE, --in-place TREE) against the same files named
# on the command line (--check TREE/*/*.cir), in one run, round-robin.
# Called by bench/batch.sh --walk, or on its own:
#
#   bash bench/walk.sh RAILFIX NETGEN WORKDIR RUNS
#
# The netlists are small (about 2 KB: the walk's share is the largest where
# the work per file is least), cut out of one generated mixed netlist.
set -euo pipefail
railfix=$1 netgen=$2 work=$3 runs=$4
dirs=100 per=100 size=2000
export LC_ALL=C

mkdir -p "$work/tree"
"$netgen" mixed "$(awk -v n=$((dirs * per)) -v s=$size 'BEGIN { printf "%.3f", n * s * 1.05 / 1e6 }')" |
  awk -v dir="$work/tree" -v size=$size -v per=$per -v files=$((dirs * per)) '
    function open_next() {
      n++; d = sprintf("%s/d%03d", dir, int((n - 1) / per))
      if ((n - 1) % per == 0) system("mkdir -p " d)
      name = sprintf("%s/n%05d.cir", d, n); bytes = 0; print "Netlist " n > name
    }
    BEGIN { open_next() }
    {
      if (bytes >= size && substr($0, 1, 1) != "+" && n < files) { close(name); open_next() }
      print > name; bytes += length($0) + 1
    }'
count=$(find "$work/tree" -name '*.cir' | wc -l)

timed() {  # timed COMMAND...: seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f\n", e - s }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

cd "$work"
# Both see the same files in the same order.
diff <("$railfix" --check tree 2>&1 | sed '$d') <("$railfix" --check tree/*/*.cir 2>&1 | sed '$d') >/dev/null ||
  { echo "bench: the walk and the names do not report the same files" >&2; exit 1; }
: >t-walk; : >t-named
timed "$railfix" --check tree >/dev/null  # warm the cache
for ((r = 0; r < runs; r++)); do
  timed "$railfix" --check tree >>t-walk
  timed "$railfix" --check tree/*/*.cir >>t-named
done
walk=$(median <t-walk)
named=$(median <t-named)
echo "$count netlists in $dirs directories, about $((size / 1000)) KB each; median of $runs runs of --check"
awk -v w="$walk" -v n="$named" -v c="$count" 'BEGIN {
  printf "  %-40s %8.3f s %9.0f files/s\n", "railfix --check tree/*/*.cir (named)", n, c / n
  printf "  %-40s %8.3f s %9.0f files/s  %+.1f%%\n", "railfix --check tree (walked)", w, c / w, (w / n - 1) * 100
}'
