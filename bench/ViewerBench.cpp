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
//
// With --vcd=FILE (the VCD of bench/ReplayRatio.sh, `quorvane-bus --vcd --frames N`), first
// the viewer's live intake of that dump beside the tool's replay of it, in the same run: the
// dump replayed as quorvane-snap --replay replays it (read from the file by the tool's reader
// into the whole controller), then written into a pipe by a thread of its own while a fresh
// window listens to the pipe on the event loop, as `quorvane-view -` listens to standard input
// (the window's timers repainting as they fall due), until the window has taken the stream's
// end. Both are timed in the CPU seconds of the thread that reads (the intake's wall time
// printed beside it, which on a busy machine holds the waits for the writer and for a core);
// the best of three counts, and the two rates and their ratio are printed last as rows of
// bench.sh's table.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "bus/Replayer.h"
#include "core/controller/WholeController.h"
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

// The dump of --vcd, its bytes, and the best CPU seconds of each side.
std::string VcdPath, VcdBytes;
double ReplayBest = 0, IntakeBest = 0, IntakeWallBest = 0;

// CPU seconds of the calling thread so far.
double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
}

void Best(double& Kept, double Seconds) { Kept = Kept > 0 ? std::min(Kept, Seconds) : Seconds; }

// quorvane-snap --replay's work on the dump, but its picture: read and replayed into the whole
// controller, which notes who wrote each address.
void BM_ToolReplayVcd(benchmark::State& State) {
  std::uint64_t Cycles = 0;
  for (auto _ : State) {
    TWholeController Chip(TWholeStart::Ready);
    TBusReplayer Replayer(Chip);
    Chip.StampWrites(&Replayer.Counters().Cycles);
    const double Start = ThreadSeconds();
    const TReplayOutcome Outcome = ReplayFile(VcdPath, {}, Replayer);
    const double Spent = ThreadSeconds() - Start;
    if (!Outcome.Ok()) State.SkipWithError(Outcome.Reason.c_str());
    State.SetIterationTime(Spent);
    Best(ReplayBest, Spent);
    Cycles = Replayer.Counters().Cycles;
  }
  State.SetBytesProcessed(std::int64_t(State.iterations() * VcdBytes.size()));
  State.counters["cycles"] = double(Cycles);
}

// quorvane-view - on the dump: a fresh window listening to a pipe that a thread fills, until
// the window has taken the end of the stream.
void BM_ViewerLiveIntake(benchmark::State& State) {
  std::uint64_t Cycles = 0;
  for (auto _ : State) {
    TViewerForm Form;
    Form.LoadDescription(TViewerForm::Description);
    Form.Show();
    int Ends[2];
    if (::pipe(Ends) != 0) {
      State.SkipWithError("no pipe");
      break;
    }
    std::thread Writer([&] {
      for (std::size_t Done = 0; Done < VcdBytes.size();) {
        const ssize_t Put = ::write(Ends[1], VcdBytes.data() + Done, VcdBytes.size() - Done);
        if (Put <= 0) break;
        Done += std::size_t(Put);
      }
      ::close(Ends[1]);
    });
    Form.Listen(Ends[0]);
    const auto WallStart = std::chrono::steady_clock::now();
    const double Start = ThreadSeconds();
    while (!Form.InputEnded()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double Spent = ThreadSeconds() - Start;
    Best(IntakeWallBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - WallStart).count());
    Writer.join();
    if (Form.StatusText().find("the capture stream ended") == std::string::npos)
      State.SkipWithError(("the stream did not end well: " + Form.StatusText()).c_str());
    State.SetIterationTime(Spent);
    Best(IntakeBest, Spent);
    Cycles = Form.Total();
  }
  State.SetBytesProcessed(std::int64_t(State.iterations() * VcdBytes.size()));
  State.counters["cycles"] = double(Cycles);
}

// The rows for bench.sh's table: the two rates and their ratio.
void PrintIntakeRows() {
  if (ReplayBest <= 0 || IntakeBest <= 0) return;
  const double MB = double(VcdBytes.size()) / 1e6;
  const auto Row = [](const std::string& Name, const std::string& Value) {
    std::printf("| %-58s | %20s |\n", Name.c_str(), Value.c_str());
  };
  const auto Figure = [](const char* Format, double Value) {
    char Text[32];
    std::snprintf(Text, sizeof Text, Format, Value);
    return std::string(Text);
  };
  std::printf("\n");
  Row("viewer's live intake beside replay, same VCD, best of 3", "value");
  std::printf("|%s|%s|\n", std::string(60, '-').c_str(), std::string(22, '-').c_str());
  Row("  vcd, " + Figure("%.0f", MB) + " MB: quorvane-snap --replay's reading CPU", Figure("%.3f s", ReplayBest));
  Row("  vcd: quorvane-view - through a pipe, CPU", Figure("%.3f s", IntakeBest));
  Row("  vcd: quorvane-view - through a pipe, wall time", Figure("%.3f s", IntakeWallBest));
  Row("  vcd: replay MB per CPU-second", Figure("%.0f", MB / ReplayBest));
  Row("  vcd: viewer's intake MB per CPU-second", Figure("%.0f", MB / IntakeBest));
  Row("  vcd: intake rate / replay rate", Figure("%.2f", ReplayBest / IntakeBest));
}

}  // namespace

int main(int Argc, char** Argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  benchmark::Initialize(&Argc, Argv);
  // What the benchmark library left: --cycles=N and --vcd=FILE of our own, taken out of the
  // arguments.
  for (int I = 1; I < Argc; ++I) {
    const std::string Argument = Argv[I];
    if (Argument.starts_with("--vcd="))
      VcdPath = Argument.substr(6);
    else if (Argument.starts_with("--cycles="))
      TraceCycles = std::max<std::uint64_t>(std::stoull(Argument.substr(9)), 4 * TTraceHistory::ChunkCycles);
    else
      continue;
    std::copy(Argv + I + 1, Argv + Argc + 1, Argv + I);
    --Argc;
    --I;
  }
  if (!VcdPath.empty()) {
    std::ifstream File(VcdPath, std::ios::binary | std::ios::ate);
    VcdBytes.resize(std::size_t(std::max<std::streamoff>(0, File.tellg())));
    if (!File.seekg(0).read(VcdBytes.data(), std::streamsize(VcdBytes.size()))) {
      std::fprintf(stderr, "viewer_bench: cannot read %s\n", VcdPath.c_str());
      return 1;
    }
    // After the go to's; the tool's first, for the ratio.
    for (const auto Function : {BM_ToolReplayVcd, BM_ViewerLiveIntake})
      benchmark::RegisterBenchmark(Function == BM_ToolReplayVcd ? "BM_ToolReplayVcd" : "BM_ViewerLiveIntake", Function)
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(3);
  }
  TApplication App(Argc, Argv);
  Application->Initialize();
  benchmark::RunSpecifiedBenchmarks();
  PrintIntakeRows();
  benchmark::Shutdown();
  return 0;
}
