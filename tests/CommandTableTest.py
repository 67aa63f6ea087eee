#!/usr/bin/env python3
"""Our command table against the sigrok decoder's (sigrok/quorvane_lcd/pd.py): the same
commands (codes and names), the same parameters for each (their names, which the decoder's
short labels show), and the same words for every byte of every parameter.

    CommandTableTest.py DUMP PD_PY

DUMP is the program that prints our table (CommandTableDump.cpp); PD_PY the decoder's source,
run here without sigrok: its one import is stood in for."""
import importlib.util
import subprocess
import sys
import types

sys.dont_write_bytecode = True  # no __pycache__ in the source tree


def load_decoder(path):
    stand_in = types.ModuleType('sigrokdecode')
    stand_in.Decoder = object
    sys.modules['sigrokdecode'] = stand_in
    source = importlib.util.spec_from_file_location('quorvane_lcd_pd', path)
    module = importlib.util.module_from_spec(source)
    source.loader.exec_module(module)
    return module


def main(dump, pd_path):
    pd = load_decoder(pd_path)
    ours, texts = {}, {}
    for line in subprocess.run([dump], check=True, capture_output=True, text=True).stdout.splitlines():
        fields = line.split('\t')
        if fields[0] == 'command':
            code, name, count, names = int(fields[1], 16), fields[2], int(fields[3]), fields[4]
            ours[code] = (name, count, names.split('|') if names else [])
        else:
            texts[(int(fields[1], 16), int(fields[2]), int(fields[3]))] = fields[4]
    faults = []
    theirs = {code: (name, len(names), list(names)) for code, (name, names) in pd.COMMANDS.items()}
    for code in sorted(set(ours) | set(theirs)):
        mine = ours[code] if code in ours else None
        if mine != theirs.get(code):
            faults.append('command %02X: ours %r, the decoder\'s %r' % (code, mine, theirs.get(code)))
    if not texts:
        faults.append('no parameter texts from %s' % dump)
    # Every parameter's words, in order under one decoder, as a driver sends them.
    for code, (name, count, names) in sorted(ours.items()):
        if code == pd.MWRITE:
            continue
        for byte in range(256):
            decoder = pd.Decoder()
            for index in range(1, count + 2):
                mine = texts.get((code, index, byte))
                got = decoder.parameter(code, index - 1, byte)
                if mine != (got if got is not None else ''):
                    what = names[index - 1] if index <= count else 'past the last'
                    faults.append('%s P%d (%s) %02X: ours %r, the decoder\'s %r' % (name, index, what, byte, mine, got))
    # Every parameter's labels, down to the short ones PulseView shows in little room: the
    # parameter named with its byte before the bare byte.
    for code, (name, count, names) in sorted(ours.items()):
        decoder = pd.Decoder()
        decoder.take_command(0, 0, code)
        for index in range(count):
            decoder.pending = []
            decoder.take_data(0, 0, 0x1E)
            labels = [texts for _, cls, texts in decoder.pending if cls == pd.ANN_PARAMETER]
            want = '%s 1E' % names[index]
            if not labels or labels[0][-2:] != [want, '1E']:
                faults.append('%s P%d: short labels %r, not ending %r' % (name, index + 1, labels, [want, '1E']))
    for fault in faults[:40]:
        print(fault)
    if faults:
        print('%d differences' % len(faults))
        return 1
    print('%d commands, %d parameter texts alike' % (len(ours), len(texts)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
