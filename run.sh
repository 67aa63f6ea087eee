#!/usr/bin/env bash
# Installs what is missing, builds what it runs in a release build (the program and its font;
# ./test.sh and the install build the rest) and starts Quorvane from the folder that holds its
# font. Without a display it runs on a virtual one and saves a screenshot instead.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/scripts/deps.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_WITH_TESTS=OFF >/dev/null
cmake --build build-release --target quorvane oscfnt10
cd build-release/shell
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./quorvane
fi
shot="$PWD/quorvane-screenshot.png"
xvfb-run -a -s "-screen 0 640x480x24" bash -c '
  ./quorvane & pid=$!
  sleep 3
  import -window root "$1" && convert "$1" -bordercolor black -border 1 -trim +repage "$1"
  kill $pid' _ "$shot"
echo "No display here: ran Quorvane on a virtual display for 3 s; screenshot: $shot"
