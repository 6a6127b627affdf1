#!/usr/bin/env bash
# Builds the Debian package of a build (cpack -G DEB) into a temporary
# directory, checks that it carries the program, the compressed manual page,
# the copyright file, the changelog and the converter page, and runs lintian on it: an error of
# lintian fails the test; its warnings and notes are shown.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

out=$(mktemp -d "${TMPDIR:-/tmp}/railfix-package-XXXXXX")
trap 'rm -rf "$out"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# The files of the package are owned by root whoever builds it; the modes
# come from the umask of the build.
(umask 022 && cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) ||
  { cat "$out/cpack.log" >&2; fail "cpack -G DEB failed"; }
packages=("$out"/railfix_*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || fail "cpack made no single railfix_*.deb"
deb=${packages[0]}

dpkg-deb -x "$deb" "$out/root"
[ -x "$out/root/usr/bin/railfix" ] || fail "usr/bin/railfix is missing"
gzip -dc "$out/root/usr/share/man/man1/railfix.1.gz" | cmp -s "$source_dir/man/railfix.1" - ||
  fail "usr/share/man/man1/railfix.1.gz is missing or is not man/railfix.1"
cmp -s "$source_dir/packaging/copyright" "$out/root/usr/share/doc/railfix/copyright" ||
  fail "usr/share/doc/railfix/copyright is missing or is not packaging/copyright"
gzip -dc "$out/root/usr/share/doc/railfix/changelog.gz" | cmp -s "$source_dir/packaging/changelog" - ||
  fail "usr/share/doc/railfix/changelog.gz is missing or is not packaging/changelog"
# The converter page, as the web build made it (tools/build-web, before
# the package).
web_page=$(sed -n 's/^RAILFIX_WEB_PAGE:FILEPATH=//p' "$build/CMakeCache.txt")
[ -f "$web_page" ] || fail "the converter page $web_page is missing: bash tools/build-web makes it"
cmp -s "$web_page" "$out/root/usr/share/railfix/railfix-web.html" ||
  fail "usr/share/railfix/railfix-web.html is missing or is not $web_page"

# lintian says it would rather not run as root; that remark is no finding.
echo "lintian $(basename "$deb"):"
status=0
lintian --fail-on error --display-info --pedantic "$deb" 2> >(grep -v 'running with root privileges' >&2) || status=$?
[ $status -eq 0 ] || fail "lintian found errors in $(basename "$deb")"
echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Version), passes lintian without errors"
