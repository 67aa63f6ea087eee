#!/usr/bin/env bash
# The packages as a user gets them: installs the build into a staging prefix, runs the installed
# tools from folders with and without a font of their own, reads the staged man pages and
# documentation, checks the library's files, links and pkg-config file, then makes the Debian
# packages (quorvane, libquorvane0, libquorvane-dev) and checks their files, fields and
# dependencies. The installed launcher's window is tested under X by WindowSystemTest.sh.
#
#   InstallTest.sh TOOL_PATHS
#
# TOOL_PATHS is the build's tests/support/ToolPaths.sh: the build tree, quorvane-snap and
# quorvane-bus in it, the built oscfnt10.fnt, and the window program when it is built. One line per check, PASS or FAIL.
# Exit status: 0 all passed, 1 a check failed, 77 dpkg-deb, cpack or man missing, 2 wrong use.
set -u

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 TOOL_PATHS" >&2
  exit 2
fi
# shellcheck source=support/ToolPaths.sh.in
. "$1"
build=$build_dir with_program=$([ -n "$program" ] && echo 1 || echo 0)
source=$(realpath "$(dirname "$0")/..")
for tool in cpack dpkg-deb dpkg-shlibdeps man; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP install test: $tool missing (tools/scripts/deps.sh installs it)"; exit 77; }
done

# shellcheck source=support/Checks.sh
. "$(dirname "$0")/support/Checks.sh"
has_line() { grep -qxF -- "$2" "$1"; }  # has_line FILE LINE

# The staged install.
stage=$work/stage/usr
cmake --install "$build" --prefix "$stage" >"$work/install.log" 2>&1 || {
  echo "FAIL cmake --install"; cat "$work/install.log"; exit 1; }
# The library's folder as the build names it (lib, or lib/x86_64-linux-gnu under /usr).
libdir=$(cd "$stage" && find . -name libquorvane.so.0.* | sed 's|^\./||; s|/[^/]*$||')
[ -n "$libdir" ] || libdir=lib
# What each package holds: the program's, the library's runtime and its development part.
# The commands with a man page each, and what the package holds for the program: the launcher
# in bin/, the program itself in libexec/quorvane/.
commands=(quorvane-snap quorvane-bus bdf2fnt)
[ "$with_program" = 1 ] && commands+=(quorvane quorvane-view)
# The documentation: the README and every page of docs/ (its chapters and references), which
# the README links and the man pages name.
docs=(README.md:README.md)
for doc in "$source"/docs/*.md; do docs+=("${doc##*/}:docs/${doc##*/}"); done
program_files=(share/quorvane/oscfnt10.fnt share/doc/quorvane/copyright
               share/quorvane/sigrok-decoders/quorvane_lcd/__init__.py
               share/quorvane/sigrok-decoders/quorvane_lcd/pd.py)
for command in "${commands[@]}"; do
  program_files+=("bin/$command" "share/man/man1/$command.1.gz")
done
for doc in "${docs[@]}"; do program_files+=("share/doc/quorvane/${doc%%:*}.gz"); done
[ "$with_program" = 1 ] && program_files+=(libexec/quorvane/quorvane share/applications/quorvane.desktop
                                           share/icons/hicolor/128x128/apps/quorvane.png)
runtime_files=("$libdir/libquorvane.so.0" "$libdir/libquorvane.so.0.4.0" share/doc/libquorvane0/copyright)
dev_files=(include/quorvane/quorvane.h "$libdir/libquorvane.so" "$libdir/pkgconfig/quorvane.pc"
           "$libdir/cmake/Quorvane/QuorvaneConfig.cmake" "$libdir/cmake/Quorvane/QuorvaneConfigVersion.cmake"
           "$libdir/cmake/Quorvane/QuorvaneTargets.cmake" share/doc/libquorvane-dev/copyright
           share/doc/libquorvane-dev/controller.md.gz)
expected=("${program_files[@]}" "${runtime_files[@]}" "${dev_files[@]}")
for file in "${expected[@]}"; do
  check "installed: $file" test -s "$stage/$file"
done
check "the installed font is the built one" cmp "$font" "$stage/share/quorvane/oscfnt10.fnt"
if [ "$with_program" = 1 ]; then
  check "the desktop entry runs the launcher" has_line "$stage/share/applications/quorvane.desktop" "Exec=quorvane"
  check "the desktop entry names no folder: the launcher finds the font" \
    bash -c "! grep -q '^Path=' '$stage/share/applications/quorvane.desktop'"
  # The window program links Qt's widgets; the launcher in bin/ is not that program.
  links_widgets() { readelf -d "$1" | grep -q 'NEEDED.*libQt6Widgets'; }
  check "libexec/quorvane/quorvane is the window program" links_widgets "$stage/libexec/quorvane/quorvane"
  check "bin/quorvane is the launcher, not the window program" bash -c "! readelf -d '$stage/bin/quorvane' | grep -q Qt6"
  check "the icon is a 128 x 128 PNG" test "$(identify -format '%m %wx%h' "$stage/share/icons/hicolor/128x128/apps/quorvane.png")" = "PNG 128x128"
fi

# The library: its links, its SONAME, and a pkg-config file that answers from where it lies.
check "libquorvane.so.0 links to libquorvane.so.0.4.0" test "$(readlink "$stage/$libdir/libquorvane.so.0")" = libquorvane.so.0.4.0
check "libquorvane.so links to libquorvane.so.0" test "$(readlink "$stage/$libdir/libquorvane.so")" = libquorvane.so.0
check "the installed library's SONAME is libquorvane.so.0" \
  bash -c "readelf -d '$stage/$libdir/libquorvane.so.0.4.0' | grep -q 'Library soname: \[libquorvane.so.0\]'"
if command -v pkg-config >/dev/null 2>&1; then
  check "pkg-config finds the staged quorvane 0.4.0" \
    test "$(PKG_CONFIG_PATH="$stage/$libdir/pkgconfig" pkg-config --modversion quorvane)" = 0.4.0
  check "pkg-config names the staged library folder" test "$(realpath -m \
    "$(PKG_CONFIG_PATH="$stage/$libdir/pkgconfig" pkg-config --variable=libdir quorvane)")" = "$(realpath "$stage/$libdir")"
fi

# The installed tools from a folder without a font: they take the installed one, so they give
# what the build's tools give with the built font.
mkdir "$work/empty" "$work/own"
cd "$work/empty"
"$stage/bin/quorvane-snap" --charset -o charset.png 2>snap.err; echo $? >snap.rc
"$snap" --charset --font "$font" -o "$work/charset-built.png"
check "installed quorvane-snap --charset, no font here: exit 0" has_line snap.rc 0
check "installed quorvane-snap --charset, no font here: the built font's picture" cmp charset.png "$work/charset-built.png"
"$stage/bin/quorvane-bus" --frames 3 >bus.txt 2>bus.err; echo $? >bus.rc
"$bus" --frames 3 --font "$font" >"$work/bus-built.txt"
check "installed quorvane-bus --frames 3, no font here: exit 0" has_line bus.rc 0
check "installed quorvane-bus --frames 3, no font here: the built font's counts" cmp bus.txt "$work/bus-built.txt"
check "no file left in the folder but the outputs" \
  test "$(ls | tr '\n' ' ')" = "bus.err bus.rc bus.txt charset.png snap.err snap.rc "

# A font in the current folder comes first: a cut-down font (only the first glyphs) gives other
# captions than the installed one, and exactly those that --font gives with it.
cd "$work/own"
head -c 600 "$font" >oscfnt10.fnt
"$stage/bin/quorvane-bus" >bus.txt 2>&1
"$bus" --font oscfnt10.fnt >bus-font.txt 2>&1
check "installed quorvane-bus takes the current folder's font first" cmp bus.txt bus-font.txt
check "the current folder's font is not the installed one's picture" bash -c "! cmp -s bus.txt '$work/bus-built.txt'"

# The man pages from the staged prefix, as a user reads them: each with its NAME line and the
# sections that packaging/man adds to what --help gives.
cd "$work"
MANPATH="$stage/share/man" MANWIDTH=80 man -P cat quorvane-snap >man.txt 2>man.err
check "man quorvane-snap with MANPATH: NAME line" grep -q "quorvane-snap - write the Quorvane LCD screen as a PNG picture" man.txt
check "man quorvane-snap with MANPATH: the options of --help" grep -q -- "--charset" man.txt
for command in "${commands[@]}"; do
  MANWIDTH=80 man --no-hyphenation --no-justification -l "$stage/share/man/man1/$command.1.gz" >"man-$command.txt" 2>&1
  check "man -l $command.1.gz: NAME line" grep -q "^ *$command - " "man-$command.txt"
  for section in SYNOPSIS DESCRIPTION FILES EXAMPLES "SEE ALSO"; do
    check "man -l $command.1.gz: section $section" has_line "man-$command.txt" "$section"
  done
done
if [ "$with_program" = 1 ]; then
  check "man quorvane: the program reads oscfnt10.fnt from the current directory" \
    grep -q "reads the LCD font oscfnt10.fnt from its current directory" man-quorvane.txt
fi
# Each page sends its reader on to the chapter of its command, installed under the prefix.
for page in quorvane:README.md quorvane-snap:tools.md quorvane-bus:tools.md quorvane-view:viewer.md bdf2fnt:font.md; do
  [ -e "man-${page%%:*}.txt" ] || continue
  check "${page%%:*}(1) names its chapter ${page#*:}.gz" grep -qF "$stage/share/doc/quorvane/${page#*:}.gz" "man-${page%%:*}.txt"
done
# Under a prefix of one's own the pages name the files where that install put them.
for command in "${commands[@]}"; do
  check "$command(1) names the installed font under the prefix" \
    grep -qF "$stage/share/quorvane/oscfnt10.fnt" "man-$command.txt"
  check "$command(1) names nothing in /usr outside the prefix" \
    bash -c "! sed 's|$stage||g' 'man-$command.txt' | grep -q '/usr/'"
done

# The documentation, as it was written.
for doc in "${docs[@]}"; do
  check "share/doc/quorvane/${doc%%:*}.gz is ${doc#*:}" cmp <(gzip -dc "$stage/share/doc/quorvane/${doc%%:*}.gz") "$source/${doc#*:}"
done

# The protocol decoder, as written, and found by sigrok-cli where docs/captures.md points it.
decoders=$stage/share/quorvane/sigrok-decoders
for file in __init__.py pd.py; do
  check "the installed decoder's $file is sigrok/quorvane_lcd/$file" cmp "$decoders/quorvane_lcd/$file" "$source/sigrok/quorvane_lcd/$file"
done
if command -v sigrok-cli >/dev/null 2>&1; then
  "$stage/bin/quorvane-bus" --vcd -o installed.vcd 2>/dev/null
  "$stage/bin/quorvane-bus" --trace 2>/dev/null | grep -v '^#' >installed.want
  # sigrok-cli 0.7.2 may abort at exit after writing: its output is judged.
  (SIGROKDECODE_DIR=$decoders timeout -k 5 120 sigrok-cli -i installed.vcd -P quorvane_lcd -B quorvane_lcd=trace \
     >installed.trace; true) 2>/dev/null
  check "sigrok-cli runs the installed decoder: the installed quorvane-bus's VCD gives its trace" \
    bash -c "test -s installed.want && cmp installed.want installed.trace"
fi

# The Debian packages: one per part, each with its own files and dependencies.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
  echo "FAIL cpack -G DEB"; cat "$work/cpack.log"; exit 1; }
check "three packages: libquorvane-dev libquorvane0 quorvane" \
  test "$(for deb in "$work"/pkg/*.deb; do dpkg-deb -f "$deb" Package; done | sort | tr '\n' ' ')" = \
       "libquorvane-dev libquorvane0 quorvane "
deb_of() { ls "$work"/pkg/"$1"_*.deb 2>/dev/null; }  # deb_of PACKAGE: its file
depends_on() {  # depends_on PACKAGE: its dependencies' names, one a line
  dpkg-deb -f "$(deb_of "$1")" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//'
}
contents() {  # contents PACKAGE FILE: writes the package's files (not folders) to FILE
  dpkg-deb -c "$(deb_of "$1")" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' >"$2"
}
packaged() {  # packaged PACKAGE FILE...: checks that the package holds each file under usr/
  local package=$1
  shift
  contents "$package" "$work/$package.files"
  for file in "$@"; do check "in $package: usr/$file" has_line "$work/$package.files" "usr/$file"; done
  check "$package holds nothing outside usr/" bash -c "! grep -v '^usr/' '$work/$package.files'"
  echo "     $package Depends: $(dpkg-deb -f "$(deb_of "$package")" Depends)"
}
packaged quorvane "${program_files[@]}"
packaged libquorvane0 "${runtime_files[@]}"
packaged libquorvane-dev "${dev_files[@]}"
check "quorvane holds no part of the library" bash -c "! grep -e libquorvane -e include/ '$work/quorvane.files'"
check "libquorvane0 holds the library alone" test "$(wc -l <"$work/libquorvane0.files")" = 3

needed=(libc6 libstdc++6)
[ "$with_program" = 1 ] && needed+=(libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins)
for package in "${needed[@]}"; do
  check "quorvane depends on $package" has_line <(depends_on quorvane) "$package"
done
for package in libc6 libstdc++6 libpng16-16; do
  check "libquorvane0 depends on $package" has_line <(depends_on libquorvane0) "$package"
done
check "libquorvane0 depends on no Qt package" bash -c "! grep -i qt <<<'$(depends_on libquorvane0)'"
version=$(dpkg-deb -f "$(deb_of libquorvane0)" Version)
check "libquorvane-dev depends on libquorvane0 of its own version ($version) alone" \
  test "$(dpkg-deb -f "$(deb_of libquorvane-dev)" Depends)" = "libquorvane0 (= $version)"
check "libquorvane0 tells dpkg-shlibdeps its SONAME" \
  bash -c "dpkg-deb --ctrl-tarfile '$(deb_of libquorvane0)' | tar -xO ./shlibs | grep -qx 'libquorvane 0 libquorvane0 (>= $version)'"
check "libquorvane0 runs ldconfig when installed" \
  bash -c "dpkg-deb --ctrl-tarfile '$(deb_of libquorvane0)' | tar -xO ./postinst | grep -q ldconfig"

# The program's package tells who made it and what it holds: a maintainer with an address, and
# a description that names the viewer and the library's packages.
check "quorvane's maintainer has an address" \
  bash -c "dpkg-deb -f '$(deb_of quorvane)' Maintainer | grep -qE '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$'"
for name in quorvane-snap quorvane-bus quorvane-view bdf2fnt libquorvane0 libquorvane-dev; do
  check "quorvane's description names $name" bash -c "dpkg-deb -f '$(deb_of quorvane)' Description | grep -qw -- '$name'"
done
# Every file that a man page of the package names under /usr is in the package, as named.
dpkg-deb -x "$(deb_of quorvane)" "$work/deb"
for command in "${commands[@]}"; do
  MANWIDTH=80 man --no-hyphenation --no-justification -l "$work/deb/usr/share/man/man1/$command.1.gz" \
    >"deb-man-$command.txt" 2>&1
  check "the package's $command(1) names the font in /usr" grep -qF "/usr/share/quorvane/oscfnt10.fnt" "deb-man-$command.txt"
  for file in $(grep -o '/usr/[^ ,;:()]*' "deb-man-$command.txt" | sed 's/\.$//' | sort -u); do
    check "$command(1) names $file, which quorvane holds" has_line "$work/quorvane.files" "${file#/}"
  done
done
exit $failed
