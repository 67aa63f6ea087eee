// The trace as quorvane-view keeps it, within a memory budget: the recent cycles (writes and
// reads) and "#" marks in chunks, each chunk with a snapshot of the controller's whole state at
// its start, from which any position inside it is replayed through the controller emulation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/Controller.h"
#include "core/controller/LcdController.h"
#include "core/controller/WholeController.h"

// Which controller replays the history: the whole controller (set up for the program's map,
// or cold) or the program's profile.
struct TMachineSetup {
  TControllerProfile Profile = TControllerProfile::Whole;
  TWholeStart Start = TWholeStart::Ready;
  bool operator==(const TMachineSetup&) const = default;
};

// Where the controller stood after At cycles: enough to replay onwards. Its whole state, of
// either profile: display memory (28,800 bytes for the program's profile, 64 KiB for the
// whole controller), who wrote each address and the registers.
struct TSnapshot {
  std::uint64_t At = 0;
  TBusCounters Counters;
  TLcdState State;
  // Bytes it takes, its own and those it holds.
  std::size_t Cost() const { return sizeof(TSnapshot) + State.HeapBytes(); }
};

// A controller of its own, of the profile the setup chooses, with its counts and who wrote
// each address.
class TBusMachine {
 public:
  explicit TBusMachine(TMachineSetup Setup = {});
  TBusMachine(const TBusMachine&) = delete;
  TBusMachine& operator=(const TBusMachine&) = delete;

  const TMachineSetup& Setup() const { return Setup_; }
  // The controller, and what it obeys, draws and keeps.
  TLcdController& Chip() { return *Chip_; }
  const TLcdController& Chip() const { return *Chip_; }
  // The start: registers as the setup says, counts zero, nothing written.
  void Reset();
  void Load(const TSnapshot& Snapshot);
  void Save(TSnapshot& Snapshot) const;
  // Cycles fed since the start, reads included: the position.
  std::uint64_t At() const { return Position_; }
  // One cycle onto the controller: a write, or a read performed and compared with the board's
  // byte. Gives the controller's byte for a read (0 for a write).
  std::uint8_t Feed(TBusCycle Cycle, std::uint8_t Byte) {
    ++Position_;
    return Replayer.Feed(Cycle, Byte);
  }
  // The decoder's registers.
  TControllerState Decoder() const { return Chip_->State(); }
  // Which cycle wrote Address last (0: none since the start).
  std::uint64_t WrittenBy(std::uint16_t Address) const { return Chip_->WrittenBy(Address); }
  // Bytes a snapshot of this machine takes.
  std::size_t SnapshotCost() const;

 private:
  TMachineSetup Setup_;
  std::uint64_t Position_ = 0;
  std::unique_ptr<TLcdController> Chip_;

 public:
  TBusReplayer Replayer;
};

// One cycle as kept: 1 byte and 2 bits; a write, or a read with the byte the board read.
struct TStoredCycle {
  TBusCycle Kind;
  std::uint8_t Byte;
};

// A "#" line: the number of cycles before it, and its text (leading blanks dropped, cut to
// MarkTextLimit bytes).
struct TMarkView {
  std::uint64_t At;
  std::string_view Text;
};

class TTraceHistory {
 public:
  static constexpr std::uint64_t PageCycles = 1 << 16;  // cycles a page holds: 64 KiB of bytes, 8 KiB of bits
  static constexpr std::uint32_t PagesPerChunk = 16;
  // Cycles between two snapshots: 1 Mi, replayed into display memory in a few milliseconds.
  static constexpr std::uint64_t ChunkCycles = PageCycles * PagesPerChunk;
  // A chunk closes too once its marks take this many bytes, so that comments alone are bounded,
  // and once it holds a sixteenth of the budget in all, at least MinChunkCost (a capture's
  // times, 8 bytes a cycle), so that a few fit any budget; a large budget thus takes no more
  // snapshots for a capture than for a trace.
  static constexpr std::size_t ChunkMarkBytes = 256 << 10;
  static constexpr std::size_t MinChunkCost = 2 << 20;
  static constexpr std::size_t MarkTextLimit = 80;  // bytes of a mark's text kept
  static constexpr std::size_t MiB = std::size_t(1) << 20;
  // With the window, Qt and display memory (about 30 MiB), the viewer then takes about 256 MiB.
  static constexpr std::size_t DefaultBudget = 224 * MiB;
  static constexpr std::size_t MinBudget = 8 * MiB;  // room for a few whole chunks

  explicit TTraceHistory(std::size_t Budget = DefaultBudget, TMachineSetup Setup = {});
  ~TTraceHistory();
  TTraceHistory(TTraceHistory&&) = default;  // the chunks stay where they are
  TTraceHistory& operator=(TTraceHistory&&) = default;

  // The most bytes the history may hold (at least MinBudget); the oldest chunks go at once
  // when it holds more.
  void SetBudget(std::size_t Bytes);
  std::size_t Budget() const { return Budget_; }
  // Bytes held now: cycles, marks and snapshots.
  std::size_t Used() const { return Used_; }
  // The controller its snapshots are taken with.
  const TMachineSetup& Setup() const { return Ingest_->Setup(); }

  // The input side: a cycle read (a read with the byte the board read), and a mark read (it
  // stands before the next cycle).
  void Add(TBusCycle Kind, std::uint8_t Byte) {
    if (Tail_->Count == ChunkCycles || Tail_->Cost >= ChunkCostLimit_) StartChunk();
    const std::uint64_t Offset = Tail_->Count % PageCycles;
    if (Offset == 0) AddPage();
    TPage& Page = *Tail_->Pages.back();
    Page.Bytes[Offset] = Byte;
    // Two bits a cycle: a command or a status read; a read.
    const int K = int(Kind);
    Page.Commands[Offset / 64] |= std::uint64_t(K == 0 || K == 3) << (Offset % 64);
    Page.Reads[Offset / 64] |= std::uint64_t(K >= 2) << (Offset % 64);
    ++Tail_->Count;
    ++End_;
  }
  void AddMark(std::string_view Text);
  // The trace line (from 1) that the next cycle comes from; kept only where it is not the
  // line after the last cycle's, within the budget as the cycles are.
  void NoteLine(std::uint64_t Line) {
    if (Tail_->Count == ChunkCycles || Tail_->Cost >= ChunkCostLimit_) StartChunk();
    if (Line != NextLine_ || Tail_->Lines.empty()) AddLineStep(Line);
    NextLine_ = Line + 1;
  }
  // A capture's cycle: with its time, in seconds from the capture's start, kept within the
  // budget as the cycle is.
  void Add(TBusCycle Kind, std::uint8_t Byte, double Seconds) {
    Add(Kind, Byte);
    const std::uint64_t Offset = Tail_->Count - 1;
    if (Offset / PageCycles >= Tail_->Times.size()) AddTimePage();
    (*Tail_->Times.back())[Offset % PageCycles] = Seconds;
  }
  // The time of the cycle at Index, First() <= Index < End(), when it came with one.
  std::optional<double> Time(std::uint64_t Index) const;

  // The oldest position kept (cycles before the oldest cycle kept) and the cycles read.
  std::uint64_t First() const { return Chunks_.front().Start; }
  std::uint64_t End() const { return End_; }
  // Chunks dropped for the budget so far.
  std::uint64_t Dropped() const { return Dropped_; }

  // Every index and mark number asked for is checked against what is kept: one that the
  // budget took (or not read yet) throws std::out_of_range rather than reading freed memory.

  // The cycle at Index, First() <= Index < End(): the cycle numbered Index + 1.
  TStoredCycle Cycle(std::uint64_t Index) const;
  // Take(TBusCycle, std::uint8_t) for every cycle from index From to To, in order;
  // First() <= From, To <= End().
  template <class F>
  void ForEachCycle(std::uint64_t From, std::uint64_t To, F&& Take) const;

  // Marks are numbered from 0 in the order read; those from FirstMark() to EndMark() are kept,
  // and Mark takes only those.
  std::uint64_t FirstMark() const { return Chunks_.front().FirstMark; }
  std::uint64_t EndMark() const { return Tail_->FirstMark + Tail_->Marks.size(); }
  TMarkView Mark(std::uint64_t Number) const;
  // The first mark kept that stands after more than Position cycles (EndMark() if none).
  std::uint64_t MarkAfter(std::uint64_t Position) const;
  // The first mark kept that stands after Position cycles or more.
  std::uint64_t MarkFrom(std::uint64_t Position) const;

  // The snapshot nearest at or before Position, which must be First() or later.
  const TSnapshot& SnapshotFor(std::uint64_t Position) const;

  // Where trace line Line stands: for a cycle's line, the position just after that cycle; for
  // a line between cycles ("#", blank), the position before the next cycle.
  struct TLinePlace {
    enum TFound : std::uint8_t { Kept, NoLines, Gone, Past } Found = NoLines;
    std::uint64_t Position = 0;
    bool Cycle = false;          // the line holds a cycle
    std::uint64_t LastLine = 0;  // Past: the line of the last cycle read
  };
  TLinePlace LineAt(std::uint64_t Line) const;
  // The trace line of the cycle at Index (First() <= Index < End()); 0 when its cycles came
  // from no numbered line (a capture).
  std::uint64_t LineOf(std::uint64_t Index) const;

 private:
  struct TPage {
    std::array<std::uint8_t, PageCycles> Bytes;
    std::array<std::uint64_t, PageCycles / 64> Commands;  // bit set: a command byte, or a status read
    std::array<std::uint64_t, PageCycles / 64> Reads;     // bit set: a read
    TBusCycle Kind(std::uint64_t I) const {
      const int Command = Commands[I / 64] >> (I % 64) & 1, Read = Reads[I / 64] >> (I % 64) & 1;
      return Read ? (Command ? TBusCycle::StatusRead : TBusCycle::DataRead)
                  : (Command ? TBusCycle::Command : TBusCycle::Data);
    }
  };
  using TTimePage = std::array<double, PageCycles>;
  struct TMarkEntry {
    std::uint64_t At;
    std::uint32_t Offset, Length;  // in the chunk's Texts
  };
  // Cycle index At comes from trace line Line, and those after it from the lines after, up to
  // the next step.
  struct TLineStep {
    std::uint64_t At, Line;
  };
  struct TChunk {
    std::uint64_t Start = 0;      // cycles before it
    std::uint64_t Count = 0;      // cycles in it
    std::uint64_t FirstMark = 0;  // the number of its first mark
    std::size_t Cost = 0;         // bytes it holds
    std::unique_ptr<TSnapshot> Snapshot;
    std::vector<std::unique_ptr<TPage>> Pages;
    std::vector<std::unique_ptr<TTimePage>> Times;  // a capture's: the time of each cycle
    std::vector<TMarkEntry> Marks;
    std::string Texts;
    std::vector<TLineStep> Lines;  // the first at its first cycle, when lines are noted
  };
  // Throws std::out_of_range saying What unless Low <= Value < High.
  static void CheckKept(const char* What, std::uint64_t Value, std::uint64_t Low, std::uint64_t High);

  void StartChunk();
  void AddPage();
  void AddTimePage();
  void AddLineStep(std::uint64_t Line);
  // The step that holds cycle index Index, or Line (the last at or before it); null if none.
  const TLineStep* StepBefore(bool ByLine, std::uint64_t Value, const TLineStep** Next) const;
  // Drops the oldest chunks until Room more bytes fit in the budget; never the newest.
  void MakeRoom(std::size_t Room);
  // The last chunk that starts at or before cycle index Index: the one that holds it.
  std::size_t ChunkAt(std::uint64_t Index) const;
  std::size_t ChunkOfMark(std::uint64_t Number) const;

  std::deque<TChunk> Chunks_;
  TChunk* Tail_ = nullptr;
  std::uint64_t End_ = 0;
  std::uint64_t NextLine_ = 0;  // the line after the last cycle's; 0 before any line
  std::uint64_t Dropped_ = 0;
  std::size_t Used_ = 0;
  std::size_t Budget_ = MinBudget;
  std::size_t ChunkCostLimit_ = MinChunkCost;  // a chunk that holds this many bytes closes
  // The cycles read, run up to each chunk's start to take its snapshot.
  std::unique_ptr<TBusMachine> Ingest_;
};

template <class F>
void TTraceHistory::ForEachCycle(std::uint64_t From, std::uint64_t To, F&& Take) const {
  if (From >= To) return;
  CheckKept("cycle", From, First(), End());
  CheckKept("cycle", To - 1, First(), End());
  for (std::size_t C = ChunkAt(From); From < To; ++C) {
    const TChunk& Chunk = Chunks_[C];
    // A chunk that its marks closed ends inside a page: the page's cycles past its end are not its.
    const std::uint64_t Upto = std::min(To, Chunk.Start + Chunk.Count);
    while (From < Upto) {
      const std::uint64_t Offset = From - Chunk.Start;
      const TPage& Page = *Chunk.Pages[Offset / PageCycles];
      const std::uint64_t First = Offset % PageCycles;
      const std::uint64_t Last = std::min<std::uint64_t>(PageCycles, First + (Upto - From));
      for (std::uint64_t I = First; I < Last; ++I) Take(Page.Kind(I), Page.Bytes[I]);
      From += Last - First;
    }
  }
}
