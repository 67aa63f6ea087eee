// The options that say how a capture is read and how a waveform is drawn.
#pragma once

#include <string>

#include "bus/Capture.h"
#include "bus/Waveform.h"
#include "tools/commandline/OptionReader.h"

// Takes the current argument if it is --wiring or --a0-command, which say how a capture is read;
// false if it is neither.
inline bool ReadCaptureOption(TOptionReader& Args, TCaptureOptions& Capture) {
  if (Args.Is("--wiring")) {
    Capture.Wiring = Args.Value();
  } else if (Args.Is("--a0-command")) {
    Capture.A0CommandLow = Args.OneOf({"high", "low"}) == 1;
  } else {
    return false;
  }
  return true;
}

// Takes the current argument if it is --capture-format, --samplerate or --unit-size, which say
// how a capture that is no VCD or session file is read; false if it is none of them.
inline bool ReadCaptureFormatOption(TOptionReader& Args, TCaptureOptions& Capture) {
  if (Args.Is("--capture-format")) {
    constexpr TCaptureFormat Formats[] = {TCaptureFormat::Detect, TCaptureFormat::Csv, TCaptureFormat::Binary};
    Capture.Format = Formats[Args.OneOf({"auto", "csv", "binary"})];
  } else if (Args.Is("--samplerate")) {
    const std::string Text = Args.Value();
    if (!ParseSampleRate(Text, Capture.SampleRate))
      throw EUsage("--samplerate takes a rate from 1 Hz to 100 GHz (24000000, 24m, 24 MHz), not '" + Text + "'");
  } else if (Args.Is("--unit-size")) {
    Capture.UnitSize = unsigned(Args.Number(1, MaxCaptureUnitSize));
  } else {
    return false;
  }
  return true;
}

// The options of a raw binary capture go with it: --unit-size only with --capture-format binary.
inline void CheckCaptureFormat(const TCaptureOptions& Capture) {
  if (Capture.UnitSize && Capture.Format != TCaptureFormat::Binary)
    throw EUsage("--unit-size goes with --capture-format binary");
}

// The value of --write-ns: nanoseconds per write of a waveform, even, MinWriteNs to MaxWriteNs.
inline long ReadWriteNs(TOptionReader& Args) {
  const long Ns = Args.Number(MinWriteNs, MaxWriteNs);
  if (Ns % 2) throw EUsage("--write-ns takes an even number (WR is low for half of it), not " + std::to_string(Ns));
  return Ns;
}
