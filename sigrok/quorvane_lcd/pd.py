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

# The program's map of display memory: three layers of 240 rows of 40 bytes.
LAYER_BYTES, ROW_BYTES, LAYERS = 9600, 40, 3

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


def place(address):
    '''Where a byte of memory lies in the program's map ("layer 1, x 128-135, y 6"), or "".'''
    if address >= LAYERS * LAYER_BYTES:
        return ''
    layer, offset = divmod(address, LAYER_BYTES)
    y, column = divmod(offset, ROW_BYTES)
    return 'layer %d, x %d-%d, y %d' % (layer, column * 8, column * 8 + 7, y)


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
        self.pitch = ROW_BYTES    # AP
        self.pitch_low = ROW_BYTES
        self.step = 1             # the cursor's move after each memory byte, as CSRDIR sets it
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
        step = self.step
        if step == 'up':
            step = -self.pitch
        elif step == 'down':
            step = self.pitch
        self.cursor = (self.cursor + step) & 0xFFFF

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
        elif code in (CSRDIR_RIGHT, CSRDIR_LEFT, CSRDIR_UP, CSRDIR_DOWN):
            self.step = {CSRDIR_RIGHT: 1, CSRDIR_LEFT: -1, CSRDIR_UP: 'up', CSRDIR_DOWN: 'down'}[code]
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
                self.pitch_low = b
                self.pitch = (self.pitch & 0xFF00) | b
                return 'AP low %02X' % b
            if index == 7:
                self.pitch = (b << 8) | self.pitch_low
                return 'AP high %02X (AP %d)' % (b, self.pitch)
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
        address = self.cursor
        where = place(address)
        short = '%04X: %02X' % (address, b)
        self.later(ss, cls, ['%s %s' % (name, short) + (', ' + where if where else '')] +
                   (['%s, %s' % (short, where)] if where else []) + ['%s %s' % (name, short), short, '%02X' % b])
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
