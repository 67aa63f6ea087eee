// Captures that the sigrok suite's own library, libsigrok, reads for us: its session files
// (.sr: a zip of a "metadata" description and "logic-1-N" sample chunks), read as the suite's
// tools read them, and the logic samples that libsigrok delivers, decoded into bus writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/Capture.h"

// The outcome of reading a capture to its end.
struct TCaptureRead {
  std::string Error;         // why reading stopped; empty when the capture was read whole
  bool WiringError = false;  // Error says the wiring cannot drive a bus (a usage error)
  TCaptureCounts Counts;
  bool LineError = false;  // Error is "LINE: reason": a malformed line of the capture
};

// libsigrok's version and a sample rate in its words ("1 MHz"), for the metadata of a session
// file that a waveform writes; both "" in a build without libsigrok, which writes none.
std::string SigrokVersion();
std::string SigrokRateText(std::uint64_t Rate);

// What a session file may declare before libsigrok is given it: its loader's time grows with
// the square of the channels, and it inflates the metadata whole.
inline constexpr std::uint64_t MaxSessionChannels = 4096;      // logic and analog, in all
inline constexpr std::uint64_t MaxSessionMetadata = 1 << 20;   // bytes, inflated
inline constexpr std::uint64_t MaxSessionVersion = 64;         // bytes, inflated
inline constexpr std::uint64_t MaxSessionRate = 100000000000;  // samples a second: 100 GHz

// What is wrong with the session file at Path before libsigrok reads it: a metadata or version
// member too large to inflate, a metadata that libsigrok would spend minutes on or that
// cannot describe its samples (channels out of bounds, no unit size or one too small for the
// channels, a sample rate out of bounds), or sample members whose length is no whole number
// of samples; "" when nothing is, or when the file is no zip (libsigrok then says why).
std::string CheckSessionFile(const std::string& Path);

// Reads the session file at Path through libsigrok and decodes it; Name is the file's name in
// messages. Writes and reads go to Take.
TCaptureRead ReadSigrokSession(const std::string& Path, const std::string& Name, const TCaptureOptions& Options,
                               TCycleTake Take);

// A libsigrok input module and what it is told: its options by name, their values as text
// (typed as the module declares them), and names for the capture's logic channels that replace
// the module's own when there are as many of them.
struct TSigrokInput {
  std::string Module;  // "csv", "binary", "vcd", ...
  std::vector<std::pair<std::string, std::string>> Options;
  std::vector<std::string> Names;
};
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
// when not given) and sample rate. Our own reader (bus/RawBinary.h) reads such captures; this
// is the reference the tests hold it against.
TSigrokInput BinaryInput(const TCaptureOptions& Options);

// Gives a capture's bytes in order to the function it is handed, which gives false to stop.
using TByteTake = std::function<bool(const char*, std::size_t)>;
using TByteSource = std::function<void(const TByteTake&)>;

// libsigrok's input module as Input says, fed a capture's bytes as they arrive, its logic
// samples decoded as the module hands them on (the CSV reader gathers 4 Mi samples at a time,
// the raw binary one 64 KiB), so memory stays bounded however long the capture; Name is the
// capture's name in messages.
// A CSV's lines are checked before the module is given them (TCsvLines): a malformed one stops
// the reading with the lines before it read, named by its number (FirstLine: that of the first
// byte given). Writes and reads go to Take.
class TSigrokInputFeed {
 public:
  TSigrokInputFeed(const TSigrokInput& Input, std::string Name, const TCaptureOptions& Options, TCycleTake Take,
                   std::uint64_t FirstLine = 1);
  ~TSigrokInputFeed();
  TSigrokInputFeed(const TSigrokInputFeed&) = delete;
  TSigrokInputFeed& operator=(const TSigrokInputFeed&) = delete;

  // Takes Count bytes; false once reading stopped (End then says why).
  bool Feed(const char* Bytes, std::size_t Count);
  bool Stopped() const;
  // The end of the capture: how its reading ended. Nothing is taken after it.
  TCaptureRead End();
  // What the decoder took so far, and the time of the samples reached, in seconds (negative
  // when the sample rate is not known).
  TCaptureCounts Counts() const;
  double Seconds() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl_;
};

// Reads the bytes that Source gives with libsigrok's input module as Input says and decodes its
// logic samples; Name is the file's name in messages. Writes and reads go to Take.
TCaptureRead ReadSigrokInput(const TSigrokInput& Input, const TByteSource& Source, const std::string& Name,
                             const TCaptureOptions& Options, TCycleTake Take, std::uint64_t FirstLine = 1);

// Reads the file at Path with libsigrok's input module Format ("vcd", "csv", ...) and decodes
// it: the library's own reading, for comparing with ours.
TCaptureRead ReadWithSigrokInput(const std::string& Path, const std::string& Format, const TCaptureOptions& Options,
                                 TCycleTake Take);
