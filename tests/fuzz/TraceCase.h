// One case of the trace fuzzer: arbitrary bytes as a bus trace, cut into lines by the trace
// splitter, replayed by the bus replayer onto a headless glass and held against a plain
// model of the controller and its display memory kept beside it. The fuzz target and the
// replay test share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class THeadlessGlass;
class TController;

// Replays the bytes from power-on onto a fresh headless glass and checks that
//  - the lines given are the text's lines in order, numbered from 1, each read as the trace
//    format says (by a reader of the case's own), the same whether the text comes whole or
//    in small pieces; a malformed line has a reason and is the last line given;
//  - a cycle written back as a trace line reads as the same cycle;
//  - after every cycle the controller's registers equal the model's, and a byte written
//    into display memory shows on the glass at once;
//  - at the end every display-memory byte the model holds shows on the glass: its eight
//    pixels on its layer's surface in the layer's on colour where a bit is 1 and in the
//    background colour where it is 0; a byte never written is white, and the surface of a
//    layer none of whose bytes was written has no picture at all;
//  - the replayer's counts equal the model's.
// Memory faults are the sanitizers' to catch. Returns what went wrong, or "" for a pass.
// Tamper, if given, runs on the glass and the controller before the final checks (to show
// that they can fail).
std::string RunTraceCase(const std::uint8_t* Data, std::size_t Size,
                         const std::function<void(THeadlessGlass&, TController&)>& Tamper = {});
