##
## Quorvane's LCD controller bus, as a protocol decoder for the sigrok suite.
##
## Copyright (c) 2026 The Quorvane developers. MIT License (see the project's LICENSE).
##
## Written from Quorvane's own controller documentation (its command table in
## docs/controller.md and the capture rules in docs/captures.md): a cycle is
## taken as quorvane-snap --replay takes it from a capture, and the trace it
## writes is the one quorvane-bus --trace prints.
##

import sigrokdecode as srd

# The pins, in the order sigrok hands them over: the channels, then the optional ones. Without
# an assignment sigrok-cli gives them a capture's channels in this order, so that D0...D7, A0,
# WR, CS, as quorvane-bus --vcd writes them and as docs/captures.md wires an analyser, need none.
D0, A0 = 0, 8
WR, CS, RD, E, RW = 9, 10, 11, 12, 13
PIN_COUNT = 14

# Annotation classes.
(ANN_COMMAND, ANN_DATA, ANN_DATA_READ, ANN_STATUS_READ, ANN_CS_HIGH,
 ANN_NAME, ANN_PARAMETER, ANN_IGNORED, ANN_MEMORY_WRITE, ANN_MEMORY_READ,
 ANN_WARNING) = range(11)

BLOCK_ATTRIBUTES = ('off', 'on', 'flashing 2 Hz', 'flashing 16 Hz')
CURSOR_ATTRIBUTES = ('off', 'on', 'flashing 2 Hz', 'flashing 1 Hz')
MIXES = ('OR', 'XOR', 'AND', 'priority OR')
SYSTEM_SET, SLEEP_IN, DISP_OFF, DISP_ON, SCROLL, CSRFORM, CGRAM_ADR = 0x40, 0x53, 0x58, 0x59, 0x44, 0x5D, 0x5C
HDOT_SCR, OVLAY, CSRW, CSRR, MWRITE, MREAD = 0x5A, 0x5B, 0x46, 0x47, 0x42, 0x43
CSRDIR_RIGHT, CSRDIR_LEFT, CSRDIR_UP, CSRDIR_DOWN = 0x4C, 0x4D, 0x4E, 0x4F

# Each command's name and the names of its parameters, in the order a driver sends them.
COMMANDS = {
    SYSTEM_SET: ('SYSTEM SET', ('P1', 'FX', 'FY', 'C/R', 'P5', 'L/F', 'AP low', 'AP high')),
    SLEEP_IN: ('SLEEP IN', ()),
    DISP_OFF: ('DISP OFF', ('attributes',)),
    DISP_ON: ('DISP ON', ('attributes',)),
    SCROLL: ('SCROLL', ('SAD1 low', 'SAD1 high', 'SL1', 'SAD2 low', 'SAD2 high', 'SL2',
                        'SAD3 low', 'SAD3 high', 'SAD4 low', 'SAD4 high')),
    CSRFORM: ('CSRFORM', ('CRX', 'CRY')),
    CGRAM_ADR: ('CGRAM ADR', ('SAG low', 'SAG high')),
    CSRDIR_RIGHT: ('CSRDIR right', ()),
    CSRDIR_LEFT: ('CSRDIR left', ()),
    CSRDIR_UP: ('CSRDIR up', ()),
    CSRDIR_DOWN: ('CSRDIR down', ()),
    HDOT_SCR: ('HDOT SCR', ('D',)),
    OVLAY: ('OVLAY', ('overlay',)),
    CSRW: ('CSRW', ('cursor low', 'cursor high')),
    CSRR: ('CSRR', ()),
    MWRITE: ('MWRITE', ()),
    MREAD: ('MREAD', ()),
}


def count(n, one, many):
    return '%d %s' % (n, one if n == 1 else many)


def command_name(code):
    return COMMANDS[code][0] if code in COMMANDS else 'command %02X' % code


def display_attributes(b):
    return 'cursor %s, block 1 %s, blocks 2 and 4 %s, block 3 %s' % (
        CURSOR_ATTRIBUTES[b & 3], BLOCK_ATTRIBUTES[(b >> 2) & 3],
        BLOCK_ATTRIBUTES[(b >> 4) & 3], BLOCK_ATTRIBUTES[(b >> 6) & 3])


def overlay(b):
    mix = MIXES[b & 3]
    if b & 0x10:
        return 'three layers, graphics, %s' % mix
    kind = lambda bit: 'graphics' if b & bit else 'text'
    return 'two layers, block 1 %s, block 3 %s, %s' % (kind(0x04), kind(0x08), mix)


# SCROLL's parameters (from 1) that set a block's start address: the block (0 to 3), and
# whether the byte is the high one.
SCROLL_ADDRESSES = {1: (0, False), 2: (0, True), 4: (1, False), 5: (1, True), 7: (2, False), 8: (2, True),
                    9: (3, False), 10: (3, True)}


class Controller:
    '''The controller's registers and its 64 KiB of display memory as the decoded commands and
    memory writes leave them, from the whole controller's ready start (set up for the program's
    map: three layers of 240 rows of 40 bytes at 0, 9600 and 19200, as quorvane-snap --replay
    and quorvane-view start). It tells where a memory byte shows by the rules of the whole
    controller (core/controller/WholeController.cpp: AddressPlace, CgRamPlace, CharacterCell
    and BlocksAt) in the words of the viewer's bus pane (tools/viewer/Meanings.cpp:
    DescribeAddress, and PlaceText in core/controller/CommandNames.cpp).'''

    def __init__(self):
        self.mode, self.fx, self.fy, self.cr, self.lf, self.ap = 0x30, 7, 7, 39, 239, 40  # SYSTEM SET
        self.sad, self.sl1, self.sl2 = [0, 9600, 19200, 0], 239, 239                       # SCROLL
        self.sag, self.direction, self.hdot, self.overlay = 0, 0, 0, 0x1C
        self.memory = bytearray(65536)

    def latched(self, code):
        if CSRDIR_RIGHT <= code <= CSRDIR_DOWN:
            self.direction = code - CSRDIR_RIGHT

    def parameter(self, code, index, b):
        '''Data byte index (from 1) under the command code.'''
        if code == SYSTEM_SET:
            if index == 1:
                self.mode = b
            elif index == 2:
                self.fx = b & 7
            elif index == 3:
                self.fy = b & 15
            elif index == 4:
                self.cr = b
            elif index == 6:
                self.lf = b
            elif index in (7, 8):
                self.ap = self.set_half(self.ap, index == 8, b)
        elif code == SCROLL:
            if index == 3:
                self.sl1 = b
            elif index == 6:
                self.sl2 = b
            elif index in SCROLL_ADDRESSES:
                block, high = SCROLL_ADDRESSES[index]
                self.sad[block] = self.set_half(self.sad[block], high, b)
        elif code == CGRAM_ADR and index in (1, 2):
            self.sag = self.set_half(self.sag, index == 2, b)
        elif code == HDOT_SCR and index == 1:
            self.hdot = b & 7
        elif code == OVLAY and index == 1:
            self.overlay = b & 0x1F

    @staticmethod
    def set_half(word, high, b):
        return (word & 0xFF) | b << 8 if high else (word & 0xFF00) | b

    def step(self):
        '''The cursor's move after each memory byte, as CSRDIR sets it.'''
        return (1, 0xFFFF, -self.ap & 0xFFFF, self.ap)[self.direction]

    def height(self):
        return self.lf + 1

    def blocks_at(self, y):
        '''The blocks that layers 0 to 2 show at glass line y: for each (start, its own line, text,
        block 1 to 4), or None.'''
        three = self.overlay & 0x10
        layers = [None, None, None]
        if y <= self.sl1:
            layers[0] = (self.sad[0], y, not three and not self.overlay & 4, 1)
        elif not three:
            layers[0] = (self.sad[2], y - self.sl1 - 1, not self.overlay & 8, 3)
        if y <= self.sl2:
            layers[1] = (self.sad[1], y, False, 2)
        elif not three:
            layers[1] = (self.sad[3], y - self.sl2 - 1, False, 4)
        if three:
            layers[2] = (self.sad[2], y, False, 3)
        return layers

    def address_place(self, address):
        '''Where address shows on the glass, the first block (by layer) whose shown lines hold it:
        ("text", layer, column, row) or ("graphics", layer, x, width, y); None when nowhere.'''
        if self.ap == 0:
            return None
        cell_width, cell_height = self.fx + 1, self.fy + 1
        y = 0
        while y < self.height():
            # The lines to the next change of block: up to SL1 + 1, SL2 + 1 or the end.
            following = self.height()
            for edge in (self.sl1 + 1, self.sl2 + 1):
                if y < edge < following:
                    following = edge
            for layer, block in enumerate(self.blocks_at(y)):
                if block is None:
                    continue
                start, own_line, text = block[:3]
                line, column = divmod((address - start) & 0xFFFF, self.ap)
                if column > self.cr:
                    continue
                x = column * cell_width - self.hdot
                if not text:
                    glass_y = y + line - own_line
                    if line < own_line or glass_y >= following:
                        continue
                    return ('graphics', layer, x, min(cell_width, 8), glass_y)
                first_row, last_row = own_line // cell_height, (own_line + following - 1 - y) // cell_height
                if first_row <= line <= last_row:
                    return ('text', layer, column, line)
            y = following
        return None

    def from_cg_ram(self, code):
        return bool(self.mode & 1) or 0x80 <= code <= 0x9F

    def cg_ram_place(self, address):
        '''The CG RAM character and its row that address holds: (code, row), or None.'''
        rows = 16 if self.mode & 4 else 8
        code, row = divmod((address - self.sag) & 0xFFFF, rows)
        if code > 0xFF or not self.from_cg_ram(code):
            return None
        return code, row

    def character_cell(self, code):
        '''The first text cell that holds code, line by line down the glass and layer by layer, at
        the line that starts its row (or its block's first line); None when none does.'''
        for y in range(self.height()):
            for block in self.blocks_at(y):
                if block is None or not block[2] or block[1] % (self.fy + 1):
                    continue
                start, own_line = block[:2]
                for column in range(self.cr + 1):
                    address = (start + own_line // (self.fy + 1) * self.ap + column) & 0xFFFF
                    if self.memory[address] == code:
                        return address
        return None

    def place_text(self, address):
        '''"layer 1, x 0-7, y 100", "layer 0 text, column 3, row 2", or "" when nowhere.'''
        place = self.address_place(address)
        if place is None:
            return ''
        if place[0] == 'text':
            return 'layer %d text, column %d, row %d' % place[1:]
        kind, layer, x, width, y = place
        return 'layer %d, x %d-%d, y %d' % (layer, x, x + width - 1, y)

    def shown(self, address):
        '''Where address shows, as the bus pane says it after "address 0FB8": " (layer 1, x 0-7,
        y 100)", " (CG RAM, character 80 row 0, shown at address 0003, layer 0 text, column 3,
        row 0)", ", shown nowhere".'''
        place = self.place_text(address)
        character = self.cg_ram_place(address)
        if character is not None:
            code, row = character
            cell = self.character_cell(code)
            cell_place = self.place_text(cell) if cell is not None else ''
            place += ('; ' if place else '') + 'CG RAM, character %02X row %d' % (code, row) + (
                ', shown at address %04X, %s' % (cell, cell_place) if cell_place else ', shown nowhere')
        return ' (%s)' % place if place else ', shown nowhere'


class ChannelError(Exception):
    pass


class Decoder(srd.Decoder):
    api_version = 3
    id = 'quorvane_lcd'
    name = 'Quorvane LCD'
    longname = 'Quorvane graphic LCD controller'
    desc = "Quorvane's graphic LCD controller on its 8080 or 6800 style parallel bus."
    license = 'mit'
    inputs = ['logic']
    outputs = []
    tags = ['Display']
    channels = tuple({'id': 'd%d' % i, 'name': 'D%d' % i, 'desc': 'Data line %d' % i} for i in range(8)) + (
        {'id': 'a0', 'name': 'A0', 'desc': 'Command or data (RS, C/D)'},
    )
    optional_channels = (
        {'id': 'wr', 'name': 'WR', 'desc': 'Write strobe, active low (8080)'},
        {'id': 'cs', 'name': 'CS', 'desc': 'Chip select, active low'},
        {'id': 'rd', 'name': 'RD', 'desc': 'Read strobe, active low (8080)'},
        {'id': 'e', 'name': 'E', 'desc': 'Enable, active high (6800)'},
        {'id': 'rw', 'name': 'RW', 'desc': 'Read (high) or write (low) (6800)'},
    )
    options = (
        {'id': 'bus', 'desc': 'Bus style (auto: 8080 when WR is wired, else 6800)',
         'default': 'auto', 'values': ('auto', '8080', '6800')},
        {'id': 'a0_command', 'desc': 'A0 level of a command byte',
         'default': 'high', 'values': ('high', 'low')},
    )
    annotations = (
        ('command', 'Command byte'),
        ('data', 'Data byte'),
        ('data-read', 'Data read'),
        ('status-read', 'Status read'),
        ('cs-high', 'Strobe with CS high'),
        ('name', 'Command name'),
        ('parameter', 'Parameter'),
        ('ignored', 'Ignored data'),
        ('memory-write', 'Memory write'),
        ('memory-read', 'Memory read'),
        ('warning', 'Warning'),
    )
    annotation_rows = (
        ('cycles', 'Bus cycles', (ANN_COMMAND, ANN_DATA, ANN_DATA_READ, ANN_STATUS_READ, ANN_CS_HIGH)),
        ('commands', 'Commands', (ANN_NAME, ANN_PARAMETER, ANN_IGNORED)),
        ('memory', 'Memory', (ANN_MEMORY_WRITE, ANN_MEMORY_READ)),
        ('warnings', 'Warnings', (ANN_WARNING,)),
    )
    binary = (
        ('trace', 'Quorvane bus trace (C, D, R, S lines)'),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.command = None       # the latched command, None before the first
        self.command_ss = 0       # where it and its last parameter were
        self.last_es = 0
        self.parameters = 0       # data bytes written since the command
        self.reads = 0            # data reads since the command
        self.cursor = 0
        self.controller = Controller()  # the registers and memory, to tell where a byte shows
        self.cursor_at_csrr = 0
        self.pending = []         # the last cycle's annotations, until the next strobe starts

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)
        self.out_binary = self.register(srd.OUTPUT_BINARY)

    def ann(self, ss, es, cls, texts):
        self.put(ss, es, self.out_ann, [cls, texts])

    def later(self, ss, cls, texts):
        '''An annotation of the cycle whose strobe started at ss, in the rows of commands, memory and
        warnings: it lasts until the next strobe starts, so that a short strobe among long pauses
        still has room for its text.'''
        self.pending.append((ss, cls, texts))

    def flush(self, es):
        for ss, cls, texts in self.pending:
            self.put(ss, es, self.out_ann, [cls, texts])
        self.pending = []

    def trace(self, ss, es, kind, b):
        self.put(ss, es, self.out_binary, [0, ('%s %02X\n' % (kind, b)).encode('ascii')])

    def move_cursor(self):
        self.cursor = (self.cursor + self.controller.step()) & 0xFFFF

    # The cycles.

    def write(self, ss, es, command, b):
        if command:
            self.trace(ss, es, 'C', b)
            self.ann(ss, es, ANN_COMMAND, ['Command %02X' % b, 'C %02X' % b, 'C'])
            self.take_command(ss, es, b)
        else:
            self.trace(ss, es, 'D', b)
            self.ann(ss, es, ANN_DATA, ['Data %02X' % b, 'D %02X' % b, 'D'])
            self.take_data(ss, es, b)

    def read(self, ss, es, data, b):
        if not data:
            self.trace(ss, es, 'S', b)
            self.ann(ss, es, ANN_STATUS_READ, ['Status read %02X' % b, 'S %02X' % b, 'S'])
            return
        self.trace(ss, es, 'R', b)
        self.ann(ss, es, ANN_DATA_READ, ['Data read %02X' % b, 'R %02X' % b, 'R'])
        if self.command == MREAD:
            self.memory(ss, es, ANN_MEMORY_READ, 'MREAD', b)
        elif self.command == CSRR:
            if self.reads < 2:
                half = 'low' if self.reads == 0 else 'high'
                self.later(ss, ANN_PARAMETER, ['CSRR cursor %s %02X' % (half, b), 'cursor %s %02X' % (half, b), '%02X' % b])
            else:
                self.later(ss, ANN_IGNORED, ['CSRR further read %02X' % b, '%02X' % b])
        else:
            under = 'under ' + command_name(self.command) if self.command is not None else 'before any command'
            self.later(ss, ANN_WARNING, ['Data read %02X %s, no read command' % (b, under), 'No read command', 'W'])
        self.reads += 1

    def take_command(self, ss, es, code):
        self.cut_short()
        self.command, self.command_ss, self.last_es = code, ss, es
        self.parameters = self.reads = 0
        if code == CSRR:
            self.cursor_at_csrr = self.cursor
        self.controller.latched(code)
        name = command_name(code)
        if code not in COMMANDS:
            self.later(ss, ANN_IGNORED, ['%s, ignored' % name, '%02X ignored' % code, '%02X' % code])
        else:
            self.later(ss, ANN_NAME, [name, name.split(' ')[0]])

    def cut_short(self):
        '''A warning over the latched command when fewer parameters came than it takes.'''
        if self.command not in COMMANDS:
            return
        name, wanted = COMMANDS[self.command][0], len(COMMANDS[self.command][1])
        if self.parameters < wanted:
            self.ann(self.command_ss, self.last_es, ANN_WARNING,
                     ['%s cut short: %d of %s' % (name, self.parameters, count(wanted, 'parameter', 'parameters')),
                      '%s cut short' % name, 'W'])

    def take_data(self, ss, es, b):
        code = self.command
        if code is None:
            self.later(ss, ANN_WARNING, ['Data %02X before any command' % b, 'No command', 'W'])
            return
        if code == MWRITE:
            self.memory(ss, es, ANN_MEMORY_WRITE, 'MWRITE', b)
            return
        index = self.parameters
        self.parameters += 1
        self.last_es = es
        name = command_name(code)
        text = self.parameter(code, index, b)
        if text is None:
            self.later(ss, ANN_IGNORED, ['%s extra %02X, ignored' % (name, b), 'extra %02X' % b, '%02X' % b])
        else:
            # Shorter and shorter as room allows, the parameter named down to the bare byte.
            self.later(ss, ANN_PARAMETER, ['%s %s' % (name, text), text, '%s %02X' % (COMMANDS[code][1][index], b),
                                           '%02X' % b])

    def parameter(self, code, index, b):
        '''The parameter's name and meaning, and its effect on what is followed; None past the last.'''
        self.controller.parameter(code, index + 1, b)
        if code == SYSTEM_SET:
            if index == 0:
                return 'P1 %02X: %s, CG RAM characters %d rows' % (
                    b, 'CG RAM for every code' if b & 1 else 'built-in generator', 16 if b & 4 else 8)
            if index == 1:
                return 'FX %d (%s wide)' % (b & 7, count((b & 7) + 1, 'dot', 'dots'))
            if index == 2:
                return 'FY %d (%s high)' % (b & 15, count((b & 15) + 1, 'line', 'lines'))
            if index == 3:
                return 'C/R %d (%s a line)' % (b, count(b + 1, 'byte', 'bytes'))
            if index == 4:
                return 'P5 %02X, no effect' % b
            if index == 5:
                return 'L/F %d (%s)' % (b, count(b + 1, 'line', 'lines'))
            if index == 6:
                return 'AP low %02X' % b
            if index == 7:
                return 'AP high %02X (AP %d)' % (b, self.controller.ap)
        elif code in (DISP_OFF, DISP_ON) and index == 0:
            return display_attributes(b)
        elif code == SCROLL and index < len(COMMANDS[SCROLL][1]):
            what = COMMANDS[SCROLL][1][index]
            return '%s %d' % (what, b) if what.startswith('SL') else '%s %02X' % (what, b)
        elif code == CSRFORM:
            if index == 0:
                return 'CRX %d (%s wide)' % (b & 15, count((b & 15) + 1, 'dot', 'dots'))
            if index == 1:
                return 'CRY %d, %s' % (b & 15, 'block' if b & 0x80 else 'underline')
        elif code == CGRAM_ADR and index < 2:
            return 'SAG %s %02X' % ('low' if index == 0 else 'high', b)
        elif code == HDOT_SCR and index == 0:
            return 'D %d' % (b & 7)
        elif code == OVLAY and index == 0:
            return overlay(b)
        elif code == CSRW:
            if index == 0:
                self.cursor = b
                return 'cursor low %02X' % b
            if index == 1:
                self.cursor = (b << 8) | (self.cursor & 0xFF)
                return 'cursor high %02X' % b
        return None

    def memory(self, ss, es, cls, name, b):
        '''A memory byte written or read at the cursor, told as the viewer's bus pane tells it, with
        the byte: "MWRITE FF -> address 0FB8 (layer 1, x 0-7, y 100)", "MREAD 54 <- address 003F
        (layer 0 text, column 3, row 2)"; a write is in memory before its place is told.'''
        address = self.cursor
        if cls == ANN_MEMORY_WRITE:
            self.controller.memory[address] = b
        shown = self.controller.shown(address)
        short = '%04X: %02X' % (address, b)
        arrow = '->' if cls == ANN_MEMORY_WRITE else '<-'
        self.later(ss, cls, ['%s %02X %s address %04X%s' % (name, b, arrow, address, shown), short + shown,
                             '%s %s' % (name, short), short, '%02X' % b])
        self.move_cursor()

    # The bus.

    def bus_style(self):
        has_wr, has_e = self.has_channel(WR), self.has_channel(E)
        style = self.options['bus']
        if style == 'auto':
            # WR first: sigrok-cli's assignment by order gives E a channel whenever it gives
            # WR one.
            if not has_wr and not has_e:
                raise ChannelError('Neither WR (8080) nor E (6800) is wired.')
            style = '8080' if has_wr else '6800'
        if style == '8080' and not has_wr:
            raise ChannelError('An 8080 style bus needs WR.')
        if style == '6800' and not has_e:
            raise ChannelError('A 6800 style bus needs E.')
        return style

    def decode(self):
        try:
            style = self.bus_style()
        except ChannelError as error:
            # In the row of warnings too: sigrok-cli shows a decoder's error only at some levels
            # of its log.
            self.ann(0, 0, ANN_WARNING, [str(error), 'Channels', 'W'])
            raise
        command_level = 1 if self.options['a0_command'] == 'high' else 0
        has_cs, has_rd, has_rw = self.has_channel(CS), self.has_channel(RD), self.has_channel(RW)
        # Every change of a wired pin, so that the levels on the sample before a strobe's edge,
        # the last one on which it was active, are known.
        conditions = [{pin: 'e'} for pin in range(PIN_COUNT) if self.has_channel(pin)]
        before = self.wait()
        wr_start = rd_start = e_start = self.samplenum
        # The strobe that started in the capture and has not ended yet: 'wr', 'rd', 'e' or None.
        active = None
        # Strobes already active on the first sample: their start was not seen. A dump's unknown
        # level (x, z), which sigrok's VCD input gives as 0, looks the same: quorvane-snap takes
        # an unknown level as no edge, so their end is no cycle here either.
        if style == '8080':
            unseen = {'wr'} if not before[WR] else set()
            if has_rd and not before[RD]:
                unseen.add('rd')
        else:
            unseen = {'e'} if before[E] else set()
        # How long the strobe of the bus stood at each level, in samples, and the cycles taken
        # and ignored with CS high: what tells channels assigned wrongly.
        strobe, rest = (WR, 1) if style == '8080' else (E, 0)
        held = [0, 0]
        since = self.samplenum
        counted = {'taken': 0, 'cs-high': 0}

        def cycle(ss, write, strobe_name):
            if strobe_name in unseen:
                unseen.discard(strobe_name)
                pin = strobe_name.upper()
                self.later(ss, ANN_WARNING, [
                    '%s was %s from the capture\'s start: not taken as a cycle (an unknown level, x or z, '
                    'which sigrok reads as 0, looks the same)' % (pin, 'high' if strobe_name == 'e' else 'low'),
                    '%s active from the start' % pin, 'W'])
                return
            if has_cs and before[CS]:
                counted['cs-high'] += 1
                self.ann(ss, self.samplenum, ANN_CS_HIGH, ['Strobe ignored, CS high', 'CS high', 'X'])
                return
            counted['taken'] += 1
            b = sum(before[D0 + bit] << bit for bit in range(8))
            command_side = before[A0] == command_level
            if write:
                self.write(ss, self.samplenum, command_side, b)
            else:
                self.read(ss, self.samplenum, command_side, b)

        def judge_channels(end):
            '''Warnings over the whole capture when the strobe's levels or the cycles taken show
            channels that cannot make the bus: sigrok-cli gives a decoder the capture's channels
            in its own order unless told, and a decoder does not see their names.'''
            held[before[strobe]] += end - since
            if held[1 - rest] > held[rest]:
                if style == '8080':
                    text = ('WR was low most of the time, but an 8080 WR rests high: is it the E of a 6800 '
                            'bus? Assign the channels (-P quorvane_lcd:e=E:rw=RW:...)')
                else:
                    text = ('E was high most of the time, but a 6800 E rests low: is it the WR of an 8080 '
                            'bus? Assign the channels (-P quorvane_lcd:wr=WR:...)')
                self.ann(0, end, ANN_WARNING, [text, 'Strobe at rest %s?' % ('low' if rest else 'high'), 'W'])
            if counted['taken'] == 0:
                why = ('every strobe had CS high' if counted['cs-high']
                       else 'no %s strobe ended' % ('WR or RD' if style == '8080' else 'E'))
                self.ann(0, end, ANN_WARNING, [
                    'No bus cycle in the capture: %s. Are the channels assigned as wired? sigrok-cli assigns '
                    'them in the order D0...D7, A0, WR, CS, RD, E, RW unless told' % why, 'No bus cycle', 'W'])

        while True:
            try:
                pins = self.wait(conditions)
            except Exception:
                # The capture has ended (libsigrokdecode 0.5 raises here). A strobe still active
                # is taken as a cycle that ends here, with a warning: libsigrok's VCD input never
                # passes on a dump's last time stamp, so a dump that ends on the strobe's edge
                # arrives as one that ends inside the strobe. The last cycle's annotations end
                # with the capture.
                if active is not None:
                    ss = {'wr': wr_start, 'rd': rd_start, 'e': e_start}[active]
                    self.flush(ss)
                    cycle(ss, active == 'wr' or (active == 'e' and (not has_rw or not before[RW])), active)
                    self.later(ss, ANN_WARNING, ['The capture ends inside this strobe: taken as if it ended there',
                                                 'Capture ends in strobe', 'W'])
                self.flush(self.samplenum)
                judge_channels(self.samplenum)
                raise
            if before[strobe] != pins[strobe]:
                held[before[strobe]] += self.samplenum - since
                since = self.samplenum
            if style == '8080':
                if before[WR] != pins[WR] and not pins[WR]:
                    wr_start, active = self.samplenum, 'wr'
                    self.flush(wr_start)
                if has_rd and before[RD] != pins[RD] and not pins[RD]:
                    rd_start, active = self.samplenum, 'rd'
                    self.flush(rd_start)
                if before[WR] != pins[WR] and pins[WR]:
                    active = None if active == 'wr' else active
                    cycle(wr_start, True, 'wr')
                if has_rd and before[RD] != pins[RD] and pins[RD]:
                    active = None if active == 'rd' else active
                    cycle(rd_start, False, 'rd')
            elif before[E] != pins[E]:
                if pins[E]:
                    e_start, active = self.samplenum, 'e'
                    self.flush(e_start)
                else:
                    active = None
                    cycle(e_start, not has_rw or not before[RW], 'e')
            before = pins
