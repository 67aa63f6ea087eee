##
## Quorvane's LCD controller bus, as a protocol decoder for the sigrok suite
## (sigrok-cli, PulseView).
##
## Copyright (c) 2026 The Quorvane developers. MIT License (see the project's LICENSE).
##

# PulseView shows the text below as it is written: a paragraph a line.
'''
The parallel bus of Quorvane's graphic LCD controller: D0-D7, A0 and WR (8080 style, with RD for reads) or E and RW (6800 style), CS optional. A cycle is taken as quorvane-snap --replay takes it from a capture.

Each bus cycle is shown as a command, a data byte, a data read or a status read; commands are named with each of their parameters, memory writes and reads with their byte, their address and where it shows, in the words of quorvane-view's bus pane ("MWRITE FF -> address 0FB8 (layer 1, x 0-7, y 100)", "address 003F (layer 0 text, column 3, row 2)", a CG RAM row with its character and the cell that shows it, "shown nowhere"): by the controller as the decoded SYSTEM SET, SCROLL, OVLAY, HDOT SCR, CGRAM ADR, CSRDIR and memory writes leave it, from the program's map (three layers of 240 rows of 40 bytes at 0, 9600 and 19200) as quorvane-snap --replay starts. Warnings mark a command whose parameters were cut short, a data read under no read command, a strobe already active on the capture's first sample (not taken: a dump's unknown level x or z, which sigrok reads as 0, looks so), and channels that cannot make the bus: a strobe that rests on the wrong level (a 6800 bus's E taken as WR) or a capture without a cycle. sigrok-cli assigns the channels in the order D0-D7, A0, WR, CS, RD, E, RW unless told, whatever their names.

The binary output "trace" is the bus as a Quorvane bus trace ("C 46", "D C9", "R 33", "S 00" lines) for quorvane-snap --replay and quorvane-view: sigrok-cli -i board.sr -P quorvane_lcd -B quorvane_lcd=trace > board.trace
'''

from .pd import Decoder
