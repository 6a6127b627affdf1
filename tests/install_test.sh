#!/usr/bin/env bash
# Installs a build into a fresh temporary prefix and runs what was installed:
# the program from bin/, its manual page, compressed, under share/man/man1,
# the copyright file and changelog under share/doc/railfix, and the
# converter page, where it was built, under share/railfix.
# Usage: install_test.sh BUILD_DIR MAN_PAGE VERSION (CMAKE names the cmake
# to use, by default the one on the PATH)
set -euo pipefail
build=$1
page=$2
version=$3

prefix=$(mktemp -d "${TMPDIR:-/tmp}/railfix-install-XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }

# DESTDIR would send the files elsewhere; the test wants them under the prefix.
env -u DESTDIR "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >/dev/null

program="$prefix/bin/railfix"
[ -x "$program" ] || fail "bin/railfix is not installed"
gzip -dc "$prefix/share/man/man1/railfix.1.gz" 2>/dev/null | cmp -s "$page" - ||
  fail "share/man/man1/railfix.1.gz is missing or differs from $page"
[ -s "$prefix/share/doc/railfix/copyright" ] || fail "share/doc/railfix/copyright is not installed"
gzip -t "$prefix/share/doc/railfix/changelog.gz" 2>/dev/null || fail "share/doc/railfix/changelog.gz is not installed"
# The converter page goes where the manual says, when it was built
# (tools/build-web); the Debian package's test requires it.
web_page=$(sed -n 's/^RAILFIX_WEB_PAGE:FILEPATH=//p' "$build/CMakeCache.txt")
if [ -f "$web_page" ]; then
  cmp -s "$web_page" "$prefix/share/railfix/railfix-web.html" ||
    fail "share/railfix/railfix-web.html is missing or is not $web_page"
  grep -q 'share/railfix/railfix\\-web.html' "$page" || fail "$page does not name share/railfix/railfix-web.html"
fi

[ "$("$program" --version)" = "railfix $version" ] || fail "the installed program does not report version $version"

# A small circuit through the quiet mode: the primitive gets the global power
# nodes and its pins and models go on continuation lines.
expected=$'Counter\nU1 and(2) $G_DPWR $G_DGND\n+\tIN1 IN2   OUT \n+\tD0_GATE IO_STD \n.END\n'
actual=$(printf 'Counter\nU1 AND(2) IN1 IN2 OUT D0_GATE IO_STD\n.end\n' | "$program" -q; echo x)
[ "${actual%x}" = "$expected" ] || fail "the installed program converted the circuit to:
${actual%x}"

echo "installed and ran railfix $version under a temporary prefix"
