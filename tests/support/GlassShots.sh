# The program's window photographed from outside, for the system tests that source this file
# after support/XSession.sh: where its client area lies and whether it is centred, and its
# glass against quorvane-snap's picture of the same start, outside the trace area (which moves
# on by itself), with RUN shown and hidden; and its close. Uses $work (with pics/, shots/ and
# logs/), $win (the window's X id), $snap (quorvane-snap), $appear_timeout, screen_w and
# screen_h for the centring, and to close: $pid (the program), ended (whether it has ended) and
# $settle_timeout.

# Sets gx, gy (client area on the screen), gw, gh, gmap for window $win.
geometry() {
  local info
  info=$(xwininfo -id "$win" 2>/dev/null) || return 1
  gx=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$info")
  gy=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$info")
  gw=$(awk '/^ *Width:/ {print $2}' <<<"$info")
  gh=$(awk '/^ *Height:/ {print $2}' <<<"$info")
  gmap=$(awk '/Map State:/ {print $3}' <<<"$info")
}
client_is() { geometry && [ "$gw" = "$1" ] && [ "$gh" = "$2" ] && [ "$gmap" = IsViewable ]; }

# Whether the whole window, frame included, is centred on the screen (to a pixel).
centred() {
  geometry || return 1
  local ext l r t b
  ext=$(xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
  [ -n "$ext" ] || return 1
  IFS=, read -r l r t b <<<"$ext"
  local ox=$((gx - l)) oy=$((gy - t)) ow=$((gw + l + r)) oh=$((gh + t + b))
  local want_x=$(((screen_w - ow) / 2)) want_y=$(((screen_h - oh) / 2))
  centre_seen="frame at $ox,$oy size ${ow}x$oh, centred would be $want_x,$want_y"
  [ $((ox - want_x)) -ge -1 ] && [ $((ox - want_x)) -le 1 ] &&
    [ $((oy - want_y)) -ge -1 ] && [ $((oy - want_y)) -le 1 ]
}

# Ends the program through the window manager's close; sets status.
close_window() {
  wmctrl -i -c "$win" 2>/dev/null
  poll "$settle_timeout" ended || return 1
  wait "$pid"
  status=$?
  pid=""
}

shot_n=0
# Screenshot of the client area of $win into $shot.
take_shot() {
  shot_n=$((shot_n + 1))
  shot="$work/shots/$(printf %03d "$shot_n")-$1.png"
  import -silent -window "$win" "png:$shot" 2>/dev/null
}

# The glass outside the trace area: from a client-area screenshot (OFFSET +1+1) or from a
# picture of the glass alone (+0+0); the trace area painted over in magenta.
static_part() {
  convert "$1" -crop "320x240$2" +repage +antialias -fill '#FF00FF' \
    -draw 'rectangle 1,20 256,220' "png24:$3"
}
# Number of pixels in which two pictures differ.
pixels_differing() { compare -metric AE "$1" "$2" null: 2>&1 | awk '{print int($1)}'; }

# The trace area of a client-area screenshot.
trace_part() { convert "$1" -crop 256x201+2+21 +repage "png24:$2"; }
# Number of black pixels in the trace area: the trace (the graticule there is grey).
trace_pixels() {
  convert "$1" -crop 256x201+2+21 +repage -fill white +opaque '#000000' -colorspace Gray \
    -format '%[fx:int(w*h*(1-mean)+0.5)]' info:
}

# model NAME DIR [RUNNER...]: the glass that quorvane-snap draws, run like the program (in DIR,
# reading its oscfnt10.fnt, as the same user), with "RUN" shown and hidden. Sets model_on,
# model_off (their static parts), model_status and model_message: the tool's exit status and
# the message it gives for a font that cannot be read, the program's error-box text after the file's
# name.
model() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && exec "$@" "$snap" --blink on) >"$work/pics/$name-on.png" 2>"$work/logs/snap-$name.err"
  model_status=$?
  model_message=$(cat "$work/logs/snap-$name.err")
  (cd "$dir" && exec "$@" "$snap" --blink off) >"$work/pics/$name-off.png" 2>/dev/null
  model_on="$work/pics/$name-on-static.png"
  model_off="$work/pics/$name-off-static.png"
  static_part "$work/pics/$name-on.png" +0+0 "$model_on" &&
    static_part "$work/pics/$name-off.png" +0+0 "$model_off"
}

# Photographs $win until its glass shows the model outside the trace area, with a trace in
# it: with WANT_BOTH until both blink states have been seen. Sets shot, seen_on, seen_off,
# last_diff, black.
glass_matches() {
  local want_both=$1 tag=$2 deadline=$((SECONDS + appear_timeout))
  seen_on=0 seen_off=0 last_diff="no screenshot"
  while :; do
    if take_shot "$tag"; then
      static_part "$shot" +1+1 "$work/shots/static.png"
      local on off
      on=$(pixels_differing "$work/shots/static.png" "$model_on")
      off=$(pixels_differing "$work/shots/static.png" "$model_off")
      black=$(trace_pixels "$shot")
      last_diff="$on pixels differ from the picture with RUN shown, $off with it hidden, $black trace pixels"
      if [ "$black" -gt 0 ]; then
        [ "$on" = 0 ] && seen_on=1
        [ "$off" = 0 ] && seen_off=1
        if [ "$want_both" = both ]; then
          [ $seen_on = 1 ] && [ $seen_off = 1 ] && return 0
        elif [ "$on" = 0 ] || [ "$off" = 0 ]; then
          return 0
        fi
      fi
    fi
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# The panel's one-pixel lowered bevel in a client-area screenshot: shadow along the top and
# left edges, light along the bottom and right ones.
bevel_lowered() {
  local s=$1 top left bottom right
  colours() { convert "$s" -crop "$1" +repage -format '%k %[hex:p{0,0}]' info:; }
  top=$(colours 321x1+0+0) left=$(colours 1x241+0+0)
  bottom=$(colours 322x1+0+241) right=$(colours 1x242+321+0)
  bevel_seen="top $top, left $left, bottom $bottom, right $right"
  [ "${top%% *}" = 1 ] && [ "${bottom%% *}" = 1 ] && [ "$top" = "$left" ] && [ "$bottom" = "$right" ] || return 1
  local dark=${top#* } light=${bottom#* }
  local sd=$((16#${dark:0:2} + 16#${dark:2:2} + 16#${dark:4:2}))
  local sl=$((16#${light:0:2} + 16#${light:2:2} + 16#${light:4:2}))
  [ "$sd" -lt "$sl" ]
}
