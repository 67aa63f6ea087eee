#!/usr/bin/env bash
# The program built for Windows, seen from outside on a virtual X display (Xvfb) with a window
# manager (openbox), run by wine, as tests/WindowSystemTest.sh sees the Linux program: the
# window's title, client size and place, its glass against quorvane-snap's picture of the same
# start outside the trace area with RUN shown and hidden, the lowered bevel, and the exit status
# on close; a start without a font: the error box alone, then the trace alone, and status 0; a
# start at 144 dots per inch: the same glass, every LCD pixel 2 x 2 device pixels. Last, the
# frames per second the program keeps there, as quorvane-fps measures them: printed, not
# asserted.
#
#   ProgramWindowTest.sh EMULATOR PROGRAM FPS_PROBE FONT SNAP
#
# EMULATOR runs a Windows program (wine; empty where the programs run as they are); PROGRAM is
# quorvane.exe, FPS_PROBE quorvane-fps.exe, FONT the built oscfnt10.fnt, SNAP quorvane-snap.exe.
# Wine takes its prefix from WINEPREFIX. One line per case: PASS, FAIL or SKIP and what was
# seen. Exit status: 0 all passed, 1 a case failed, 77 the X tools are missing, 2 wrong command
# line.
# shellcheck source-path=SCRIPTDIR
set -u

if [ $# -ne 5 ]; then
  echo "usage: $0 EMULATOR PROGRAM FPS_PROBE FONT SNAP" >&2
  exit 2
fi
emulator=$1 prog=$2 probe=$3 font=$4 snap=$5
for f in "$prog" "$probe" "$snap" "$font"; do
  [ -f "$f" ] || { echo "no such file: $f" >&2; exit 2; }
done
runner=()
[ -n "$emulator" ] && runner=("$emulator")
support=$(dirname "$0")/../support

# shellcheck source=../support/XSession.sh
. "$support/XSession.sh"
x_session_require "Windows program window test" Xvfb openbox xdotool wmctrl xwininfo xprop import convert compare

# Hang guards for a busy machine: polling returns as soon as the thing is seen.
appear_timeout=120 settle_timeout=60
client_w=322 client_h=242

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wpt.XXXXXX")
mkdir -p "$work/logs" "$work/pics" "$work/shots" "$work/home"
failures=0
xvfb_pid="" wm_pid="" pid="" win=""
gx="?" gy="?" gw="?" gh="?" gmap="?" status="?" centre_seen="" bevel_seen="" last_diff=""

x_session_start 1024x768 "$appear_timeout" || { failures=1; exit 1; }
# A wine server of the prefix still up from a test just before (its processes run without a
# display) keeps its desktop there, and this test's windows would never show on this display:
# it is ended, so that the program's start brings up a server and a desktop on this one. The
# test runs alone, so nothing else of the prefix is running.
if [ -n "$emulator" ]; then
  timeout -k 2 30 wineserver -k 2>/dev/null
  timeout -k 2 60 wineserver -w 2>/dev/null
fi
read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')
# shellcheck source=../support/GlassShots.sh
. "$support/GlassShots.sh"

report() { # OUTCOME NAME DETAILS
  echo "$1 $2: $3"
  [ "$1" = FAIL ] && failures=$((failures + 1))
  return 0
}

# launch DIR: starts the program in DIR; sets pid and log.
launch() {
  log="$work/logs/$(basename "$1").log"
  (cd "$1" && exec "${runner[@]}" "$prog") >"$log" 2>&1 &
  pid=$!
}
ended() { ! kill -0 "$pid" 2>/dev/null; }

# The visible windows on the display titled exactly TITLE (the display is this test's own).
windows_titled() {
  local id
  for id in $(xdotool search --all --onlyvisible --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
}
# Sets win to the one visible window titled TITLE, if there is exactly one.
find_window() {
  local ids
  ids=$(windows_titled "$1")
  [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -eq 1 ] && win=$ids
}

# A start with the font: the window, its place, its glass and bevel; then its close.
normal_dir=$(mktemp -d "$work/normal.XXXX")
cp "$font" "$normal_dir/oscfnt10.fnt"
if ! model normal "$normal_dir" "${runner[@]}" || [ "$model_status" -ne 0 ]; then
  report FAIL setup "quorvane-snap could not draw the glass for the real font (status $model_status)"
  exit 1
fi
normal_on=$model_on normal_off=$model_off
normal_start() {
  launch "$normal_dir"
  poll "$appear_timeout" find_window Quorvane || { why="no single window titled Quorvane appeared"; return 1; }
  [ -z "$(windows_titled quorvane)" ] || { why="an error box is shown"; return 1; }
  poll "$settle_timeout" client_is $client_w $client_h || { why="client area ${gw}x$gh ($gmap)"; return 1; }
  poll "$settle_timeout" centred || { why="not centred: $centre_seen"; return 1; }
  glass_matches both start || { why="glass: $last_diff (RUN shown seen: $seen_on, hidden seen: $seen_off)"; return 1; }
  bevel_lowered "$shot" || { why="bevel: $bevel_seen"; return 1; }
  why="client area ${gw}x$gh, $centre_seen; glass equals quorvane-snap's outside the trace, RUN blinking, $black trace pixels; lowered bevel ($bevel_seen)"
}
if normal_start; then report PASS "normal start" "$why"; else report FAIL "normal start" "$why"; fi
close_normal() {
  if [ -z "$pid" ] || ended; then
    why="the process had already ended"
    return 1
  fi
  close_window || { why="still running ${settle_timeout}s after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="exit status $status"; return 1; }
  why="exit status 0"
}
if close_normal; then report PASS "close" "$why"; else report FAIL "close" "$why"; fi
if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi

# A start without a font: the error box titled with the program's name, alone; Return closes it
# and the main window shows the trace alone; closed, the program ends with status 0.
missing_font() {
  local dir
  dir=$(mktemp -d "$work/missing.XXXX")
  model missing "$dir" "${runner[@]}" || { why="quorvane-snap wrote no picture"; return 1; }
  [ "$model_status" -eq 3 ] || { why="quorvane-snap: status $model_status, \"$model_message\""; return 1; }
  launch "$dir"
  first_window() { [ -n "$(windows_titled quorvane)" ] || [ -n "$(windows_titled Quorvane)" ]; }
  poll "$appear_timeout" first_window || { why="no window appeared"; return 1; }
  find_window quorvane || { why="the main window came up without an error box"; return 1; }
  local box=$win
  [ -z "$(windows_titled Quorvane)" ] || { why="the main window is shown with the error box"; return 1; }
  # The box's text cannot be read from outside: quorvane-snap's message for the same read
  # stands for it.
  local saw="error box \"quorvane\" alone (quorvane-snap: \"$model_message\")"
  take_shot box
  xdotool windowactivate --sync "$box" >/dev/null 2>&1
  xdotool key --clearmodifiers Return
  box_gone() { [ -z "$(windows_titled quorvane)" ]; }
  poll "$settle_timeout" box_gone || { why="$saw; the box did not close on Return"; return 1; }
  poll "$appear_timeout" find_window Quorvane || { why="$saw; no main window after OK"; return 1; }
  poll "$settle_timeout" client_is $client_w $client_h || { why="$saw; client area ${gw}x$gh"; return 1; }
  poll "$settle_timeout" centred || { why="$saw; not centred: $centre_seen"; return 1; }
  glass_matches one missing || { why="$saw; glass is not the trace alone: $last_diff"; return 1; }
  close_window || { why="$saw; still running after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="$saw; exit status $status"; return 1; }
  why="$saw, then the trace alone ($black pixels); exit 0"
}
if missing_font; then report PASS "font missing" "$why"; else report FAIL "font missing" "$why"; fi
if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi

# At 144 dots per inch, 1.5 times 96, the window grows by the ratio rounded to a whole number,
# 2, as on Linux: a 644 x 484 client area, the bevel 2 device pixels wide and every LCD pixel
# 2 x 2 of them. The density is a setting of wine's prefix: it is made in a copy of the prefix,
# whose wine server ends with the test and which goes with it, whatever way the test ends. (A
# copy of hard links would not do: the wine server writes the registry's files in place.)
dense_prefix=""
end_dense_prefix() {
  if [ -n "$dense_prefix" ]; then
    WINEPREFIX=$dense_prefix timeout -k 2 30 wineserver -k 2>/dev/null
    rm -rf "$dense_prefix"
    dense_prefix=""
  fi
  return 0
}
trap 'end_dense_prefix; x_session_cleanup' EXIT
# Whether the screenshot of $win is whole 2 x 2 blocks whose glass, halved, equals the model
# outside the trace area, with a trace in it. Sets shot, blocks, last_diff, black.
dense_glass() {
  take_shot dense || return 1
  local half=$work/shots/half.png on off
  convert "$shot" -sample 50% "png24:$half" && convert "$half" -sample 200% "png24:$work/shots/back.png" || return 1
  blocks=$(pixels_differing "$shot" "$work/shots/back.png")
  static_part "$half" +1+1 "$work/shots/static.png"
  on=$(pixels_differing "$work/shots/static.png" "$model_on")
  off=$(pixels_differing "$work/shots/static.png" "$model_off")
  black=$(trace_pixels "$half")
  last_diff="$blocks pixels off the 2 x 2 blocks; halved, $on pixels differ from the picture with RUN shown, $off with it hidden, $black trace pixels"
  [ "$blocks" = 0 ] && [ "$black" -gt 0 ] && { [ "$on" = 0 ] || [ "$off" = 0 ]; }
}
dense_start() {
  local prefix=${WINEPREFIX:-$HOME/.wine}
  if [ -z "$emulator" ] || [ ! -f "$prefix/user.reg" ]; then
    skip_why="the density is set in wine's prefix, and there is none ($prefix)"
    return 2
  fi
  dense_prefix=$work/wine-dense
  cp -a "$prefix" "$dense_prefix" || { why="the wine prefix could not be copied"; return 1; }
  local WINEPREFIX=$dense_prefix
  export WINEPREFIX
  "$emulator" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >"$work/logs/reg.log" 2>&1 ||
    { why="wine reg could not set the density: $(head -c 200 "$work/logs/reg.log")"; return 1; }
  timeout -k 2 60 wineserver -w  # the setting is read when the wine server starts
  model_on=$normal_on model_off=$normal_off
  launch "$normal_dir"
  poll "$appear_timeout" find_window Quorvane || { why="no single window titled Quorvane appeared"; return 1; }
  poll "$settle_timeout" client_is $((2 * client_w)) $((2 * client_h)) || { why="client area ${gw}x$gh"; return 1; }
  poll "$appear_timeout" dense_glass || { why="glass: $last_diff"; return 1; }
  convert "$shot" -sample 50% "png24:$work/shots/half.png"
  bevel_lowered "$work/shots/half.png" || { why="bevel, halved: $bevel_seen"; return 1; }
  close_window || { why="still running after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="exit status $status"; return 1; }
  why="client area ${gw}x$gh, every pixel in a 2 x 2 block; halved, the glass equals quorvane-snap's outside the trace ($black trace pixels) and the bevel is lowered; exit 0"
}
dense_start
case $? in
  0) report PASS "144 dots per inch" "$why" ;;
  2) report SKIP "144 dots per inch" "$skip_why" ;;
  *) report FAIL "144 dots per inch" "$why" ;;
esac
if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi
end_dense_prefix

# The pace the program keeps here: its timer asks for a frame every millisecond.
(cd "$normal_dir" && exec timeout -k 2 120 "${runner[@]}" "$probe" 1000 5000) >"$work/logs/fps.log" 2>&1
fps=$(sed -n 's/^frames_per_second=//p' "$work/logs/fps.log" | tr -d '\r')
echo "frames per second under ${emulator:-Windows}: ${fps:-not measured ($(head -c 200 "$work/logs/fps.log"))}"

echo "Windows program window test: $failures failed, $SECONDS s"
[ "$failures" -eq 0 ]
