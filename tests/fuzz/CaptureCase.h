// One case of the capture fuzzer: arbitrary bytes as a bus file, told apart and read as every
// reader does (ReadBusFile: a value change dump, a sigrok session file, CSV, raw binary or a
// trace), decoded into bus writes and reads and replayed onto a headless glass. The fuzz target
// and the replay test share it.
//
// The bytes: the first picks the options (A0's sense, and a wiring: every pin by name, the
// first channels by index, or a vector "data" for D0...D7; or the file read as raw binary
// logic data, two bytes a sample, by index), the second how often the rest after
// a cut is repeated (once for 0 to 231; 2^(N - 232) times for N from 232 to 255, at most
// 16 MiB in all: long inputs from short cases, for the readers' limits); the rest is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr std::size_t MaxCaptureCaseBytes = 16 << 20;  // the file, repeats included

// Reads the case's file and checks that
//  - a reason to stop names the file (and for a dump or a trace, the line), a wiring that
//    cannot drive a bus lists the capture's channels, and a trace with capture options is
//    refused;
//  - the cycles' times never go back, the writes and reads counted are those taken, and every
//    read taken is performed;
//  - a dump or raw binary data fed to its reader in two pieces, cut anywhere, reads as the same
//    cycles and stops for the same reason as read from the file;
//  - the whole file arriving as a stream in three pieces (TStreamInput, as the viewer reads a
//    pipe) reads as the same cycles and stops for the same reason, a session file refused.
// Returns what went wrong, or "" for a pass. Memory and time are the fuzzer's limits to watch.
// Reason, when given, gets why the reading stopped ("" when it did not), the file named FILE.
std::string RunCaptureCase(const std::uint8_t* Data, std::size_t Size, std::string* Reason = nullptr);
