#!/usr/bin/env bash
# The pictures of quorvane-view in docs/viewer.md and docs/captures.md: the example boot screen piped into the viewer at zoom
# 3 on a virtual X display, the mouse pointer over the logo, the window's client area saved.
# "debug" (the default) then opens the bus pane and clicks the pixel under the pointer, so
# that the status tells who drew it and the pane lists the cycles around that one; "plain"
# shows the whole boot screen; "capture" opens the boot screen's bus written as a VCD
# waveform by quorvane-snap --vcd, with the capture's time of the last cycle in the status;
# "two-layers" shows examples/two-layers.trace, a driver's 240 x 128 screen of text and
# graphics, with the bus pane open and the story of a dot of a CG RAM character.
#
#   tools/scripts/viewer-screenshot.sh [BUILD_DIR [OUT.png [debug | plain | capture | two-layers]]]
#                                       (defaults: build, docs/viewer-debug.png, debug)
#
# Needs Xvfb, openbox, xdotool and ImageMagick (tools/scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} out=${2:-docs/viewer-debug.png} mode=${3:-debug}
cmake --build "$build" --target quorvane-view quorvane-snap boot-screen >/dev/null
view=$build/tools/quorvane-view snap=$build/tools/quorvane-snap
# shellcheck source=VirtualDisplay.sh
. tools/scripts/VirtualDisplay.sh
viewer_shown() { win=$(xdotool search --onlyvisible --name '^Quorvane viewer' 2>/dev/null | head -n1) && [ -n "$win" ]; }

virtual_display 1920x1200

# The glass as the viewer should show it, and where the pointer goes: a dot of the logo's frame,
# or of the two-layer screen's own character.
if [ "$mode" = two-layers ]; then
  cp examples/two-layers.trace "$work/boot.trace"
  dot_x=147 dot_y=40 size=720x384
else
  "$build/examples/boot-screen" >"$work/boot.trace"
  dot_x=30 dot_y=45 size=960x720
fi
"$snap" --replay "$work/boot.trace" --scale 3 -o "$work/want.png" 2>/dev/null
if [ "$mode" = capture ]; then
  "$snap" --replay "$work/boot.trace" --vcd "$work/boot-screen.vcd" 2>/dev/null
  XDG_RUNTIME_DIR="$work" "$view" --scale 3 "$work/boot-screen.vcd" &
elif [ "$mode" = two-layers ]; then
  XDG_RUNTIME_DIR="$work" "$view" --scale 3 "$work/boot.trace" &
else
  "$build/examples/boot-screen" | XDG_RUNTIME_DIR="$work" "$view" --scale 3 - &
fi
pids+=($!)
win=""
wait_for 60 viewer_shown
# The pointer on the logo's frame; then wait until the glass shows the whole boot screen.
timeout 20 xdotool mousemove --window "$win" $((1 + 3 * dot_x + 1)) $((1 + 3 * dot_y + 1))
for _ in $(seq 100); do
  timeout 20 import -silent -window "$win" "png:$work/shot.png"
  convert "$work/shot.png" -crop "$size+1+1" +repage "png24:$work/glass.png"
  [ "$(compare -metric AE "$work/glass.png" "$work/want.png" null: 2>&1 | awk '{print int($1)}')" = 0 ] && break
  sleep 0.1
done
if [ "$mode" = debug ] || [ "$mode" = two-layers ]; then
  timeout 20 xdotool key --window "$win" b
  sleep 0.5
  timeout 20 xdotool mousemove --window "$win" $((1 + 3 * dot_x + 1)) $((1 + 3 * dot_y + 1)) click 1
fi
sleep 0.5  # the status line follows the glass within a repaint
timeout 20 import -silent -window "$win" "png:$out"
echo "wrote $out"
