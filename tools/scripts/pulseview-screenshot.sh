#!/usr/bin/env bash
# The picture of PulseView with our protocol decoder in docs/captures.md: a few commands of a driver
# (a cursor write, a scroll cut short, an overlay, a memory write) made a sigrok session file by
# quorvane-snap --replay --sr, opened in PulseView on a virtual X display with a session setup
# that adds the decoder quorvane_lcd from sigrok/ and shows seven of the cycles; the window saved.
#
#   tools/scripts/pulseview-screenshot.sh [BUILD_DIR [OUT.png]]   (defaults: build, docs/pulseview-decoder.png)
#
# Needs Xvfb, openbox, xdotool, ImageMagick and PulseView (apt-get install pulseview).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build} out=${2:-docs/pulseview-decoder.png}
cmake --build "$build" --target quorvane-snap >/dev/null
snap=$build/tools/quorvane-snap
# shellcheck source=VirtualDisplay.sh
. tools/scripts/VirtualDisplay.sh
shown() { win=$(xdotool search --onlyvisible --name 'PulseView' 2>/dev/null | tail -n1) && [ -n "$win" ]; }

# 100 ns a write: the bus idles until 100 ns, then a cycle each 100 ns.
printf '%s\n' 'C 46' 'D 80' 'D 26' 'C 44' 'D 00' 'D 00' 'D EF' 'D 80' 'D 25' 'C 5B' 'D 1D' 'C 42' 'D C9' 'D 3C' \
  >"$work/driver.trace"
"$snap" --replay "$work/driver.trace" --sr "$work/driver.sr" 2>/dev/null

# The session setup: the decoder on the channels of its pins' names, every row shown; the view
# from 790 ns (PulseView's own text form of the number: 79e-8 s) at 0.38 ns a pixel, the
# signals low enough for the decoder's four rows to fit.
{
  printf '[General]\ndecode_signals=1\nmeta_objs=0\nviews=1\n\n[decode_signal0]\n'
  channel=0
  for pin in D0 D1 D2 D3 D4 D5 D6 D7 A0 WR CS RD E RW; do
    case $pin in RD | E | RW) ;; *) printf 'channel%d\\assigned_signal_name=%s\n' $channel $pin ;; esac
    printf 'channel%d\\initial_pin_state=2\nchannel%d\\name=%s\n' $channel $channel $pin
    channel=$((channel + 1))
  done
  printf 'channels=14\nconv_options=0\nconversion_type=0\n'
  for class in 0 1 2 3 4 5 6 7 8 9 10; do printf 'decoder0\\ann_class%d\\visible=true\n' $class; done
  printf 'decoder0\\id=quorvane_lcd\ndecoder0\\options=0\n'
  for row in 0 1 2 3; do printf 'decoder0\\row%d\\visible=true\n' $row; done
  printf 'decoder0\\visible=true\ndecoders=1\nenabled=true\nname=Quorvane LCD\n\n[view0]\n'
  printf 'offset=22 serialization::archive 18 0 0 0 0 79 0 0 0 0 0 -8 0 0 6\nscale=3.8e-10\n'
  printf 'v_offset=22\nzero_offset=22 serialization::archive 18 0 0 0 0 0 0 0 0 0 0 0 0 0 6\n'
  for pin in D0 D1 D2 D3 D4 D5 D6 D7 A0 WR CS RD; do printf '%s\\trace_height=24\n' $pin; done
} >"$work/driver.pvs"

virtual_display 1920x720

HOME="$work" XDG_RUNTIME_DIR="$work" SIGROKDECODE_DIR="$PWD/sigrok" \
  pulseview --clean --dont-scan --settings "$work/driver.pvs" "$work/driver.sr" >"$work/pulseview.log" 2>&1 &
pids+=($!)
win=""
wait_for 60 shown
xdotool windowactivate --sync "$win" windowmove --sync "$win" 0 0 windowsize --sync "$win" 1920 720
xdotool mousemove 1910 710
sleep 3  # the decoder runs in PulseView's own thread; seven cycles take it no time
import -window "$win" "$work/window.png"
convert "$work/window.png" -strip -define png:exclude-chunks=date,time "$out"
echo "wrote $out"
