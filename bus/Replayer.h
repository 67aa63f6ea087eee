// Replaying a bus trace or a logic-analyser capture: their cycles fed onto a bus (a controller,
// which paints its glass), and counted.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "bus/BusFile.h"
#include "bus/Trace.h"
#include "core/controller/Bus.h"
#include "core/controller/Commands.h"
#include "core/controller/LcdController.h"
#include "core/glass/Lcd.h"

// What has crossed the bus, counted as the controller takes it.
struct TBusCounters {
  std::uint64_t Cycles = 0;           // command and data bytes
  std::uint64_t MemoryWrites = 0;     // data bytes under MWRITE: display bytes written
  std::uint64_t CursorSequences = 0;  // CSRW commands
  std::uint64_t Ignored = 0;          // commands the controller does not act on
  std::uint64_t Reads = 0;            // data and status reads performed
  std::uint64_t ReadsDiffering = 0;   // of them, those where the board read another byte
  // The first read that differed: its line (0 when it came from no numbered line), its time
  // in a capture (negative when none), the byte the board read and the byte the controller gave.
  struct TReadMismatch {
    std::uint64_t Line = 0;
    double Seconds = -1;
    std::uint8_t Board = 0, Controller = 0;
  } FirstDiffering;
  std::array<std::uint64_t, 256> IgnoredByCode{};
  bool AnyCommand = false;
  std::uint8_t Latched = 0;  // the command written last, valid once AnyCommand

  // One cycle: a write counted as the controller takes it (a command as ignored unless Obeyed,
  // its controller's, says so), or a read.
  void Count(TBusCycle Cycle, std::uint8_t Byte, const TObeyedCodes& Obeyed) {
    if (Cycle == TBusCycle::Data) {
      ++Cycles;
      MemoryWrites += Latched == MWRITE;
      return;
    }
    if (Cycle != TBusCycle::Command) {
      ++Reads;
      return;
    }
    ++Cycles;
    AnyCommand = true;
    Latched = Byte;
    CursorSequences += Byte == CSRW;
    if (!Obeyed[Byte]) {
      ++Ignored;
      ++IgnoredByCode[Byte];
    }
  }

  // One line for standard error, without '\n': "ignored commands: none", or e.g.
  // "ignored commands: 5 (C 40 x1, C 5C x4) by the program's profile", codes in ascending
  // order, the profile named.
  std::string IgnoredSummary(TControllerProfile Profile) const;
};

// Feeds cycles onto a bus and counts them.
class TBusReplayer {
 public:
  // Feeds Controller, and counts as it obeys.
  explicit TBusReplayer(TLcdController& Controller) : TBusReplayer(Controller, Controller) {}
  // Feeds Bus (a tap in front of Controller, say), and counts as Controller obeys.
  TBusReplayer(TBus& Bus, const TLcdController& Controller)
      : Bus_(&Bus), Obeyed_(&Controller.Obeyed()), Profile_(Controller.Profile()) {}

  // Board, when not null, hears each cycle as the board made it, just before it goes onto the
  // bus: a read with the byte the board read (a tap on the bus hears the controller's).
  void Listen(TBusListener* Board) { Board_ = Board; }

  // One cycle onto the bus: a write is taken; a read is performed, and the controller's byte
  // compared with Byte, the byte the board read there, on the trace line Line or at Seconds in
  // a capture. Gives the controller's byte for a read, 0 for a write.
  std::uint8_t Feed(TBusCycle Cycle, std::uint8_t Byte, std::uint64_t Line = 0, double Seconds = -1) {
    if (Board_) Board_->Heard(Cycle, Byte);
    Counters_.Count(Cycle, Byte, *Obeyed_);
    if (IsWrite(Cycle)) {
      Bus_->Write(Cycle, Byte);
      return 0;
    }
    const std::uint8_t Got = Bus_->Read(Cycle);
    if (Got != Byte && Counters_.ReadsDiffering++ == 0) Counters_.FirstDiffering = {Line, Seconds, Byte, Got};
    return Got;
  }
  // A parsed line: cycles go onto the bus (reads performed and compared), comments and blank
  // lines are passed over. False for a Malformed line, which changes nothing.
  bool Feed(const TTraceLine& Line) {
    if (Line.Kind == TTraceLineKind::Malformed) return false;
    if (Line.IsCycle()) Feed(Line.Cycle, Line.Byte, Line.Number);
    return true;
  }

  // Forgets every count; the controller and its glass are the caller's part.
  void Restart() { Counters_ = {}; }
  // Puts back counts kept earlier, as a snapshot keeps them; the registers are the caller's part.
  void RestoreCounters(const TBusCounters& Counters) { Counters_ = Counters; }

  const TBusCounters& Counters() const { return Counters_; }
  std::uint64_t Cycles() const { return Counters_.Cycles; }
  std::uint64_t Ignored() const { return Counters_.Ignored; }
  std::uint64_t Ignored(std::uint8_t Code) const { return Counters_.IgnoredByCode[Code]; }
  std::uint64_t Reads() const { return Counters_.Reads; }
  std::uint64_t ReadsDiffering() const { return Counters_.ReadsDiffering; }
  // Once a read differed, the warning for it, for standard error without '\n':
  // "FILE:LINE: the board read 5A, the controller gives 33 (2 of 7 reads differ)", for a
  // capture "FILE: t 1.2500 us: the board read ..."; File names the input ("standard input"
  // for "-"). "" while none differs.
  std::string ReadWarning(const std::string& File) const;
  bool AnyCommand() const { return Counters_.AnyCommand; }
  std::uint8_t LastCommand() const { return Counters_.Latched; }  // valid once AnyCommand()
  // "ignored commands: none", or e.g. "ignored commands: 5 (C 40 x1, C 5C x4) by the
  // program's profile".
  std::string Summary() const { return Counters_.IgnoredSummary(Profile_); }

 private:
  TBus* Bus_;
  const TObeyedCodes* Obeyed_;  // the controller's, taken once
  TControllerProfile Profile_;
  TBusListener* Board_ = nullptr;
  TBusCounters Counters_;
};

// The one way to replay a file onto the bus: its trace lines or its capture's cycles fed
// through Replayer (writes taken, reads performed and compared), as ReadBusFile reads them.
TReplayOutcome ReplayFile(const std::string& Path, const TCaptureOptions& Options, TBusReplayer& Replayer);

// The line for standard error after a replay: the ignored commands, the reads when there were
// any, and for a capture what its decoder took and ignored: "ignored commands: none; 4 reads,
// 1 differing; capture: 3 writes taken, ...".
std::string ReplaySummary(const TReplayOutcome& Outcome, const TBusReplayer& Replayer);

// ReplayFile with every pin of a capture wired by name: "" when all of it was fed, otherwise
// its Reason.
std::string ReplayTraceFile(const std::string& Path, TBusReplayer& Replayer);
