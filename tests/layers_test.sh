#!/usr/bin/env bash
# The layer check passes on src/ and fails on a copy of src/ into which an
# include back up has been put, naming the file and the line.
#   bash tests/layers_test.sh TOOLS_DIR SRC_DIR
set -euo pipefail
check=$1/check_layers
src=$2

bash "$check" "$src"

copy=$(mktemp -d "${TMPDIR:-/tmp}/railfix-layers-XXXXXX")
trap 'rm -rf "$copy"' EXIT
cp -R "$src" "$copy/src"
# The engine reaching up to the command line for the exit statuses.
victim=$copy/src/engine/conversion_engine.cpp
printf '#include "cli/program.h"\n' >>"$victim"
line=$(wc -l <"$victim")
if report=$(bash "$check" "$copy/src" 2>&1); then
  echo "layers_test: an include of cli/ from engine/ passed the check" >&2
  exit 1
fi
expected="src/engine/conversion_engine.cpp:$line includes \"cli/program.h\" of cli/, above engine/"
if ! grep -qF "$expected" <<<"$report"; then
  echo "layers_test: the check failed without naming the include; it said:" >&2
  echo "$report" >&2
  exit 1
fi

# A platform's header outside files/ and cli/.
sed -i '$d' "$victim"
printf '#include <unistd.h>\n' >>"$victim"
if report=$(bash "$check" "$copy/src" 2>&1); then
  echo "layers_test: <unistd.h> in engine/ passed the check" >&2
  exit 1
fi
expected="src/engine/conversion_engine.cpp:$line includes <unistd.h>, a platform's header, outside files cli"
if ! grep -qF "$expected" <<<"$report"; then
  echo "layers_test: the check failed without naming the platform header; it said:" >&2
  echo "$report" >&2
  exit 1
fi

# Thread or file code in a layer the web build links.
sed -i '$d' "$victim"
web_victim=$copy/src/verdict/verdict.cpp
printf '#include <fstream>\n#include <thread>\n' >>"$web_victim"
web_line=$(wc -l <"$web_victim")
if report=$(bash "$check" "$copy/src" 2>&1); then
  echo "layers_test: <thread> and <fstream> in verdict/ passed the check" >&2
  exit 1
fi
for expected in \
  "src/verdict/verdict.cpp:$((web_line - 1)) includes <fstream>, thread or file code, in verdict/, which the web build links" \
  "src/verdict/verdict.cpp:$web_line includes <thread>, thread or file code, in verdict/, which the web build links"; do
  if ! grep -qF "$expected" <<<"$report"; then
    echo "layers_test: the check failed without naming the thread or file header; it said:" >&2
    echo "$report" >&2
    exit 1
  fi
done
sed -i '$d' "$web_victim"
sed -i '$d' "$web_victim"
# The same header is the file layer's own business.
printf '#include <fstream>\n' >>"$copy/src/files/file_streams.cpp"
bash "$check" "$copy/src" >/dev/null
sed -i '$d' "$copy/src/files/file_streams.cpp"

# A folder that is no layer is an error too.
mkdir "$copy/src/misc"
printf 'int x;\n' >"$copy/src/misc/x.cpp"
if bash "$check" "$copy/src" >/dev/null 2>&1; then
  echo "layers_test: a source outside every layer passed the check" >&2
  exit 1
fi
echo "layers_test: the check passes on src/ and fails on an include back up, on a platform header out of place and on thread or file code where the web build links it"
