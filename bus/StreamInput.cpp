#include "bus/StreamInput.h"

void TStreamInput::Feed(const char* Bytes, std::size_t Count) {
  if (Stopped() || Ended_) return;
  const std::string_view In(Bytes, Count);
  if (Kind_) return Take(In);
  const std::size_t Before = Detector_.Feed(In);
  if (!Detector_.Kind()) {
    // White space (and a byte-order mark) so far: a trace's blank lines, or nothing before a
    // capture's first keyword; only a session file's first bytes are held.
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
  if (Vcd_) {
    Vcd_->End();
    VcdStopped();
  } else {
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
      Vcd_ = std::make_unique<TVcdReader>(Options_, Sink_.Write, Detector_.Newlines() + 1, Sink_.Read);
      break;
    case TBusFileKind::SigrokSession:
    case TBusFileKind::Csv:
    case TBusFileKind::Binary: return Refuse(Refusal(Name_, *Kind_));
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
  } else {
    Splitter_.Feed(Bytes.data(), Bytes.size(), [&](const TTraceLine& Line) { Give(Line); });
  }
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

void TStreamInput::Refuse(std::string Why, bool Wiring) {
  Error_ = std::move(Why);
  WiringError_ = Wiring;
}

std::string TStreamInput::Described(const TTraceLine& Line) const {
  return std::to_string(Splitter_.LineNumber()) + ": " + DescribeMalformed(Line);
}

std::string TStreamInput::Refusal(const std::string& Name, TBusFileKind Kind) {
  const char* What = Kind == TBusFileKind::SigrokSession ? "a sigrok session file"
                     : Kind == TBusFileKind::Csv         ? "a CSV capture"
                     : Kind == TBusFileKind::Binary      ? "a raw binary capture"
                                                         : nullptr;
  return What ? Name + ": " + What + " cannot be read from a pipe: save it to a file first" : "";
}

std::string TStreamInput::Word() const {
  if (!Vcd_) return "";
  if (!Ended_ && !Stopped()) return "live capture";
  const TCaptureCounts Counts = Vcd_->Counts();
  return std::string(Stopped() ? "the capture stream stopped at " : "the capture stream ended after ") +
         DescribeCaptureTime(Vcd_->Seconds()) + ": " + Plural(Counts.Writes, "write", "writes") + ", " +
         Plural(Counts.Reads, "read", "reads");
}
