// A bus file that arrives in pieces, through a pipe or standard input, read as the pieces come:
// its kind told from its first bytes by the one detection every reader uses (TBusFileDetector),
// or by the options (--capture-format); then a trace's lines, or a capture's writes and reads,
// passed on at once, pieces cut anywhere (mid-line, mid-word, mid-timestamp). A value change
// dump and raw binary data are read by our own readers, each sample as soon as it is whole; the
// sigrok suite's CSV by libsigrok's input module, fed as the bytes come (once its head, at most
// MaxCsvHead bytes, has told its columns). Nothing grows with the length of the stream: what is
// held is a line, a word, a sample, a CSV's head, libsigrok's chunk of samples and the
// detector's first four bytes.
//
// A sigrok session file, a zip that libsigrok reads from a file only, is refused on a stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bus/BusFile.h"
#include "bus/RawBinary.h"
#include "bus/SigrokSession.h"
#include "bus/Trace.h"
#include "bus/Vcd.h"

class TStreamInput {
 public:
  // Where the stream goes: a trace's lines (a Malformed one last), a capture's writes and reads.
  struct TSink {
    std::function<void(const TTraceLine&)> Line;
    TCycleTake Cycle;
  };

  explicit TStreamInput(TSink Sink);
  ~TStreamInput();

  // Why a stream named Name that holds Kind cannot be read as it arrives ("standard input: a
  // sigrok session file cannot be read from a pipe: save it to a file first"); "" when it can.
  static std::string Refusal(const std::string& Name, TBusFileKind Kind);

  const std::string& Name() const { return Name_; }
  // Before the first byte: the stream's name in messages ("standard input", a pipe's path), and
  // how a capture is read and its channels wired.
  void SetName(std::string Name) { Name_ = std::move(Name); }
  void SetOptions(const TCaptureOptions& Options) { Options_ = Options; }

  // Takes Count bytes; does nothing once stopped or ended.
  void Feed(const char* Bytes, std::size_t Count);
  // The end of the stream.
  void End();

  // The kind, once the first bytes (or the options) told it.
  const std::optional<TBusFileKind>& Kind() const { return Kind_; }
  bool IsCapture() const { return Kind_ && *Kind_ != TBusFileKind::Trace; }
  // Nothing more is taken: a malformed line, a capture that cannot be read on, or a refusal.
  bool Stopped() const { return !Error_.empty(); }
  bool Ended() const { return Ended_; }
  // Why reading stopped: "LINE: reason" for a malformed line of a trace, a dump or a CSV; otherwise the
  // reason with the stream's name ("standard input: a sigrok session file cannot be read from a
  // pipe: ..."), a wiring that cannot drive a bus with the capture's channels. "" while none.
  const std::string& Error() const { return Error_; }
  // Error says that the command line's wiring or options cannot read this stream.
  bool WiringError() const { return WiringError_; }
  // Error for a line of standard error: a line's number after the stream's name.
  std::string Message() const { return LineError_ ? Name_ + ":" + Error_ : Error_; }
  // A trace's: the number of the line given last, from 1.
  std::uint64_t LineNumber() const { return Splitter_.LineNumber(); }
  // A capture's: what its decoder took, and the time the capture has reached, in seconds
  // (negative when it has no time: a CSV or raw binary capture without a sample rate).
  TCaptureCounts Counts() const;
  double Seconds() const;
  // A capture's state in words: "live capture" while it streams, "the capture stream ended
  // after t 1.2345 s: 34984 writes, 2 reads" once it ended ("stopped at" when it stopped on an
  // error); "" for a trace, a refused stream and a wiring that cannot drive a bus.
  std::string Word() const;

 private:
  // The kind is known (Told: by a byte or the options, not by the end alone): the reader for
  // it, or the refusal; then the bytes held and Rest, the bytes from the one that told it on.
  void Start(std::string_view Rest, bool Told);
  void Take(std::string_view Bytes);
  void Give(const TTraceLine& Line);
  // A CSV's head is whole (or Ended): libsigrok's reader is made for its columns and given it.
  void StartCsv(bool Ended);
  void VcdStopped();
  void BinaryStopped();
  void SigrokStopped();
  // Stops with Why; Usage: the command line's options are at fault.
  void Refuse(std::string Why, bool Usage = false);
  std::string Described(const TTraceLine& Line) const;

  TSink Sink_;
  std::string Name_ = "standard input";
  TCaptureOptions Options_;
  TBusFileDetector Detector_;
  std::string Held_;  // the first bytes while they may start a session file: at most three
  std::optional<TBusFileKind> Kind_;
  TTraceSplitter Splitter_;
  std::string PrefixError_;  // a malformed line among the bytes before the kind was told
  std::unique_ptr<TVcdReader> Vcd_;
  std::unique_ptr<TBinaryReader> Binary_;
  std::string CsvHead_;  // a CSV's first bytes, until they tell its columns
  bool CsvWaiting_ = false;
  std::unique_ptr<TSigrokInputFeed> Sigrok_;
  std::string Error_;
  bool LineError_ = false, WiringError_ = false, Ended_ = false;
};
