// Replaying a bus trace: its cycles fed into the controller (TForm2::WriteCommand,
// TForm2::WriteData), which paints the glass that Glass points to, and counted.
#pragma once

#include <cstdint>
#include <string>

#include "display/Controller.h"
#include "tools/trace/Trace.h"

class TTraceReplayer {
 public:
  // One cycle onto the bus.
  void Feed(TBusCycle Cycle, std::uint8_t Byte);
  // A parsed line: cycles go onto the bus, comments and blank lines are passed over.
  // False for a Malformed line, which changes nothing.
  bool Feed(const TTraceLine& Line) {
    if (Line.Kind == TTraceLineKind::Malformed) return false;
    if (Line.IsCycle()) Feed(Line.Cycle(), Line.Byte);
    return true;
  }

  // Puts the controller's registers back to power-on and forgets every count. Renewing the
  // glass is the caller's part.
  void Restart();
  // Puts back counts kept earlier, as a snapshot keeps them; the registers are the caller's part.
  void RestoreCounters(const TBusCounters& Counters) { Counters_ = Counters; }

  const TBusCounters& Counters() const { return Counters_; }
  std::uint64_t Cycles() const { return Counters_.Cycles; }
  std::uint64_t Ignored() const { return Counters_.Ignored; }
  std::uint64_t Ignored(std::uint8_t Code) const { return Counters_.IgnoredByCode[Code]; }
  bool AnyCommand() const { return Counters_.AnyCommand; }
  std::uint8_t LastCommand() const { return Counters_.Latched; }  // valid once AnyCommand()
  // "ignored commands: none", or e.g. "ignored commands: 5 (C 40 x1, C 5C x4)".
  std::string Summary() const { return Counters_.IgnoredSummary(); }

 private:
  TBusCounters Counters_;
};

// Replays the trace in the file Path ("-": standard input) through Replayer, line by line.
// Gives "" when all of it was fed; otherwise what stopped it, and nothing after that was fed:
// "FILE:LINE: reason" for a malformed line, "cannot read FILE: why" for a file that failed.
// Standard input is named "standard input" there.
std::string ReplayTraceFile(const std::string& Path, TTraceReplayer& Replayer);
