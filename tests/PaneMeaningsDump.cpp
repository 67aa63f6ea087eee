// Prints what the viewer's bus pane says of each cycle of a bus file (a trace or a capture),
// under the controller the viewer starts with, for SigrokPlaceTest.py to hold the sigrok
// decoder's annotations against: one line a cycle, its kind and byte, a tab, its meaning:
//   D FF	MWRITE -> address 1BB8 (layer 1, x 0-7, y 100)
//
//   PaneMeaningsDump FILE
#include <cstdio>

#include "bus/BusFile.h"
#include "bus/Trace.h"
#include "tools/viewer/Meanings.h"

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: PaneMeaningsDump FILE\n");
    return 2;
  }
  TTraceHistory History;
  TBusFileSink Sink;
  Sink.Line = [&](const TTraceLine& Line) {
    if (Line.IsCycle()) History.Add(Line.Cycle, Line.Byte);
    return Line.Kind != TTraceLineKind::Malformed;
  };
  Sink.Cycle = [&](const TCapturedCycle& Cycle) { History.Add(Cycle.Cycle, Cycle.Byte); };
  const TReplayOutcome Outcome = ReadBusFile(Argv[1], {}, Sink);
  if (!Outcome.Ok()) {
    std::fprintf(stderr, "%s\n", Outcome.Reason.c_str());
    return 1;
  }
  TCycleMeanings Meanings;
  for (const TDecodedCycle& Row : Meanings.Decode(History, History.First(), History.End()))
    std::printf("%s\t%s\n", TraceCycleText(Row.Cycle.Kind, Row.Cycle.Byte).c_str(), Row.Meaning.c_str());
  return std::fflush(stdout) == 0 ? 0 : 1;
}
