// The trace fuzzer: arbitrary bytes as a bus trace, read line by line and replayed onto a
// headless glass under AddressSanitizer and UndefinedBehaviorSanitizer. A failed check aborts,
// so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/HeadlessGlass.h"
#include "tools/BusTrace.h"

namespace {

[[noreturn]] void Fail(const char* What, std::size_t Line) {
  std::fprintf(stderr, "trace case failed at line %zu: %s\n", Line, What);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  std::string Text(reinterpret_cast<const char*>(Data), Size);
  std::FILE* In = fmemopen(Text.data(), Text.size(), "r");
  if (!In) return 0;  // fmemopen refuses an empty buffer
  CommandReg = 0;
  ParamIndex = 0;
  CursorAddr = 0;
  THeadlessGlass Lcd;
  Glass = &Lcd;
  TTraceReader Reader(In);
  TTraceReplayer Replayer;
  TTraceLine Line;
  std::uint64_t Cycles = 0;
  while (Reader.Next(Line)) {
    if (Line.Kind == TTraceLineKind::Malformed && (Line.Reason == nullptr || *Line.Reason == '\0'))
      Fail("a malformed line without a reason", Reader.LineNumber());
    if (Line.IsCycle()) {
      // A cycle printed back as quorvane-bus prints it reads as the same cycle.
      char Again[8];
      std::snprintf(Again, sizeof Again, "%c %02X", Line.Kind == TTraceLineKind::Command ? 'C' : 'D', Line.Byte);
      const TTraceLine Back = ParseTraceLine(Again);
      if (Back.Kind != Line.Kind || Back.Byte != Line.Byte) Fail("a cycle does not read back", Reader.LineNumber());
      ++Cycles;
    }
    Replayer.Feed(Line);
  }
  std::fclose(In);
  Glass = nullptr;
  if (Replayer.Cycles() != Cycles) Fail("cycles fed and cycles read disagree", Reader.LineNumber());
  return 0;
}
