#!/usr/bin/env bash
# Keeps the manual page and the program from drifting apart:
# - the page's footer names the version of the build (.TH's fourth field);
# - every option that `railfix --help` shows has an entry in the page's
#   OPTIONS section;
# - every option with an entry there is one the program takes: given alone,
#   it is neither an unknown option nor an option with text after its name.
#   (--help and --version are options the usage text does not list; an
#   option of the batch modes is given after --check.)
# - each batch mode's usage line of `railfix --help` is the page's SYNOPSIS
#   line of that mode and a line of README's command-line block, word for word.
# Usage: man_page_options_test.sh BINARY PAGE VERSION README
set -euo pipefail
binary=$(realpath "$1")
page=$2
version=$3
readme=$4
status=0
fail() { echo "man page test: $*" >&2; status=1; }

# Option words: one or two dashes and a letter, at the start of a word (after
# a blank, a bracket, a bar or a comma), as in "[-l] -q" or "--jobs=N".
options_in() { grep -oE '(^|[][[:space:](|,])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[^-]+//' | sort -u; }

th_source=$(sed -n '1,/^\.TH /s/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p' "$page")
[ "$th_source" = "railfix $version" ] || fail "the footer (.TH) names \"$th_source\", not \"railfix $version\""

# The example of a find command at the end is no option of railfix's.
help_options=$("$binary" --help | grep -v '^ *find ' | options_in)
# Each tag of the OPTIONS section is the line after a .TP; roff writes a dash
# as \- and puts font macros (.B, .BR, ...) before the words.
page_options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$page" | sed -n '/^\.TP/{n;p}' |
               sed -E 's/^\.[A-Z]+ //; s/\\-/-/g; s/"//g' | options_in)
[ -n "$help_options" ] || fail "found no option in the output of --help"
[ -n "$page_options" ] || fail "found no option in the OPTIONS section of $page"

for option in $help_options; do
  grep -qxF -- "$option" <<<"$page_options" || fail "$option is in --help but has no entry under OPTIONS in $page"
done

# The SYNOPSIS as text: a macro that alternates fonts (.RB, .IR, ...) sets
# its words side by side, .B and .I with blanks; "\c" joins the next line.
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page" | awk '
  /^\.SY / { if (line != "") print line; line = $2; next }
  /^\.YS/ { print line; line = ""; next }
  /^\.(RB|BR|IR|RI|BI|IB|B|I) / {
    alternating = $1 != ".B" && $1 != ".I"
    sub(/^\.[A-Z]+ /, "")
    if (alternating) gsub(/[ "]/, "")
    if (joined) line = line $0; else line = line " " $0
    joined = sub(/\\c$/, "", line)
  }' | sed 's/\\-/-/g')
# README's lines without their indent and the description after two blanks.
readme_lines=$(sed -E 's/^ +//; s/ {2,}.*$//' "$readme")
while IFS= read -r usage; do
  grep -qxF -- "$usage" <<<"$synopsis" ||
    fail "the SYNOPSIS of $page has no line \"$usage\" as --help has it (it has: $(grep -F -- "${usage:8:12}" <<<"$synopsis" || echo none))"
  grep -qxF -- "$usage" <<<"$readme_lines" ||
    fail "$readme has no line \"$usage\" as --help has it"
done < <("$binary" --help | sed -n 's/^ *Or: \(railfix --.*\)$/\1/p')

scratch=$(mktemp -d "${TMPDIR:-/tmp}/railfix-man-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# An option of the batch modes only is tried on a --check command line.
for option in $page_options; do
  err=$(cd "$scratch" && timeout 10 "$binary" "$option" </dev/null 2>&1 >/dev/null) || true
  case "$err" in
    "Unknown option"*)
      err=$(cd "$scratch" && timeout 10 "$binary" --check "$option" x </dev/null 2>&1 >/dev/null) || true ;;
  esac
  case "$err" in
    "Unknown option"* | "Text following option"* | *"unrecognized option"* | *"invalid option"*)
      fail "$option has an entry under OPTIONS in $page, but railfix says: ${err%%$'\n'*}" ;;
  esac
done

[ $status -eq 0 ] && echo "the manual page's OPTIONS ($(echo $page_options)) match --help ($(echo $help_options)) and the program; footer: railfix $version"
exit $status
