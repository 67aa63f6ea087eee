/*
 * Keeps a growing bus trace in memory within a byte budget and finds cycles, times, marks and
 * source lines in it. The trace is held as a queue of chunks, each opening with a snapshot of the
 * machine, so a position can be reached by loading the snapshot at or before it and feeding the
 * cycles from there. Additions go to the last chunk, Tail_, and raise both its Cost and Used_;
 * when Used_ would pass the budget, MakeRoom drops whole chunks from the front. Ingest_ lags
 * behind the trace and catches up only when StartChunk needs a snapshot.
 */
#include "tools/viewer/History.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::unique_ptr<TLcdController> MakeController(const TMachineSetup& Setup) {
  if (Setup.Profile == TControllerProfile::Whole) return std::make_unique<TWholeController>(Setup.Start);
  return std::make_unique<TController>();
}

}  // namespace

// Replayer is built from *Chip_, so Chip_ has to be initialized first, which the order of
// declaration in the class decides and not this list. The chip is given the address of Position_,
// not its value.
TBusMachine::TBusMachine(TMachineSetup Setup) : Setup_(Setup), Chip_(MakeController(Setup)), Replayer(*Chip_) {
  Chip_->StampWrites(&Position_);
}

void TBusMachine::Reset() {
  Chip_->Reset();
  Replayer.Restart();
  Position_ = 0;
}

void TBusMachine::Load(const TSnapshot& Snapshot) {
  Replayer.RestoreCounters(Snapshot.Counters);
  Position_ = Snapshot.At;
  Chip_->Load(Snapshot.State);
}

void TBusMachine::Save(TSnapshot& Snapshot) const {
  Snapshot.At = At();
  Snapshot.Counters = Replayer.Counters();
  Chip_->Save(Snapshot.State);
}

std::size_t TBusMachine::SnapshotCost() const {
  return sizeof(TSnapshot) + Chip_->DisplayMemoryBytes() * (1 + sizeof(std::uint64_t));
}

namespace {

// Text without the blanks around it, cut to Limit bytes without splitting a UTF-8 character.
std::string_view Trimmed(std::string_view Text, std::size_t Limit) {
  Text = TrimWhiteSpace(Text);
  if (Text.size() <= Limit) return Text;
  // With a Limit of 4, the 5 bytes of "abcé" end in C3 A9: Text[4] is A9, a continuation byte, so
  // Cut goes back to 3 and "abc" is left.
  std::size_t Cut = Limit;
  while (Cut > 0 && (static_cast<unsigned char>(Text[Cut]) & 0xC0) == 0x80) --Cut;  // a continuation byte
  return Text.substr(0, Cut);
}

}  // namespace

TTraceHistory::TTraceHistory(std::size_t Budget, TMachineSetup Setup) : Ingest_(std::make_unique<TBusMachine>(Setup)) {
  SetBudget(Budget);
  Ingest_->Reset();
  StartChunk();
}

TTraceHistory::~TTraceHistory() = default;

void TTraceHistory::SetBudget(std::size_t Bytes) {
  Budget_ = std::max(Bytes, MinBudget);
  ChunkCostLimit_ = std::max(MinChunkCost, Budget_ / 16);
  MakeRoom(0);
}

void TTraceHistory::StartChunk() {
  // The cycles read since the last snapshot, run into display memory to take this one.
  ForEachCycle(Ingest_->At(), End_, [&](TBusCycle Kind, std::uint8_t Byte) { Ingest_->Feed(Kind, Byte); });
  MakeRoom(sizeof(TChunk) + Ingest_->SnapshotCost());
  TChunk& Chunk = Chunks_.emplace_back();
  Chunk.Start = End_;
  // Tail_ is still the previous chunk here, or null for the very first one, whose marks are
  // numbered from 0.
  Chunk.FirstMark = Tail_ ? EndMark() : 0;
  Chunk.Snapshot = std::make_unique<TSnapshot>();
  Ingest_->Save(*Chunk.Snapshot);
  Chunk.Pages.reserve(PagesPerChunk);
  Chunk.Cost = sizeof(TChunk) + Chunk.Snapshot->Cost();
  Used_ += Chunk.Cost;
  Tail_ = &Chunk;
}

// Pages are made without clearing their bytes or times, which every cycle added writes before
// anything reads them: only the bits, which cycles set, start clear.
void TTraceHistory::AddPage() {
  MakeRoom(sizeof(TPage));
  auto Page = std::make_unique_for_overwrite<TPage>();
  Page->Commands.fill(0);
  Page->Reads.fill(0);
  Tail_->Pages.push_back(std::move(Page));
  Tail_->Cost += sizeof(TPage);
  Used_ += sizeof(TPage);
}

void TTraceHistory::AddTimePage() {
  MakeRoom(sizeof(TTimePage));
  Tail_->Times.push_back(std::make_unique_for_overwrite<TTimePage>());
  Tail_->Cost += sizeof(TTimePage);
  Used_ += sizeof(TTimePage);
}

std::optional<double> TTraceHistory::Time(std::uint64_t Index) const {
  CheckKept("cycle", Index, First(), End());
  const TChunk& Chunk = Chunks_[ChunkAt(Index)];
  const std::uint64_t Offset = Index - Chunk.Start;
  if (Offset / PageCycles >= Chunk.Times.size()) return std::nullopt;
  return (*Chunk.Times[Offset / PageCycles])[Offset % PageCycles];
}

void TTraceHistory::AddMark(std::string_view Text) {
  Text = Trimmed(Text, MarkTextLimit);
  if (Tail_->Marks.size() * sizeof(TMarkEntry) + Tail_->Texts.size() >= ChunkMarkBytes) StartChunk();
  TChunk& Chunk = *Tail_;
  // Capacity is charged rather than size, since that is the memory held. Only an addition that
  // makes the vector or the string grow changes the cost and calls MakeRoom.
  const std::size_t Before = Chunk.Marks.capacity() * sizeof(TMarkEntry) + Chunk.Texts.capacity();
  Chunk.Marks.push_back({End_, std::uint32_t(Chunk.Texts.size()), std::uint32_t(Text.size())});
  Chunk.Texts.append(Text);
  const std::size_t After = Chunk.Marks.capacity() * sizeof(TMarkEntry) + Chunk.Texts.capacity();
  Chunk.Cost += After - Before;
  Used_ += After - Before;
  if (After > Before) MakeRoom(0);
}

void TTraceHistory::AddLineStep(std::uint64_t Line) {
  // Bounded with the marks: a blank line between every two cycles is a step each.
  if (Tail_->Lines.size() * sizeof(TLineStep) >= ChunkMarkBytes) StartChunk();
  TChunk& Chunk = *Tail_;
  const std::size_t Before = Chunk.Lines.capacity() * sizeof(TLineStep);
  Chunk.Lines.push_back({End_, Line});
  const std::size_t After = Chunk.Lines.capacity() * sizeof(TLineStep);
  Chunk.Cost += After - Before;
  Used_ += After - Before;
  if (After > Before) MakeRoom(0);
}

// Finds the last step at or below Value, by line or by cycle, and gives the first one above it in
// Next, null if there is none. The scan stops at the first larger step, so it relies on steps
// being added in rising order of both.
const TTraceHistory::TLineStep* TTraceHistory::StepBefore(bool ByLine, std::uint64_t Value,
                                                          const TLineStep** Next) const {
  const TLineStep* Found = nullptr;
  *Next = nullptr;
  for (const TChunk& Chunk : Chunks_)
    for (const TLineStep& Step : Chunk.Lines) {
      if ((ByLine ? Step.Line : Step.At) > Value) {
        *Next = &Step;
        return Found;
      }
      Found = &Step;
    }
  return Found;
}

TTraceHistory::TLinePlace TTraceHistory::LineAt(std::uint64_t Line) const {
  TLinePlace Place;
  if (NextLine_ == 0) return Place;  // no line noted: a capture
  const TLineStep* Next = nullptr;
  const TLineStep* Step = StepBefore(true, Line, &Next);
  if (!Step) {
    // Before the first cycle kept: lines before the very first cycle stand at the start.
    Place.Found = First() == 0 ? TLinePlace::Kept : TLinePlace::Gone;
    return Place;
  }
  const std::uint64_t RunEnd = Next ? Next->At : End_, Offset = Line - Step->Line;
  if (Offset < RunEnd - Step->At) {
    Place.Position = Step->At + Offset + 1;
    Place.Cycle = true;
    Place.Found = Place.Position - 1 < First() ? TLinePlace::Gone : TLinePlace::Kept;
  } else if (Next) {
    Place.Position = RunEnd;
    Place.Found = RunEnd < First() ? TLinePlace::Gone : TLinePlace::Kept;
  } else {
    Place.Found = TLinePlace::Past;
    Place.LastLine = NextLine_ - 1;
  }
  return Place;
}

std::uint64_t TTraceHistory::LineOf(std::uint64_t Index) const {
  const TLineStep* Next = nullptr;
  const TLineStep* Step = StepBefore(false, Index, &Next);
  return Step ? Step->Line + (Index - Step->At) : 0;
}

// The last chunk is kept even when it alone exceeds the budget, so Tail_ stays valid. Used_ falls
// by the chunk's Cost, so an addition must raise both alike or the unsigned Used_ goes wrong.
void TTraceHistory::MakeRoom(std::size_t Room) {
  while (Chunks_.size() > 1 && Used_ + Room > Budget_) {
    Used_ -= Chunks_.front().Cost;
    Chunks_.pop_front();
    ++Dropped_;
  }
}

// With chunks starting at 0, 100 and 200, index 150 finds the third as the first to start later,
// and one step back gives 1.
std::size_t TTraceHistory::ChunkAt(std::uint64_t Index) const {
  const auto After = std::upper_bound(Chunks_.begin(), Chunks_.end(), Index,
                                      [](std::uint64_t I, const TChunk& C) { return I < C.Start; });
  return std::size_t(std::max<std::ptrdiff_t>(0, After - Chunks_.begin() - 1));
}

// A chunk without marks has the same FirstMark as the next. With 0, 3 and 3, mark 3 gives the
// third chunk, the last of the equals, which is the one that holds it.
std::size_t TTraceHistory::ChunkOfMark(std::uint64_t Number) const {
  const auto After = std::upper_bound(Chunks_.begin(), Chunks_.end(), Number,
                                      [](std::uint64_t N, const TChunk& C) { return N < C.FirstMark; });
  return std::size_t(std::max<std::ptrdiff_t>(0, After - Chunks_.begin() - 1));
}

void TTraceHistory::CheckKept(const char* What, std::uint64_t Value, std::uint64_t Low, std::uint64_t High) {
  if (Value < Low || Value >= High)
    throw std::out_of_range(std::string("the history keeps ") + What + "s " + std::to_string(Low) + " to " +
                            std::to_string(High) + ", not " + std::to_string(Value));
}

TStoredCycle TTraceHistory::Cycle(std::uint64_t Index) const {
  CheckKept("cycle", Index, First(), End());
  const TChunk& Chunk = Chunks_[ChunkAt(Index)];
  const std::uint64_t Offset = Index - Chunk.Start;
  const TPage& Page = *Chunk.Pages[Offset / PageCycles];
  const std::uint64_t I = Offset % PageCycles;
  return {Page.Kind(I), Page.Bytes[I]};
}

TMarkView TTraceHistory::Mark(std::uint64_t Number) const {
  CheckKept("mark", Number, FirstMark(), EndMark());
  const TChunk& Chunk = Chunks_[ChunkOfMark(Number)];
  const TMarkEntry& Entry = Chunk.Marks[Number - Chunk.FirstMark];
  return {Entry.At, std::string_view(Chunk.Texts).substr(Entry.Offset, Entry.Length)};
}

// Binary search for the first mark whose At lies past Position; gives EndMark() if none does. It
// needs the marks in order of At, which AddMark keeps by stamping them with End_.
std::uint64_t TTraceHistory::MarkAfter(std::uint64_t Position) const {
  std::uint64_t Low = FirstMark(), High = EndMark();
  while (Low < High) {
    const std::uint64_t Middle = Low + (High - Low) / 2;
    if (Mark(Middle).At > Position)
      High = Middle;
    else
      Low = Middle + 1;
  }
  return Low;
}

std::uint64_t TTraceHistory::MarkFrom(std::uint64_t Position) const {
  // Position 0 is taken apart because 0 - 1 would wrap round to the largest number.
  return Position == 0 ? FirstMark() : MarkAfter(Position - 1);
}

const TSnapshot& TTraceHistory::SnapshotFor(std::uint64_t Position) const {
  // End() itself is allowed: it is the position after the last cycle.
  CheckKept("position", Position, First(), End() + 1);
  return *Chunks_[ChunkAt(Position)].Snapshot;
}
