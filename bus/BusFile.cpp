/*
 * Reads a recorded bus file, from a path or from standard input, and hands its lines or cycles to
 * the caller's sink. ReadBusFile is the way in: it opens the file, takes the kind from the options
 * or from the first bytes, refuses options that do not fit that kind, and then runs one reader
 * over the bytes. What detection has already read is kept and given again ahead of the rest, so a
 * pipe works without seeking. The readers' differing errors and counts end up in one outcome,
 * where a reader's own error goes before a failed read.
 */
#include "bus/BusFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bus/RawBinary.h"
#include "bus/SigrokSession.h"
#include "bus/Vcd.h"
#include "io/OutputFile.h"
#include "io/SysUtils.h"

namespace {

constexpr std::size_t ReadBlock = 1 << 16;  // bytes taken from the file per read
constexpr std::string_view ZipSignature = "PK\x03\x04";

// An outcome that stops with Reason.
TReplayOutcome Stopped(TReplayOutcome::TStatus Status, std::string Reason, bool Capture = false,
                       TCaptureCounts Counts = {}) {
  // Also builds the outcome of a capture read to its end, with Done and an empty Reason, because
  // the counts travel the same way.
  TReplayOutcome Outcome;
  Outcome.Status = Status;
  Outcome.Reason = std::move(Reason);
  Outcome.Capture = Capture;
  Outcome.Counts = Counts;
  return Outcome;
}

// An open bus file: its descriptor, its name for messages, and its first bytes once read.
struct TBusFile {
  std::string Path, Name;
  int In = -1;
  bool Stdin = false;
  // Bytes read but not yet given to a reader; Stream hands them over first.
  std::string Head;
  // Set by a failed read as well as by the end, so Error has to be looked at to tell the two
  // apart.
  bool Ended = false;
  std::string Error;  // "cannot read NAME: why"

  explicit TBusFile(const std::string& Path) : Path(Path), Name(Path == "-" ? "standard input" : Path) {
    Stdin = Path == "-";
    if (Stdin && StandardDescriptorClosed(STDIN_FILENO))
      Error = "cannot read " + Name + ": " + SystemErrorText(EBADF);
    else if ((In = Stdin ? STDIN_FILENO : OpenInput(Path)) < 0)
      Fail(errno);
  }
  ~TBusFile() {
    // Standard input is not owned here and stays open.
    if (!Stdin && In >= 0) ::close(In);
  }
  void Fail(int Code) { Error = "cannot read " + Name + ": " + SystemErrorText(Code); }

  // Reads the next block into Block; false at the end or on a failure (Error set).
  bool Read(std::vector<char>& Block, std::size_t& Got) {
    for (;;) {
      const ssize_t Count = ::read(In, Block.data(), Block.size());
      if (Count < 0 && errno == EINTR) continue;
      if (Count < 0) Fail(errno);
      Got = Count > 0 ? std::size_t(Count) : 0;
      // A short read is not the end: a pipe may give a few bytes at a time, and only zero or a
      // failure ends the file.
      Ended = Count <= 0;
      return Count > 0;
    }
  }

  // Reads until the first bytes tell the kind of the file. The bytes before the one that tells
  // it (a byte-order mark, white space) go to Prefix as they are read, unless they may be a
  // session file's start; Head keeps the rest of what was read.
  template <class F>
  std::optional<TBusFileKind> Detect(F&& Prefix) {
    std::vector<char> Block(ReadBlock);
    TBusFileDetector Detector;
    std::size_t Got = 0;
    while (Error.empty() && !Detector.Kind()) {
      if (!Read(Block, Got)) {
        if (Error.empty()) Detector.End();
        break;
      }
      // The count of bytes in this block that come before the telling one, or the whole block
      // while the kind is still open.
      const std::size_t Before = Detector.Feed({Block.data(), Got});
      Head.append(Block.data(), Got);
      if (Detector.MayBeSession()) continue;
      // Counts from the start of Head, so bytes held back from earlier blocks pass too. With "P"
      // in one block and " 1" in the next, the space tells a trace: Head is 3 long, Got 2, Before
      // 0, so Passed is 1 and the "P" goes to Prefix.
      const std::size_t Passed = Head.size() - (Got - Before);
      Prefix(std::string_view(Head).substr(0, Passed));
      Head.erase(0, Passed);
    }
    Newlines = Detector.Newlines();
    return Detector.Kind();
  }
  // Readers start counting at this plus one, so their messages give lines of the whole file. It
  // stays 0 when the format is given and Detect is not run.
  std::uint64_t Newlines = 0;  // in the bytes given to Prefix

  // Reads the next block onto Head; false at the end or on a failure (Error set).
  bool More() {
    if (Ended || !Error.empty()) return false;
    std::vector<char> Block(ReadBlock);
    std::size_t Got = 0;
    if (!Read(Block, Got)) return false;
    Head.append(Block.data(), Got);
    return true;
  }

  // Gives the first bytes and then the rest of the file to Take(const char*, size_t), which
  // gives false to stop.
  template <class F>
  void Stream(F&& Take) {
    // Head is not emptied here, so a second call would give the first bytes again; each reader
    // streams the file once.
    if (!Head.empty() && !Take(Head.data(), Head.size())) return;
    std::vector<char> Block(ReadBlock);
    // Ended is tested before reading because detection may have met the end already, and a
    // terminal would wait for input again.
    for (std::size_t Got = 0; !Ended && Read(Block, Got);)
      if (!Take(Block.data(), Got)) return;
  }
};

// A copy of a piped session file in a file of its own, for libsigrok, which reads only files:
// in $TMPDIR (or /tmp), readable by its owner alone, and removed when the reading ends or a
// tool is ended by a signal (platform/OutputFile.h).
class TSpool {
 public:
  explicit TSpool(TBusFile& File) {
    const char* Folder = std::getenv("TMPDIR");
    const bool FromEnvironment = Folder && *Folder;
    std::string Template = std::string(FromEnvironment ? Folder : "/tmp") + "/quorvane-capture-XXXXXX";
    const int Out = CreateTemporaryFile(Template, 0600);
    if (Out < 0) {
      Error = "cannot keep a copy of " + File.Name + " in the temporary folder " + (FromEnvironment ? Folder : "/tmp") +
              (FromEnvironment ? " (TMPDIR)" : "") + ": " + SystemErrorText(errno);
      return;
    }
    // Set only once the file exists, so the destructor removes nothing after a failed creation.
    Path = Template;
    File.Stream([&](const char* Bytes, std::size_t Count) {
      // One write may take less than it was given, as on a nearly full disk, so the rest is
      // offered again from Done.
      for (std::size_t Done = 0; Done < Count;) {
        const ssize_t Put = ::write(Out, Bytes + Done, Count - Done);
        if (Put < 0 && errno == EINTR) continue;
        if (Put < 0) return Error = "cannot keep a copy of " + File.Name + ": " + SystemErrorText(errno), false;
        Done += std::size_t(Put);
      }
      return true;
    });
    ::close(Out);
    // A failed write is kept as the reason; otherwise a failed read of the source makes the copy
    // incomplete and unusable.
    if (Error.empty()) Error = File.Error;
  }
  ~TSpool() {
    if (!Path.empty()) RemoveTemporaryFile(Path);
  }
  std::string Path, Error;
};

// The splitter of a file that may be a trace, fed the bytes before its kind was told; what it
// found malformed there.
struct TPrefixSplitter {
  // ReadTrace goes on with this same splitter, so a line begun before the kind was told continues
  // unbroken and the line numbers hold.
  TTraceSplitter Splitter;
  std::string Malformed;  // "LINE: reason"
  void operator()(std::string_view Bytes) {
    Splitter.Feed(Bytes.data(), Bytes.size(), [&](const TTraceLine& Line) {
      if (Line.Kind == TTraceLineKind::Malformed)
        Malformed = std::to_string(Splitter.LineNumber()) + ": " + DescribeMalformed(Line);
    });
  }
};

TReplayOutcome ReadTrace(TBusFile& File, TPrefixSplitter& Prefix, const TBusFileSink& Sink) {
  TReplayOutcome Outcome;
  TTraceSplitter& Splitter = Prefix.Splitter;
  if (Splitter.Stopped()) return Stopped(TReplayOutcome::Unreadable, File.Name + ":" + Prefix.Malformed);
  auto Take = [&](const TTraceLine& Line) {
    if (!Sink.Line(Line))
      Outcome = Stopped(TReplayOutcome::Unreadable,
                        File.Name + ":" + std::to_string(Splitter.LineNumber()) + ": " + DescribeMalformed(Line));
  };
  File.Stream([&](const char* Bytes, std::size_t Count) {
    Splitter.Feed(Bytes, Count, Take);
    return !Splitter.Stopped();
  });
  // End may give a last line without a newline. It is left out after a failed read, where that
  // line may be cut short.
  if (!Splitter.Stopped() && File.Error.empty()) Splitter.End(Take);
  if (Outcome.Ok() && !File.Error.empty()) Outcome = Stopped(TReplayOutcome::Unreadable, File.Error);
  return Outcome;
}

TCaptureRead ReadVcd(TBusFile& File, const TCaptureOptions& Options, const TBusFileSink& Sink) {
  TVcdReader Reader(Options, Sink.Cycle, File.Newlines + 1);
  File.Stream([&](const char* Bytes, std::size_t Count) {
    Reader.Feed(Bytes, Count);
    return !Reader.Stopped();
  });
  if (!Reader.Stopped() && File.Error.empty()) Reader.End();
  TCaptureRead Read{Reader.Error(), Reader.WiringError(), Reader.Counts()};
  // The reader's message opens with its line number, hence the bare colon. A wiring error has no
  // line, and ReadBusFile puts the name before it.
  if (!Read.Error.empty() && !Read.WiringError) Read.Error = File.Name + ":" + Read.Error;
  if (Read.Error.empty()) Read.Error = File.Error;
  return Read;
}

TCaptureRead ReadSession(TBusFile& File, const TCaptureOptions& Options, const TBusFileSink& Sink) {
  struct stat Info {};
  // Only a regular file named by its path can be opened again by libsigrok. Standard input is
  // copied even when redirected from a file, and so is a named pipe, whose first bytes are already
  // taken.
  if (!File.Stdin && ::fstat(File.In, &Info) == 0 && S_ISREG(Info.st_mode))
    return ReadSigrokSession(File.Path, File.Name, Options, Sink.Cycle);
  const TSpool Copy(File);
  if (!Copy.Error.empty()) return {Copy.Error, false, {}};
  return ReadSigrokSession(Copy.Path, File.Name, Options, Sink.Cycle);
}

TCaptureRead ReadCsv(TBusFile& File, const TCaptureOptions& Options, const TBusFileSink& Sink) {
  std::string Why;
  // CsvInput is asked again with a longer Head until it gives an input or a reason. Its second
  // argument says that no more bytes will come; it must then settle on one of the two, since More
  // no longer adds anything and the loop would not end.
  std::optional<TSigrokInput> Input;
  while (!(Input = CsvInput(File.Head, File.Ended || !File.Error.empty(), Options, Why)) && Why.empty()) File.More();
  // Comes before Why, which may only reflect a Head cut short by the failure.
  if (!File.Error.empty()) return {File.Error, false, {}};
  if (!Input) return {File.Name + ": " + Why, false, {}};
  TCaptureRead Read = ReadSigrokInput(
      *Input, [&](const TByteTake& Give) { File.Stream(Give); }, File.Name, Options, Sink.Cycle, File.Newlines + 1);
  if (Read.LineError) Read.Error = File.Name + ":" + Read.Error;
  if (Read.Error.empty()) Read.Error = File.Error;
  return Read;
}

// Reached only when the options ask for the binary format, as the detector's Feed does not pick
// this kind.
TCaptureRead ReadBinary(TBusFile& File, const TCaptureOptions& Options, const TBusFileSink& Sink) {
  TBinaryReader Reader(Options, Sink.Cycle);
  File.Stream([&](const char* Bytes, std::size_t Count) {
    Reader.Feed(Bytes, Count);
    return !Reader.Stopped();
  });
  Reader.End();
  return {Reader.Stopped() ? Reader.Error() : File.Error, Reader.WiringError(), Reader.Counts()};
}

}  // namespace

// Gives the index of the byte that tells the kind, or the full size while it is open. For a
// byte-order mark, a newline and "$date" it passes the mark, counts one newline and returns 4 with
// Vcd.
std::size_t TBusFileDetector::Feed(std::string_view Bytes) {
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (Kind_) return 0;
  for (std::size_t I = 0; I < Bytes.size(); ++I) {
    const char C = Bytes[I];
    // Counted over all calls, so a signature split between two blocks is still matched.
    const std::uint64_t At = Seen_++;
    if (At < ZipSignature.size()) {
      const bool Was = Zip_;
      Zip_ = Zip_ && C == ZipSignature[At];
      if (Zip_ && At + 1 == ZipSignature.size()) return Kind_ = TBusFileKind::SigrokSession, I;
      // A mismatch at the very first byte tells nothing yet; that byte is judged by the tests
      // below.
      if (Was && !Zip_ && At > 0) return Kind_ = TBusFileKind::Trace, I;  // "P...": a trace's text
    }
    if (At < ByteOrderMark.size()) {
      const bool Was = Mark_;
      Mark_ = Mark_ && C == ByteOrderMark[At];
      if (Mark_) continue;
      if (Was && At > 0) return Kind_ = TBusFileKind::Trace, I;  // a mark's start, then no mark
    }
    if (Zip_) continue;  // "P", "PK", "PK\3": the fourth byte tells
    if (C == ' ' || C == '\n' || C == '\t' || C == '\r' || C == '\v' || C == '\f') {
      Newlines_ += C == '\n';
      continue;
    }
    Kind_ = C == '$' ? TBusFileKind::Vcd : C == ';' || (C >= '0' && C <= '9') ? TBusFileKind::Csv : TBusFileKind::Trace;
    return I;
  }
  return Bytes.size();
}

// Without Ended the result stays empty while the bytes, such as "PK" or white space alone, leave
// the kind open.
std::optional<TBusFileKind> DetectBusFile(std::string_view Head, bool Ended) {
  TBusFileDetector Detector;
  Detector.Feed(Head);
  if (Ended) Detector.End();
  return Detector.Kind();
}

std::optional<TBusFileKind> DetectBusFileAt(int Descriptor, std::int64_t Offset) {
  TBusFileDetector Detector;
  std::vector<char> Block(ReadBlock);
  for (bool First = true; !Detector.Kind(); First = false) {
    const long long Got = ReadAt(Descriptor, Block.data(), Block.size(), Offset);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0 && First) return std::nullopt;
    // A failure after some bytes were read counts as the end, and the kind is settled from what
    // was seen.
    if (Got <= 0) break;
    Detector.Feed({Block.data(), std::size_t(Got)});
    Offset += Got;
  }
  Detector.End();
  return Detector.Kind();
}

// An empty text means that the options fit.
std::string OptionsMisfit(const std::string& Name, TBusFileKind Kind, const TCaptureOptions& Options) {
  if (Kind == TBusFileKind::Trace)
    return Options.IsDefault() ? ""
                               : Name +
                                     " holds a bus trace, not a capture: --wiring, --a0-command, --samplerate "
                                     "and --unit-size are for captures";
  if (Options.UnitSize && Kind != TBusFileKind::Binary) return Name + ": --unit-size is for raw binary captures";
  if (Options.SampleRate && (Kind == TBusFileKind::Vcd || Kind == TBusFileKind::SigrokSession))
    return Name + ": --samplerate is for CSV and raw binary captures; a VCD and a session file state their own time";
  return "";
}

TReplayOutcome ReadBusFile(const std::string& Path, const TCaptureOptions& Options, const TBusFileSink& Sink) {
  TBusFile File(Path);
  TPrefixSplitter Prefix;
  std::optional<TBusFileKind> Kind;
  if (!File.Error.empty())
    Kind = std::nullopt;
  else if (Options.Format == TCaptureFormat::Binary)
    Kind = TBusFileKind::Binary;
  else if (Options.Format == TCaptureFormat::Csv)
    Kind = TBusFileKind::Csv;
  else
    Kind = File.Detect(Prefix);
  // Covers a failed opening and a read that failed before the kind was told.
  if (!Kind) return Stopped(TReplayOutcome::Unreadable, File.Error);
  // Checked before a reader starts, so the sink gets nothing when the options do not fit.
  if (std::string Misfit = OptionsMisfit(File.Name, *Kind, Options); !Misfit.empty())
    return Stopped(TReplayOutcome::BadWiring, std::move(Misfit));
  if (*Kind == TBusFileKind::Trace) return ReadTrace(File, Prefix, Sink);
  const TCaptureRead Read = *Kind == TBusFileKind::Vcd      ? ReadVcd(File, Options, Sink)
                            : *Kind == TBusFileKind::Csv    ? ReadCsv(File, Options, Sink)
                            : *Kind == TBusFileKind::Binary ? ReadBinary(File, Options, Sink)
                                                            : ReadSession(File, Options, Sink);
  if (Read.WiringError) return Stopped(TReplayOutcome::BadWiring, File.Name + ": " + Read.Error, true, Read.Counts);
  if (!Read.Error.empty()) return Stopped(TReplayOutcome::Unreadable, Read.Error, true, Read.Counts);
  // A capture read without error but with no write counts as unreadable. The summary's leading
  // "capture: " is cut off, as the message already says it: sizeof is 10 with the closing zero, so
  // 9 characters go. Summary must keep that opening.
  if (Read.Counts.Writes == 0)
    return Stopped(
        TReplayOutcome::Unreadable,
        File.Name + ": the capture holds no write (" + Read.Counts.Summary().substr(sizeof "capture: " - 1) + ")", true,
        Read.Counts);
  return Stopped(TReplayOutcome::Done, "", true, Read.Counts);
}
