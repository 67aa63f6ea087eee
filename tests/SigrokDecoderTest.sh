#!/usr/bin/env bash
# Our protocol decoder (sigrok/quorvane_lcd) run by the sigrok suite's own sigrok-cli:
#  - on the program's bus as quorvane-bus writes it as a VCD and as a session file, its binary
#    output is the bus trace, byte for byte after the trace's comment lines;
#  - on a trace of every command, made a VCD by quorvane-snap --replay --vcd, each cycle's
#    annotations are the table's below, and the binary output is that trace again;
#  - on captures made here with uneven timing and reads mixed in (8080 with RD, 6800 with E
#    and RW, A0 low for a command), data lines changing at the strobe's very edge, strobes
#    with CS high: the reads' annotations are the second table's, and the trace is the table's;
#    6800 style with RW unassigned takes every strobe as a write;
#  - captures whose channels sigrok-cli assigns in its own order, not by their names (a 6800
#    bus's E taken as WR, CS and RD swapped, a 6800 bus without E): the decoder's trace is
#    quorvane-snap's, or the decoder warns that its channels cannot make the bus;
#  - dumps with unknown levels (x, z): quorvane-snap's and the decoder's traces, and the
#    decoder's warning where it can tell;
#  - with neither WR nor E assigned it says so.
# Skipped (77) without sigrok-cli. Its 0.7.2 may abort at exit after printing (a fault in its
# Python finaliser), so its output is judged, not its exit status. Every run is bounded.
#
#   SigrokDecoderTest.sh TOOL_PATHS DECODER-DIR
#
# TOOL_PATHS is the build's tests/support/ToolPaths.sh: quorvane-bus, quorvane-snap and the
# font. DECODER-DIR is the folder that holds quorvane_lcd/ (sigrok/ in the source tree, or
# share/quorvane/sigrok-decoders of an install).
set -uo pipefail
# shellcheck source=support/ToolPaths.sh.in
. "$1"
decoders=$(realpath "$2")
command -v sigrok-cli >/dev/null || { echo "sigrok-cli is not installed: skipped"; exit 77; }
# shellcheck source=support/Checks.sh
. "$(dirname "$0")/support/Checks.sh"
cd "$work"
export SIGROKDECODE_DIR=$decoders PYTHONDONTWRITEBYTECODE=1  # no __pycache__ in the source tree
limit="timeout -k 5 300"
fail() { verdict 1 "$1"; }
pass() { verdict 0 "$1"; }

# decode INPUT ARGS...: sigrok-cli on INPUT with the decoder, its options after a colon in
# $options; -B or -A and what follows are ARGS. Standard output is the decoder's.
options=""
decode() {
  local input=$1
  shift
  # In a shell of its own, which reports the abort at exit into the file too.
  ( $limit sigrok-cli -i "$input" -P "quorvane_lcd$options" "$@"; true ) 2>>sigrok.err
}
# The texts of annotations, one a line (the last line of sigrok-cli's may lack its newline).
texts() { awk '{ sub(/^quorvane_lcd-1: /, ""); print }'; }
# same NAME WANT GOT: the two files equal, or the first differences shown.
same() {
  if cmp -s "$2" "$3"; then pass "$1"; else
    fail "$1"
    diff "$2" "$3" | head -n 12
    tail -n 5 sigrok.err
  fi
}

# 1. The program's bus: the VCD and the session file give the trace back, with no channel
# assigned: sigrok-cli gives the decoder the files' D0...D7, A0, WR, CS in the order of its own.
$limit "$bus" --font "$font" --frames 2 --trace -o bus.trace || fail "quorvane-bus --trace"
$limit "$bus" --font "$font" --frames 2 --vcd -o bus.vcd || fail "quorvane-bus --vcd"
$limit "$bus" --font "$font" --frames 2 --sr -o bus.sr || fail "quorvane-bus --sr"
grep -v '^#' bus.trace >bus.want
[ "$(wc -l <bus.want)" -gt 30000 ] || fail "too short a trace"
decode bus.vcd -B quorvane_lcd=trace >vcd.trace
same "the program's VCD decodes to its trace" bus.want vcd.trace
decode bus.sr -B quorvane_lcd=trace >sr.trace
same "the program's session file decodes to its trace" bus.want sr.trace

# 2. Every command. Each line: a cycle of the trace | what the decoder's rows of commands,
# memory and warnings say of it, in order, split by " ; ". The controller starts with the
# cursor at 0 moving right and an address pitch of 40; a memory byte shows where the registers
# set above put it, as the viewer's bus pane says (SigrokPlaceTest.py holds the two alike).
cat >commands.table <<'EOF'
D 11 | Data 11 before any command
C 40 | SYSTEM SET
D 30 | SYSTEM SET P1 30: built-in generator, CG RAM characters 8 rows
D 87 | SYSTEM SET FX 7 (8 dots wide)
D 07 | SYSTEM SET FY 7 (8 lines high)
D 27 | SYSTEM SET C/R 39 (40 bytes a line)
D 2F | SYSTEM SET P5 2F, no effect
D EF | SYSTEM SET L/F 239 (240 lines)
D 28 | SYSTEM SET AP low 28
D 00 | SYSTEM SET AP high 00 (AP 40)
D 99 | SYSTEM SET extra 99, ignored
C 44 | SCROLL
D 00 | SCROLL SAD1 low 00
D 00 | SCROLL SAD1 high 00
D EF | SCROLL SL1 239
D 80 | SCROLL SAD2 low 80
D 25 | SCROLL SAD2 high 25
D EF | SCROLL SL2 239
D 00 | SCROLL SAD3 low 00
D 4B | SCROLL SAD3 high 4B
D 00 | SCROLL SAD4 low 00
D 00 | SCROLL SAD4 high 00
C 5B | OVLAY
D 1D | OVLAY three layers, graphics, XOR
C 5B | OVLAY
D 06 | OVLAY two layers, block 1 graphics, block 3 text, AND
C 5B | OVLAY
D 0B | OVLAY two layers, block 1 text, block 3 graphics, priority OR
C 5B | OVLAY
D 00 | OVLAY two layers, block 1 text, block 3 text, OR
C 5A | HDOT SCR
D 03 | HDOT SCR D 3
C 5D | CSRFORM
D 04 | CSRFORM CRX 4 (5 dots wide)
D 86 | CSRFORM CRY 6, block
C 5D | CSRFORM
D 00 | CSRFORM CRX 0 (1 dot wide)
D 07 | CSRFORM CRY 7, underline
C 5C | CGRAM ADR
D 00 | CGRAM ADR SAG low 00
D 70 | CGRAM ADR SAG high 70
C 58 | DISP OFF
D 56 | DISP OFF cursor flashing 2 Hz, block 1 on, blocks 2 and 4 on, block 3 on
C 59 | DISP ON
D E7 | DISP ON cursor flashing 1 Hz, block 1 on, blocks 2 and 4 flashing 2 Hz, block 3 flashing 16 Hz
D 00 | DISP ON extra 00, ignored
C 53 | SLEEP IN
D 01 | SLEEP IN extra 01, ignored
C 40 | SYSTEM SET
D 35 | SYSTEM SET P1 35: CG RAM for every code, CG RAM characters 16 rows
D 80 | SYSTEM SET FX 0 (1 dot wide)
C 59 | SYSTEM SET cut short: 2 of 8 parameters ; DISP ON
C 46 | DISP ON cut short: 0 of 1 parameter ; CSRW
D C9 | CSRW cursor low C9
D 00 | CSRW cursor high 00
C 42 | MWRITE
D A5 | MWRITE A5 -> address 00C9 (layer 0 text, column 1, row 5)
C 46 | CSRW
D 80 | CSRW cursor low 80
D 26 | CSRW cursor high 26
C 42 | MWRITE
D C9 | MWRITE C9 -> address 2680 (layer 1, x 13-13, y 6)
C 4F | CSRDIR down
C 42 | MWRITE
D 01 | MWRITE 01 -> address 2681 (layer 1, x 14-14, y 6)
D 02 | MWRITE 02 -> address 26A9 (layer 1, x 14-14, y 7)
C 4E | CSRDIR up
C 42 | MWRITE
D 03 | MWRITE 03 -> address 26D1 (layer 1, x 14-14, y 8)
D 04 | MWRITE 04 -> address 26A9 (layer 1, x 14-14, y 7)
C 46 | CSRW
D 00 | CSRW cursor low 00
C 4D | CSRW cut short: 1 of 2 parameters ; CSRDIR left
C 42 | MWRITE
D 05 | MWRITE 05 -> address 0000 (layer 0 text, column 0, row 0)
D 06 | MWRITE 06 -> address FFFF, shown nowhere
C 4C | CSRDIR right
C 42 | MWRITE
D 07 | MWRITE 07 -> address FFFE, shown nowhere
D 08 | MWRITE 08 -> address FFFF, shown nowhere
D 09 | MWRITE 09 -> address 0000 (layer 0 text, column 0, row 0)
C 46 | CSRW
D 7F | CSRW cursor low 7F
D 70 | CSRW cursor high 70
C 42 | MWRITE
D 0A | MWRITE 0A -> address 707F (CG RAM, character 07 row 15, shown nowhere)
D 0F | MWRITE 0F -> address 7080 (CG RAM, character 08 row 0, shown nowhere)
C 46 | CSRW
D FF | CSRW cursor low FF
D 4A | CSRW cursor high 4A
C 42 | MWRITE
D 0B | MWRITE 0B -> address 4AFF (layer 1, x 36-36, y 239)
D 0C | MWRITE 0C -> address 4B00, shown nowhere
C 40 | SYSTEM SET
D 30 | SYSTEM SET P1 30: built-in generator, CG RAM characters 8 rows
D 07 | SYSTEM SET FX 7 (8 dots wide)
D 0F | SYSTEM SET FY 15 (16 lines high)
D 1D | SYSTEM SET C/R 29 (30 bytes a line)
D 23 | SYSTEM SET P5 23, no effect
D 7F | SYSTEM SET L/F 127 (128 lines)
D 50 | SYSTEM SET AP low 50
D 01 | SYSTEM SET AP high 01 (AP 336)
C 46 | CSRW
D 00 | CSRW cursor low 00
D 10 | CSRW cursor high 10
C 4F | CSRDIR down
C 42 | MWRITE
D 0D | MWRITE 0D -> address 1000, shown nowhere
D 0E | MWRITE 0E -> address 1150, shown nowhere
C 47 | CSRR
D 12 | CSRR extra 12, ignored
C 43 | MREAD
D 34 | MREAD extra 34, ignored
C 5E | command 5E, ignored
D 56 | command 5E extra 56, ignored
C 00 | command 00, ignored
C FF | command FF, ignored
EOF
sed 's/ *|.*//' commands.table >commands.trace
sed 's/^[^|]*| *//; s/ *$//' commands.table | awk -F' ; ' '{ for (i = 1; i <= NF; ++i) if ($i != "") print $i }' >commands.want
# What the row of bus cycles says of each line, and of the strobe with CS high that ends our VCDs.
awk '$1 == "C" { print "Command " $2 } $1 == "D" { print "Data " $2 } $1 == "R" { print "Data read " $2 }
     $1 == "S" { print "Status read " $2 } $1 == "X" { print "Strobe ignored, CS high" }' commands.trace >cycles.want
echo "Strobe ignored, CS high" >>cycles.want

$limit "$snap" --replay commands.trace --vcd commands.vcd 2>snap.err || { cat snap.err; fail "quorvane-snap --vcd"; }
decode commands.vcd -A quorvane_lcd=commands:memory:warnings | texts >commands.got
same "every command's annotations" commands.want commands.got
decode commands.vcd -A quorvane_lcd=cycles | texts >cycles.got
same "every write cycle's annotation" cycles.want cycles.got
decode commands.vcd -B quorvane_lcd=trace >commands.out
same "the commands' VCD decodes to their trace" commands.trace commands.out
# Where: at 1 ns a sample and 100 ns a write, a cycle's strobe is 50 samples long and its
# command or parameter lasts until the next strobe starts, 100 samples on.
spans() { decode commands.vcd -A "quorvane_lcd=$1" --protocol-decoder-samplenum |
          awk -F'[- ]' '{ print $2 - $1 }' | sort | uniq -c | awk '{ print $2 " x" $1 }'; }
[ "$(spans cycles)" = "50 x$(wc -l <cycles.want)" ] && pass "each cycle over its strobe" ||
  fail "the cycles' spans: $(spans cycles | tr '\n' ' ')"
[ "$(spans commands:memory)" = "100 x$(grep -vc 'cut short\|before any command' commands.want)" ] &&
  pass "each command, parameter and memory byte until the next strobe" ||
  fail "the spans of commands and memory: $(spans commands:memory | tr '\n' ' ')"

# 3. Reads, uneven timing, CS high. "X xx" is a write strobe with CS high, which no trace holds.
# A cycle's annotations last until the next strobe starts, or the capture ends, as it does here
# after the last read.
cat >reads.table <<'EOF'
R 22 | Data read 22 before any command, no read command
C 46 | CSRW
D 34 | CSRW cursor low 34
D 12 | CSRW cursor high 12
C 47 | CSRR
R 34 | CSRR cursor low 34
S 00 |
R 12 | CSRR cursor high 12
R 00 | CSRR further read 00
C 4F | CSRDIR down
C 43 | MREAD
R 5A | MREAD 5A <- address 1234 (layer 0, x 160-167, y 116)
X 77 |
R A5 | MREAD A5 <- address 125C (layer 0, x 160-167, y 117)
C 42 | MWRITE
D FF | MWRITE FF -> address 1284 (layer 0, x 160-167, y 118)
R 00 | Data read 00 under MWRITE, no read command
S 40 |
C 4D | CSRDIR left
C 43 | MREAD
R 01 | MREAD 01 <- address 12AC (layer 0, x 160-167, y 119)
R 02 | MREAD 02 <- address 12AB (layer 0, x 152-159, y 119)
X 00 |
C 5B | OVLAY
R 03 | Data read 03 under OVLAY, no read command
D 10 | OVLAY three layers, graphics, OR
S FF |
R 04 | Data read 04 under OVLAY, no read command
EOF
sed 's/ *|.*//' reads.table >reads.lines
grep -v '^X' reads.lines >reads.trace
sed 's/^[^|]*| *//; s/ *$//' reads.table | awk -F' ; ' '{ for (i = 1; i <= NF; ++i) if ($i != "") print $i }' >reads.want
awk '$1 == "C" { print "Command " $2 } $1 == "D" { print "Data " $2 } $1 == "R" { print "Data read " $2 }
     $1 == "S" { print "Status read " $2 } $1 == "X" { print "Strobe ignored, CS high" }' reads.lines >reads.cycles.want

# capture STYLE A0-COMMAND < LINES > VCD: the lines as a capture, 8080 (WR, RD) or 6800 (E,
# RW), with CS; each cycle's set-up, strobe and gap of its own length (a fixed pseudo-random
# sequence), the byte on D0...D7 only from the middle of the strobe and something else from
# the very tick the strobe ends; CS sometimes left low between cycles.
capture() {
  awk -v style="$1" -v a0command="$2" '
    function put(wire, level) { if (now[wire] != level) { now[wire] = level; changed = 1 } }
    function bus(byte,   bit) { for (bit = 0; bit < 8; ++bit) put(bit, int(byte / 2^bit) % 2) }
    function at(t,   wire) {  # emits the changes made since the last time, at time t
      if (!changed) return
      printf "#%d\n", t
      for (wire = 0; wire < 12; ++wire) if (now[wire] != was[wire]) { printf "%d%c\n", now[wire], 97 + wire; was[wire] = now[wire] }
      changed = 0
    }
    BEGIN {
      split("D0 D1 D2 D3 D4 D5 D6 D7 A0", names, " ")
      if (style == "8080") { names[10] = "WR"; names[11] = "RD"; idle[9] = 1; idle[10] = 1 }
      else { names[10] = "E"; names[11] = "RW"; idle[9] = 0; idle[10] = 0 }
      names[12] = "CS"; idle[11] = 1
      print "$timescale 1 ns $end\n$scope module board $end"
      for (wire = 0; wire < 12; ++wire) printf "$var wire 1 %c %s $end\n", 97 + wire, names[wire + 1]
      print "$upscope $end\n$enddefinitions $end\n#0\n$dumpvars"
      for (wire = 0; wire < 12; ++wire) { now[wire] = was[wire] = idle[wire] + 0; printf "%d%c\n", now[wire], 97 + wire }
      print "$end"
      t = 10; k = 0; hex = "0123456789ABCDEF"
    }
    {
      kind = $1; byte = 16 * (index(hex, substr($2, 1, 1)) - 1) + index(hex, substr($2, 2, 1)) - 1; ++k
      setup = 3 + (k * 31) % 17; width = 12 + (k * 53) % 97; gap = 5 + (k * 7919) % 173
      read = kind == "R" || kind == "S"
      commandside = kind == "C" || kind == "R"
      put(8, commandside ? a0command : 1 - a0command)
      put(11, kind == "X" ? 1 : 0)
      if (style == "6800") put(10, read)
      bus(255 - byte)
      at(t); t += setup
      if (style == "8080") put(read ? 10 : 9, 0); else put(9, 1)
      at(t); t += int(width / 2)
      bus(byte)
      at(t); t += width - int(width / 2)
      if (style == "8080") put(read ? 10 : 9, 1); else put(9, 0)
      bus((byte * 7 + 3) % 256)
      at(t); t += gap
      if (k % 3) put(11, 1)
      at(t); t += 1
    }
    END { printf "#%d\n", t + 10 }
  '
}
channels=d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7:a0=A0:cs=CS
for case in "8080 1 :$channels:wr=WR:rd=RD" "6800 1 :$channels:e=E:rw=RW" "6800 0 :$channels:e=E:rw=RW:a0_command=low" \
            "8080 0 :$channels:wr=WR:rd=RD:bus=8080:a0_command=low"; do
  read -r style a0 options <<<"$case"
  name="$style, A0 $([ "$a0" = 1 ] && echo high || echo low) for a command"
  capture "$style" "$a0" <reads.lines >reads-$style-$a0.vcd
  decode reads-$style-$a0.vcd -B quorvane_lcd=trace >reads.out
  same "reads, $name: the trace" reads.trace reads.out
  decode reads-$style-$a0.vcd -A quorvane_lcd=commands:memory:warnings | texts >reads.got
  same "reads, $name: the annotations" reads.want reads.got
  decode reads-$style-$a0.vcd -A quorvane_lcd=cycles | texts >reads.cycles.got
  same "reads, $name: the cycles" reads.cycles.want reads.cycles.got
done
# 6800 style with RW not assigned: every strobe a write.
capture 6800 1 <commands.trace >writes-6800.vcd
options=":$channels:e=E"
decode writes-6800.vcd -B quorvane_lcd=trace >writes-6800.out
same "writes, 6800 with RW unassigned: the trace" commands.trace writes-6800.out
options=""

# A dump that ends on a strobe's rising edge: libsigrok's VCD input never passes on a dump's
# last time stamp, so the decoder sees the capture end inside the strobe; it takes the cycle as
# quorvane-snap does, and warns. A dump that goes on after the edge has no warning.
printf 'C 46\nD C9\nD 00\nC 42\nD A5\n' >edge.trace
capture 8080 1 <edge.trace >edge-after.vcd
# Everything up to the last time stamp at which WR (wire j) rises, that stamp's changes included.
awk '/^#/ { stamp = NR } $0 == "1j" { last = stamp } { line[NR] = $0 }
     END { for (i = 1; i < last; ++i) print line[i]; for (i = last; i <= NR && (i == last || line[i] !~ /^#/); ++i) print line[i] }' \
  edge-after.vcd >edge.vcd
options=":$channels:wr=WR:rd=RD"
$limit "$snap" --replay edge.vcd -o edge-vcd.png 2>/dev/null && $limit "$snap" --replay edge.trace -o edge-trace.png 2>/dev/null &&
  cmp -s edge-vcd.png edge-trace.png && pass "a dump ending on WR's rising edge: quorvane-snap takes its last write" ||
  fail "a dump ending on WR's rising edge: quorvane-snap's picture is not the trace's"
decode edge.vcd -B quorvane_lcd=trace >edge.out
same "a dump ending on WR's rising edge: its last write is taken" edge.trace edge.out
decode edge.vcd -A quorvane_lcd=warnings | texts >edge.warnings
if grep -qx "The capture ends inside this strobe: taken as if it ended there" edge.warnings; then
  pass "a dump ending on WR's rising edge: the decoder warns"
else
  fail "a dump ending on WR's rising edge: no warning ($(tr '\n' ' ' <edge.warnings))"
fi
decode edge-after.vcd -B quorvane_lcd=trace >edge-after.out
same "a dump that goes on after the edge: the same trace" edge.trace edge-after.out
decode edge-after.vcd -A quorvane_lcd=warnings | texts >edge-after.warnings
[ ! -s edge-after.warnings ] && pass "a dump that goes on after the edge: no warning" ||
  fail "a dump that goes on after the edge: warned $(tr '\n' ' ' <edge-after.warnings)"
options=""

# 5. Channels as sigrok-cli assigns them unless told: in its own order, D0...D7, A0, WR, CS, RD,
# E, RW, whatever the capture's channels are named (a decoder is not given their names), where
# quorvane-snap wires each pin by its name. Each case: a capture's style, its channels in the
# order of the dump, the decoder's options; the decoder's trace is quorvane-snap's (as its own
# VCD of what it replayed decodes), or the decoder warns that its channels cannot make the bus.
# snap-trace CAPTURE: what quorvane-snap took from it, as a trace ("" when it takes nothing).
snap_trace() {
  rm -f snap.vcd
  $limit "$snap" --replay "$1" --vcd snap.vcd 2>/dev/null
  if [ -s snap.vcd ]; then ( options=""; decode snap.vcd -B quorvane_lcd=trace ); fi
}
# order NAMES: the dump with its $var lines in the order of NAMES (those not named dropped).
order() {
  awk -v names="$1" 'BEGIN { n = split(names, want, " ") } /^\$var/ { var[$5] = $0; next }
                     /^\$upscope/ { for (i = 1; i <= n; ++i) if (want[i] in var) print var[want[i]] } { print }'
}
# judge NAME CAPTURE: the decoder's trace and warnings on CAPTURE against quorvane-snap's trace.
judge() {
  snap_trace "$2" >snap.out
  decode "$2" -B quorvane_lcd=trace >decoder.out
  decode "$2" -A quorvane_lcd=warnings | texts >decoder.warnings
  local said
  said=$(grep -m 1 "rests \(high\|low\)\|No bus cycle\|needs\|Neither\|from the capture's start" decoder.warnings)
  if [ -z "$said" ] && [ -s snap.out ] && cmp -s snap.out decoder.out; then
    pass "$1: the decoder's trace is quorvane-snap's"
  elif [ -n "$said" ]; then
    pass "$1: the decoder warns: ${said:0:70}..."
  else
    fail "$1: another trace than quorvane-snap's, or none, without a warning"
    diff snap.out decoder.out | head -n 6
  fi
}
data="D0 D1 D2 D3 D4 D5 D6 D7"
while IFS='|' read -r style names opts; do
  capture "$style" 1 <reads.lines | order "$names" >order.vcd
  options=$opts
  judge "$style, channels $names${opts:+, $opts}" order.vcd
done <<EOF2
8080|$data A0 WR CS RD|
8080|$data A0 WR RD CS|
8080|WR RD CS A0 $data|
6800|$data A0 E RW CS|
6800|$data A0 CS E RW|
6800|$data A0 E RW CS|:bus=8080
6800|$data A0 RW CS|:bus=6800
6800|$data A0 RW CS|
EOF2
options=""

# 6. Unknown levels (x, z) in a dump: quorvane-snap takes an unknown level as no strobe edge and
# reads it as low on a data line; libsigrok's VCD input hands the decoder 0 for both. Each case:
# a change to the dump of three writes below | quorvane-snap's trace | the decoder's | whether
# the decoder warns. It warns where it can judge: a strobe already active on the first sample.
# An x on WR between writes it cannot tell from a strobe, as docs/captures.md says.
{
  echo '$timescale 1 ns $end'
  echo '$scope module tb $end'
  awk 'BEGIN { split("D0 D1 D2 D3 D4 D5 D6 D7 A0 WR CS RD", name, " ")
               for (i = 1; i <= 12; ++i) printf "$var wire 1 %c %s $end\n", 96 + i, name[i] }'
  echo '$upscope $end'
  echo '$enddefinitions $end'
  # Every wire at rest at the start, and again at 5 ns: a test bench's reset.
  rest=$(printf '%s\n' 0a 0b 0c 0d 0e 0f 0g 0h 0i 1j 1k 1l)
  printf '#0\n$dumpvars\n%s\n$end\n#5\n%s\n' "$rest" "$rest"
  # C 46, D 12 and D 34, each with CS and WR low, taken as WR rises.
  printf '%s\n' '#20' 1b 1c 1g 1i 0k 0j '#30' 1j '#40' 0b 0c 1b 0g 1e 0i 0j '#50' 1j \
    '#60' 0b 0e 1c 1e 1f 0j '#70' 1j '#80' 1k
} >unknown.vcd
printf 'C 46\nD 12\nD 34\n' >unknown.want
while IFS='|' read -r name change tool decoder warns; do
  sed "$change" unknown.vcd >changed.vcd
  snap_trace changed.vcd >snap.out
  decode changed.vcd -B quorvane_lcd=trace >decoder.out
  decode changed.vcd -A quorvane_lcd=warnings | texts >decoder.warnings
  [ "$(tr '\n' ' ' <snap.out)" = "$tool" ] && pass "$name: quorvane-snap's trace" ||
    fail "$name: quorvane-snap takes $(tr '\n' ' ' <snap.out)"
  [ "$(tr '\n' ' ' <decoder.out)" = "$decoder" ] && pass "$name: the decoder's trace" ||
    fail "$name: the decoder takes $(tr '\n' ' ' <decoder.out)"
  grep -q "from the capture's start" decoder.warnings && said=yes || said=no
  [ "$said" = "$warns" ] && pass "$name: the decoder's warning ($said)" || fail "$name: the decoder's warning ($said)"
done <<'EOF2'
known levels throughout|s/^x/x/|C 46 D 12 D 34 |C 46 D 12 D 34 |no
every wire x until a reset|/^\$dumpvars/,/^\$end/ s/^[01]/x/|C 46 D 12 D 34 |C 46 D 12 D 34 |yes
every wire z until a reset|/^\$dumpvars/,/^\$end/ s/^[01]/z/|C 46 D 12 D 34 |C 46 D 12 D 34 |yes
x on WR between writes|s/^#60$/#55\nxj\n#57\n1j\n#60/|C 46 D 12 D 34 |C 46 D 12 D 12 D 34 |no
z on D2 while D 34 is written|s/^#70$/#65\nzc\n#70/|C 46 D 12 D 30 |C 46 D 12 D 30 |no
x on CS while D 12 is written|s/^#50$/#45\nxk\n#50/;s/^#60$/#55\n0k\n#60/|C 46 D 34 |C 46 D 12 D 34 |no
EOF2

# 4. A bus the decoder cannot follow says so.
options=":$channels"
decode commands.vcd -B quorvane_lcd=trace >none.out
if [ ! -s none.out ] && grep -q "Neither WR (8080) nor E (6800) is wired" sigrok.err; then
  pass "no strobe wired: the decoder says so"
else
  fail "no strobe wired: no word of it"
fi

exit $failed
