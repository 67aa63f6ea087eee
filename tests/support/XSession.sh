# A virtual X display (Xvfb) with a window manager (openbox) for the system tests, which
# source this file. Uses $work (a scratch folder with logs/ and home/), $pid (the program under
# test, if any) and $failures, and sets xvfb_pid, wm_pid and DISPLAY. Sourcing it sets the
# test's exit trap, x_session_cleanup: whatever way the test ends, everything it started ends.

# x_session_require NAME TOOL...: exits 77 (skipped) naming the tools that are missing.
x_session_require() {
  local name=$1 tool missing=()
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP $name: missing ${missing[*]} (tools/scripts/deps.sh test installs them)"
    exit 77
  fi
}

# Every X tool the tests call is bounded in time: a window that went away or a display that
# hangs makes the call fail after a while, never the test hang until CTest's limit. A hang
# guard only, a minute, as a busy machine may be slow to take a screenshot.
x_tool_seconds=60
xdotool() { timeout -k 2 "$x_tool_seconds" xdotool "$@"; }
wmctrl() { timeout -k 2 "$x_tool_seconds" wmctrl "$@"; }
xprop() { timeout -k 2 "$x_tool_seconds" xprop "$@"; }
xwininfo() { timeout -k 2 "$x_tool_seconds" xwininfo "$@"; }
import() { timeout -k 2 "$x_tool_seconds" import "$@"; }
convert() { timeout -k 2 "$x_tool_seconds" convert "$@"; }
compare() { timeout -k 2 "$x_tool_seconds" compare "$@"; }

# poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
poll() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}

# x_session_start WIDTHxHEIGHT SECONDS: starts the display and openbox on it, waiting at most
# SECONDS for each; on failure prints what went wrong with its log and returns 1.
x_session_start() {
  local size=$1 limit=$2
  Xvfb -displayfd 3 -screen 0 "${size}x24" -ac -nolisten tcp -noreset \
    3>"$work/display" >"$work/logs/xvfb.log" 2>&1 &
  xvfb_pid=$!
  if ! poll "$limit" x_display_known; then
    echo "FAIL setup: Xvfb did not start"
    cat "$work/logs/xvfb.log"
    return 1
  fi
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  HOME="$work/home" openbox --sm-disable >"$work/logs/openbox.log" 2>&1 &
  wm_pid=$!
  if ! poll "$limit" x_wm_ready; then
    echo "FAIL setup: openbox did not take the display"
    cat "$work/logs/openbox.log"
    return 1
  fi
}
x_display_known() { [ -s "$work/display" ] && grep -q '^[0-9]' "$work/display"; }
x_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# x_session_stop: ends the program under test ($pid, if set) and every other process the test
# started that still runs (a second program, a feeder), then the window manager and the display
# (and with it every window left on it), and waits for them, killing any that does not end
# within a few seconds.
x_session_stop() {
  local p others=()
  for p in $(jobs -p); do
    [ "$p" = "${wm_pid:-}" ] || [ "$p" = "${xvfb_pid:-}" ] || others+=("$p")
  done
  for p in ${pid:-} "${others[@]}"; do kill "$p" 2>/dev/null; done
  for p in ${pid:-} "${others[@]}"; do poll 5 x_gone "$p" || kill -9 "$p" 2>/dev/null; done
  for p in ${wm_pid:-} ${xvfb_pid:-}; do kill "$p" 2>/dev/null; done
  for p in ${wm_pid:-} ${xvfb_pid:-}; do poll 5 x_gone "$p" || kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
}

# x_session_cleanup: the test's exit trap. Closes the pipe the test feeds a program through
# (descriptor 4), ends everything (x_session_stop), and removes $work, or keeps it with its
# screenshots, pictures and logs when a case failed.
x_session_cleanup() {
  exec 4>&- 2>/dev/null
  x_session_stop
  [ -n "${work:-}" ] || return 0
  if [ "${failures:-0}" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "screenshots, pictures and logs kept in $work"
  fi
}
trap x_session_cleanup EXIT
trap 'exit 1' INT TERM
x_gone() { ! kill -0 "$1" 2>/dev/null; }
# x_end PID: ends one process of the test and waits for it, at most a few seconds.
x_end() {
  kill "$1" 2>/dev/null
  poll 5 x_gone "$1" || kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
