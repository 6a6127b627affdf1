#!/usr/bin/env bash
# railfix on its own work: a tree converted in place (each kind forced where
# it is refused for its kind, --force where it is partly converted), then
# checked, with its backups and without them. Counts, of the files railfix
# converted, what the check calls them, and gives the check's exit status.
#
#   bash bench/own_work.sh DIR [RAILFIX]      (DIR is converted in place)
#
# The tree can be one of bench/noisy_tree.py's.
set -uo pipefail
dir=$1
railfix=${2:-"$(cd "$(dirname "$0")/.." && pwd)/build/railfix"}
work=$(mktemp -d "${TMPDIR:-/tmp}/railfix-own-work-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$railfix" --in-place "$dir" >"$work/first.out" 2>"$work/first.err"
echo "in place: $(tail -n 1 "$work/first.err")"
# The file of each refusal, and the switch that decides it.
sed -n -E 's/^(.*): refused: named as a circuit but .*/-l\t\1/p; s/^(.*): refused: named as a library but .*/--circuit\t\1/p; s/^(.*): partly converted( [^;]*)?; refused: .*/--force\t\1/p' \
  "$work/first.err" >"$work/decide"
forced=0
while IFS=$'\t' read -r switch file; do
  # A kind decided may leave a file partly converted: --force finishes it.
  if "$railfix" --in-place "$switch" "$file" >/dev/null 2>"$work/second.err" ||
     { grep -q -E ': partly converted( [^;]*)?; refused: ' "$work/second.err" &&
       "$railfix" --in-place "$switch" --force "$file" >/dev/null 2>&1; }; then
    forced=$((forced + 1))
  fi
done <"$work/decide"
echo "decided by hand: $(grep -c -- '^-l' "$work/decide") with -l, $(grep -c -- '^--circuit' "$work/decide") with --circuit, $(grep -c -- '^--force' "$work/decide") with --force; $forced converted"
# The files railfix converted: each has its backup now.
find "$dir" -name '*.bak' | sed 's/\.bak$//' | sort >"$work/converted"
echo "converted by railfix: $(wc -l <"$work/converted") files"

check() {
  "$railfix" --check "$dir" >"$work/check.out" 2>&1
  local status=$?
  # Each converted file's report line.
  grep -v -E '^[^:]*:[0-9]+: ' "$work/check.out" | grep -F -f <(sed 's/$/: /' "$work/converted") >"$work/lines"
  local words
  for words in "to convert" "partly converted" "layout only" "refused" "cannot be checked"; do
    printf '  %-18s %s\n' "\"$words\":" "$(grep -c -F ": $words" "$work/lines")"
  done
  printf '  %-18s %s\n' "known as converted:" "$(grep -c -E ': (converted|unchanged)' "$work/lines")"
  printf '  %-18s %s\n' "files with markers:" "$(grep -E '^[^:]*:[0-9]+: ' "$work/check.out" | cut -d: -f1 | sort -u | grep -c -x -F -f "$work/converted")"
  echo "  $(tail -n 1 "$work/check.out")"
  echo "  exit status: $status"
  # The converted files that carry no marker, checked alone.
  grep -E '^[^:]*:[0-9]+: ' "$work/check.out" | cut -d: -f1 | sort -u >"$work/marked"
  grep -v -x -F -f "$work/marked" "$work/converted" >"$work/unmarked"
  local args=()
  mapfile -t args <"$work/unmarked"
  "$railfix" --check "${args[@]}" >"$work/unmarked.out" 2>&1
  status=$?
  echo "  the ${#args[@]} converted files without markers, checked: $(tail -n 1 "$work/unmarked.out"); exit status $status"
}
echo "check, with the backups:"
check
find "$dir" -name '*.bak' -delete
echo "check, the backups removed:"
check
