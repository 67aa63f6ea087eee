// quorvane-view's "go to" on the clock: a jump to a random position of a trace of 100 million
// cycles, in the real window on Qt's offscreen platform: the nearest snapshot restored and the
// cycles after it replayed through the controller emulation (the whole controller); the glass
// is painted at the next repaint, measured with the go to in BM_ViewerGoToAndPaint.
//
// Expected cost. Snapshots stand every TTraceHistory::ChunkCycles (1 Mi) cycles, so a jump
// replays on average half a chunk and at most a whole one. Into display memory a cycle costs
// the replayer's count, the controller's register work and, for a memory byte, one store and
// its cycle number: about 3 to 8 ns, so 0.5 Mi cycles take 2 to 4 ms and a whole chunk 4 to
// 8 ms. Restoring the snapshot copies 576 KiB (64 KiB of memory and who wrote each address:
// about 0.1 ms); painting draws 76800 dots from memory and registers and 3 x 9600 bytes onto
// the images, about 1 to 2 ms. A jump should take well under 100 ms: 5 to 10 ms.
// The history of 100 M cycles holds about 1.25 bytes a cycle (a byte and two bits) and 576 KiB
// a snapshot: 174 MiB.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "platform/Forms.h"
#include "tools/viewer/Viewer.h"

namespace {

// The trace jumped about in; --cycles=N makes it shorter, for a smoke run that only shows the
// benchmarks work.
std::uint64_t TraceCycles = 100000000;

// The process's resident memory now, in bytes.
double ResidentBytes() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("VmRSS:", 0) == 0) return std::stod(Line.substr(6)) * 1024;
  return 0;
}

// The viewer's window holding TraceCycles cycles: cursor sequences and runs of memory bytes
// over all three layers, with a mark every frame of 4096 cycles.
TViewerForm& Loaded() {
  static TViewerForm* Form = [] {
    auto* F = new TViewerForm;
    F->LoadDescription(TViewerForm::Description);
    std::mt19937 Random(1);
    for (std::uint64_t I = 0; I < TraceCycles; ++I) {
      if (I % 4096 == 0) F->TakeMark("frame " + std::to_string(I / 4096));
      switch (I % 64) {
        case 0:
          F->TakeCycle(TBusCycle::Command, CSRW);
          break;
        case 1:
          F->TakeCycle(TBusCycle::Data, std::uint8_t(Random()));
          break;
        case 2:
          F->TakeCycle(TBusCycle::Data, std::uint8_t(Random() % 113));
          break;
        case 3:
          F->TakeCycle(TBusCycle::Command, MWRITE);
          break;
        default:
          F->TakeCycle(TBusCycle::Data, std::uint8_t(I * 37));
          break;
      }
    }
    return F;
  }();
  return *Form;
}

void BM_ViewerGoToRandomPosition(benchmark::State& State) {
  TViewerForm& Form = Loaded();
  std::mt19937_64 Random(2);
  for (auto _ : State) {
    const std::uint64_t Position = Random() % (TraceCycles + 1);
    Form.GoTo(Position);
    benchmark::DoNotOptimize(Form.Replayed());
  }
  State.counters["history MiB"] = double(Form.Kept().Used()) / (1 << 20);
  State.counters["resident MiB"] = ResidentBytes() / (1 << 20);
  State.counters["cycles kept"] = double(Form.Kept().End() - Form.Kept().First());
}
BENCHMARK(BM_ViewerGoToRandomPosition)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A go to with the glass painted for it, as the next repaint does: the position's glass drawn
// from the controller onto the three layer images (320 x 240 under the whole controller).
void BM_ViewerGoToAndPaint(benchmark::State& State) {
  TViewerForm& Form = Loaded();
  std::mt19937_64 Random(3);
  for (auto _ : State) {
    Form.GoTo(Random() % (TraceCycles + 1));
    benchmark::DoNotOptimize(Form.Composed().size());
  }
}
BENCHMARK(BM_ViewerGoToAndPaint)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One cycle back, the most common jump: the same work for a position inside a chunk.
void BM_ViewerStepBack(benchmark::State& State) {
  TViewerForm& Form = Loaded();
  Form.GoTo(TraceCycles / 2 + TTraceHistory::ChunkCycles / 2);
  for (auto _ : State) {
    Form.StepBack();
    if (Form.Replayed() % TTraceHistory::ChunkCycles == 0) Form.GoTo(TraceCycles / 2 + TTraceHistory::ChunkCycles / 2);
  }
}
BENCHMARK(BM_ViewerStepBack)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int Argc, char** Argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&Argc, Argv);
  // What the benchmark library left: --cycles=N of our own, taken out of the arguments.
  for (int I = 1; I < Argc; ++I) {
    const std::string Argument = Argv[I];
    if (!Argument.starts_with("--cycles=")) continue;
    TraceCycles = std::max<std::uint64_t>(std::stoull(Argument.substr(9)), 4 * TTraceHistory::ChunkCycles);
    std::copy(Argv + I + 1, Argv + Argc + 1, Argv + I);
    --Argc;
    --I;
  }
  TApplication App(Argc, Argv);
  Application->Initialize();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
