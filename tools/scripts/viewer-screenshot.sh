#!/usr/bin/env bash
# The README's pictures of quorvane-view: the example boot screen piped into the viewer at zoom
# 3 on a virtual X display, the mouse pointer over the logo, the window's client area saved.
# "debug" (the default) then opens the bus pane and clicks the pixel under the pointer, so
# that the status tells who drew it and the pane lists the cycles around that one; "plain"
# shows the whole boot screen.
#
#   tools/scripts/viewer-screenshot.sh [BUILD_DIR [OUT.png [debug | plain]]]
#                                       (defaults: build, docs/viewer-debug.png, debug)
#
# Needs Xvfb, openbox, xdotool and ImageMagick (tools/scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} out=${2:-docs/viewer-debug.png} mode=${3:-debug}
cmake --build "$build" --target quorvane-view quorvane-snap boot-screen >/dev/null
# A built tool: in the build folder's tools/, or in the folder of its part there.
tool() {
  local d
  for d in tools tools/cli tools/viewer; do [ -x "$build/$d/$1" ] && { echo "$build/$d/$1"; return; }; done
  echo "no $1 in $build" >&2
  return 1
}
view=$(tool quorvane-view) snap=$(tool quorvane-snap)
work=$(mktemp -d)
pids=()
# The viewer goes first, then the window manager, then the display; one that is gone already
# (or ends by the signal, which wait reports as a failure) does not stop the others going.
finish() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done

"$build/examples/boot-screen" >"$work/boot.trace"
"$snap" --replay "$work/boot.trace" --scale 3 -o "$work/want.png" 2>/dev/null
"$build/examples/boot-screen" | XDG_RUNTIME_DIR="$work" "$view" --scale 3 - &
pids+=($!)
win=""
until win=$(xdotool search --onlyvisible --name '^Quorvane viewer' 2>/dev/null | head -n1) && [ -n "$win" ]; do
  sleep 0.1
done
# The pointer on the logo's frame; then wait until the glass shows the whole boot screen.
xdotool mousemove --window "$win" $((1 + 3 * 30 + 1)) $((1 + 3 * 45 + 1))
for _ in $(seq 100); do
  import -silent -window "$win" "png:$work/shot.png"
  convert "$work/shot.png" -crop 960x720+1+1 +repage "png24:$work/glass.png"
  [ "$(compare -metric AE "$work/glass.png" "$work/want.png" null: 2>&1 | awk '{print int($1)}')" = 0 ] && break
  sleep 0.1
done
if [ "$mode" = debug ]; then
  xdotool key --window "$win" b
  sleep 0.5
  xdotool mousemove --window "$win" $((1 + 3 * 30 + 1)) $((1 + 3 * 45 + 1)) click 1
fi
sleep 0.5  # the status line follows the glass within a repaint
import -silent -window "$win" "png:$out"
echo "wrote $out"
