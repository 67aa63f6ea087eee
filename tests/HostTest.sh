#!/usr/bin/env bash
# The library as a user's project meets it: stages the runtime and development parts of the
# install, then builds and runs the stand-alone examples/host-test against the stage twice,
# through find_package (a fresh CMake configure) and through pkg-config with a plain C compiler.
# Each must pass against the example's golden picture, and fail against another picture.
#
#   HostTest.sh BUILD_DIR SOURCE_DIR [EXTRA_C_FLAGS]
#
# EXTRA_C_FLAGS go to the consumer's compiler (a sanitizer build's library needs its runtime).
# One line per check, PASS or FAIL. Exit status: 0 all passed, 1 a check failed, 77 cmake, cc,
# pkg-config or timeout missing, 2 wrong use.
set -u

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 BUILD_DIR SOURCE_DIR [EXTRA_C_FLAGS]" >&2
  exit 2
fi
build=$(realpath "$1") source=$(realpath "$2") flags=${3:-}
for tool in cmake ctest cc pkg-config timeout; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP host test: $tool missing (tools/scripts/deps.sh installs it)"; exit 77; }
done

# shellcheck source=support/Checks.sh
. "$(dirname "$0")/support/Checks.sh"
exits_1() { "$@"; [ $? = 1 ]; }  # exits_1 COMMAND...: true when the command exits with 1 (differs)

example=$source/examples
golden=$example/boot-screen.png
other=$source/tests/golden/screen-frame1.png  # the program's own screen: not the boot screen

# The stage: the library's two parts alone, as libquorvane0 and libquorvane-dev install them.
stage=$work/stage
for part in runtime dev; do
  timeout 120 cmake --install "$build" --prefix "$stage" --component $part >"$work/install.log" 2>&1 || {
    echo "FAIL cmake --install --component $part"; cat "$work/install.log"; exit 1; }
done

# find_package: a fresh configure of the example project with the stage on CMAKE_PREFIX_PATH.
consumer=$work/cmake-build
check "find_package: configure examples/host-test" timeout 120 \
  cmake -S "$example/host-test" -B "$consumer" -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_C_FLAGS="$flags"
check "find_package: build" timeout 300 cmake --build "$consumer"
check "find_package: its test passes (ctest)" timeout 120 ctest --test-dir "$consumer" --output-on-failure --timeout 60
check "find_package: the test fails against another picture" \
  exits_1 timeout 60 "$consumer/boot-screen-test" "$other"

# pkg-config with a plain C compiler, the library found through LD_LIBRARY_PATH at run time.
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$(find "$stage" -name quorvane.pc)")
same_folder() { [ "$(realpath -m "$1")" = "$(realpath -m "$2")" ]; }  # same_folder A B
cflags=$(pkg-config --cflags quorvane | sed 's/ *$//')
check "pkg-config: the stage's include folder, found from the .pc file's place ($cflags)" \
  same_folder "${cflags#-I}" "$stage/include"
libdir=$(pkg-config --variable=libdir quorvane)
# shellcheck disable=SC2046,SC2086  # the flags are meant to split into words
check "pkg-config: cc builds the test" timeout 120 \
  cc -std=c99 -pedantic -Wall -Wextra -Werror $flags -I"$example/boot-screen" \
     "$example/host-test/HostTest.c" "$example/boot-screen/BootScreen.c" \
     $(pkg-config --cflags --libs quorvane) -o "$work/pc-test"
check "pkg-config: the test passes" env LD_LIBRARY_PATH="$libdir" timeout 60 "$work/pc-test" "$golden"
check "pkg-config: the test fails against another picture" \
  exits_1 env LD_LIBRARY_PATH="$libdir" timeout 60 "$work/pc-test" "$other"
exit $failed
