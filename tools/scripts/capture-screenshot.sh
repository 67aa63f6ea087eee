#!/usr/bin/env bash
# The README's picture of quorvane-view on a logic-analyser capture: the example boot screen's
# bus, written as a VCD waveform by quorvane-snap --vcd, opened in the viewer at zoom 3 on a
# virtual X display, the mouse pointer over the logo; the window's client area saved, with the
# capture's time of the last cycle in the status line.
#
#   tools/scripts/capture-screenshot.sh [BUILD_DIR [OUT.png]]     (defaults: build, docs/viewer-capture.png)
#
# Needs Xvfb, openbox, xdotool and ImageMagick (tools/scripts/deps.sh test installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} out=${2:-docs/viewer-capture.png}
cmake --build "$build" --target quorvane-view quorvane-snap boot-screen >/dev/null
snap="$build/tools/quorvane-snap" view="$build/tools/quorvane-view"
work=$(mktemp -d)
pids=()
# The viewer goes first, then the window manager, then the display.
finish() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap finish EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
pids+=($!)
until [ -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do sleep 0.1; done

"$build/examples/boot-screen" >"$work/boot.trace"
"$snap" --replay "$work/boot.trace" --vcd "$work/boot-screen.vcd" 2>/dev/null
"$snap" --replay "$work/boot-screen.vcd" --scale 3 -o "$work/want.png" 2>/dev/null
XDG_RUNTIME_DIR="$work" "$view" --scale 3 "$work/boot-screen.vcd" &
pids+=($!)
win=""
until win=$(xdotool search --onlyvisible --name '^Quorvane viewer' 2>/dev/null | head -n1) && [ -n "$win" ]; do
  sleep 0.1
done
# Wait until the glass shows the whole boot screen, the pointer on the logo's frame.
xdotool mousemove --window "$win" $((1 + 3 * 30 + 1)) $((1 + 3 * 45 + 1))
for _ in $(seq 100); do
  import -silent -window "$win" "png:$work/shot.png"
  convert "$work/shot.png" -crop 960x720+1+1 +repage "png24:$work/glass.png"
  [ "$(compare -metric AE "$work/glass.png" "$work/want.png" null: 2>&1 | awk '{print int($1)}')" = 0 ] && break
  sleep 0.1
done
sleep 0.3  # the status line follows the glass within a repaint
import -silent -window "$win" "png:$out"
echo "wrote $out"
