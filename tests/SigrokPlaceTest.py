#!/usr/bin/env python3
"""Our sigrok decoder (sigrok/quorvane_lcd), run by sigrok-cli, tells where each memory byte
written or read shows in the very words of the viewer's bus pane: the same place, by the whole
controller's registers and memory as the decoded commands leave them, for every MWRITE and
MREAD byte of panels that are not the program's map:
  - examples/two-layers.trace, a driver's 240 x 128 screen: text, a CG RAM character,
    graphics under XOR;
  - a split panel made here: 6 x 10 dot cells of 16-row CG RAM characters, an address pitch
    wider than a line, SCROLL's blocks 1 and 2 ending part way down (text over graphics on
    layer 0, blocks 2 and 4 on layer 1), HDOT SCR, the cursor moving every way, reads;
  - then block 3 text too, a CG RAM character in its cells; then the same memory made three
    layers of graphics with 4-dot cells and CG RAM for every code; then an address pitch of 0.
Each trace is made a capture by quorvane-snap --replay --sr; the decoder reads that capture
under sigrok-cli, and the pane's words for it come from the viewer's own code (DUMP).

    SigrokPlaceTest.py SNAP DUMP DECODERS TWO-LAYERS-TRACE

SNAP is quorvane-snap; DUMP the program that prints the pane's meaning of each cycle
(PaneMeaningsDump.cpp); DECODERS the folder that holds quorvane_lcd/. Skipped (77) without
sigrok-cli. Its 0.7.2 may abort at exit after printing, so its output is judged, not its exit
status."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

LIMIT = 300  # seconds a tool may run: a hang guard


class Trace:
    '''A bus trace written cycle by cycle.'''

    def __init__(self):
        self.lines = []

    def command(self, code, *parameters):
        self.lines.append('C %02X' % code)
        self.lines += ['D %02X' % b for b in parameters]
        return self

    def cursor(self, address):
        return self.command(0x46, address & 0xFF, address >> 8)

    def write(self, address, *data):
        return self.cursor(address).command(0x42, *data)

    def read(self, address, *data):
        self.cursor(address).command(0x43)
        self.lines += ['R %02X' % b for b in data]
        return self

    def text(self):
        return '\n'.join(self.lines) + '\n'


def split_panel():
    t = Trace()
    # 240 x 128: 6 x 10 dot cells, 40 bytes a line, 48 apart; 16-row CG RAM characters
    t.command(0x40, 0x34, 0x85, 0x09, 0x27, 0x2F, 0x7F, 0x30, 0x00)
    # block 1 at 0000 to line 63, block 2 at 1000 to line 79, block 3 at 0800, block 4 at 3000
    t.command(0x44, 0x00, 0x00, 0x3F, 0x00, 0x10, 0x4F, 0x00, 0x08, 0x00, 0x30)
    t.command(0x5B, 0x09)  # two layers, block 1 text, block 3 graphics, XOR
    t.command(0x5A, 0x03)  # 3 dots to the left
    t.command(0x5C, 0x00, 0x40)  # CG RAM at 4000
    t.write(0x0000, 0x41, 0x80, 0x42)  # text, a CG RAM character at column 1
    t.write(0x0000 + 6 * 48 + 39, 0x43)  # the last row, cut short at line 63
    t.write(0x0000 + 7 * 48, 0x44)  # a row below block 1: nowhere
    t.write(0x0028, 0x45, 0x46)  # columns past C/R within the pitch
    t.write(0x4800 + 2, 0x18, 0x3C)  # rows 2 and 3 of character 80
    t.write(0x4810, 0x7E)  # character 81, in no cell
    t.write(0x4000, 0x01)  # character 00: the built-in generator's
    t.write(0x0800, 0xF0, 0x0F)  # block 3: layer 0 from line 64, dots from -3
    t.write(0x0800 + 63 * 48 + 39, 0xAA)  # its last line
    t.write(0x0800 + 64 * 48, 0x55)  # past the glass
    t.command(0x4F)  # down
    t.write(0x1000 + 77 * 48 + 5, 0x81, 0x82, 0x83, 0x84)  # block 2 to line 79, then nowhere
    t.write(0x3000 + 46 * 48 + 7, 0x91, 0x92, 0x93)  # block 4 from line 80, off the glass's bottom
    t.command(0x4E)  # up
    t.write(0x3000 + 1 * 48 + 9, 0xA1, 0xA2, 0xA3)  # block 4 up, then out of it
    t.command(0x4D)  # left
    t.write(0x0002, 0xB1, 0xB2, 0xB3, 0xB4)  # text row 0 to the left, and wrapped to FFFF
    t.command(0x4C)  # right
    t.read(0x0000, 0xB3, 0xB2, 0xB1)
    t.read(0x4802, 0x18, 0x3C)
    t.read(0x0800, 0xF0)
    t.command(0x4F)
    t.read(0x1000 + 78 * 48 + 5, 0x82, 0x83)
    t.command(0x4C)
    t.command(0x5B, 0x01)  # block 3 text too
    t.write(0x0800 + 2 * 48 + 4, 0x80)  # character 80 in block 3's row 2, its only cell now
    t.write(0x4800 + 5, 0x66)
    # Three layers of graphics: 4-dot cells, 32 bytes a line, 8-row CG RAM for every code at
    # 0400; block 1 to line 63, block 2 to the end, block 3 at 2000 on layer 2.
    t.command(0x40, 0x31, 0x83, 0x07, 0x1F, 0x2F, 0x7F, 0x20, 0x00)
    t.command(0x44, 0x00, 0x00, 0x3F, 0x00, 0x10, 0x7F, 0x00, 0x20, 0x00, 0x30)
    t.command(0x5B, 0x1E)  # three layers, graphics, AND
    t.command(0x5A, 0x07)
    t.command(0x5C, 0x00, 0x04)
    t.write(0x0000, 0x11, 0x12)  # layer 0, 4 dots of each byte, from -7
    t.write(0x0000 + 63 * 32 + 31, 0x13)  # block 1's last line
    t.write(0x0000 + 64 * 32, 0x14)  # below block 1: nowhere on layer 0
    t.write(0x0400 + 5 * 8 + 3, 0x15)  # graphics and a CG RAM row, in no cell
    t.write(0x1000 + 127 * 32, 0x16)  # block 2's last line
    t.write(0x2000 + 10 * 32 + 4, 0x17)  # layer 2
    t.write(0x3000, 0x18)  # block 4, which three layers do not show
    t.read(0x0400 + 5 * 8 + 3, 0x15)
    # An address pitch of 0: nothing shows, and the cursor stands.
    t.command(0x40, 0x30, 0x87, 0x07, 0x27, 0x2F, 0xEF, 0x00, 0x00)
    t.write(0x0010, 0x21, 0x22)
    return t.text()


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=LIMIT, **kwargs)


def decoder_lines(capture, decoders):
    '''The decoder's annotations in its row of memory, as sigrok-cli prints them.'''
    result = run(['sigrok-cli', '-i', capture, '-P', 'quorvane_lcd', '-A', 'quorvane_lcd=memory'],
                 env=dict(os.environ, SIGROKDECODE_DIR=decoders, PYTHONDONTWRITEBYTECODE='1'))
    prefix = 'quorvane_lcd-1: '
    lines = [line[len(prefix):] for line in result.stdout.splitlines() if line.startswith(prefix)]
    return lines, result.stderr


def pane_lines(capture, dump):
    '''The pane's words for each memory byte, with the byte written: the decoder's line.'''
    result = run([dump, capture])
    if result.returncode != 0:
        raise RuntimeError('%s failed: %s' % (dump, result.stderr))
    lines = []
    for line in result.stdout.splitlines():
        cycle, meaning = line.split('\t', 1)
        if meaning.startswith('MWRITE -> '):
            lines.append('MWRITE %s -> %s' % (cycle[2:], meaning[len('MWRITE -> '):]))
        elif cycle[0] == 'R' and meaning.startswith('MREAD '):
            # The pane names the controller's byte and the board's when they differ; the
            # decoder has only the board's.
            place = meaning.split(' <- ', 1)[1]
            differs = re.fullmatch(r'(.*); the board read [0-9A-F]{2}, differs', place)
            lines.append('MREAD %s <- %s' % (cycle[2:], differs.group(1) if differs else place))
    return lines


def main(snap, dump, decoders, two_layers):
    if shutil.which('sigrok-cli') is None:
        print('sigrok-cli is not installed: skipped')
        return 77
    faults = []
    seen = []
    with tempfile.TemporaryDirectory() as work:
        split = os.path.join(work, 'split.trace')
        with open(split, 'w') as f:
            f.write(split_panel())
        for name, trace in (('two-layers.trace', two_layers), ('the split panel', split)):
            capture = os.path.join(work, os.path.basename(trace) + '.sr')
            made = run([snap, '--replay', trace, '--sr', capture])
            if made.returncode != 0:
                faults.append('%s: quorvane-snap --replay --sr failed: %s' % (name, made.stderr))
                continue
            want = pane_lines(capture, dump)
            got, errors = decoder_lines(capture, decoders)
            seen += want
            if got == want:
                print('ok: %s, %d memory bytes placed as the pane places them' % (name, len(want)))
                continue
            faults.append('%s: the decoder says %d memory lines, the pane %d' % (name, len(got), len(want)))
            differences = [(w, g) for w, g in zip(want, got) if w != g]
            for w, g in differences[:8]:
                faults.append('  pane:    %s\n  decoder: %s' % (w, g))
            if not got:
                faults.append('  sigrok-cli: %s' % errors.strip()[-500:])
    # The panels hold every kind of place, or the comparison proves less than it claims.
    for kind in (' text, column ', ', x -', '; CG RAM, character ', '(CG RAM, character ', ', shown nowhere)',
                 'shown at address 0864, layer 0 text, column 4, row 2', 'address 0010, shown nowhere', 'MREAD ',
                 'layer 2, x '):
        if not any(kind in line for line in seen):
            faults.append('no memory byte of the panels is told with "%s"' % kind)
    for fault in faults:
        print('FAIL: ' + fault)
    return 1 if faults else 0


if __name__ == '__main__':
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
