#!/usr/bin/env bash
# quorvane-view seen from outside: the real viewer on a virtual X display (Xvfb) with a window
# manager (openbox), fed through a pipe as a firmware simulation would feed it, photographed
# and compared with what quorvane-snap --replay draws from the same trace; then fed the same
# trace as a logic analyser's VCD through a pipe, as a live capture.
#
#   ViewerSystemTest.sh TOOL_PATHS
#
# TOOL_PATHS is the build's tests/support/ToolPaths.sh: the built quorvane-view, quorvane-snap
# and a program that prints a bus trace (the example boot screen). One line per case: PASS or FAIL and what
# was seen. Exit status: 0 all passed, 1 a case failed, 77 the X server tools are missing,
# 2 wrong command line.
set -u

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 TOOL_PATHS" >&2
  exit 2
fi
# shellcheck source=support/ToolPaths.sh.in
. "$1"
viewer=$view source_prog=$boot_screen
for f in "$viewer" "$snap" "$source_prog"; do
  [ -x "$f" ] || { echo "not an executable: $f" >&2; exit 2; }
done

# shellcheck source=support/XSession.sh
. "$(dirname "$0")/support/XSession.sh"
x_session_require "viewer system test" Xvfb openbox xdotool wmctrl xprop import convert compare

# Generous limits, hang guards for a busy machine: polling returns as soon as the thing is
# seen, so only a failure waits them out.
appear_timeout=120  # a window, a picture or a line to appear
settle_timeout=60   # the window to answer a key, or to close

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-vst.XXXXXX")
mkdir -p "$work/logs" "$work/pics" "$work/shots" "$work/home" "$work/run"
chmod 700 "$work/run"
failures=0
xvfb_pid="" wm_pid="" pid="" win="" last_diff=""

report() { # OUTCOME NAME DETAILS
  echo "$1 $2: $3"
  [ "$1" = FAIL ] && failures=$((failures + 1))
  return 0
}

# ---------------------------------------------------------------------------------------
# The display and the window manager

x_session_start 1280x1024 "$appear_timeout" || { failures=1; exit 1; }

# ---------------------------------------------------------------------------------------
# Traces and the pictures they must give

"$source_prog" >"$work/full.trace" || { report FAIL setup "the trace program failed"; exit 1; }
total=$(grep -c '^[CD] ' "$work/full.trace")
# The first half of the cycles (up to a line boundary), and the rest.
half=$(grep -n '^[CD] ' "$work/full.trace" | sed -n "$((total / 2))p" | cut -d: -f1)
head -n "$half" "$work/full.trace" >"$work/first.trace"
tail -n +"$((half + 1))" "$work/full.trace" >"$work/rest.trace"

# model NAME TRACE SCALE: quorvane-snap --replay's picture of TRACE at SCALE into pics/NAME.png.
model() {
  "$snap" --replay "$2" --scale "$3" -o "$work/pics/$1.png" 2>"$work/logs/snap-$1.err"
}
model first2 "$work/first.trace" 2 && model full2 "$work/full.trace" 2 && model full3 "$work/full.trace" 3 &&
  model fresh2 /dev/null 2 || { report FAIL setup "quorvane-snap --replay failed: $(cat "$work"/logs/snap-*.err)"; exit 1; }

# ---------------------------------------------------------------------------------------
# The viewer, fed through a pipe that this script holds open

# start_viewer PIPE LOG: starts the viewer at zoom 2 on standard input from the named pipe
# PIPE (made here), in a clean environment (a sanitizer build keeps its options), its output
# into logs/LOG; sets pid and holds the pipe open for writing as descriptor 4.
start_viewer() {
  mkfifo "$work/$1"
  (cd "$work" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
    XDG_RUNTIME_DIR="$work/run" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    "$viewer" --scale 2 - <"$work/$1") >"$work/logs/$2" 2>&1 &
  pid=$!
  exec 4>"$work/$1"
}
start_viewer pipe viewer.log
alive() { kill -0 "$pid" 2>/dev/null; }

title="Quorvane viewer - standard input"
find_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ] && { win=$id; return 0; }
  done
  return 1
}

shot_n=0
# glass_is MODEL SCALE: the window's glass (inside the bevel) equals pics/MODEL.png.
glass_is() {
  shot_n=$((shot_n + 1))
  local shot="$work/shots/$(printf %03d "$shot_n")-$1.png" w=$((320 * $2)) h=$((240 * $2))
  import -silent -window "$win" "png:$shot" 2>/dev/null || { last_diff="no screenshot"; return 1; }
  convert "$shot" -crop "${w}x$h+1+1" +repage "png24:$shot.glass.png" 2>/dev/null
  last_diff=$(compare -metric AE "$shot.glass.png" "$work/pics/$1.png" null: 2>&1 | awk '{print int($1)}')
  [ "$last_diff" = 0 ]
}

# Live: the first half is written, the pipe stays open; the glass must show that half.
live_first_half() {
  cat "$work/first.trace" >&4
  poll "$appear_timeout" find_window || { why="no window titled \"$title\""; return 1; }
  poll "$appear_timeout" glass_is first2 2 || { why="glass differs from the replay of the first half in $last_diff pixels"; return 1; }
  alive || { why="the viewer ended"; return 1; }
  why="window \"$title\"; with the pipe still open, the glass at zoom 2 equals quorvane-snap --replay --scale 2 of the first $((total / 2)) cycles"
}
if live_first_half; then report PASS "live, first half" "$why"; else report FAIL "live, first half" "$why"; fi

# The rest, then the end of input: the whole trace shows, and the window stays.
live_to_the_end() {
  cat "$work/rest.trace" >&4
  exec 4>&-
  poll "$appear_timeout" glass_is full2 2 || { why="glass differs from the replay of the whole trace in $last_diff pixels"; return 1; }
  sleep 1
  alive && find_window || { why="the window went away at the end of input"; return 1; }
  why="glass equals quorvane-snap --replay --scale 2 of all $total cycles; the window stays after the end of input"
}
if live_to_the_end; then report PASS "live, to the end" "$why"; else report FAIL "live, to the end" "$why"; fi

# Home gives a fresh glass, End the whole trace again, Ctrl++ zoom 3.
keys() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1
  xdotool key --window "$win" Home
  poll "$settle_timeout" glass_is fresh2 2 || { why="after Home the glass differs from a fresh one in $last_diff pixels"; return 1; }
  xdotool key --window "$win" End
  poll "$settle_timeout" glass_is full2 2 || { why="after End the glass differs in $last_diff pixels"; return 1; }
  xdotool key --window "$win" ctrl+plus
  poll "$settle_timeout" glass_is full3 3 || { why="after Ctrl++ the glass differs from quorvane-snap --scale 3 in $last_diff pixels"; return 1; }
  why="Home: fresh glass; End: the whole trace; Ctrl++: zoom 3 equals quorvane-snap --replay --scale 3"
}
if keys; then report PASS "keys" "$why"; else report FAIL "keys" "$why"; fi

# Closing the window ends the viewer with status 0.
close_viewer() {
  wmctrl -i -c "$win" 2>/dev/null
  ended() { ! alive; }
  poll "$settle_timeout" ended || { why="still running after the close"; return 1; }
  wait "$pid"
  local status=$?
  pid=""
  [ "$status" -eq 0 ] || { why="exit status $status"; return 1; }
  why="exit status 0"
}
if close_viewer; then report PASS "close" "$why"; else report FAIL "close" "$why"; fi

# ---------------------------------------------------------------------------------------
# A capture live: the same trace as a VCD (quorvane-snap --replay --vcd) through a second pipe,
# in two parts, the first ending just after a time stamp near the middle, so that every write
# whose strobe ended before it has been taken; the glass against quorvane-snap --replay of that
# part, then of all of it; at the end, the end of the stream on standard error.

capture_live() {
  "$snap" --replay "$work/full.trace" --vcd "$work/full.vcd" 2>"$work/logs/snap-vcd.err" ||
    { why="quorvane-snap --vcd failed: $(cat "$work/logs/snap-vcd.err")"; return 1; }
  local lines stamp
  lines=$(wc -l <"$work/full.vcd")
  stamp=$(grep -n '^#' "$work/full.vcd" | awk -F: -v half=$((lines / 2)) '$1 >= half { print $1; exit }')
  head -n "$stamp" "$work/full.vcd" >"$work/first.vcd"
  tail -n +"$((stamp + 1))" "$work/full.vcd" >"$work/rest.vcd"
  model vcdfirst2 "$work/first.vcd" 2 && model vcdfull2 "$work/full.vcd" 2 ||
    { why="quorvane-snap --replay of the VCD failed: $(cat "$work"/logs/snap-vcd*.err)"; return 1; }
  [ -n "$pid" ] && x_end "$pid"  # the first viewer, if its close failed
  start_viewer capture.pipe viewer-capture.log
  cat "$work/first.vcd" >&4
  win=""
  poll "$appear_timeout" find_window || { why="no window titled \"$title\""; return 1; }
  poll "$appear_timeout" glass_is vcdfirst2 2 ||
    { why="glass differs from the replay of the VCD's first part in $last_diff pixels"; return 1; }
  cat "$work/rest.vcd" >&4
  exec 4>&-
  poll "$appear_timeout" glass_is vcdfull2 2 || { why="glass differs from the replay of the VCD in $last_diff pixels"; return 1; }
  said() { grep -q "quorvane-view: standard input: the capture stream ended after " "$work/logs/viewer-capture.log"; }
  poll "$settle_timeout" said || { why="no end of the stream on standard error: $(tail -3 "$work/logs/viewer-capture.log")"; return 1; }
  alive && find_window || { why="the window went away at the end of the stream"; return 1; }
  why="a VCD through a pipe: the glass equals quorvane-snap --replay of the part arrived (to line $stamp of $lines), then of the whole; $(grep -o 'the capture stream ended.*' "$work/logs/viewer-capture.log")"
}
if capture_live; then report PASS "capture live" "$why"; else report FAIL "capture live" "$why"; fi
[ -n "$pid" ] && x_end "$pid"
pid=""

echo "viewer system test: $failures failed, $SECONDS s"
[ "$failures" -eq 0 ]
