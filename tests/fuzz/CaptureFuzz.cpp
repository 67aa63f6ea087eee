// The capture fuzzer: arbitrary bytes as a value change dump, read by our VCD reader in two
// pieces, decoded into bus writes and replayed onto a headless glass, as quorvane-snap --replay
// does with a capture. The first byte picks the options: A0's sense, and a wiring by index or
// by name. A failed check aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bus/Replayer.h"
#include "bus/Vcd.h"
#include "display/controller/Controller.h"
#include "display/glass/HeadlessGlass.h"

namespace {

[[noreturn]] void Fail(const char* What) {
  std::fprintf(stderr, "capture case failed: %s\n", What);
  std::abort();
}

// The wirings tried: every pin by name, the first channels by index (8080 style), or a vector "data"
// for D0...D7 (6800 style).
constexpr const char* Wirings[] = {
    "",
    "D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9,CS=#10,RD=#11,E=-,RW=-",
    "D=data,WR=-",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  TCaptureOptions Options;
  Options.A0CommandLow = Data[0] & 1;
  Options.Wiring = Wirings[(Data[0] >> 1) % std::size(Wirings)];
  const char* Text = reinterpret_cast<const char*>(Data + 1);
  const std::size_t Length = Size - 1, Cut = Data[0] % (Length + 1);

  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TTraceReplayer Replayer(Chip);
  std::uint64_t Taken = 0;
  double Last = 0;
  TVcdReader Reader(Options, [&](const TCapturedWrite& Write) {
    if (Write.Seconds < Last) Fail("a write's time goes back");
    Last = Write.Seconds;
    ++Taken;
    Replayer.Feed(Write.Cycle, Write.Byte);
  });
  Reader.Feed(Text, Cut);
  Reader.Feed(Text + Cut, Length - Cut);
  Reader.End();

  if (Reader.WiringError() && Reader.Error().find("the capture's channels: ") == std::string::npos)
    Fail("a wiring error without the channels");
  if (Reader.Stopped() && !Reader.WiringError() && Reader.Error().find(": ") == std::string::npos)
    Fail("a stop without its line and reason");
  if (Reader.Counts().Writes != Taken || Replayer.Cycles() != Taken) Fail("writes counted and taken disagree");
  return 0;
}
