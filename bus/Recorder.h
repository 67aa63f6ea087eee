// A listener that records what a tapped bus hears: counts every write (TBusCounters), writes
// each as its trace line to an output when given one, keeps them in order when asked, and
// passes each on to another listener (a waveform being drawn) when given one. quorvane-bus
// records the program's bus with it, and the tests the driver's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "bus/Trace.h"
#include "core/controller/Bus.h"
#include "io/OutputFile.h"

class TBusRecorder : public TBusListener {
 public:
  // Counts a command as ignored unless Obeyed says so: the table of the controller behind the tap.
  explicit TBusRecorder(const TObeyedCodes& Obeyed) : Obeyed_(&Obeyed) {}

  struct TTransfer {
    TBusCycle Cycle;
    std::uint8_t Byte;
  };

  TBusCounters Counters;
  TOutputFile* Trace = nullptr;  // where each write's trace line goes, if anywhere
  TBusListener* Next = nullptr;  // hears each write after the recorder, if set
  bool Keep = false;             // whether Transfers keeps the writes
  std::vector<TTransfer> Transfers;

  void Heard(TBusCycle Cycle, std::uint8_t Byte) override {
    if (Trace) {
      char Line[TraceCycleLength];
      FormatTraceCycle(Cycle, Byte, Line);
      Trace->Write(Line, sizeof Line);
    }
    if (Next) Next->Heard(Cycle, Byte);
    if (Keep) Transfers.push_back({Cycle, Byte});
    Counters.Count(Cycle, Byte, *Obeyed_);
  }

  // The kept writes as a trace lists them: "C 46\nD C9\n...".
  std::string TraceText() const {
    std::string Text;
    for (const TTransfer& T : Transfers) Text += TraceCycleText(T.Cycle, T.Byte) + '\n';
    return Text;
  }

  // Forgets what was heard; the command latched last stays known to the counts.
  void Clear() {
    Transfers.clear();
    const std::uint8_t Latched = Counters.Latched;
    Counters = {};
    Counters.Latched = Latched;
  }

 private:
  const TObeyedCodes* Obeyed_;
};
