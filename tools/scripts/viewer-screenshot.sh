#!/usr/bin/env bash
# The README's pictures of quorvane-view: the example boot screen piped into the viewer at zoom
# 3 on a virtual X display, the mouse pointer over the logo, the window's client area saved.
# "debug" (the default) then opens the bus pane and clicks the pixel under the pointer, so
# that the status tells who drew it and the pane lists the cycles around that one; "plain"
# shows the whole boot screen; "capture" opens the boot screen's bus written as a VCD
# waveform by quorvane-snap --vcd, with the capture's time of the last cycle in the status.
#
#   tools/scripts/viewer-screenshot.sh [BUILD_DIR [OUT.png [debug | plain | capture]]]
#                                       (defaults: build, docs/viewer-debug.png, debug)
#
# Needs Xvfb, openbox, xdotool and ImageMagick (tools/scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} out=${2:-docs/viewer-debug.png} mode=${3:-debug}
cmake --build "$build" --target quorvane-view quorvane-snap boot-screen >/dev/null
view=$build/tools/quorvane-view snap=$build/tools/quorvane-snap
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
# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; gives up after SECONDS.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "gave up waiting for: $*" >&2; return 1; }
    sleep 0.1
  done
}
display_known() { [ -s "$work/display" ]; }
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
viewer_shown() { win=$(xdotool search --onlyvisible --name '^Quorvane viewer' 2>/dev/null | head -n1) && [ -n "$win" ]; }

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
wait_for 30 display_known
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
wait_for 30 wm_ready

"$build/examples/boot-screen" >"$work/boot.trace"
"$snap" --replay "$work/boot.trace" --scale 3 -o "$work/want.png" 2>/dev/null
if [ "$mode" = capture ]; then
  "$snap" --replay "$work/boot.trace" --vcd "$work/boot-screen.vcd" 2>/dev/null
  XDG_RUNTIME_DIR="$work" "$view" --scale 3 "$work/boot-screen.vcd" &
else
  "$build/examples/boot-screen" | XDG_RUNTIME_DIR="$work" "$view" --scale 3 - &
fi
pids+=($!)
win=""
wait_for 60 viewer_shown
# The pointer on the logo's frame; then wait until the glass shows the whole boot screen.
timeout 20 xdotool mousemove --window "$win" $((1 + 3 * 30 + 1)) $((1 + 3 * 45 + 1))
for _ in $(seq 100); do
  timeout 20 import -silent -window "$win" "png:$work/shot.png"
  convert "$work/shot.png" -crop 960x720+1+1 +repage "png24:$work/glass.png"
  [ "$(compare -metric AE "$work/glass.png" "$work/want.png" null: 2>&1 | awk '{print int($1)}')" = 0 ] && break
  sleep 0.1
done
if [ "$mode" = debug ]; then
  timeout 20 xdotool key --window "$win" b
  sleep 0.5
  timeout 20 xdotool mousemove --window "$win" $((1 + 3 * 30 + 1)) $((1 + 3 * 45 + 1)) click 1
fi
sleep 0.5  # the status line follows the glass within a repaint
timeout 20 import -silent -window "$win" "png:$out"
echo "wrote $out"
