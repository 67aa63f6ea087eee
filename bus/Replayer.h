// Replaying a bus trace or a logic-analyser capture: their cycles fed onto a bus (a controller,
// which paints its glass), and counted.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <array>

#include "bus/Capture.h"
#include "bus/SigrokSession.h"
#include "bus/Trace.h"
#include "core/controller/Bus.h"
#include "core/controller/Commands.h"
#include "core/controller/LcdController.h"
#include "core/glass/Lcd.h"

// What has crossed the bus, counted as the controller takes it.
struct TBusCounters {
  std::uint64_t Cycles = 0;           // command and data bytes
  std::uint64_t MemoryBytes = 0;      // data bytes under MWRITE: display bytes written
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

  // Counts a cycle; a command counts as ignored unless Obeyed (its controller's) says so.
  void Count(TBusCycle Cycle, std::uint8_t Byte, const TObeyedCodes& Obeyed) {
    ++Cycles;
    if (Cycle == TBusCycle::Data) {
      MemoryBytes += Latched == MWRITE;
      return;
    }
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
class TTraceReplayer {
 public:
  // Feeds Controller, and counts as it obeys.
  explicit TTraceReplayer(TLcdController& Controller) : TTraceReplayer(Controller, Controller) {}
  // Feeds Bus (a tap in front of Controller, say), and counts as Controller obeys.
  TTraceReplayer(TBus& Bus, const TLcdController& Controller)
      : Bus_(&Bus), Obeyed_(&Controller.Obeyed()), Profile_(Controller.Profile()) {}

  TBus& Bus() const { return *Bus_; }
  void SetBus(TBus& Bus) { Bus_ = &Bus; }

  // One cycle onto the bus.
  void Feed(TBusCycle Cycle, std::uint8_t Byte) {
    Counters_.Count(Cycle, Byte, *Obeyed_);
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
  TBusCounters Counters_;
};

// What a bus file holds, told by its first bytes: a session file is a zip ("PK\3\4"), a
// value change dump starts with a "$" keyword, the sigrok suite's CSV with a ";" comment or a
// digit (after a UTF-8 byte-order mark and white space of any length), anything else is read
// as a trace. Every reader tells it so: quorvane-snap, the viewer and the library. Raw binary
// logic data has no mark of its own: it is read only when the options say so.
enum class TBusFileKind : std::uint8_t { Trace, Vcd, SigrokSession, Csv, Binary };

// Bounds on a CSV capture's head, read before libsigrok is given it: its comment lines and its
// first line of captions or samples, and the columns of that line.
inline constexpr std::size_t MaxCsvHead = 1 << 16;  // bytes
inline constexpr std::size_t MaxCsvColumns = 4096;

// How libsigrok's CSV reader is to read a CSV capture whose first bytes (from its first
// non-white byte on) are Head, Ended when nothing follows: a time column and a trigger column
// passed over, every other column a logic channel; the channels named by the header's captions
// or, where those are sigrok's units ("logic"), by the names of its "; Channels (N/M): ..."
// comment; the sample rate as Options give it, else as its "; Samplerate: ..." comment says.
// Nothing (and Why set) when the head holds no complete line of captions or samples within
// MaxCsvHead bytes (while not Ended: Why empty, more bytes are needed), or too many columns.
std::optional<TSigrokInput> CsvInput(std::string_view Head, bool Ended, const TCaptureOptions& Options,
                                     std::string& Why);

// How libsigrok's raw binary reader is to read a raw binary capture: Options' unit size (1 byte
// when not given) and sample rate.
TSigrokInput BinaryInput(const TCaptureOptions& Options);

// Tells the kind of a bus file from its bytes fed in pieces as they arrive. Keeps nothing but
// its first four bytes, so white space of any length costs no memory and is looked at once.
class TBusFileDetector {
 public:
  // Looks at the next bytes; gives how many of them come before the byte that tells the kind
  // (all of them while it is not told; none once it was told before).
  std::size_t Feed(std::string_view Bytes);
  // The end of the file: a file told by nothing (empty, or white space alone) is a trace.
  void End() {
    if (!Kind_) Kind_ = TBusFileKind::Trace;
  }
  const std::optional<TBusFileKind>& Kind() const { return Kind_; }
  // Whether the bytes so far may still be a session file's start: then they must be kept.
  bool MayBeSession() const { return Kind_ ? *Kind_ == TBusFileKind::SigrokSession : Seen_ < 4 && Zip_; }
  // The newlines among the bytes before the one that told the kind.
  std::uint64_t Newlines() const { return Newlines_; }

 private:
  std::optional<TBusFileKind> Kind_;
  std::uint64_t Seen_ = 0, Newlines_ = 0;
  bool Zip_ = true, Mark_ = true;  // the bytes so far begin a zip's signature, a byte-order mark
};

// The kind of the file that starts with Head, once Head tells it (Ended: nothing follows);
// nothing while more bytes are needed.
std::optional<TBusFileKind> DetectBusFile(std::string_view Head, bool Ended);
// The kind of the file open as Descriptor, read from Offset on with pread until it is told
// (reading stops at the end or at a failure, which counts as the end); nothing if the first
// read fails. Memory stays bounded however much white space comes first.
std::optional<TBusFileKind> DetectBusFileAt(int Descriptor, std::int64_t Offset);

// How the reading of a bus file ended.
struct TReplayOutcome {
  enum TStatus : std::uint8_t {
    Done,        // all of it was fed
    Unreadable,  // the file could not be read, holds a malformed line or is a capture without a write
    BadWiring,   // the capture's wiring cannot drive a bus, or a wiring was given for a trace
  };
  TStatus Status = Done;
  // Unreadable: "FILE:LINE: reason", "cannot read FILE: why", "FILE: the capture holds no
  // write ..."; BadWiring: "FILE: " and what is wrong, with the capture's channels.
  std::string Reason;
  bool Capture = false;  // the file was a capture (Counts are its decoder's)
  TCaptureCounts Counts;

  bool Ok() const { return Status == Done; }
};

// Where the reading of a bus file goes: a trace's lines (false for a Malformed line, which
// stops the reading), or a capture's writes and reads with their times (reads are counted
// and passed over when Read is empty).
struct TBusFileSink {
  std::function<bool(const TTraceLine&)> Line;
  TWriteTake Write;
  TReadTake Read = nullptr;
};

// Why Options do not fit a bus file of Kind named Name (options of a capture for a trace, of a
// raw binary capture or a CSV for a file that states its own time), as a usage error says it;
// "" when they fit.
std::string OptionsMisfit(const std::string& Name, TBusFileKind Kind, const TCaptureOptions& Options);

// Reads the file Path ("-": standard input, named "standard input"), a trace or a capture,
// told by its content, into Sink; Options say how a capture's channels are wired (for a trace
// they must be the default). Nothing after a reason to stop is given to Sink.
TReplayOutcome ReadBusFile(const std::string& Path, const TCaptureOptions& Options, const TBusFileSink& Sink);

// The one way to replay a file onto the bus: its trace lines or its capture's writes fed
// through Replayer and its reads performed and compared, as ReadBusFile reads them. Reads,
// when given, hears each read (the byte the board read) just before it is performed, as a tap
// on the bus hears each write.
TReplayOutcome ReplayFile(const std::string& Path, const TCaptureOptions& Options, TTraceReplayer& Replayer,
                          const TReadTake& Reads = nullptr);

// The line for standard error after a replay: the ignored commands, the reads when there were
// any, and for a capture what its decoder took and ignored: "ignored commands: none; 4 reads,
// 1 differing; capture: 3 writes taken, ...".
std::string ReplaySummary(const TReplayOutcome& Outcome, const TTraceReplayer& Replayer);

// ReplayFile with every pin of a capture wired by name: "" when all of it was fed, otherwise
// its Reason.
std::string ReplayTraceFile(const std::string& Path, TTraceReplayer& Replayer);
