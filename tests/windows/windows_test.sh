#!/usr/bin/env bash
# What railfix.exe does that only Windows asks of it, run under Wine and
# compared, where the two builds can meet, with what the Linux build does in
# a copy of the same directory: the same report, status and bytes.
#   windows_test.sh LINUX_RAILFIX RAILFIX_EXE PROBE_EXE ZIP SOURCE_DIR
# WINE (the wine64 program), WINEPREFIX and WINEDEBUG come from the
# environment, and a wineserver is running (wine_server.sh start).
set -euo pipefail
linux=$1 exe=$2 probe=$3 zip=$4 source=$5
: "${WINE:?the wine64 program}" "${WINEPREFIX:?}"
export LC_ALL=C.UTF-8
scratch=$(mktemp -d "${TMPDIR:-/tmp}/railfix-windows-XXXXXX")
trap 'chmod -R u+w "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_same() {  # WHAT GOT EXPECTED
  [ "$2" == "$3" ] || fail "$1: got [$2], expected [$3]"
}
# Every name in a directory and its bytes, as one text.
listing() {
  (cd "$1" && find . -mindepth 1 -type d -printf '%p/\n' &&
    find . -type f -exec sha256sum {} + | awk '{ print $2 " " substr($1, 1, 16) }') | LC_ALL=C sort
}

circuit=$'Counter\nU1 AND(2) A B Y D0_GATE IO_STD\nR1 1 2 10K\n'
library=$'* gates\n.SUBCKT NAND2 A B Y\nU1 NAND(2) A B Y D0 IO\n.ENDS\n'

# runs_alike NAME SETUP ARGS...: SETUP (a function) makes the files in the
# working directory; then railfix.exe and the Linux build run with ARGS,
# each in its own copy, and must write the same, exit alike and leave the
# same names and bytes.
runs_alike() {
  local name=$1 setup=$2
  shift 2
  local w=$scratch/$name-windows l=$scratch/$name-linux
  mkdir -p "$w" "$l"
  (cd "$w" && "$setup") && (cd "$l" && "$setup")
  local ws=0 ls=0
  (cd "$w" && "$WINE" "$exe" "$@" </dev/null >"$scratch/$name.wout" 2>"$scratch/$name.werr") || ws=$?
  (cd "$l" && "$linux" "$@" </dev/null >"$scratch/$name.lout" 2>"$scratch/$name.lerr") || ls=$?
  expect_same "$name: status" "$ws" "$ls"
  cmp -s "$scratch/$name.wout" "$scratch/$name.lout" || fail "$name: standard output differs: $(diff "$scratch/$name.wout" "$scratch/$name.lout" | head -5)"
  cmp -s "$scratch/$name.werr" "$scratch/$name.lerr" || fail "$name: standard error differs: $(diff "$scratch/$name.werr" "$scratch/$name.lerr" | head -5)"
  expect_same "$name: the files afterwards" "$(listing "$w")" "$(listing "$l")"
}

# Two names of one file (a spelling with .\ and a hard link) are worked on
# once; two files with the same bytes are two files.
two_names() { printf '%s' "$circuit" >a.cir; printf '%s' "$circuit" >b.cir; ln a.cir hard.cir; }
runs_alike identity two_names --check a.cir ./a.cir hard.cir b.cir
expect_same "identity: the same file told by the volume and file index" \
  "$(sed -n 2,3p "$scratch/identity.wout")" \
  "./a.cir: the same file as 'a.cir', checked once
hard.cir: the same file as 'a.cir', checked once"
(cd "$scratch/identity-windows" && "$WINE" "$exe" --check a.cir '.\a.cir' >"$scratch/backslash.out") || true
expect_same "identity: a name written with a backslash" "$(sed -n 2p "$scratch/backslash.out")" \
  ".\\a.cir: the same file as 'a.cir', checked once"

# In place with hard links: the backup is the old file, the name the new one.
two_files() { printf '%s' "$circuit" >a.cir; printf '%s' "$library" >g.lib; }
runs_alike in_place two_files --in-place --force a.cir g.lib
[ "$(stat -c %i "$scratch/in_place-windows/a.cir")" != "$(stat -c %i "$scratch/in_place-windows/a.cir.bak")" ] ||
  fail "in place: the backup is the file itself"
runs_alike in_place_library two_files --in-place -l g.lib

# Wildcards, which cmd.exe leaves to the program, and a list of files as long
# as no command line may be (32,767 characters on Windows).
many() {
  printf '%s' "$circuit" >b.cir; printf '%s' "$circuit" >a.cir; printf '%s' "$library" >c.lib
  mkdir sub && printf '%s' "$circuit" >sub/d.cir
}
listed() {
  printf '%s' "$circuit" >a.cir
  mkdir many
  for i in $(seq 1 2500); do printf 'Divider\nR1 1 2 10K\n' >"many/unchanged-$i.cir"; echo "many/unchanged-$i.cir"; done |
    sed 's/$/\r/' >list.txt
}
mkdir -p "$scratch/wild" && (cd "$scratch/wild" && many)
(cd "$scratch/wild" && "$WINE" "$exe" --check '*.cir' 'sub\*.cir' '*.none' >"$scratch/wild.out") || true
expect_same "wildcards" "$(head -n 4 "$scratch/wild.out")" \
  "a.cir: to convert; would be converted as a circuit (a library converts the same)
b.cir: to convert; would be converted as a circuit (a library converts the same)
sub\\d.cir: to convert; would be converted as a circuit (a library converts the same)
*.none: cannot be checked: cannot find it: No such file or directory"
# A diff names its files with "/", whichever slash the name was given
# with, so that patch and git apply find them.
(cd "$scratch/wild" && "$WINE" "$exe" --diff 'sub\d.cir' >"$scratch/diff.out" 2>/dev/null) || true
expect_same "a diff of a name with a backslash" "$(head -n 2 "$scratch/diff.out")" \
  "--- sub/d.cir
+++ sub/d.cir"
runs_alike list listed --in-place @list.txt a.cir
[ "$(wc -c <"$scratch/list-windows/list.txt")" -gt 32767 ] || fail "the list is shorter than a command line may be"
expect_same "a list of files: every name" "$(tail -n 1 "$scratch/list.werr" | cut -d: -f1)" "2501 files"

# A backslash separates names on Windows: a suffix with one would put the
# backup in another directory.
status=0
"$WINE" "$exe" --check '--suffix=\old' a.cir </dev/null >/dev/null 2>"$scratch/suffix.err" || status=$?
expect_same "a suffix with a backslash: status" "$status" 2
expect_same "a suffix with a backslash" "$(head -n 1 "$scratch/suffix.err")" \
  "railfix: the backup suffix '\old' holds a '\': a backup stands beside its file"

# A tree walked and worked through by the handles of its directories (held
# open without delete sharing, entries opened as themselves): the same
# report, status and bytes as on Linux, for --in-place, --check and
# --restore, also past the old 260 characters of a path.
tree() {
  mkdir -p models/sub && printf '%s' "$circuit" >models/a.cir && printf '%s' "$library" >models/sub/g.lib
  printf '%s' "$circuit" >models/sub/.b.cir.railfix-AbC123
  local deep=deep
  for _ in $(seq 1 60); do deep=$deep/directory; done
  mkdir -p "$deep" && printf '%s' "$circuit" >"$deep/x.cir"
}
runs_alike tree_in_place tree --in-place models deep
runs_alike tree_check tree --check models deep
tree_converted() { tree && "$linux" --in-place models deep 2>/dev/null; }
runs_alike tree_restore tree_converted --restore models deep

# --output-dir's parents, split at either slash; two outputs whose names
# differ only in case are one name on Windows, and the second is refused.
out_dir() { printf '%s' "$circuit" >A.cir && mkdir sub && printf '%s' "$circuit" >sub/a.cir; }
mkdir -p "$scratch/out_dir" && (cd "$scratch/out_dir" && out_dir)
status=0
(cd "$scratch/out_dir" && "$WINE" "$exe" --in-place '--output-dir=new\deep' A.cir </dev/null 2>"$scratch/out_dir.err") ||
  status=$?
expect_same "output dir with a backslash: status" "$status" 0
expect_same "output dir with a backslash: the file" "$(cat "$scratch/out_dir/new/deep/A.cir" 2>&1)" \
  "$("$linux" -q <"$scratch/out_dir/A.cir")"
status=0
(cd "$scratch/out_dir" && "$WINE" "$exe" --in-place --output-dir=out A.cir 'sub\a.cir' </dev/null \
  2>"$scratch/out_case.err") || status=$?
expect_same "outputs differing in case: status" "$status" 1
expect_same "outputs differing in case: the refusal" "$(sed -n 2p "$scratch/out_case.err")" \
  "sub\\a.cir: refused: its output name 'out/a.cir' is that of 'A.cir' too"

# Lists: UTF-16 of either byte order with a mark reads as on Linux; a list
# in a code page (cmd's "dir /b > list.txt" of a name beyond ASCII) is
# refused with its line and the advice, where Linux takes bytes as names.
utf16be() { printf '%s' "$circuit" >a.cir; printf '\xfe\xff\x00a\x00.\x00c\x00i\x00r\x00\r\x00\n' >list.txt; }
runs_alike list_utf16be utf16be --check @list.txt
status=0
printf 'a.cir\r\n\x82t\x82.cir\r\n' >"$scratch/codepage.txt"
(cd "$scratch" && "$WINE" "$exe" --check @codepage.txt </dev/null >/dev/null 2>"$scratch/codepage.err") || status=$?
expect_same "a list in a code page: status" "$status" 2
expect_same "a list in a code page: the reason" "$(head -n 1 "$scratch/codepage.err")" \
  "railfix: the list of files 'codepage.txt' is not UTF-8 on line 2 (a code page's bytes?); write it after chcp 65001, or save it as UTF-8"

# A name beyond ASCII, in the report and on disk.
accented() { printf '%s' "$circuit" >'résumé-日本.cir'; }
runs_alike non_ascii accented --in-place 'résumé-日本.cir'
expect_same "a non-ASCII name" "$(head -n 1 "$scratch/non_ascii.werr" | cut -d: -f1)" "résumé-日本.cir"

# CR LF, a lone CR and an end-of-file byte (0x1A) pass byte for byte through
# standard input and output, which are never in text mode; LF stays LF.
printf 'Counter\r\nU1 AND(2) A B\r\n+ Y D0_GATE IO_STD\r\nR1 1 2 10K\rX\r\n\x1a\r\n' >"$scratch/crlf.cir"
printf '%s' "$circuit" >"$scratch/lf.cir"
for input in crlf lf; do
  "$WINE" "$exe" -q <"$scratch/$input.cir" >"$scratch/$input.wout" || fail "$input: railfix.exe -q failed"
  "$linux" -q <"$scratch/$input.cir" >"$scratch/$input.lout"
  cmp -s "$scratch/$input.wout" "$scratch/$input.lout" || fail "$input: the bytes of -q differ"
done
grep -q $'\r' "$scratch/lf.wout" && fail "lf: a carriage return came into the output"

# A file another program holds open without delete sharing: refused with the
# reason before anything is changed, in both modes.
held() { printf '%s' "$circuit" >held.cir; }
mkdir -p "$scratch/held" && (cd "$scratch/held" && held)
before=$(listing "$scratch/held")
status=0
(cd "$scratch/held" && "$WINE" "$probe" hold held.cir -- "$exe" --in-place held.cir 2>"$scratch/held.err") || status=$?
expect_same "held: status" "$status" 1
expect_same "held: the report" "$(head -n 1 "$scratch/held.err")" \
  "held.cir: to convert; failed: it is open in another program, which keeps it from being replaced; close it there and run again; the file is unchanged"
expect_same "held: nothing changed" "$(listing "$scratch/held")" "$before"
status=0
(cd "$scratch/held" && printf 'held.cir\nn\nheld.bak\n' |
  "$WINE" "$probe" hold held.cir -- "$exe" 2>"$scratch/held-dialogue.err") || status=$?
expect_same "held, the dialogue: status" "$status" 1
expect_same "held, the dialogue: the reason" "$(tail -n 2 "$scratch/held-dialogue.err")" \
  "Backup Filename: railfix: \"held.cir\" is open in another program, which keeps it from being replaced; close it there and try again
railfix: \"held.cir\" is unchanged; no backup was made"
expect_same "held, the dialogue: nothing changed" "$(listing "$scratch/held")" "$before"

# Ctrl-C while the temporary file is written: Wine hands the SIGINT of Linux
# to the console's control handler, which removes the temporary file and
# ends the program as Ctrl-C does (STATUS_CONTROL_C_EXIT, 0xC000013A, of
# which Linux sees the low byte, 58). The file and its directory are as
# before.
mkdir -p "$scratch/break"
awk 'BEGIN { print "Big"; for (i = 0; i < 600000; i++) print "U" i " AND(2) A B Y D0_GATE IO_STD" }' >"$scratch/break/big.cir"
for mode in dialogue batch; do
  before=$(listing "$scratch/break")
  if [ $mode = dialogue ]; then
    printf 'big.cir\nn\nbig.bak\n' >"$scratch/answers"
    (cd "$scratch/break" && exec "$WINE" "$exe" --jobs=1 <"$scratch/answers" >/dev/null 2>&1) &
  else
    (cd "$scratch/break" && exec "$WINE" "$exe" --in-place --jobs=1 big.cir </dev/null >/dev/null 2>&1) &
  fi
  pid=$!
  for _ in $(seq 1 2000); do
    compgen -G "$scratch/break/.big.cir.railfix-*" >/dev/null && break
    sleep 0.005
  done
  compgen -G "$scratch/break/.big.cir.railfix-*" >/dev/null || fail "Ctrl-C ($mode): no temporary file showed"
  kill -INT "$pid"
  status=0
  wait "$pid" || status=$?
  expect_same "Ctrl-C ($mode): the status" "$status" 58
  expect_same "Ctrl-C ($mode): the directory afterwards" "$(listing "$scratch/break")" "$before"
done

# Netlists dropped on railfix.exe in Explorer: a console of its own (the
# probe starts it so, with the test's standard handles) and their names
# alone. It says what --check says, asks once, converts on an answer
# beginning with Y as --in-place does, and waits for Enter; on any other
# answer nothing changes. From a prompt the names are ignored, as ever.
question=$'\nConvert them in place, keeping each old file as its backup, FILE.bak? (y/n) [n]: '
for answer in yes no; do
  w=$scratch/dropped-$answer l=$scratch/dropped-$answer-linux
  mkdir -p "$w" "$l"
  (cd "$w" && two_files) && (cd "$l" && two_files)
  before=$(listing "$w")
  (cd "$w" && printf '%s\n\n' "$answer" | "$WINE" "$probe" alone -- "$exe" a.cir g.lib >"$w.out" 2>&1) || true
  {
    (cd "$l" && "$linux" --check a.cir g.lib 2>&1) || true
    printf '%s' "$question"
    if [ $answer = yes ]; then
      echo
      (cd "$l" && "$linux" --in-place a.cir g.lib 2>&1) || true
    fi
    printf 'Press Enter to close this window.'
  } >"$w.expected"
  cmp -s "$w.out" "$w.expected" ||
    fail "dropped files, $answer: the console shows $(diff "$w.out" "$w.expected" | head -8)"
  if [ $answer = yes ]; then
    expect_same "dropped files, yes: the files afterwards" "$(listing "$w")" "$(listing "$l")"
  else
    expect_same "dropped files, no: nothing changed" "$(listing "$w")" "$before"
  fi
done
(cd "$scratch/dropped-no" && "$WINE" "$exe" a.cir g.lib </dev/null >"$scratch/dropped-prompt.out" 2>&1) || true
expect_same "files named from a prompt: the dialogue" "$(head -n 1 "$scratch/dropped-prompt.out")" \
  "Nodrel Digital Circuit/Library Conversion Utility"

# The zip: unpacked flat, a program that needs no DLL beyond Windows' own,
# converting the examples as the Linux build does.
mkdir -p "$scratch/zip"
unzip -q "$zip" -d "$scratch/zip"
zip_files=$(cd "$scratch/zip" && ls | LC_ALL=C sort | paste -sd' ')
expect_same "the zip's files" "$zip_files" \
  "CHANGELOG.txt LICENSE.txt README.txt railfix-manual.html railfix-web.html railfix.exe"
objdump=$(command -v x86_64-w64-mingw32-objdump || true)
if [ -n "$objdump" ]; then
  # Windows' own: no C++ runtime, no winpthread beside the program.
  for dll in $("$objdump" -p "$scratch/zip/railfix.exe" | sed -n 's/^\s*DLL Name: //p'); do
    case "$dll" in
      KERNEL32.dll | ADVAPI32.dll | msvcrt.dll) ;;
      *) fail "railfix.exe needs $dll, which Windows does not bring" ;;
    esac
  done
fi
# README.txt: one screen to start from, plain text with CR LF line ends,
# naming no file the zip does not hold (files.txt is the user's own list,
# cmd.exe Windows' own).
readme=$scratch/zip/README.txt
[ "$(wc -l <"$readme")" -le 80 ] || fail "README.txt has $(wc -l <"$readme") lines, more than 80"
[ "$(tail -c 2 "$readme" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "README.txt does not end with CR LF"
[ "$(tr -d '\r' <"$readme" | wc -l)" = "$(grep -c $'\r$' "$readme")" ] || fail "README.txt has a line without CR LF"
[ "$(tr -cd '\r' <"$readme" | wc -c)" = "$(wc -l <"$readme")" ] || fail "README.txt has a carriage return inside a line"
grep -q '[`*]\{2\}\|^#\|`' "$readme" && fail "README.txt holds Markdown: $(grep -m 1 '[`*]\{2\}\|^#\|`' "$readme")"
awk 'length($0) > 78 { exit 1 }' "$readme" || fail "README.txt has a line longer than 77 characters"
for named in $(grep -o '[A-Za-z0-9_./\\-]*\.\(exe\|html\|txt\|md\|png\|zip\|sh\)\b' "$readme" | sort -u); do
  named=${named#.\\}
  case "$named" in files.txt | cmd.exe) continue ;; esac
  [ -f "$scratch/zip/$named" ] || fail "README.txt names $named, which the zip does not hold"
done
head -n 24 "$readme" | grep -q 'command prompt' && head -n 24 "$readme" | grep -q 'PATH' ||
  fail "README.txt's first screen does not say how to start railfix"
for said in '--check' '--diff' '--in-place' 'cmd /c' '@files.txt' 'chcp 65001' 'dialogue' 'dropped' \
  'railfix-manual.html' 'railfix-web.html'; do
  grep -q -- "$said" "$readme" || fail "README.txt does not say $said"
done
for example in counter.cir:-q gates.lib:-l; do
  file=${example%%:*} option=${example#*:}
  args=(-q)
  [ "$option" = -l ] && args=(-l -q)
  "$WINE" "$scratch/zip/railfix.exe" "${args[@]}" <"$source/examples/$file" >"$scratch/$file.wout" ||
    fail "the zip's railfix.exe failed on $file"
  "$linux" "${args[@]}" <"$source/examples/$file" >"$scratch/$file.lout"
  cmp -s "$scratch/$file.wout" "$scratch/$file.lout" || fail "the zip's railfix.exe converts $file otherwise"
done

# The converter page of the zip, opened from file:// in headless Chromium
# as a user who unpacked it would: the browser test on that copy.
if ! RAILFIX_WEB_PAGE="$scratch/zip/railfix-web.html" RAILFIX_WEB_HOSTED= RAILFIX_BINARY="$linux" \
  RAILFIX_WEB_SHOTS="$scratch" node --test "$source/web/tests/browser_test.mjs" >"$scratch/page.log" 2>&1; then
  fail "the zip's railfix-web.html: $(grep -m 5 'not ok\|Error' "$scratch/page.log")"
fi

if [ $failures -gt 0 ]; then
  echo "windows_test.sh: $failures failed" >&2
  exit 1
fi
echo "windows_test.sh: every check passed"
