#include "tests/fuzz/CaptureCase.h"

#include <sys/mman.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "bus/RawBinary.h"
#include "bus/Replayer.h"
#include "bus/StreamInput.h"
#include "bus/Vcd.h"
#include "core/controller/Controller.h"
#include "core/glass/HeadlessGlass.h"

namespace {

// A second byte from here on repeats the tail 2^(byte - RepeatFrom) times: the last 24 of the
// 256 values, so that most cases stay short and fast.
constexpr std::uint8_t RepeatFrom = 256 - 24;

// The wirings tried: every pin by name, the first channels by index (8080 style), or a vector
// "data" for D0...D7 (6800 style); the last, the first channels by index of raw binary logic
// data, two bytes a sample.
constexpr const char* ByIndex = "D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9,CS=#10,RD=#11,E=-,RW=-";
constexpr const char* Wirings[] = {"", ByIndex, "D=data,WR=-", ByIndex};
constexpr std::size_t BinaryWiring = 3;

// A file in memory with a path that the readers (and libsigrok) open as any other.
class TMemoryFile {
 public:
  explicit TMemoryFile(std::string_view Bytes) : Descriptor_(::memfd_create("capture-case", MFD_CLOEXEC)) {
    for (std::size_t Done = 0; Descriptor_ >= 0 && Done < Bytes.size();) {
      const ssize_t Put = ::write(Descriptor_, Bytes.data() + Done, Bytes.size() - Done);
      if (Put <= 0) break;
      Done += std::size_t(Put);
    }
  }
  ~TMemoryFile() {
    if (Descriptor_ >= 0) ::close(Descriptor_);
  }
  bool Ok() const { return Descriptor_ >= 0; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(Descriptor_); }

 private:
  int Descriptor_;
};

// A capture's cycles in order as text ("C 46 R 5A "), with the times checked.
struct TCycles {
  std::string Text, Fault;
  std::uint64_t Writes = 0, Reads = 0;
  double Last = -1;
  void Time(double Seconds) {
    if (Seconds < Last) Fault = "a cycle's time goes back";
    Last = Seconds;
  }
  void Take(const TCapturedCycle& Cycle) {
    Time(Cycle.Seconds);
    ++(IsWrite(Cycle.Cycle) ? Writes : Reads);
    Text += TraceCycleText(Cycle.Cycle, Cycle.Byte) + " ";
  }
  // A trace's line: its cycle as a capture's would be written.
  void Line(const TTraceLine& Line) {
    if (Line.IsCycle()) Text += TraceCycleText(Line.Cycle, Line.Byte) + " ";
  }
};

}  // namespace

std::string RunCaptureCase(const std::uint8_t* Data, std::size_t Size, std::string* Reason) {
  if (Size < 2) return "";
  TCaptureOptions Options;
  Options.A0CommandLow = Data[0] & 1;
  const std::size_t Wiring = (Data[0] >> 1) % std::size(Wirings);
  Options.Wiring = Wirings[Wiring];
  if (Wiring == BinaryWiring) {
    Options.Format = TCaptureFormat::Binary;
    Options.UnitSize = 2;
    Options.SampleRate = 1000000;
  }
  const std::string_view Text(reinterpret_cast<const char*>(Data + 2), Size - 2);
  const std::size_t Cut = Data[0] % (Text.size() + 1);
  std::size_t Repeats = Data[1] < RepeatFrom ? 1 : std::size_t(1) << (Data[1] - RepeatFrom);
  const std::size_t Tail = Text.size() - Cut;
  if (Tail > 0 && Cut + Tail * Repeats > MaxCaptureCaseBytes) Repeats = (MaxCaptureCaseBytes - Cut) / Tail;
  std::string File(Text.substr(0, Cut));
  File.reserve(Cut + Tail * Repeats);
  for (std::size_t Time = 0; Time < Repeats || (Tail == 0 && Time == 0); ++Time) File += Text.substr(Cut);

  const TMemoryFile Memory(File);
  if (!Memory.Ok()) return "";  // no room for the file: nothing to check
  const std::string Path = Memory.Path();
  const TBusFileKind Kind = Wiring == BinaryWiring ? TBusFileKind::Binary : *DetectBusFile(File, true);

  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TBusReplayer Replayer(Chip);
  TCycles Writes;
  const TReplayOutcome Outcome = ReadBusFile(Path, Kind == TBusFileKind::Trace ? TCaptureOptions{} : Options,
                                             {[&](const TTraceLine& Line) {
                                                Writes.Line(Line);
                                                return Replayer.Feed(Line);
                                              },
                                              [&](const TCapturedCycle& Cycle) {
                                                Writes.Take(Cycle);
                                                Replayer.Feed(Cycle.Cycle, Cycle.Byte, 0, Cycle.Seconds);
                                              }});
  if (!Writes.Fault.empty()) return Writes.Fault;
  // Told by where the words stand, not by finding them: a malformed line's reason quotes the line.
  const bool HoldsNoWrite = Outcome.Reason.starts_with(Path + ": the capture holds no write");
  if (Reason) {
    *Reason = Outcome.Reason;
    for (std::size_t At; (At = Reason->find(Path)) != std::string::npos;) Reason->replace(At, Path.size(), "FILE");
  }

  if (!Outcome.Ok() && !Outcome.Reason.starts_with(Path + ":"))
    return "a reason to stop without the file's name: " + Outcome.Reason;
  if (Outcome.Status == TReplayOutcome::BadWiring &&
      Outcome.Reason.find("the capture's channels: ") == std::string::npos)
    return "a wiring error without the channels: " + Outcome.Reason;
  if ((Kind == TBusFileKind::Vcd || Kind == TBusFileKind::Trace) && Outcome.Status == TReplayOutcome::Unreadable &&
      !HoldsNoWrite) {
    // "PATH:LINE: reason"
    const std::string_view Rest = std::string_view(Outcome.Reason).substr(Path.size() + 1);
    if (Rest.empty() || Rest[0] < '1' || Rest[0] > '9' || Rest.find(": ") == std::string_view::npos)
      return "a stop without its line: " + Outcome.Reason;
  }
  if (Outcome.Capture && Outcome.Counts.Writes != Writes.Writes) return "writes counted and taken disagree";
  if (Outcome.Capture && Outcome.Counts.Reads != Writes.Reads) return "reads counted and taken disagree";
  if (Outcome.Capture && Replayer.Reads() != Writes.Reads) return "reads taken and performed disagree";
  if (Kind == TBusFileKind::Trace) {
    if (Writes.Writes || Writes.Reads) return "a trace gave capture cycles";
    if (!Options.IsDefault() && ReadBusFile(Path, Options, {[](const TTraceLine&) { return true; }, nullptr}).Status !=
                                    TReplayOutcome::BadWiring)
      return "a trace read with capture options";
  }

  // Raw binary in two pieces cut anywhere (within a sample too), straight into the reader.
  if (Kind == TBusFileKind::Binary) {
    TCycles Pieces;
    TBinaryReader Reader(Options, [&](const TCapturedCycle& Cycle) { Pieces.Take(Cycle); });
    const std::size_t Split = (Cut + Data[1]) % (File.size() + 1);
    Reader.Feed(File.data(), Split);
    Reader.Feed(File.data() + Split, File.size() - Split);
    Reader.End();
    if (Pieces.Text != Writes.Text) return "raw binary in two pieces gives other cycles";
    if (Reader.Stopped() != (Outcome.Status == TReplayOutcome::BadWiring) ||
        (Reader.Stopped() && Outcome.Reason != Path + ": " + Reader.Error()))
      return "raw binary in two pieces stops otherwise: " + Reader.Error() + " | " + Outcome.Reason;
  }

  // The dump in two pieces, straight into the reader, after what the detection passed over.
  if (Kind == TBusFileKind::Vcd) {
    TBusFileDetector Detector;
    const std::size_t Start = Detector.Feed(File);
    TCycles Pieces;
    TVcdReader Reader(
        Options, [&](const TCapturedCycle& Cycle) { Pieces.Take(Cycle); }, Detector.Newlines() + 1);
    const std::string_view Dump = std::string_view(File).substr(Start);
    const std::size_t Split = (Cut + Data[1]) % (Dump.size() + 1);
    Reader.Feed(Dump.data(), Split);
    Reader.Feed(Dump.data() + Split, Dump.size() - Split);
    if (!Reader.Stopped()) Reader.End();
    if (Pieces.Text != Writes.Text) return "the dump in two pieces gives other cycles";
    if (Reader.Stopped() != (Outcome.Status != TReplayOutcome::Done && !HoldsNoWrite))
      return "the dump in two pieces stops otherwise: " + Reader.Error() + " | " + Outcome.Reason;
    if (Reader.Stopped() && !Reader.WiringError() && Outcome.Reason != Path + ":" + Reader.Error())
      return "the dump in two pieces stops for another reason: " + Reader.Error() + " | " + Outcome.Reason;
  }

  // The file as a stream brings it, in three pieces cut anywhere, as the viewer reads a pipe:
  // the same cycles and the same reason to stop as from the file (a capture without a write is
  // no reason to stop a stream); a session file refused.
  TCycles Streamed;
  TStreamInput Stream({[&](const TTraceLine& Line) { Streamed.Line(Line); },
                       [&](const TCapturedCycle& Cycle) { Streamed.Take(Cycle); }});
  Stream.SetName(Path);
  Stream.SetOptions(Kind == TBusFileKind::Trace ? TCaptureOptions{} : Options);
  std::size_t Cuts[] = {(Cut + Data[1]) % (File.size() + 1), (Cut * 7 + Size) % (File.size() + 1)};
  if (Cuts[0] > Cuts[1]) std::swap(Cuts[0], Cuts[1]);
  Stream.Feed(File.data(), Cuts[0]);
  Stream.Feed(File.data() + Cuts[0], Cuts[1] - Cuts[0]);
  Stream.Feed(File.data() + Cuts[1], File.size() - Cuts[1]);
  Stream.End();
  if (!Streamed.Fault.empty()) return "the stream: " + Streamed.Fault;
  if (Kind == TBusFileKind::SigrokSession) {
    if (Stream.Error() != TStreamInput::Refusal(Path, Kind) || !Streamed.Text.empty())
      return "a session file streamed: " + Stream.Error();
    return "";
  }
  if (Streamed.Text != Writes.Text) return "the file as a stream gives other cycles";
  const bool FileStopped = !Outcome.Ok() && !HoldsNoWrite;
  // libsigrok's own words for a CSV file it stops on depend on the pieces it was given (what it
  // holds unparsed then): only that it stopped must be the same. A CSV's malformed line
  // ("FILE:LINE: reason") is ours, found before libsigrok reads it.
  const bool CsvLine = Kind == TBusFileKind::Csv && Outcome.Reason.size() > Path.size() + 1 &&
                       Outcome.Reason.starts_with(Path + ":") && Outcome.Reason[Path.size() + 1] >= '1' &&
                       Outcome.Reason[Path.size() + 1] <= '9';
  const bool Ours = Kind != TBusFileKind::Csv || Stream.WiringError() || CsvLine;
  if (Stream.Stopped() != FileStopped || (FileStopped && Ours && Stream.Message() != Outcome.Reason))
    return "the file as a stream stops otherwise: '" + Stream.Message() + "' | '" + Outcome.Reason + "'";
  if (Stream.IsCapture() && Stream.Counts().Writes != Writes.Writes) return "the stream counts other writes";
  return "";
}
