// The options that say how a capture is read and how a waveform is drawn.
#pragma once

#include <string>

#include "bus/Capture.h"
#include "bus/Waveform.h"
#include "tools/cli/OptionReader.h"

// Takes the current argument if it is --wiring or --a0-command, which say how a capture is read;
// false if it is neither.
inline bool ReadCaptureOption(TOptionReader& Args, TCaptureOptions& Capture) {
  if (Args.Is("--wiring")) {
    Capture.Wiring = Args.Value();
  } else if (Args.Is("--a0-command")) {
    const std::string Level = Args.Value();
    if (Level != "high" && Level != "low") throw EUsage("--a0-command takes high or low, not '" + Level + "'");
    Capture.A0CommandLow = Level == "low";
  } else {
    return false;
  }
  return true;
}

// The value of --write-ns: nanoseconds per write of a waveform, even, MinWriteNs to MaxWriteNs.
inline long ReadWriteNs(TOptionReader& Args) {
  const long Ns = Args.Number(MinWriteNs, MaxWriteNs);
  if (Ns % 2) throw EUsage("--write-ns takes an even number (WR is low for half of it), not " + std::to_string(Ns));
  return Ns;
}
