# A virtual X display (Xvfb) with a window manager (openbox) for the system tests, which
# source this file. Uses $work (a scratch folder with logs/ and home/) and sets xvfb_pid,
# wm_pid and DISPLAY.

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

# x_session_stop: ends the program under test ($pid, if set), the window manager and the display.
x_session_stop() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
}
