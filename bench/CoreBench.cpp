// The headless core on the clock: one trace frame, the whole start-up sequence, composing the
// glass, and single pixel writes, each from the screen through the pixel writer and the
// controller emulation into the surfaces of a headless glass.
//
// The counters are per call: pixels changed (display-memory bits that flipped), data bytes
// sent under the memory-write command, and cursor sequences. They come from a separate pass
// with a listener on the bus, so that the timed loop runs as the program does, with none.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "screen/Scope.h"

#ifndef QUORVANE_BENCH_FONT
#define QUORVANE_BENCH_FONT FontFileName
#endif

namespace {

// The font of the build tree, unless --font=PATH names another.
const char* FontPath = QUORVANE_BENCH_FONT;

// The frame averages are taken over one whole period of the animation: the wave moves 0.16
// columns a frame and repeats after 2 pi x 16 columns, about 628 frames.
constexpr int CountedFrames = 628;

// The LCD module as at power-on: every driver, controller and screen variable zero.
void PowerOn() {
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  std::memset(FontData, 0, sizeof FontData);
  CurAddr = PendAddr = 0;
  FirstWrite = false;
  Controller.Reset();
  std::memset(SpanTables, 0, sizeof SpanTables);
  std::memset(Samples, 0, sizeof Samples);
  CurTable = PrevTable = 0;
  ColumnIndex = 0;
  Phase = 0;
}

// Counts what the bus carries and what display memory changes while it is attached.
class TTally final : TBusListener {
 public:
  TTally() {
    std::memcpy(Before, FrameBuffer, sizeof Before);
    DriverBus.Listen(this);
  }
  ~TTally() { DriverBus.Listen(nullptr); }
  void Heard(TBusCycle Cycle, std::uint8_t Byte) override {
    if (Cycle == TBusCycle::Command) {
      Latched = Byte;
      CursorSequences += Byte == CSRW;
    } else if (Cycle == TBusCycle::Data) {
      DataBytes += Latched == MWRITE;
    }
  }

  // Adds the bits that flipped since the last call (or since construction).
  void TakePixels() {
    for (std::size_t I = 0; I < MemoryBytes; ++I) {
      PixelsChanged += std::popcount(std::uint8_t(Before[I] ^ FrameBuffer[I]));
      Before[I] = FrameBuffer[I];
    }
  }

  void Report(benchmark::State& State, double Calls) const {
    State.counters["pixels_changed"] = double(PixelsChanged) / Calls;
    State.counters["data_bytes"] = double(DataBytes) / Calls;
    State.counters["cursor_seqs"] = double(CursorSequences) / Calls;
  }

  long PixelsChanged = 0, DataBytes = 0, CursorSequences = 0;

 private:
  std::uint8_t Before[MemoryBytes];
  std::uint8_t Latched = 0;
};

// A fresh glass and module, started as the program starts.
std::unique_ptr<THeadlessGlass> StartUp() {
  PowerOn();
  auto Lcd = std::make_unique<THeadlessGlass>();
  Controller.SetGlass(Lcd.get());
  TScopeScreen::StartScreen(FontPath);
  return Lcd;
}

bool FontReadable(benchmark::State& State) {
  if (std::FILE* File = std::fopen(FontPath, "rb")) {
    std::fclose(File);
    return true;
  }
  State.SkipWithError("cannot read the LCD font; build it first");
  return false;
}

// One frame of the trace after a normal start-up, as the frame timer draws it.
void BM_TraceFrame(benchmark::State& State) {
  if (!FontReadable(State)) return;
  auto Lcd = StartUp();
  {
    TTally Tally;
    for (int Frame = 0; Frame < CountedFrames; ++Frame) {
      TScopeScreen::Timer1Timer(nullptr);
      Tally.TakePixels();
    }
    Tally.Report(State, CountedFrames);
  }
  Lcd = StartUp();
  for (auto _ : State) {
    TScopeScreen::Timer1Timer(nullptr);
    benchmark::ClobberMemory();
  }
  Controller.SetGlass(nullptr);
}
BENCHMARK(BM_TraceFrame);

// The whole start-up sequence on a fresh glass: font, driver reset, three layers cleared,
// graticule, captions. The surfaces make their pictures during it, as in the program.
void BM_StartScreen(benchmark::State& State) {
  if (!FontReadable(State)) return;
  {
    PowerOn();
    TTally Tally;
    auto Lcd = StartUp();
    Tally.TakePixels();
    Tally.Report(State, 1);
  }
  for (auto _ : State) {
    State.PauseTiming();
    PowerOn();
    auto Lcd = std::make_unique<THeadlessGlass>();
    Controller.SetGlass(Lcd.get());
    State.ResumeTiming();
    TScopeScreen::StartScreen(FontPath);
    benchmark::ClobberMemory();
    State.PauseTiming();
    Controller.SetGlass(nullptr);
    Lcd.reset();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_StartScreen)->Unit(benchmark::kMicrosecond);

// The whole glass composed from the three layer pictures after start-up, as the window
// composes what changed: per pixel, the top layer that shows it, or the background.
void BM_ComposeGlass(benchmark::State& State) {
  if (!FontReadable(State)) return;
  auto Lcd = StartUp();
  for (int Frame = 0; Frame < 16; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  std::vector<std::uint32_t> Out(std::size_t(LcdWidth) * LcdHeight);
  for (auto _ : State) {
    Lcd->Compose(Out.data());
    benchmark::DoNotOptimize(Out.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * std::int64_t(Out.size()));
  Controller.SetGlass(nullptr);
}
BENCHMARK(BM_ComposeGlass)->Unit(benchmark::kMicrosecond);

// PutPixel alone, each call changing one pixel of layer 0.
//   flush:1  as the trace writes: down one screen column, every call flushed;
//   flush:0  as bulk drawing writes: along the rows, flushed at the end of each pass only.
//   glass:1  into a headless glass; glass:0 with no glass, the controller paints nothing.
void BM_PutPixel(benchmark::State& State) {
  const bool Flush = State.range(0) != 0;
  const bool WithGlass = State.range(1) != 0;
  PowerOn();
  THeadlessGlass Lcd;
  Controller.SetGlass(WithGlass ? &Lcd : nullptr);
  TForm2::InitDriver();
  TForm2::ClearLayer(0);  // makes the picture, so the timed calls only paint

  // The next pixel of the pattern; a pass over the layer turns every pixel on, the next one
  // turns them off again. Both orders end at the bottom-right pixel.
  std::uint16_t X = 0, Y = 0;
  std::uint8_t Value = 1;
  auto Put = [&] {  // true at the end of a pass
    const bool Last = X == LcdWidth - 1 && Y == LcdHeight - 1;
    TForm2::PutPixel(X, Y, 0, Value, Flush || Last);
    if (Last) {
      X = Y = 0;
      Value ^= 1;
    } else if (Flush) {
      if (++Y == LcdHeight) Y = 0, ++X;
    } else if (++X == LcdWidth) {
      X = 0, ++Y;
    }
    return Last;
  };

  {
    constexpr int Calls = 2 * LcdWidth * LcdHeight;  // two whole passes: on, then off
    TTally Tally;
    for (int I = 0; I < Calls; ++I)
      if (Put()) Tally.TakePixels();
    Tally.Report(State, Calls);
  }
  for (auto _ : State) {
    Put();
    benchmark::ClobberMemory();
  }
  Controller.SetGlass(nullptr);
}
BENCHMARK(BM_PutPixel)->ArgNames({"flush", "glass"})->ArgsProduct({{1, 0}, {1, 0}});

}  // namespace

void RegisterReplayBenchmarks();  // ReplayBench.cpp

int main(int Argc, char** Argv) {
  RegisterReplayBenchmarks();
  benchmark::Initialize(&Argc, Argv);
  for (int I = 1; I < Argc; ++I) {
    const std::string_view Arg = Argv[I];
    if (Arg.starts_with("--font=")) {
      FontPath = Argv[I] + 7;
    } else {
      std::fprintf(stderr, "core_bench: unknown option %s\n", Argv[I]);
      return 2;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
