/*
 * Runs a file's cycles through a TBusReplayer and words the results for the user. ReplayFile does
 * the feeding; ReplaySummary and ReadWarning then read the counts gathered in the replayer, so
 * they belong after it. Nothing here resets those counts: a second file adds to them unless
 * Restart is called in between.
 */
#include "bus/Replayer.h"

#include <cstdio>

#include "core/text/Text.h"

TReplayOutcome ReplayFile(const std::string& Path, const TCaptureOptions& Options, TBusReplayer& Replayer) {
  return ReadBusFile(Path, Options,
                     {[&](const TTraceLine& Line) { return Replayer.Feed(Line); },
                      [&](const TCapturedCycle& Cycle) { Replayer.Feed(Cycle.Cycle, Cycle.Byte, 0, Cycle.Seconds); }});
}

std::string ReplaySummary(const TReplayOutcome& Outcome, const TBusReplayer& Replayer) {
  std::string Reads;
  if (Replayer.Reads() > 0)
    Reads = "; " + Plural(Replayer.Reads(), "read", "reads") + ", " + std::to_string(Replayer.ReadsDiffering()) +
            " differing";
  return Replayer.Summary() + Reads + (Outcome.Capture ? "; " + Outcome.Counts.Summary() : "");
}

std::string TBusReplayer::ReadWarning(const std::string& File) const {
  if (Counters_.ReadsDiffering == 0) return "";
  const TBusCounters::TReadMismatch& First = Counters_.FirstDiffering;
  char Text[160];
  // The verb follows the total of reads, not the differing ones: "1 of 1 read differs", but "1 of
  // 7 reads differ".
  std::snprintf(Text, sizeof Text, ": the board read %02X, the controller gives %02X (%llu of %llu %s)", First.Board,
                First.Controller, static_cast<unsigned long long>(Counters_.ReadsDiffering),
                static_cast<unsigned long long>(Counters_.Reads),
                Counters_.Reads == 1 ? "read differs" : "reads differ");
  const std::string Name = File == "-" ? "standard input" : File;
  const std::string Where = First.Line           ? ":" + std::to_string(First.Line)
                            : First.Seconds >= 0 ? ": " + DescribeCaptureTime(First.Seconds)
                                                 : "";
  return Name + Where + Text;
}

std::string ReplayTraceFile(const std::string& Path, TBusReplayer& Replayer) {
  return ReplayFile(Path, {}, Replayer).Reason;
}

std::string TBusCounters::IgnoredSummary(TControllerProfile Profile) const {
  if (Ignored == 0) return "ignored commands: none";
  std::string Text = "ignored commands: " + std::to_string(Ignored) + " (";
  const char* Separator = "";
  // An int, because a std::uint8_t would wrap to 0 after 255 and the loop would not end.
  for (int Code = 0; Code < 256; ++Code) {
    if (IgnoredByCode[Code] == 0) continue;
    char Entry[48];
    std::snprintf(Entry, sizeof Entry, "%sC %02X x%llu", Separator, Code,
                  static_cast<unsigned long long>(IgnoredByCode[Code]));
    Text += Entry;
    Separator = ", ";
  }
  return Text + ") by " + ProfileName(Profile);
}
