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
#include "core/glass/Lcd.h"

// What has crossed the bus, counted as the controller takes it.
struct TBusCounters {
  // Whether a profile obeys each code, looked up once a command.
  static constexpr auto Obeyed = [] {
    std::array<std::array<bool, 256>, 2> Table{};
    for (int Code = 0; Code < 256; ++Code)
      for (const TControllerProfile P : {TControllerProfile::Program, TControllerProfile::Whole})
        Table[int(P)][Code] = IsObeyedBy(P, std::uint8_t(Code));
    return Table;
  }();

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
  // Whose commands count as obeyed: the profile of the controller on the bus.
  TControllerProfile Profile = TControllerProfile::Program;

  void Count(TBusCycle Cycle, std::uint8_t Byte) {
    ++Cycles;
    if (Cycle == TBusCycle::Data) {
      MemoryWrites += Latched == MWRITE;
      return;
    }
    AnyCommand = true;
    Latched = Byte;
    CursorSequences += Byte == CSRW;
    if (!Obeyed[int(Profile)][Byte]) {
      ++Ignored;
      ++IgnoredByCode[Byte];
    }
  }

  // One line for standard error, without '\n': "ignored commands: none", or e.g.
  // "ignored commands: 5 (C 40 x1, C 5C x4) by the program's profile", codes in ascending
  // order, the profile named.
  std::string IgnoredSummary() const;
};

// Feeds cycles onto a bus and counts them.
class TBusReplayer {
 public:
  // Counts as a controller under Profile obeys.
  explicit TBusReplayer(TBus& Bus, TControllerProfile Profile = TControllerProfile::Program) : Bus_(&Bus) {
    Counters_.Profile = Profile;
  }

  TBus& Bus() const { return *Bus_; }
  void SetBus(TBus& Bus) { Bus_ = &Bus; }

  // One cycle onto the bus.
  void Feed(TBusCycle Cycle, std::uint8_t Byte) {
    Counters_.Count(Cycle, Byte);
    Bus_->Write(Cycle, Byte);
  }
  // One read from the bus: a data read (Status false) or a status read. Board is the byte
  // the board read there, compared with the controller's; Line the trace line it stands on, or
  // Seconds its time in a capture. Returns the controller's byte.
  std::uint8_t Read(bool Status, std::uint8_t Board, std::uint64_t Line = 0, double Seconds = -1) {
    ++Counters_.Reads;
    const std::uint8_t Got = Status ? Bus_->ReadStatus() : Bus_->ReadData();
    if (Got != Board && Counters_.ReadsDiffering++ == 0) Counters_.FirstDiffering = {Line, Seconds, Board, Got};
    return Got;
  }
  // A parsed line: cycles go onto the bus, reads are performed and compared, comments and
  // blank lines are passed over. False for a Malformed line, which changes nothing.
  bool Feed(const TTraceLine& Line) {
    if (Line.Kind == TTraceLineKind::Malformed) return false;
    if (Line.IsCycle())
      Feed(Line.Cycle(), Line.Byte);
    else if (Line.IsRead())
      Read(Line.Kind == TTraceLineKind::Status, Line.Byte, Line.Number);
    return true;
  }

  // Forgets every count; the controller and its glass are the caller's part.
  void Restart() {
    const TControllerProfile Profile = Counters_.Profile;
    Counters_ = {};
    Counters_.Profile = Profile;
  }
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
  std::string Summary() const { return Counters_.IgnoredSummary(); }

 private:
  TBus* Bus_;
  TBusCounters Counters_;
};

// The one way to replay a file onto the bus: its trace lines or its capture's writes fed
// through Replayer and its reads performed and compared, as ReadBusFile reads them. Reads,
// when given, hears each read (the byte the board read) just before it is performed, as a tap
// on the bus hears each write.
TReplayOutcome ReplayFile(const std::string& Path, const TCaptureOptions& Options, TBusReplayer& Replayer,
                          const TReadTake& Reads = nullptr);

// The line for standard error after a replay: the ignored commands, the reads when there were
// any, and for a capture what its decoder took and ignored: "ignored commands: none; 4 reads,
// 1 differing; capture: 3 writes taken, ...".
std::string ReplaySummary(const TReplayOutcome& Outcome, const TBusReplayer& Replayer);

// ReplayFile with every pin of a capture wired by name: "" when all of it was fed, otherwise
// its Reason.
std::string ReplayTraceFile(const std::string& Path, TBusReplayer& Replayer);
