// The trace fuzzer: arbitrary bytes as a bus trace, read line by line and replayed onto a
// headless glass under AddressSanitizer and UndefinedBehaviorSanitizer. A failed check aborts,
// so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "display/HeadlessGlass.h"
#include "tools/trace/Replayer.h"

namespace {

[[noreturn]] void Fail(const char* What, std::size_t Line) {
  std::fprintf(stderr, "trace case failed at line %zu: %s\n", Line, What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  ResetController();
  THeadlessGlass Lcd;
  Glass = &Lcd;
  TTraceSplitter Splitter;
  TTraceReplayer Replayer;
  std::uint64_t Cycles = 0;
  auto Take = [&](const TTraceLine& Line) {
    if (Line.Kind == TTraceLineKind::Malformed && (Line.Reason == nullptr || *Line.Reason == '\0'))
      Fail("a malformed line without a reason", Splitter.LineNumber());
    if (Line.IsCycle()) {
      // A cycle written back as a trace line reads as the same cycle.
      const TTraceLine Back = ParseTraceLine(TraceCycleText(Line.Cycle(), Line.Byte));
      if (Back.Kind != Line.Kind || Back.Byte != Line.Byte) Fail("a cycle does not read back", Splitter.LineNumber());
      ++Cycles;
    }
    Replayer.Feed(Line);
  };
  Splitter.Feed(reinterpret_cast<const char*>(Data), Size, Take);
  Splitter.End(Take);
  Glass = nullptr;
  if (Replayer.Cycles() != Cycles) Fail("cycles fed and cycles read disagree", Splitter.LineNumber());
  return 0;
}
