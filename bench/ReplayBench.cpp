// Replay on the clock: bus cycles fed through the bus replayer into the controller and the
// surfaces of a headless glass, as quorvane-snap --replay and quorvane-view do, with and
// without reading the trace's text first.
//
// Expected cost per cycle. A memory byte under the memory-write command paints eight pixels in
// one call to the surface, eight stores into its 320 x 240 picture and one note of the change:
// about 10 to 25 ns. A command or cursor byte only sets a register: 2 to 4 ns with the
// replayer's count. So a stream of memory bytes (the clearing of a layer) runs near 50 million
// cycles a second, and the cursor-byte-cursor pattern of the trace animation (5 cycles for one
// memory byte, "cursor" below) near 150 million. Reading the text adds, per 5-character
// line, a search for its newline and its parse, without a copy: 10 to 30 ns, so the text
// path runs at 20 to 30 million cycles a second, whichever the pattern.
// The label "pixels/cycle" lets the figures be set against this.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/Controller.h"
#include "core/controller/WholeController.h"
#include "core/glass/HeadlessGlass.h"

namespace {

struct TCycle {
  TBusCycle Cycle;
  std::uint8_t Byte;
};

// Every display byte once, in one memory write from address 0: 28804 cycles.
std::vector<TCycle> Stream() {
  std::vector<TCycle> Cycles = {
      {TBusCycle::Command, CSRW}, {TBusCycle::Data, 0}, {TBusCycle::Data, 0}, {TBusCycle::Command, MWRITE}};
  for (int I = 0; I < MemoryBytes; ++I) Cycles.push_back({TBusCycle::Data, std::uint8_t(I * 37)});
  return Cycles;
}

// Single bytes each behind a cursor write, scattered over layer 0: 5 cycles for one byte.
std::vector<TCycle> Scattered() {
  std::vector<TCycle> Cycles;
  for (int I = 0; I < 5760; ++I) {
    const std::uint16_t Address = std::uint16_t(I * 97 % LayerBytes);
    Cycles.insert(Cycles.end(), {{TBusCycle::Command, CSRW},
                                 {TBusCycle::Data, std::uint8_t(Address & 0xFF)},
                                 {TBusCycle::Data, std::uint8_t(Address >> 8)},
                                 {TBusCycle::Command, MWRITE},
                                 {TBusCycle::Data, std::uint8_t(I)}});
  }
  return Cycles;
}

const std::vector<TCycle>& Pattern(int Which) {
  static const std::vector<TCycle> Patterns[2] = {Stream(), Scattered()};
  return Patterns[Which];
}

// The pattern as trace text, one line a cycle, as quorvane-bus --trace prints it.
std::string AsText(const std::vector<TCycle>& Cycles) {
  std::string Text;
  char Line[TraceCycleLength];
  for (const TCycle& C : Cycles) {
    FormatTraceCycle(C.Cycle, C.Byte, Line);
    Text.append(Line, sizeof Line);
  }
  return Text;
}

// Cycles a second (items_per_second) and, as the label, the pixels painted per cycle, which
// sets the cost. No user counters: the CSV that bench.sh writes needs the same ones in every run.
void SetCounters(benchmark::State& State, std::size_t Cycles) {
  State.SetItemsProcessed(std::int64_t(Cycles) * State.iterations());
  const double Pixels = State.range(0) == 0 ? 8.0 * MemoryBytes / double(Cycles) : 8.0 / 5.0;
  char Label[48];
  std::snprintf(Label, sizeof Label, "%.2f pixels/cycle", Pixels);
  State.SetLabel(Label);
}

// Cycles already parsed, straight onto the bus.
void BM_ReplayCycles(benchmark::State& State) {
  const std::vector<TCycle>& Cycles = Pattern(int(State.range(0)));
  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TBusReplayer Replayer(Chip);
  for (auto _ : State) {
    for (const TCycle& C : Cycles) Replayer.Feed(C.Cycle, C.Byte);
    benchmark::DoNotOptimize(Chip.CursorAddr);
  }
  SetCounters(State, Cycles.size());
}

// The same cycles onto the whole controller as quorvane-snap --replay and the library run it,
// which paints nothing as bytes arrive: the decoder's own cost per cycle, ready.
void BM_ReplayWhole(benchmark::State& State) {
  const std::vector<TCycle>& Cycles = Pattern(int(State.range(0)));
  TWholeController Chip;
  TBusReplayer Replayer(Chip);
  for (auto _ : State) {
    for (const TCycle& C : Cycles) Replayer.Feed(C.Cycle, C.Byte);
    benchmark::DoNotOptimize(Chip.CursorAddr);
  }
  SetCounters(State, Cycles.size());
}

// The tool's whole path: the text read line by line, parsed, and fed.
void BM_ReplayText(benchmark::State& State) {
  const std::vector<TCycle>& Cycles = Pattern(int(State.range(0)));
  std::string Text = AsText(Cycles);
  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TBusReplayer Replayer(Chip);
  for (auto _ : State) {
    TTraceSplitter Splitter;
    auto Take = [&](const TTraceLine& Line) { Replayer.Feed(Line); };
    Splitter.Feed(Text.data(), Text.size(), Take);
    Splitter.End(Take);
  }
  SetCounters(State, Cycles.size());
}

}  // namespace

// Registered by main after the core benchmarks, whatever order the linker puts files in: the
// CSV takes its columns from the first benchmark that runs.
void RegisterReplayBenchmarks() {
  benchmark::RegisterBenchmark("BM_ReplayCycles", BM_ReplayCycles)
      ->ArgName("cursor")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReplayWhole", BM_ReplayWhole)
      ->ArgName("cursor")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ReplayText", BM_ReplayText)
      ->ArgName("cursor")
      ->Arg(0)
      ->Arg(1)
      ->Unit(benchmark::kMicrosecond);
}
