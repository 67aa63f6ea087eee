# What the screenshot scripts share, sourced by them: a scratch folder ($work), the processes
# they start ($pids, ended last first with the folder at exit), a bounded wait, and a virtual X
# display with a window manager.

work=$(mktemp -d)
pids=()
# The program goes first, then the window manager, then the display; one that is gone already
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

# virtual_display WIDTHxHEIGHT: Xvfb of that size and openbox on it; sets DISPLAY.
virtual_display() {
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  wait_for 30 display_known
  export DISPLAY=":$(head -n1 "$work/display")"
  HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  wait_for 30 wm_ready
}
