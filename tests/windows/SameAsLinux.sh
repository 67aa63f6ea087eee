#!/usr/bin/env bash
# The Windows tools against the Linux tools: the program's trace, a replay's picture (of a
# trace and of raw binary logic data), a comparison, a VCD and the answers to unusable input,
# byte for byte with the same status.
# Usage: SameAsLinux.sh EMULATOR WINDOWS_TOOLS_DIR LINUX_BUILD SOURCE_DIR
set -uo pipefail
emulator=$1 windows=$2 linux=$3 src=$4
font=$linux/shell/oscfnt10.fnt
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/examples/two-layers.trace" "$font" "$work/"
cd "$work"
printf 'C 46\r\nD 00\r\nD 00\r\nC 42\r\nD ff\r\n' >crlf.trace
printf 'C 46\nD 00\nD 00\nC 42\nD ff\n' >lf.trace
printf 'C 4G\n' >bad.trace
# lf.trace as raw binary logic data, two bytes a sample: D0...D7, then A0 and WR; three samples a write.
for write in 146 000 000 142 0ff; do
  a=${write:0:1} byte=${write:1:2}
  printf "\\x$byte\\x0$((a + 2))\\x$byte\\x0$a\\x$byte\\x0$((a + 2))"
done >lf.bin
raw=(--capture-format binary --unit-size 2 --samplerate 1m)
failed=0
# Runs one case with both tools: NAME TOOL ARGS...; "@" in ARGS is the case's own output name.
same() {
  local name=$1 tool=$2
  shift 2
  local -a lin=() win=()
  for a in "$@"; do lin+=("${a//@/$name.linux}"); win+=("${a//@/$name.windows}"); done
  "$linux/tools/$tool" "${lin[@]}" >"$name.linux.out" 2>"$name.linux.err"
  echo $? >"$name.linux.rc"
  $emulator "$windows/$tool.exe" "${win[@]}" >"$name.windows.out" 2>"$name.windows.err"
  echo $? >"$name.windows.rc"
  sed -i "s/$name\.windows/$name.linux/g; s/$tool\.exe/$tool/g" "$name.windows.err"
  for part in out err rc $( [ -e "$name.linux" ] && echo file); do
    a=$name.linux.$part b=$name.windows.$part
    [ "$part" = file ] && a=$name.linux b=$name.windows
    if ! cmp -s "$a" "$b"; then
      echo "$name: the $part differs"
      diff <(od -c "$a" | head -20) <(od -c "$b" | head -20)
      failed=1
    fi
  done
}
same trace quorvane-bus --font oscfnt10.fnt --trace --frames 3 -o @
same trace-stdout quorvane-bus --font oscfnt10.fnt --trace --frames 1
same vcd quorvane-bus --font oscfnt10.fnt --vcd --frames 1 -o @
same replay quorvane-snap --replay two-layers.trace -o @
same replay-stdout quorvane-snap --replay two-layers.trace -o -
same screen quorvane-snap --font oscfnt10.fnt --frames 2 -o @
"$linux/tools/quorvane-snap" --replay two-layers.trace -o two-layers.png 2>/dev/null
same compare quorvane-snap --replay two-layers.trace --compare two-layers.png
same compare-differs quorvane-snap --replay lf.trace --compare two-layers.png
same crlf quorvane-snap --replay crlf.trace -o @
same bad quorvane-snap --replay bad.trace -o @
same missing quorvane-snap --replay nothing-here.trace -o @
same raw quorvane-snap --replay lf.bin "${raw[@]}" --wiring D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9 -o @
same raw-unwired quorvane-snap --replay lf.bin "${raw[@]}" -o @
"$linux/tools/quorvane-snap" --replay lf.trace -o lf.png 2>/dev/null
cmp -s crlf.windows lf.png || { echo "a trace with CRLF line ends gives another picture than with LF"; failed=1; }
cmp -s raw.windows lf.png || { echo "raw binary data gives another picture than its trace"; failed=1; }
[ $failed = 0 ] && echo "the Windows tools' outputs are the Linux tools' byte for byte"
exit $failed
