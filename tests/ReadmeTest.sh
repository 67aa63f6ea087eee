#!/usr/bin/env bash
# The README's command blocks run as written, in order, after the two commands: each ```sh
# block in a copy of the source tree whose build-release/ and build/ are the suite's build,
# with a home folder of its own. A block whose first line says it needs a display or a logic
# analyser, installs into the system or takes minutes ("# needs ...", "# installs ...",
# "# takes ...") is passed over and named. A ```c block that starts with a comment naming a
# file (/* first-test.c */) is written to that file first, as a reader saves it.
#
#   ReadmeTest.sh SOURCE_DIR BUILD_DIR
#
# One line per block, PASS, SKIP or FAIL with its line in the README. Exit status 0 when no
# block failed, 1 otherwise, 2 wrong use, 77 for a sanitizer build (whose library a reader's
# plain compiler cannot link).
set -u
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
source=$(realpath "$1") build=$(realpath "$2")
block_seconds=300  # no block of the README may take longer; a hanging one fails
if grep -q '^QUORVANE_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "SKIP README test: a sanitizer build"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree" "$work/home"
# The source tree as a clone has it, without build folders.
(cd "$source" && tar --exclude='./build*' --exclude=./.git --exclude=./host-build -cf - .) | (cd "$tree" && tar -xf -)
ln -s "$build" "$tree/build-release"
ln -s "$build" "$tree/build"

# The blocks: a file per block, named by the README line it starts on, and its language.
awk -v dir="$work" '
  /^```/ && !inside { inside = 1; kind = substr($0, 4); start = NR; file = sprintf("%s/%05d.%s", dir, NR, kind); next }
  /^```/ && inside { inside = 0; close(file); next }
  inside { print > file }
' "$source/README.md"

failed=0
for block in "$work"/*.c; do
  [ -e "$block" ] || continue
  name=$(sed -n '1s|^/\* *\([A-Za-z0-9._-]*\) *\*/$|\1|p' "$block")
  [ -n "$name" ] && cp "$block" "$tree/$name"
done
for block in $(ls "$work"/*.sh | sort); do
  line=$(basename "$block"); line=$((10#${line%%.*}))
  first=$(grep -m1 -v '^[[:space:]]*$' "$block")
  case "$first" in
    "# needs"* | "# installs"* | "# takes"*) echo "SKIP README line $line: ${first#\# }"; continue ;;
  esac
  if (cd "$tree" && HOME="$work/home" timeout -k 5 "$block_seconds" bash -e -o pipefail "$block") \
       >"$work/out" 2>&1; then
    echo "PASS README line $line"
  else
    echo "FAIL README line $line"
    sed 's/^/     /' "$work/out" | tail -20
    failed=1
  fi
done
[ "$failed" -eq 0 ]
