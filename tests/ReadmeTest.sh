#!/usr/bin/env bash
# The command blocks of the README and of its chapters (docs/*.md) run as written, after the
# two commands: the README's first, then each chapter's in the order of their names, each
# file's in order. Each ```sh block runs at the top of a copy of the source tree whose
# build-release/ and build/ are the suite's build, with a home folder of its own that all
# blocks share. A block whose first line says it needs a display or a logic analyser,
# installs into the system or takes minutes ("# needs ...", "# installs ...", "# takes ...")
# is passed over and named. A ```c block that starts with a comment naming a file
# (/* first-test.c */) is written to that file first, as a reader saves it.
#
#   ReadmeTest.sh SOURCE_DIR BUILD_DIR
#
# One line per block, PASS, SKIP or FAIL with its file and line (README.md line 20,
# docs/library.md line 31). Exit status 0 when no block failed, 1 otherwise, 2 wrong use, 77
# for a sanitizer build (whose library a reader's plain compiler cannot link).
set -u
[ $# -eq 2 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2; exit 2; }
source=$(realpath "$1") build=$(realpath "$2")
block_seconds=300  # no block may take longer; a hanging one fails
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

# The blocks: a file per block, named by the document's place in the order, the line the
# block starts on and its language; documents.txt names the documents in that order.
documents=(README.md)
for doc in "$source"/docs/*.md; do documents+=("docs/${doc##*/}"); done
printf '%s\n' "${documents[@]}" >"$work/documents.txt"
for index in "${!documents[@]}"; do
  awk -v dir="$work" -v doc="$index" '
    /^```/ && !inside { inside = 1; kind = substr($0, 4); file = sprintf("%s/%03d-%05d.%s", dir, doc, NR, kind); next }
    /^```/ && inside { inside = 0; close(file); next }
    inside { print > file }
  ' "$source/${documents[$index]}"
done

failed=0
for block in "$work"/*.c; do
  [ -e "$block" ] || continue
  name=$(sed -n '1s|^/\* *\([A-Za-z0-9._-]*\) *\*/$|\1|p' "$block")
  [ -n "$name" ] && cp "$block" "$tree/$name"
done
for block in $(ls "$work"/*.sh | sort); do
  name=$(basename "$block" .sh)
  doc=$(sed -n "$((10#${name%%-*} + 1))p" "$work/documents.txt")
  where="$doc line $((10#${name#*-}))"
  first=$(grep -m1 -v '^[[:space:]]*$' "$block")
  case "$first" in
    "# needs"* | "# installs"* | "# takes"*) echo "SKIP $where: ${first#\# }"; continue ;;
  esac
  if (cd "$tree" && HOME="$work/home" timeout -k 5 "$block_seconds" bash -e -o pipefail "$block") \
       >"$work/out" 2>&1; then
    echo "PASS $where"
  else
    echo "FAIL $where"
    sed 's/^/     /' "$work/out" | tail -20
    failed=1
  fi
done
[ "$failed" -eq 0 ]
