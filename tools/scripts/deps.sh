#!/usr/bin/env bash
# Installs the Debian packages that are missing for the given purpose: "run", "test", or
# "windows" (the cross build for Windows and wine, tools/scripts/windows.sh). A set-up machine
# skips the install entirely.
set -euo pipefail

packages=(cmake ninja-build gcc g++ pkg-config qt6-base-dev libpng-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
          xvfb xauth x11-utils imagemagick help2man dpkg-dev libsigrok-dev libzip-dev)
if [ "${1:-run}" = windows ]; then
  packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev cmake ninja-build libpng-dev libgtest-dev
            gcc pkg-config unzip xvfb openbox xdotool wmctrl x11-utils imagemagick)
elif [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev openbox xdotool wmctrl clang clang-format libclang-rt-dev llvm man-db sigrok-cli locales libc-l10n)
fi

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# A locale that writes numbers with a decimal comma and the system's errors in German
# (libc-l10n), for the tests that check that messages keep the point and the system's English
# words whatever locale a host or the viewer's toolkit sets.
if [ "${1:-run}" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Making the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
