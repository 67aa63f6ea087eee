#!/usr/bin/env bash
# The Windows build, cross-compiled from Debian: installs MinGW-w64 and wine (and the X tools of
# the window's test) when they are missing, builds libpng for Windows from Debian's own source
# package (the version the Linux build links) into build-windows/deps, configures and builds
# the program, the library and the command-line tools in build-windows/ (no viewer, no
# libsigrok), and runs their tests under wine, the program's window on a virtual X display. A
# second run fetches and builds no libpng again.
set -euo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
out=$top/build-windows
deps=$out/deps
jobs=$(nproc)

bash tools/scripts/deps.sh windows

toolchain=$top/cmake/mingw-w64-x86_64.cmake
read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' libpng-dev)
stamp=$deps/libpng.done
if [ "$(cat "$stamp" 2>/dev/null)" != "$source $version" ]; then
  echo "== libpng for Windows: $source $version from Debian's sources"
  # Apt of our own, for the sources alone: the machine's archives and suites as deb-src.
  apt=$deps/apt
  rm -rf "$apt" "$deps/src" "$deps/libpng-build"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
  : >"$apt/sources.list"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >>"$apt/sources.list"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/$(basename "$f")"
  done
  opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
        -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Get::List-Cleanup=0")
  apt-get "${opts[@]}" update -qq
  # The version the Linux build links; should the archive no longer serve it, the newest
  # revision of the same upstream release that it does serve.
  listed=$(apt-cache "${opts[@]}" showsrc "$source" | sed -n "s/^Version: \(${version%%-*}-.*\)/\1/p" | sort -Vru)
  fetched=""
  for want in $(grep -qx "$version" <<<"$listed" && echo "$version") $listed; do
    rm -f "$deps/src/"*
    if (cd "$deps/src" && apt-get "${opts[@]}" source --download-only -qq "$source=$want") >"$deps/fetch.log" 2>&1; then
      fetched=$want
      break
    fi
  done
  [ -n "$fetched" ] || { cat "$deps/fetch.log" >&2; echo "no source of $source ${version%%-*} could be fetched" >&2; exit 1; }
  [ "$fetched" = "$version" ] || echo "   $version is not served by the archive now: $fetched, the same libpng ${version%%-*}"
  (cd "$deps/src" && dpkg-source -x --no-check -q ./*.dsc libpng >/dev/null)
  cmake -S "$deps/src/libpng" -B "$deps/libpng-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON >/dev/null
  cmake --build "$deps/libpng-build" -j"$jobs" >/dev/null
  cmake --install "$deps/libpng-build" >/dev/null
  echo "$source $version" >"$stamp"
fi

if [ ! -f "$deps/lib/libgtest.a" ]; then
  echo "== GoogleTest for Windows, from Debian's libgtest-dev (/usr/src/googletest)"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$deps/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
fi

# The Linux tools and library that the Windows ones' outputs are compared with: the main build's when it
# has them, else a small build of their own.
reference=$top/build
if [ ! -x "$reference/tools/quorvane-snap" ] || [ ! -x "$reference/tools/quorvane-bus" ] || [ ! -x "$reference/tools/bdf2fnt" ] ||
   [ ! -f "$reference/shell/oscfnt10.fnt" ] || [ ! -f "$reference/lib/libquorvane.so" ]; then
  echo "== the Linux tools, the reference, in build-windows/linux"
  reference=$out/linux
  cmake -S . -B "$reference" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WITH_QT=OFF -DQUORVANE_WITH_TESTS=OFF >/dev/null
  cmake --build "$reference" -j"$jobs" --target quorvane-snap quorvane-bus bdf2fnt oscfnt10 quorvane_lib >/dev/null
fi

echo "== the program, the library and the command-line tools for Windows, in build-windows/"
# Wine runs the font converter while building and the tests after it, in a prefix of the build
# tree's own, made once before anything runs side by side.
export WINEPREFIX=$out/wine WINEDEBUG=-all
[ -d "$WINEPREFIX" ] || wineboot -i >/dev/null 2>&1 || true
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQUORVANE_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_WITH_QT=OFF -DQUORVANE_LINUX_BUILD="$reference" >/dev/null
cmake --build "$out" -j"$jobs"

echo "== their tests under wine"
ctest --test-dir "$out" --output-on-failure -j"$jobs"
