#!/usr/bin/env bash
# Quorvane seen from outside: the real program on a virtual X display (Xvfb) with a window
# manager (openbox), driven and photographed the way a person would use it. Every start runs in
# a fresh scratch directory that holds the font variant under test.
#
#   WindowSystemTest.sh TOOL_PATHS [LAUNCHER]
#
# TOOL_PATHS is the build's tests/support/ToolPaths.sh: the built quorvane, the built
# oscfnt10.fnt and the built quorvane-snap, which draws the glass that each start must show. LAUNCHER, if given, is
# bin/quorvane of a staged install of the built program: it is started as a user starts the
# installed program, from a folder with and without a font of its own. One line per case:
# PASS, FAIL or SKIP and what was seen. Exit status: 0 all passed (or skipped), 1 a case
# failed, 77 the X server tools are missing, 2 wrong command line.
set -u

if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -f "$1" ]; then
  echo "usage: $0 TOOL_PATHS [LAUNCHER]" >&2
  exit 2
fi
# shellcheck source=support/ToolPaths.sh.in
. "$1"
prog=$program launcher=${2:+$(realpath "$2")}
for f in "$prog" "$snap" ${launcher:+"$launcher"}; do
  [ -x "$f" ] || { echo "not an executable: $f" >&2; exit 2; }
done
[ -f "$font" ] || { echo "no font file: $font" >&2; exit 2; }

# shellcheck source=support/XSession.sh
. "$(dirname "$0")/support/XSession.sh"
x_session_require "window system test" Xvfb openbox xdotool wmctrl xwininfo xprop import convert compare

# Generous limits, hang guards for a busy machine: polling returns as soon as the thing is
# seen, so only a failure waits them out.
appear_timeout=120  # a window, a process or a picture to appear
settle_timeout=60   # a window to take a size or a state asked of it

# Geometry of the window: the client area is the panel, the glass lies inside its one-pixel
# bevel; the trace moves in glass columns 1..256, rows 20..220.
client_w=322 client_h=242
lcd_bg='#C1E741'

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-wst.XXXXXX")
chmod 755 "$work"
mkdir -p "$work/logs" "$work/pics" "$work/shots" "$work/home"
failures=0
xvfb_pid="" wm_pid="" pid="" win=""
gx="?" gy="?" gw="?" gh="?" gmap="?" status="?"
centre_seen="frame extents unknown" bevel_seen="" last_diff="" seen_on=0 seen_off=0 black=0

# ---------------------------------------------------------------------------------------
# The display and the window manager

x_session_start 1024x768 "$appear_timeout" || { failures=1; exit 1; }
read -r screen_w screen_h < <(xwininfo -root | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}')

# As root, file permissions do not stop reading; the unreadable font needs an ordinary user.
unprivileged=()
if [ "$(id -u)" -eq 0 ]; then
  unprivileged=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  if ! command -v setpriv >/dev/null 2>&1 ||
    ! "${unprivileged[@]}" test -x "$prog" -a -x "$snap" 2>/dev/null; then
    unprivileged=(cannot)
  fi
fi

# ---------------------------------------------------------------------------------------
# The program

# launch DIR [RUNNER...]: starts the program in DIR; sets pid and log.
launch() {
  local dir=$1
  shift
  local runtime
  runtime="$work/run-$(basename "$dir")"
  mkdir -m 700 "$runtime"
  [ $# -gt 0 ] && chown nobody "$runtime"
  log="$work/logs/$(basename "$dir").log"
  # A clean environment, but a sanitizer build keeps the options it was started with.
  local keep=() name
  for name in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
    [ -n "${!name:-}" ] && keep+=("$name=${!name}")
  done
  (cd "$dir" && exec env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
    XDG_RUNTIME_DIR="$runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=0 \
    "${keep[@]}" "$@" "$prog") >"$log" 2>&1 &
  pid=$!
}

alive() { kill -0 "$pid" 2>/dev/null; }
ended() { ! alive; }

# Visible top-level windows of the running program titled exactly TITLE.
windows_titled() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ] && echo "$id"
  done
}
visible_windows() { xdotool search --all --onlyvisible --pid "$pid" --name '' 2>/dev/null; }

# Sets win to the one visible window titled TITLE, if there is exactly one.
find_window() {
  local ids
  ids=$(windows_titled "$1")
  [ -n "$ids" ] && [ "$(wc -l <<<"$ids")" -eq 1 ] && win=$ids
}

# The client area larger than the program's (geometry: support/GlassShots.sh).
client_larger() { geometry && [ "$gw" -gt "$client_w" ] && [ "$gh" -gt "$client_h" ] && [ "$gmap" = IsViewable ]; }

# Everything in a directory, with sizes, times and modes, for the before/after comparison.
listing() { (cd "$1" && find . -printf '%p %y %s %m %T@\n' | sort); }

# ---------------------------------------------------------------------------------------
# Pictures: the client area, the glass outside the trace area, the model and the bevel
# shellcheck source=support/GlassShots.sh
. "$(dirname "$0")/support/GlassShots.sh"

# ---------------------------------------------------------------------------------------
# Cases

report() { # OUTCOME NAME DETAILS
  echo "$1 $2: $3"
  [ "$1" = FAIL ] && failures=$((failures + 1))
  return 0
}

normal_dir=$(mktemp -d "$work/normal.XXXX")
cp "$font" "$normal_dir/oscfnt10.fnt"
if ! model normal "$normal_dir" || [ "$model_status" -ne 0 ]; then
  report FAIL setup "quorvane-snap could not draw the glass for the real font (status $model_status)"
  exit 1
fi
before=$(listing "$normal_dir")
launch "$normal_dir"
started=$SECONDS

# Normal start.
normal_start() {
  poll "$appear_timeout" find_window Quorvane || { why="no window titled Quorvane appeared"; return 1; }
  local all
  all=$(visible_windows | wc -l)
  [ "$all" -eq 1 ] || { why="$all visible windows, expected only the main one"; return 1; }
  poll "$settle_timeout" client_is $client_w $client_h || { why="client area ${gw}x$gh"; return 1; }
  poll "$settle_timeout" centred || { why="not centred: $centre_seen"; return 1; }
  glass_matches both start || { why="glass: $last_diff (RUN shown seen: $seen_on, hidden seen: $seen_off)"; return 1; }
  bevel_lowered "$shot" || { why="bevel: $bevel_seen"; return 1; }
  [ -z "$(windows_titled quorvane)" ] || { why="an error box is shown"; return 1; }
  why="window ${gw}x$gh at $gx,$gy, $centre_seen; glass equals quorvane-snap outside the trace, RUN blinking, $black trace pixels; lowered bevel"
}
if normal_start; then report PASS "normal start" "$why"; else report FAIL "normal start" "$why"; fi

# Minimise while running, then restore: the trace went on and the picture is current.
minimise_restore() {
  take_shot before-minimise
  local before_shot=$shot
  trace_part "$before_shot" "$work/shots/trace-before.png"
  xdotool windowminimize --sync "$win" 2>/dev/null
  iconic() { xprop -id "$win" WM_STATE 2>/dev/null | grep -q Iconic; }
  poll "$settle_timeout" iconic || { why="window did not minimise"; return 1; }
  sleep 1  # minimised for a while: the trace goes on meanwhile
  alive || { why="process ended while minimised"; return 1; }
  wmctrl -i -a "$win"
  poll "$settle_timeout" client_is $client_w $client_h || { why="not restored: ${gw}x$gh $gmap"; return 1; }
  glass_matches one restored || { why="after restore: $last_diff"; return 1; }
  # The trace moved on from the picture before minimising, however slowly a busy machine runs it.
  local moved=0
  trace_moved() {
    take_shot restored-trace && trace_part "$shot" "$work/shots/trace-after.png" &&
      moved=$(pixels_differing "$work/shots/trace-before.png" "$work/shots/trace-after.png") && [ "$moved" -gt 0 ]
  }
  poll "$appear_timeout" trace_moved || { why="the trace area is the same as before minimising"; return 1; }
  alive || { why="process ended"; return 1; }
  why="restored ${gw}x$gh, static glass equal, $black trace pixels, $moved trace-area pixels changed since before minimising, process alive"
}
if minimise_restore; then report PASS "minimise and restore" "$why"; else report FAIL "minimise and restore" "$why"; fi

# Maximise and restore: the LCD keeps its size at the top-left, the face colour around it.
maximise_restore() {
  wmctrl -i -r "$win" -b add,maximized_vert,maximized_horz
  poll "$settle_timeout" client_larger || { why="did not maximise: ${gw}x$gh"; return 1; }
  local big_w=$gw big_h=$gh face right bottom
  glass_matches one maximised || { why="maximised, LCD at the top-left: $last_diff"; return 1; }
  # Everything outside the panel in one colour, not the LCD's.
  right=$(convert "$shot" -crop "$((big_w - client_w))x${big_h}+${client_w}+0" +repage -format '%k %[hex:p{0,0}]' info:)
  bottom=$(convert "$shot" -crop "${client_w}x$((big_h - client_h))+0+${client_h}" +repage -format '%k %[hex:p{0,0}]' info:)
  if [ "$right" != "$bottom" ] || [ "${right%% *}" != 1 ]; then
    why="around the panel: right of it $right, below it $bottom (colours, first)"
    return 1
  fi
  face=${right#* }
  [ "#$face" != "$lcd_bg" ] || { why="the LCD colour fills the maximised window"; return 1; }
  bevel_lowered "$shot" || { why="maximised, bevel: $bevel_seen"; return 1; }
  wmctrl -i -r "$win" -b remove,maximized_vert,maximized_horz
  poll "$settle_timeout" client_is $client_w $client_h || { why="after restore ${gw}x$gh"; return 1; }
  glass_matches one unmaximised || { why="after restore: $last_diff"; return 1; }
  why="maximised ${big_w}x$big_h with the LCD 322x242 at the top-left and face colour #$face around it; restored ${gw}x$gh"
}
if maximise_restore; then report PASS "maximise and restore" "$why"; else report FAIL "maximise and restore" "$why"; fi

# wm_handled: returns once the window manager has handled every request made of it before: it
# takes them in order, so a state asked of $win after them shows only once they are done. The
# state asked (kept above the others) is taken back.
wm_handled() {
  above() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; }
  not_above() { ! above; }
  wmctrl -i -r "$win" -b add,above && poll "$settle_timeout" above &&
    wmctrl -i -r "$win" -b remove,above && poll "$settle_timeout" not_above
}

# Resizing by the frame is refused: the window goes back to its one size.
resize_refused() {
  xdotool windowsize "$win" 500 400 2>/dev/null
  # Watch for the size asked for; the window may refuse it at once or take it and go back.
  local took=no
  if poll 2 client_is 500 400; then took=yes; fi
  # Before the resize has been handled the old size would pass for one taken back.
  wm_handled || { why="the window manager did not take a state asked after the resize"; return 1; }
  poll "$settle_timeout" client_is $client_w $client_h || { why="client area stayed ${gw}x$gh"; return 1; }
  sleep 0.5
  client_is $client_w $client_h || { why="client area ${gw}x$gh half a second later"; return 1; }
  glass_matches one resized || { why="after the resize: $last_diff"; return 1; }
  why="asked for 500x400 (taken for a moment: $took), client area back to ${gw}x$gh, glass equal"
}
if resize_refused; then report PASS "resize by the frame" "$why"; else report FAIL "resize by the frame" "$why"; fi

# Closing the window through the window manager ends the program with status 0; nothing
# was written to the working directory.
close_normal() {
  alive || { why="the process had already ended"; return 1; }
  close_window || { why="still running ${settle_timeout}s after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="exit status $status"; return 1; }
  [ "$(listing "$normal_dir")" = "$before" ] || { why="the working directory changed: $(diff <(echo "$before") <(listing "$normal_dir") | tr '\n' ' ')"; return 1; }
  why="exit status 0 after $((SECONDS - started)) s running, working directory unchanged"
}
if close_normal; then report PASS "close" "$why"; else report FAIL "close" "$why"; fi
if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi

# Font faults. Each: the font variant, and the message of the error box it must bring up
# (none: no box). A start whose font cannot be read shows the trace alone.
make_font() { # VARIANT DIR
  local f="$2/oscfnt10.fnt"
  case $1 in
    missing) ;;
    unreadable) cp "$font" "$f" && chmod 000 "$f" ;;
    directory) mkdir "$f" ;;
    empty) : >"$f" ;;
    one-byte) head -c 1 "$font" >"$f" ;;
    # The real font, cut at or padded with 0xFF to the length named: only the first 2038
    # bytes are read, the rest is ignored.
    *-bytes)
      local n=${1%-bytes}
      head -c "$n" "$font" >"$f"
      local have
      have=$(stat -c %s "$f")
      [ "$have" -lt "$n" ] && head -c $((n - have)) /dev/zero | tr '\0' '\377' >>"$f"
      ;;
  esac
}

font_case() { # VARIANT MESSAGE [TOOL_MESSAGE]: the box's message, and the tool's where it differs
  local variant=$1 message=$2 tool_message=${3:-$2} dir runner=()
  dir=$(mktemp -d "$work/$variant.XXXX")
  chmod 755 "$dir"
  make_font "$variant" "$dir"
  if [ "$variant" = unreadable ] && [ ${#unprivileged[@]} -gt 0 ]; then
    if [ "${unprivileged[0]}" = cannot ]; then
      skip_why="running as root, and the programs cannot be run as user nobody (setpriv missing, or no access to the build)"
      return 2
    fi
    runner=("${unprivileged[@]}")
    chown nobody "$dir"
  fi
  # The headless tool reads the font as the program does: its status and message (after the
  # file's name) tell that the variant is the fault it is meant to be.
  model "$variant" "$dir" "${runner[@]}" || { why="quorvane-snap wrote no picture"; return 1; }
  if [ -n "$message" ]; then
    if [ "$model_status" -ne 3 ] || [ "$model_message" != "oscfnt10.fnt: $tool_message" ]; then
      why="quorvane-snap: status $model_status, \"$model_message\", expected 3 and \"oscfnt10.fnt: $tool_message\""
      return 1
    fi
  else
    [ "$model_status" -eq 0 ] || { why="quorvane-snap: status $model_status, \"$model_message\""; return 1; }
  fi
  local before saw=""
  before=$(listing "$dir")
  launch "$dir" "${runner[@]}"

  # The first window: the error box titled with the program's name, or the main window.
  first_window() { [ -n "$(windows_titled quorvane)" ] || [ -n "$(windows_titled Quorvane)" ]; }
  poll "$appear_timeout" first_window || { why="no window appeared"; return 1; }
  if [ -n "$message" ]; then
    find_window quorvane || { why="the main window came up without an error box"; return 1; }
    local box=$win
    [ -z "$(windows_titled Quorvane)" ] || { why="the main window is shown with the error box"; return 1; }
    [ "$(visible_windows | wc -l)" -eq 1 ] || { why="more than one window with the error box"; return 1; }
    # The box's text cannot be read from outside; its title and that it stands alone can.
    saw="error box \"quorvane\" alone, main window not shown yet (\"$message\" from the same read)"
    xdotool windowactivate --sync "$box" >/dev/null 2>&1
    xdotool key --clearmodifiers Return
    box_gone() { [ -z "$(windows_titled quorvane)" ]; }
    poll "$settle_timeout" box_gone || { why="$saw; the box did not close on Return"; return 1; }
    poll "$appear_timeout" find_window Quorvane || { why="$saw; no main window after OK"; return 1; }
  else
    find_window Quorvane || { why="an error box appeared: $(windows_titled quorvane)"; return 1; }
    saw="no error box"
  fi
  poll "$settle_timeout" client_is $client_w $client_h || { why="$saw; client area ${gw}x$gh"; return 1; }
  poll "$settle_timeout" centred || { why="$saw; not centred: $centre_seen"; return 1; }
  if [ -n "$message" ]; then
    glass_matches one "$variant" || { why="$saw; glass is not the trace alone: $last_diff"; return 1; }
    saw+=", then the trace alone ($black pixels)"
  else
    glass_matches both "$variant" || { why="$saw; glass: $last_diff (RUN shown seen: $seen_on, hidden seen: $seen_off)"; return 1; }
    saw+=", glass equals quorvane-snap's for this file ($black trace pixels)"
  fi
  [ -z "$(windows_titled quorvane)" ] || { why="$saw; an error box is open with the main window"; return 1; }
  close_window || { why="$saw; still running after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="$saw; exit status $status"; return 1; }
  [ "$(listing "$dir")" = "$before" ] || { why="$saw; the working directory changed"; return 1; }
  why="$saw; exit 0, working directory unchanged"
}

# read() of a directory fails with EISDIR, 21 on Linux: an error without a name of its own in
# the program's box; the tools say it in words before the number.
font_cases=(
  "missing|File not found."
  "unreadable|File access denied."
  "directory|I/O error 21.|is a directory (I/O error 21)."
  "empty|"
  "one-byte|"
  "2037-bytes|"
  "2038-bytes|"
  "3000-bytes|"
)
for entry in "${font_cases[@]}"; do
  IFS='|' read -r variant message tool_message <<<"$entry"
  font_case "$variant" "$message" "$tool_message"
  case $? in
    0) report PASS "font $variant" "$why" ;;
    2) report SKIP "font $variant" "$skip_why" ;;
    *) report FAIL "font $variant" "$why" ;;
  esac
  if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi
done

# ---------------------------------------------------------------------------------------
# The installed launcher

# The arguments: --help and --version answered, anything else refused with status 2 before the
# program starts (a program started would still run when the time is up). Each: the
# arguments, the status, and the start of the first line the launcher writes.
launcher_argument_cases=(
  "--help|0|Usage: quorvane"
  "-V|0|quorvane (Quorvane) "
  "extra|2|quorvane: unexpected argument 'extra'"
  "--font oscfnt10.fnt|2|quorvane: unknown option '--font'"
  "-|2|quorvane: unexpected argument '-'"
)
launcher_arguments() { # ARGUMENTS STATUS FIRST_LINE
  local arguments status
  read -r -a arguments <<<"$1"
  (cd "$work/home" && exec timeout -k 2 60 env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" \
    "$launcher" "${arguments[@]}") >"$work/logs/launcher.out" 2>"$work/logs/launcher.err"
  status=$?
  local stream=$work/logs/launcher.out other=$work/logs/launcher.err
  [ "$2" -ne 0 ] && stream=$work/logs/launcher.err other=$work/logs/launcher.out
  local first
  first=$(head -n1 "$stream")
  why="status $status, \"$first\""
  [ "$status" -eq "$2" ] && [[ "$first" == "$3"* ]] && [ ! -s "$other" ]
}

# A start of the launcher from a folder of the user's: with no font there, the program runs in
# the installed font's folder and shows its screen; with a font there, it runs there and shows
# that font's. The folder is left as it was.
launcher_case() { # VARIANT: the font in the folder, as make_font makes it ("missing": none)
  local variant=$1 dir want_dir
  dir=$(mktemp -d "$work/launcher-$variant.XXXX")
  chmod 755 "$dir"
  make_font "$variant" "$dir"
  if [ "$variant" = missing ]; then
    model_on=$installed_on model_off=$installed_off
    want_dir=$(realpath "$(dirname "$launcher")/../share/quorvane")
  else
    model "launcher-$variant" "$dir" || { why="quorvane-snap wrote no picture"; return 1; }
    local apart
    apart=$(pixels_differing "$model_on" "$installed_on")
    [ "$apart" -gt 0 ] || { why="this font's glass is the installed font's: the case cannot tell them apart"; return 1; }
    want_dir=$(realpath "$dir")
  fi
  local before
  before=$(listing "$dir")
  local prog=$launcher  # launch starts $prog
  launch "$dir"
  either_window() { [ -n "$(windows_titled quorvane)" ] || [ -n "$(windows_titled Quorvane)" ]; }
  poll "$appear_timeout" either_window || { why="no window appeared: $(head -c 300 "$log")"; return 1; }
  [ -z "$(windows_titled quorvane)" ] || { why="an error box appeared"; return 1; }
  find_window Quorvane || { why="no single main window"; return 1; }
  local ran_in ran
  ran_in=$(readlink "/proc/$pid/cwd") ran=$(readlink "/proc/$pid/exe")
  [ "$ran_in" = "$want_dir" ] || { why="the program runs in $ran_in, not in $want_dir"; return 1; }
  [ "$ran" = "$(realpath "$(dirname "$launcher")/../libexec/quorvane/quorvane")" ] ||
    { why="the process runs $ran, not the installed program"; return 1; }
  poll "$settle_timeout" client_is $client_w $client_h || { why="client area ${gw}x$gh"; return 1; }
  glass_matches both "launcher-$variant" || { why="glass: $last_diff (RUN shown seen: $seen_on, hidden seen: $seen_off)"; return 1; }
  [ -z "$(windows_titled quorvane)" ] || { why="an error box is open with the main window"; return 1; }
  close_window || { why="still running after the close"; return 1; }
  [ "$status" -eq 0 ] || { why="exit status $status"; return 1; }
  [ "$(listing "$dir")" = "$before" ] || { why="the folder changed"; return 1; }
  why="the program ran in $ran_in, no error box, glass equals quorvane-snap's for that font ($black trace pixels); exit 0, folder unchanged"
}

if [ -n "$launcher" ]; then
  for entry in "${launcher_argument_cases[@]}"; do
    IFS='|' read -r arguments want_status want_line <<<"$entry"
    if launcher_arguments "$arguments" "$want_status" "$want_line"; then
      report PASS "launcher $arguments" "$why"
    else
      report FAIL "launcher $arguments" "$why, expected status $want_status and \"$want_line...\""
    fi
  done
  # The staged font is the built one, so the built font's glass is the one to see without a font
  # of the folder's own; with one, the real font cut short, its captions differ.
  model installed "$normal_dir" || report FAIL "launcher" "quorvane-snap wrote no picture"
  installed_on=$model_on installed_off=$model_off
  for variant in missing 600-bytes; do
    if launcher_case "$variant"; then report PASS "launcher, font $variant" "$why"; else report FAIL "launcher, font $variant" "$why"; fi
    if [ -n "$pid" ]; then x_end "$pid"; pid=""; fi
  done
fi

echo "window system test: $failures failed, $SECONDS s"
[ "$failures" -eq 0 ]
