#!/usr/bin/env bash
# Installs the Debian packages that are missing for the given purpose: "run" or "test".
# A set-up machine skips the install entirely.
set -euo pipefail

packages=(cmake ninja-build gcc g++ pkg-config qt6-base-dev libpng-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
          xvfb xauth x11-utils imagemagick help2man dpkg-dev libsigrok-dev libzip-dev)
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev openbox xdotool wmctrl clang clang-format libclang-rt-dev llvm man-db sigrok-cli)
fi

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
