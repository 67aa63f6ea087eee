#!/usr/bin/env bash
# Our waveform against the sigrok suite's own command-line tool, which we did not write:
#  - its parallel decoder, clocked on WR, reads the VCD of the program's bus once with D0...D7
#    as its data lines and once with A0 as its only one; the two, line by line, give the bus
#    trace exactly, in order;
#  - the session file it makes from that VCD replays to the trace's very picture;
#  - the program's trace with reads after it (one differing), written by quorvane-snap as a
#    session file, turned by sigrok-cli into its CSV and its raw binary, replays from both
#    (read through libsigrok's input modules) to the trace's picture and read verdicts.
# Skipped (77) without sigrok-cli. Its 0.7.2 may abort at exit after printing (a fault in its
# Python finaliser), so its output is judged, not its exit status. Every run is bounded.
#
#   SigrokCliTest.sh TOOL_PATHS
#
# TOOL_PATHS is the build's tests/support/ToolPaths.sh: quorvane-bus, quorvane-snap and the font.
set -uo pipefail
# shellcheck source=support/ToolPaths.sh.in
. "$1"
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

# The trace's reads: the byte just written read back right, the next one wrong, a status read.
{ cat bus.trace; printf 'C 46\nD 00\nD 00\nC 42\nD 81\nC 46\nD 00\nD 00\nC 43\nR 81\nR 55\nS 00\n'; } >reads.trace
$limit "$snap" --replay reads.trace -o reads.png 2>reads.err || fail "replay of the trace with reads"
$limit "$snap" --replay reads.trace --sr reads.sr 2>/dev/null || fail "quorvane-snap --sr"
( $limit sigrok-cli -i reads.sr -O csv >reads.csv; true ) 2>csv.err
( $limit sigrok-cli -i reads.sr -O binary >reads.bin; true ) 2>bin.err
[ -s reads.csv ] || { cat csv.err; fail "sigrok-cli wrote no CSV"; }
[ -s reads.bin ] || { cat bin.err; fail "sigrok-cli wrote no binary"; }
# The verdicts: "ignored commands: ...; 3 reads, 1 differing" and "FILE:LINE: the board read
# 55, ..." for the trace; for a capture the same with the capture's counts after them, and the
# read named by its time.
summary=$(sed -n 1p reads.err) warning=$(sed -n 2p reads.err | sed 's/^[^ ]* [^ ]* //')
grep -q '3 reads, 1 differing' <<<"$summary" || fail "the trace's verdict: $summary"
wiring=D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9,CS=#10,RD=#11
for input in "reads.csv" "- < reads.csv" "reads.bin --capture-format binary --unit-size 2 --samplerate 20m --wiring $wiring"; do
  eval "$limit \"\$snap\" --replay $input -o capture.png" 2>capture.err || { cat capture.err; fail "replay of $input"; }
  cmp -s reads.png capture.png || fail "$input replays to another picture"
  [[ "$(sed -n 1p capture.err)" == "$summary; capture: "* ]] || fail "$input: $(sed -n 1p capture.err)"
  [[ "$(sed -n 2p capture.err)" == *": t "*" $warning" ]] || fail "$input: $(sed -n 2p capture.err)"
  echo "sigrok-cli's ${input%% *}: the trace's picture and read verdicts"
done
