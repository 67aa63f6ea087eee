#!/usr/bin/env bash
# The package as a user gets it: installs the build into a staging prefix, runs the installed
# tools from folders with and without a font of their own, reads a staged man page, then makes
# the Debian package and checks its files and dependencies.
#
#   InstallTest.sh BUILD_DIR SNAP_TOOL BUS_TOOL FONT WITH_PROGRAM
#
# SNAP_TOOL and BUS_TOOL are the tools in the build tree, FONT the built oscfnt10.fnt;
# WITH_PROGRAM is 1 when the window program is built. One line per check, PASS or FAIL.
# Exit status: 0 all passed, 1 a check failed, 77 dpkg-deb, cpack or man missing, 2 wrong use.
set -u

if [ $# -ne 5 ]; then
  echo "usage: $0 BUILD_DIR SNAP_TOOL BUS_TOOL FONT WITH_PROGRAM" >&2
  exit 2
fi
build=$(realpath "$1") snap=$(realpath "$2") bus=$(realpath "$3") font=$(realpath "$4") with_program=$5
for tool in cpack dpkg-deb dpkg-shlibdeps man; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP install test: $tool missing (tools/scripts/deps.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check NAME COMMAND...: runs the command quietly, reports PASS or FAIL
  local name=$1
  shift
  if "$@" >"$work/last.out" 2>&1; then
    echo "PASS $name"
  else
    echo "FAIL $name"
    sed 's/^/     /' "$work/last.out" | head -20
    failed=1
  fi
}
has_line() { grep -qxF -- "$2" "$1"; }  # has_line FILE LINE

# The staged install.
stage=$work/stage/usr
cmake --install "$build" --prefix "$stage" >"$work/install.log" 2>&1 || {
  echo "FAIL cmake --install"; cat "$work/install.log"; exit 1; }
expected=(bin/quorvane-snap bin/quorvane-bus bin/bdf2fnt share/quorvane/oscfnt10.fnt
          share/man/man1/quorvane-snap.1.gz share/man/man1/quorvane-bus.1.gz share/man/man1/bdf2fnt.1.gz
          share/doc/quorvane/copyright)
[ "$with_program" = 1 ] && expected+=(bin/quorvane share/applications/quorvane.desktop
                                      share/icons/hicolor/128x128/apps/quorvane.png
                                      bin/quorvane-view share/man/man1/quorvane-view.1.gz)
for file in "${expected[@]}"; do
  check "installed: $file" test -s "$stage/$file"
done
check "the installed font is the built one" cmp "$font" "$stage/share/quorvane/oscfnt10.fnt"
if [ "$with_program" = 1 ]; then
  check "the desktop entry starts the program in the font's folder" \
    has_line "$stage/share/applications/quorvane.desktop" "Path=$stage/share/quorvane"
  check "the icon is a 128 x 128 PNG" test "$(identify -format '%m %wx%h' "$stage/share/icons/hicolor/128x128/apps/quorvane.png")" = "PNG 128x128"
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

# The man page from the staged prefix, as a user reads it.
cd "$work"
MANPATH="$stage/share/man" MANWIDTH=80 man -P cat quorvane-snap >man.txt 2>man.err
check "man quorvane-snap with MANPATH: NAME line" grep -q "quorvane-snap - write the Quorvane LCD screen as a PNG picture" man.txt
check "man quorvane-snap with MANPATH: the options of --help" grep -q -- "--charset" man.txt

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || {
  echo "FAIL cpack -G DEB"; cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./||' | grep -v '/$' >files.txt
for file in "${expected[@]}"; do
  check "in the package: usr/$file" has_line files.txt "usr/$file"
done
check "the package holds nothing outside usr/" bash -c "! grep -v '^usr/' files.txt"
depends=$(dpkg-deb -f "$deb" Depends)
echo "     Depends: $depends"
needed=(libc6 libstdc++6 libqt6core6 libqt6gui6)
[ "$with_program" = 1 ] && needed+=(libqt6widgets6 qt6-qpa-plugins)
for package in "${needed[@]}"; do
  check "the package depends on $package" has_line <(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//') "$package"
done
check "the package is named quorvane" test "$(dpkg-deb -f "$deb" Package)" = quorvane
if [ "$with_program" = 1 ]; then
  check "the packaged desktop entry starts the program in /usr/share/quorvane" bash -c \
    "dpkg-deb --fsys-tarfile '$deb' | tar -xO ./usr/share/applications/quorvane.desktop | grep -qx 'Path=/usr/share/quorvane'"
fi
exit $failed
