#!/usr/bin/env bash
# Our waveform against the sigrok suite's own command-line tool, which we did not write:
#  - its parallel decoder, clocked on WR, reads the VCD of the program's bus once with D0...D7
#    as its data lines and once with A0 as its only one; the two, line by line, give the bus
#    trace exactly, in order;
#  - the session file it makes from that VCD replays to the trace's very picture.
# Skipped (77) without sigrok-cli. Its 0.7.2 may abort at exit after printing (a fault in its
# Python finaliser), so its output is judged, not its exit status. Every run is bounded.
#
#   SigrokCliTest.sh QUORVANE-BUS QUORVANE-SNAP FONT
set -uo pipefail
bus=$1 snap=$2 font=$3
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
limit="timeout -k 5 300"
fail() { echo "FAILED: $*"; exit 1; }

$limit "$bus" --font "$font" --frames 2 --trace -o bus.trace || fail "quorvane-bus --trace"
$limit "$bus" --font "$font" --frames 2 --vcd -o bus.vcd || fail "quorvane-bus --vcd"
grep '^[CD] ' bus.trace >want.txt
[ "$(wc -l <want.txt)" -gt 30000 ] || fail "too short a trace"

data=parallel:clk=WR:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7
$limit sigrok-cli -i bus.vcd -P "$data" -A parallel=items >data.txt 2>data.err
$limit sigrok-cli -i bus.vcd -P parallel:clk=WR:d0=A0 -A parallel=items >a0.txt 2>a0.err
# "parallel-1: 46" and "parallel-1: 1" make "C 46".
paste -d' ' <(sed -n 's/^parallel-1: //p' a0.txt) <(sed -n 's/^parallel-1: //p' data.txt) |
  awk '{ printf "%s %s\n", ($1 == "1" ? "C" : "D"), toupper($2) }' >got.txt
if ! cmp -s want.txt got.txt; then
  echo "the decoder's words differ from the trace ($(wc -l <got.txt) words, $(wc -l <want.txt) cycles):"
  diff want.txt got.txt | head -n 10
  head -n 5 data.err a0.err
  exit 1
fi
echo "sigrok-cli's parallel decoder: $(wc -l <got.txt) words, exactly the trace"

$limit sigrok-cli -i bus.vcd -o cli.sr 2>cli.err
[ -s cli.sr ] || { cat cli.err; fail "sigrok-cli wrote no session file"; }
$limit "$snap" --replay bus.trace -o trace.png 2>/dev/null || fail "replay of the trace"
$limit "$snap" --replay cli.sr -o session.png || fail "replay of sigrok-cli's session file"
cmp -s trace.png session.png || fail "sigrok-cli's session file replays to another picture"
echo "sigrok-cli's session file: the trace's picture"
