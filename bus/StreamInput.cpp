#include "bus/StreamInput.h"

#include "core/text/Text.h"

namespace {

// Whether a CSV's Head holds a whole line after its first line of captions or samples (comment
// and blank lines aside). libsigrok's CSV reader, when the last whole line of the first bytes
// it is given is the first line, reads that line one character short ("logi" for "logic"): it
// is given its first bytes only once they hold a line more, as a file's first block does.
bool HoldsALineAfterTheFirst(std::string_view Head) {
  for (std::size_t Start = 0;;) {
    const std::size_t Newline = Head.find('\n', Start);
    if (Newline == std::string_view::npos) return false;
    const std::size_t First = Head.find_first_not_of(" \t\r", Start);
    const bool Passed = First >= Newline || Head[First] == ';';
    Start = Newline + 1;
    if (!Passed) return Head.find('\n', Start) != std::string_view::npos;
  }
}

}  // namespace

TStreamInput::TStreamInput(TSink Sink) : Sink_(std::move(Sink)) {}
TStreamInput::~TStreamInput() = default;

void TStreamInput::Feed(const char* Bytes, std::size_t Count) {
  if (Stopped() || Ended_) return;
  const std::string_view In(Bytes, Count);
  if (Kind_) return Take(In);
  if (Options_.Format != TCaptureFormat::Detect) {  // a capture as the options say: no detection
    Kind_ = Options_.Format == TCaptureFormat::Csv ? TBusFileKind::Csv : TBusFileKind::Binary;
    return Start(In, true);
  }
  const std::size_t Before = Detector_.Feed(In);
  if (!Detector_.Kind()) {
    // White space (and a byte-order mark) so far: a trace's blank lines, or nothing before a
    // capture's first byte; only a session file's first bytes are held.
    if (Detector_.MayBeSession()) {
      Held_.append(In);
      return;
    }
    const std::string Held = std::exchange(Held_, {});
    for (const std::string_view Prefix : {std::string_view(Held), In})
      Splitter_.Feed(Prefix.data(), Prefix.size(), [&](const TTraceLine& Line) {
        if (Line.Kind == TTraceLineKind::Malformed) PrefixError_ = Described(Line);
      });
    return;
  }
  Kind_ = Detector_.Kind();
  Start(*Kind_ == TBusFileKind::Trace ? In : In.substr(Before), true);
}

void TStreamInput::End() {
  if (Ended_ || Stopped()) return;
  if (!Kind_) {
    // Nothing but white space, or a session file's first bytes alone: a trace, whatever the options.
    Detector_.End();
    Kind_ = Detector_.Kind();
    Start({}, false);
  }
  Ended_ = true;
  if (Stopped()) return;
  if (CsvWaiting_) {
    StartCsv(true);  // which ends libsigrok's reader too
  } else if (Vcd_) {
    Vcd_->End();
    VcdStopped();
  } else if (Binary_) {
    Binary_->End();
  } else if (Sigrok_) {
    SigrokStopped();
  } else if (!IsCapture()) {
    Splitter_.End([&](const TTraceLine& Line) { Give(Line); });
  }
}

void TStreamInput::Start(std::string_view Rest, bool Told) {
  if (Told) {
    if (std::string Misfit = OptionsMisfit(Name_, *Kind_, Options_); !Misfit.empty()) return Refuse(Misfit, true);
  }
  switch (*Kind_) {
    case TBusFileKind::Trace:
      if (!PrefixError_.empty()) {
        Error_ = PrefixError_;
        LineError_ = true;
        return;
      }
      break;
    case TBusFileKind::Vcd:
      Vcd_ = std::make_unique<TVcdReader>(Options_, Sink_.Cycle, Detector_.Newlines() + 1);
      break;
    case TBusFileKind::Csv:
      CsvWaiting_ = true;
      break;
    case TBusFileKind::Binary:
      Binary_ = std::make_unique<TBinaryReader>(Options_, Sink_.Cycle);
      break;
    case TBusFileKind::SigrokSession:
      return Refuse(Refusal(Name_, *Kind_));
  }
  Take(Held_);
  Held_.clear();
  Take(Rest);
}

void TStreamInput::Take(std::string_view Bytes) {
  if (Stopped() || Bytes.empty()) return;
  if (Vcd_) {
    Vcd_->Feed(Bytes.data(), Bytes.size());
    VcdStopped();
  } else if (Binary_) {
    Binary_->Feed(Bytes.data(), Bytes.size());
    BinaryStopped();
  } else if (CsvWaiting_) {
    CsvHead_.append(Bytes);
    StartCsv(false);
  } else if (Sigrok_) {
    Sigrok_->Feed(Bytes.data(), Bytes.size());
    SigrokStopped();
  } else {
    Splitter_.Feed(Bytes.data(), Bytes.size(), [&](const TTraceLine& Line) { Give(Line); });
  }
}

void TStreamInput::StartCsv(bool Ended) {
  if (!Ended && !HoldsALineAfterTheFirst(CsvHead_) && CsvHead_.size() < MaxCsvHead) return;
  std::string Why;
  const std::optional<TSigrokInput> Input = CsvInput(CsvHead_, Ended, Options_, Why);
  if (!Input && Why.empty()) return;  // more bytes are needed
  CsvWaiting_ = false;
  if (!Input) return Refuse(Name_ + ": " + Why);
  Sigrok_ = std::make_unique<TSigrokInputFeed>(*Input, Name_, Options_, Sink_.Cycle, Detector_.Newlines() + 1);
  const std::string Head = std::exchange(CsvHead_, {});
  if (!Sigrok_->Stopped()) Sigrok_->Feed(Head.data(), Head.size());
  SigrokStopped();
}

void TStreamInput::Give(const TTraceLine& Line) {
  if (Line.Kind == TTraceLineKind::Malformed) {
    Error_ = Described(Line);
    LineError_ = true;
  }
  if (Sink_.Line) Sink_.Line(Line);
}

void TStreamInput::VcdStopped() {
  if (!Vcd_->Stopped()) return;
  WiringError_ = Vcd_->WiringError();
  LineError_ = !WiringError_;
  Error_ = WiringError_ ? Name_ + ": " + Vcd_->Error() : Vcd_->Error();
}

void TStreamInput::BinaryStopped() {
  if (!Binary_->Stopped()) return;
  WiringError_ = true;
  Error_ = Name_ + ": " + Binary_->Error();
}

// libsigrok's reader stopped, or the stream ended: how its reading ended.
void TStreamInput::SigrokStopped() {
  if (!Sigrok_->Stopped() && !Ended_) return;
  const TCaptureRead Read = Sigrok_->End();
  WiringError_ = Read.WiringError;
  LineError_ = Read.LineError;
  Error_ = Read.WiringError ? Name_ + ": " + Read.Error : Read.Error;
}

void TStreamInput::Refuse(std::string Why, bool Usage) {
  Error_ = std::move(Why);
  WiringError_ = Usage;
}

std::string TStreamInput::Described(const TTraceLine& Line) const {
  return std::to_string(Splitter_.LineNumber()) + ": " + DescribeMalformed(Line);
}

std::string TStreamInput::Refusal(const std::string& Name, TBusFileKind Kind) {
  return Kind == TBusFileKind::SigrokSession
             ? Name + ": a sigrok session file cannot be read from a pipe: save it to a file first"
             : "";
}

TCaptureCounts TStreamInput::Counts() const {
  return Vcd_ ? Vcd_->Counts() : Binary_ ? Binary_->Counts() : Sigrok_ ? Sigrok_->Counts() : TCaptureCounts{};
}

double TStreamInput::Seconds() const {
  return Vcd_ ? Vcd_->Seconds() : Binary_ ? Binary_->Seconds() : Sigrok_ ? Sigrok_->Seconds() : -1;
}

std::string TStreamInput::Word() const {
  if ((!Vcd_ && !Binary_ && !Sigrok_ && !CsvWaiting_) || WiringError_) return "";  // nothing to tell but the error
  if (!Ended_ && !Stopped()) return "live capture";
  const TCaptureCounts Counted = Counts();
  const double At = Seconds();
  return std::string(Stopped() ? "the capture stream stopped" : "the capture stream ended") +
         (At >= 0 ? (Stopped() ? " at " : " after ") + DescribeCaptureTime(At) : "") + ": " +
         Plural(Counted.Writes, "write", "writes") + ", " + Plural(Counted.Reads, "read", "reads");
}
