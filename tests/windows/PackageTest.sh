#!/usr/bin/env bash
# The Windows ZIP as a user meets it: made by cpack, unpacked into a folder whose name goes
# beyond ASCII, it holds what the README's "On Windows" section says; its tools, run from
# elsewhere, find their font and read and write files by names beyond ASCII, with the Linux
# tools' bytes; quorvane.def exports exactly what the Linux library exports; and the example
# host test builds against it with MinGW, through find_package and through pkg-config, and runs
# under wine, writing the same difference picture as the Linux library.
#
#   PackageTest.sh BUILD_DIR SOURCE_DIR LINUX_BUILD TOOLCHAIN EMULATOR
#
# One line per check, PASS or FAIL. Exit status: 0 all passed, 1 a check failed.
set -u
build=$(realpath "$1") source=$(realpath "$2") linux=$(realpath "$3") toolchain=$4 wine=$5
# shellcheck source=../support/Checks.sh
. "$source/tests/support/Checks.sh"
# Wine makes a program's wide-character command line from ours in this locale.
export LC_ALL=C.UTF-8
exits_1() { "$@"; [ $? = 1 ]; }

check "cpack makes the ZIP" cpack -G ZIP -B "$work/cpack" --config "$build/CPackConfig.cmake"
zip=$(find "$work/cpack" -maxdepth 1 -name 'quorvane-*-windows-x86_64.zip' | head -1)
unpacked="$work/Prüfung-Ω"
mkdir -p "$unpacked"
check "the ZIP unpacks" unzip -q "$zip" -d "$unpacked"
top=$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d | head -1)
check "its one folder is named as the ZIP" test "$(basename "$top").zip" = "$(basename "$zip")"

# What the README says it holds: every path in backquotes in its "On Windows" section that
# starts at bin/, lib/, include/ or share/.
listed=$(sed -n '/^## On Windows/,/^## /p' "$source/README.md" | grep -o '`\(bin\|lib\|include\|share\)/[^`]*`' | tr -d '`')
check "the README's section lists what the ZIP holds" test -n "$listed"
for path in $listed; do check "the ZIP holds $path" test -e "$top/$path"; done

# The MSVC import library's names: the Linux library's exports, no more, no fewer.
linux_names=$(nm -D --defined-only "$linux"/lib/libquorvane.so | awk '$2 == "T" {print $3}' | sed 's/@.*//' | sort -u)
def_names=$(sed -n 's/^ *\(qv_[a-z_]*\).*/\1/p' "$top/lib/quorvane.def" | sort)
check "quorvane.def lists the Linux library's exports" test "$def_names" = "$linux_names"
check "quorvane.lib names quorvane.dll" grep -q quorvane.dll "$top/lib/quorvane.lib"

# The tools from the ZIP, run from another folder without --font, with names beyond ASCII.
font=$linux/shell/oscfnt10.fnt
cd "$work"
"$linux/tools/quorvane-snap" --font "$font" --frames 3 -o linux.png
check "the ZIP's quorvane-snap finds its font and writes a picture named beyond ASCII" \
  "$wine" "$top/bin/quorvane-snap.exe" --frames 3 -o "$work/Bild ä.png"
check "... the Linux tool's bytes" cmp linux.png "$work/Bild ä.png"
cp "$source/fonts/oscfnt10.bdf" "$work/Schrift ö.bdf"
"$linux/tools/bdf2fnt" "$source/fonts/oscfnt10.bdf" linux.fnt 2>/dev/null
check "the ZIP's bdf2fnt reads and writes names beyond ASCII" \
  "$wine" "$top/bin/bdf2fnt.exe" "$work/Schrift ö.bdf" "$work/ß.fnt"
check "... the Linux tool's bytes" cmp linux.fnt "$work/ß.fnt"

# The host test: the Linux library's difference picture is the reference.
example=$source/examples
golden=$example/boot-screen.png
other=$source/tests/golden/screen-frame1.png
check "the Linux host test builds" cc -std=c99 -I"$example/boot-screen" -I"$source/lib/include" \
  "$example/host-test/HostTest.c" "$example/boot-screen/BootScreen.c" -L"$linux/lib" -lquorvane -o linux-test
LD_LIBRARY_PATH=$linux/lib ./linux-test "$other" linux-diff.png >/dev/null 2>&1
check "the Linux host test writes its difference picture" test -s linux-diff.png
# The DLL from the ZIP's bin/, as Windows finds it on PATH.
export WINEPATH="$top/bin"
check "find_package: configure examples/host-test with MinGW" \
  cmake -S "$example/host-test" -B "$work/cmake-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQuorvane_DIR="$top/lib/cmake/Quorvane"
check "find_package: build" cmake --build "$work/cmake-build"
check "find_package: the test passes under wine" "$wine" "$work/cmake-build/boot-screen-test.exe" "$golden"
check "find_package: the test fails against another picture" \
  exits_1 "$wine" "$work/cmake-build/boot-screen-test.exe" "$other" "$work/cmake-diff.png"
check "find_package: its difference picture is the Linux library's" cmp linux-diff.png "$work/cmake-diff.png"
export PKG_CONFIG_LIBDIR="$top/lib/pkgconfig" PKG_CONFIG_PATH=""
# pkg-config quotes what is not ASCII in the paths for a shell: a shell takes them apart.
eval "pc_flags=($(pkg-config --cflags --libs quorvane))"
check "pkg-config: MinGW's gcc builds the test" x86_64-w64-mingw32-gcc -std=c99 -Wall -Werror -I"$example/boot-screen" \
  "$example/host-test/HostTest.c" "$example/boot-screen/BootScreen.c" "${pc_flags[@]}" -o pc-test.exe
check "pkg-config: the test passes under wine" "$wine" ./pc-test.exe "$golden"
check "pkg-config: the test fails against another picture" exits_1 "$wine" ./pc-test.exe "$other" "$work/pc-diff.png"
check "pkg-config: its difference picture is the Linux library's" cmp linux-diff.png "$work/pc-diff.png"
exit $failed
