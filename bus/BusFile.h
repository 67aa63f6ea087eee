// Reading a bus file: what it is (a trace, a value change dump, a sigrok session file, the
// sigrok suite's CSV or raw binary data), told by its content or by the options, and its lines or
// its capture's cycles given in order to whoever takes them. A named file or standard input; a
// piped session file is spooled to a file of its own for libsigrok.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bus/Capture.h"
#include "bus/Trace.h"

// What a bus file holds, told by its first bytes: a session file is a zip ("PK\3\4"), a
// value change dump starts with a "$" keyword, the sigrok suite's CSV with a ";" comment or a
// digit (after a UTF-8 byte-order mark and white space of any length), anything else is read
// as a trace. Every reader tells it so: quorvane-snap, the viewer and the library. Raw binary
// logic data has no mark of its own: it is read only when the options say so.
enum class TBusFileKind : std::uint8_t { Trace, Vcd, SigrokSession, Csv, Binary };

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
// stops the reading), or a capture's writes and reads with their times.
struct TBusFileSink {
  std::function<bool(const TTraceLine&)> Line;
  TCycleTake Cycle;
};

// Why Options do not fit a bus file of Kind named Name (options of a capture for a trace, of a
// raw binary capture or a CSV for a file that states its own time), as a usage error says it;
// "" when they fit.
std::string OptionsMisfit(const std::string& Name, TBusFileKind Kind, const TCaptureOptions& Options);

// Reads the file Path ("-": standard input, named "standard input"), a trace or a capture,
// told by its content, into Sink; Options say how a capture's channels are wired (for a trace
// they must be the default). Nothing after a reason to stop is given to Sink.
TReplayOutcome ReadBusFile(const std::string& Path, const TCaptureOptions& Options, const TBusFileSink& Sink);
