#!/usr/bin/env bash
# Lints the manual page with both formatters a user's man may use: groff
# with every warning on, and mandoc's lint mode. Any message fails the test.
# Usage: lint_man_page.sh PAGE
set -uo pipefail
page=$1
status=0

# A missing formatter skips the test (status 77), except on CI (CI=true),
# where it is an error.
for tool in groff mandoc; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (Debian packages groff-base and mandoc; bash tools/setup --tests)" >&2
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done

# groff formats the page without output (-z) and reports on standard error.
groff_messages=$(groff -man -ww -z "$page" 2>&1 >/dev/null)
if [ $? -ne 0 ] || [ -n "$groff_messages" ]; then
  printf 'groff -man -ww -z %s:\n%s\n' "$page" "$groff_messages" >&2
  status=1
fi

# mandoc -T lint reports on standard output, style remarks included.
mandoc_messages=$(mandoc -T lint -W all "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$mandoc_messages" ]; then
  printf 'mandoc -T lint -W all %s:\n%s\n' "$page" "$mandoc_messages" >&2
  status=1
fi

exit $status
