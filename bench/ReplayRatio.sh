#!/usr/bin/env bash
# Replay beside counting lines: quorvane-snap --replay of the program's trace and of its VCD,
# each against `wc -l` of the same file in the same run, in pairs A B A B with the file in the
# page cache (a replay must at least read every byte and find every line end). Prints the CPU
# seconds of each (the better of its runs), the rates, and the ratio of replay to wc -l.
#
#   ReplayRatio.sh BUILD_DIR [TRACE_FRAMES [VCD_FRAMES]]
set -euo pipefail
build=$1 trace_frames=${2:-20000} vcd_frames=${3:-4000}
tools=$build/tools
font=$(find "$build" -name oscfnt10.fnt -print -quit)
work=$build/bench/replay
mkdir -p "$work"
[ -s "$work/screen-$trace_frames.trace" ] ||
  "$tools/quorvane-bus" --font "$font" --trace --frames "$trace_frames" -o "$work/screen-$trace_frames.trace"
[ -s "$work/screen-$vcd_frames.vcd" ] ||
  "$tools/quorvane-bus" --font "$font" --vcd --frames "$vcd_frames" -o "$work/screen-$vcd_frames.vcd"

cpu() {  # cpu COMMAND...: the CPU seconds (user + system) the command took
  local TIMEFORMAT='%U %S'
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
best() { sort -g | head -1; }  # the smallest of the figures on standard input

row() { printf '| %-58s | %20s |\n' "$1" "$2"; }
printf '\n'
row "replay beside wc -l of the same file, best of 3 pairs" "value"
printf '|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..22})"
for file in "$work/screen-$trace_frames.trace" "$work/screen-$vcd_frames.vcd"; do
  kind=${file##*.}
  cat "$file" >/dev/null  # into the page cache
  replay=() count=()
  for _ in 1 2 3; do
    replay+=("$(cpu "$tools/quorvane-snap" --replay "$file" -o "$work/replay.png")")
    count+=("$(cpu wc -l "$file")")
  done
  r=$(printf '%s\n' "${replay[@]}" | best) w=$(printf '%s\n' "${count[@]}" | best)
  mb=$(du -m "$file" | cut -f1)
  row "  $kind, $mb MB: replay CPU" "$(printf '%.3f s' "$r")"
  row "  $kind: wc -l CPU" "$(printf '%.3f s' "$w")"
  row "  $kind: replay MB per CPU-second" "$(awk -v m="$mb" -v r="$r" 'BEGIN { printf "%.0f", m / r }')"
  row "  $kind: replay / wc -l" "$(awk -v r="$r" -v w="$w" 'BEGIN { printf "%.1f", (w > 0 ? r / w : 0) }')"
done
