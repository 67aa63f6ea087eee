// The trace animation: samples, the pixels each frame changes, and the span bookkeeping.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"

namespace {

// Layer 0 after start-up without captions: reset writer, cleared layers, empty span tables.
class TraceTest : public LcdTest {
 protected:
  void SetUp() override {
    LcdTest::SetUp();
    TForm2::InitDriver();
    for (std::uint8_t Layer = 0; Layer < 3; ++Layer) TForm2::ClearLayer(Layer);
    for (auto& Table : SpanTables)
      for (TSpan& Entry : Table) Entry = {NoRow, NoRow};
    CurTable = 0;
    PrevTable = 1;
    ColumnIndex = 0;
    Phase = StartPhase;
    Bus.Clear();
  }

  static int TracePixelsOn() {
    int Count = 0;
    for (int Y = 0; Y < 240; ++Y)
      for (int X = 0; X < 320; ++X) Count += LayerBit(0, X, Y);
    return Count;
  }

  // After a frame, layer 0 holds exactly the spans of the table just filled, and the glass
  // shows it (every trace pixel is sent at once).
  void ExpectLayerZeroIsTheSpans() const {
    const auto& Spans = SpanTables[PrevTable];
    for (int X = 0; X < 320; ++X) {
      for (int Y = 0; Y < 240; ++Y) {
        const bool InSpan = X >= 1 && X <= 256 && Spans[X - 1].Top <= Y && Y <= Spans[X - 1].Bottom;
        ASSERT_EQ(LayerBit(0, X, Y), InSpan) << "x " << X << " y " << Y;
        ASSERT_EQ(ShownOn(0, X, Y), InSpan) << "glass x " << X << " y " << Y;
      }
    }
  }
};

TEST_F(TraceTest, FirstFrameSamplesAreTheKnownRows) {
  TScopeScreen::Timer1Timer(nullptr);
  const std::pair<int, int> Known[] = {{0, 122}, {1, 129}, {16, 205}, {25, 220}, {255, 95}};
  for (auto [Column, Row] : Known) EXPECT_EQ(Samples[Column], Row) << "column " << Column;
}

TEST_F(TraceTest, FirstFrameTurnsOnEveryTracePixelOnceAndErasesNothing) {
  TScopeScreen::Timer1Timer(nullptr);
  EXPECT_EQ(TracePixelsOn(), 1279);
  // Each pixel is sent on its own, with its own cursor sequence; the first call also sends
  // the byte the layer clearing left pending.
  EXPECT_EQ(Bus.Counters.CursorSequences, 1279u);
  EXPECT_EQ(Bus.Counters.MemoryWrites, 1280u);
  EXPECT_EQ(PendAddr, NoPendingByte);
  EXPECT_EQ(CurTable, 1);
  EXPECT_EQ(PrevTable, 0);
  EXPECT_EQ(ColumnIndex, 256);
  ExpectLayerZeroIsTheSpans();
}

// Over many frames the picture is always exactly the current spans, inside the trace area;
// this also holds the first call of a column to the spans of the previous frame only.
TEST_F(TraceTest, LayerZeroAlwaysShowsExactlyTheCurrentSpans) {
  for (int Frame = 1; Frame <= 2000; ++Frame) {
    const std::uint8_t Cur = CurTable;
    TScopeScreen::Timer1Timer(nullptr);
    ASSERT_EQ(PrevTable, Cur);
    ASSERT_NE(CurTable, PrevTable);
    for (int Column = 0; Column < 256; ++Column) {
      const TSpan& S = SpanTables[PrevTable][Column];
      ASSERT_LE(S.Top, S.Bottom);
      ASSERT_GE(S.Top, 20);
      ASSERT_LE(S.Bottom, 220);
    }
    if (Frame % 97 == 0 || Frame < 4) ExpectLayerZeroIsTheSpans();
  }
}

TEST_F(TraceTest, TraceFlattensToRow120AroundEachFadeOut) {
  std::vector<int> FlatFrames;
  for (int Frame = 1; Frame <= 200; ++Frame) {
    TScopeScreen::Timer1Timer(nullptr);
    bool Flat = true;
    for (int Column = 0; Column < 256; ++Column) Flat = Flat && Samples[Column] == 120;
    if (Flat) FlatFrames.push_back(Frame);
  }
  ASSERT_FALSE(FlatFrames.empty());
  EXPECT_EQ(FlatFrames.front(), 149);
  EXPECT_EQ(FlatFrames.back(), 162);
  EXPECT_EQ(FlatFrames.size(), 14u);
}

TEST_F(TraceTest, FlatFrameHasOnePixelPerColumnInRow120) {
  for (int Frame = 1; Frame <= 149; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  EXPECT_EQ(TracePixelsOn(), 256);
  for (int X = 1; X <= 256; ++X) EXPECT_TRUE(LayerBit(0, X, 120)) << X;
}

TEST(TraceRowTest, RoundsHalfwayProductsToEven) {
  const std::pair<long double, int> Cases[] = {{0.5L, 120},  {1.5L, 122},  {2.5L, 122},  {-0.5L, 120}, {-1.5L, 118},
                                               {-2.5L, 118}, {0.49L, 120}, {0.51L, 121}, {-100, 20},   {100, 220}};
  for (auto [Wave, Row] : Cases) EXPECT_EQ(TraceRow(Wave), Row) << double(Wave);
}

// No wave of the trace lies beyond 100 rows, but every value has a row inside the trace area.
TEST(TraceRowTest, EveryValueGivesARowOfTheTraceArea) {
  const long double Inf = std::numeric_limits<long double>::infinity();
  const std::pair<long double, int> Cases[] = {
      {100.5L, 220}, {101, 220},   {-101, 20},
      {1e30L, 220},  {-1e30L, 20}, {70000, 220},
      {Inf, 220},    {-Inf, 20},   {std::numeric_limits<long double>::quiet_NaN(), 120}};
  for (auto [Wave, Row] : Cases) EXPECT_EQ(TraceRow(Wave), Row) << double(Wave);
}

// The double-precision path gives a row only where no half-integer lies within its margin.
TEST(TraceRowTest, CertainRowLeavesValuesNearAHalfIntegerUndecided) {
  const double M = 0x1p-30;  // a margin
  const std::pair<double, int> Cases[] = {{2.5, NoRow},
                                          {2.5 + M, NoRow},
                                          {2.5 - M, NoRow},
                                          {2.5 + M / 2, NoRow},
                                          {2.5 + 2 * M, 123},
                                          {2.5 - 2 * M, 122},
                                          {-2.5 - 2 * M, 117},
                                          {-2.5 + 2 * M, 118},
                                          {-2.5 + M, NoRow},
                                          {0.5 - 2 * M, 120},
                                          {-0.5 + 2 * M, 120},
                                          {0.5, NoRow},
                                          {0, 120},
                                          {99.5 + 2 * M, 220},
                                          {-99.5 - 2 * M, 20},
                                          {7.25, 127},
                                          {std::nan(""), NoRow},
                                          {HUGE_VAL, NoRow}};
  for (auto [Wave, Row] : Cases) EXPECT_EQ(CertainRow(Wave, M), Row) << Wave - std::floor(Wave);
  EXPECT_EQ(CertainRow(7.25, 0.2), 127);
  EXPECT_EQ(CertainRow(7.25, 0.25), NoRow);  // 7.5 lies within the margin
  EXPECT_EQ(CertainRow(7.0, 0.5), NoRow);    // a margin of a half decides nothing
}

// The row of trace column Column at phase P, computed throughout in extended precision.
int ExtendedRow(int Column, double P) {
  const long double Phase = P;
  return TraceRow(std::sin(Column / 16.0L + Phase) * (std::cos(2 * Phase) * 50 + 50));
}

// A frame at a phase where column 0's wave lies on a half-integer, to the last bits: the
// double path cannot decide it, the sample comes from extended precision.
TEST_F(TraceTest, SampleOnARoundingBoundaryComesFromExtendedPrecision) {
  // Newton's method for sin(p) (cos(2p) 50 + 50) = 0.5 near p = 0.005.
  long double P = 0.005L;
  for (int Step = 0; Step < 8; ++Step) {
    const long double F = std::sin(P) * (std::cos(2 * P) * 50 + 50) - 0.5L;
    const long double D = std::cos(P) * (std::cos(2 * P) * 50 + 50) - std::sin(P) * std::sin(2 * P) * 100;
    P -= F / D;
  }
  Phase = double(P);
  const long double Wave = std::sin((long double)Phase) * (std::cos(2 * (long double)Phase) * 50 + 50);
  ASSERT_LT(std::fabs(Wave - 0.5L), 1e-15L);

  const std::uint64_t Before = ExtendedSamples;
  const double FramePhase = Phase;
  TScopeScreen::Timer1Timer(nullptr);
  EXPECT_GE(ExtendedSamples - Before, 1u);
  EXPECT_EQ(Samples[0], Wave > 0.5L ? 121 : 120);
  for (int Column = 0; Column < 256; ++Column) ASSERT_EQ(Samples[Column], ExtendedRow(Column, FramePhase)) << Column;
}

// Huge phases: the margin grows with the phase, the samples stay exact; where no margin
// below a half can be proven, every sample is computed in extended precision.
TEST_F(TraceTest, HugePhasesStayExact) {
  const std::pair<double, bool> Cases[] = {{1e14, false}, {3e15, false}, {1e17, true}};
  for (const auto& [Start, AllExtended] : Cases) {
    Phase = Start;
    const std::uint64_t Before = ExtendedSamples;
    const double FramePhase = Phase;
    TScopeScreen::Timer1Timer(nullptr);
    if (AllExtended)
      EXPECT_EQ(ExtendedSamples - Before, 256u) << Start;
    else
      EXPECT_LT(ExtendedSamples - Before, 256u) << Start;
    for (int Column = 0; Column < 256; ++Column)
      ASSERT_EQ(Samples[Column], ExtendedRow(Column, FramePhase)) << Start << " column " << Column;
  }
}

// Frames from the start phase, every sample against extended precision; the soak's --exact
// run does this over a million frames.
TEST_F(TraceTest, SamplesEqualExtendedPrecisionFromTheStart) {
  for (int Frame = 0; Frame < 3000; ++Frame) {
    const double FramePhase = Phase;
    TScopeScreen::Timer1Timer(nullptr);
    for (int Column = 0; Column < 256; ++Column)
      ASSERT_EQ(Samples[Column], ExtendedRow(Column, FramePhase)) << "frame " << Frame << " column " << Column;
  }
}

TEST_F(TraceTest, DrawColumnTakesItsEndsInEitherOrder) {
  TScopeScreen::DrawColumn(10, 50, 40, true);
  const std::array<std::uint8_t, MemoryBytes / 3> Down = [] {
    std::array<std::uint8_t, MemoryBytes / 3> Copy;
    std::memcpy(Copy.data(), FrameBuffer, Copy.size());
    return Copy;
  }();
  EXPECT_EQ(SpanTables[CurTable][10].Top, 40);
  EXPECT_EQ(SpanTables[CurTable][10].Bottom, 50);
  SetUp();
  TScopeScreen::DrawColumn(10, 40, 50, true);
  EXPECT_EQ(std::memcmp(Down.data(), FrameBuffer, Down.size()), 0);
  EXPECT_EQ(TracePixelsOn(), 11);

  SetUp();
  TScopeScreen::DrawColumn(3, 77, 77, true);
  EXPECT_EQ(TracePixelsOn(), 1);
  EXPECT_TRUE(LayerBit(0, 4, 77));
}

TEST_F(TraceTest, RunInsideThePreviousSpanSendsNothing) {
  SpanTables[PrevTable][5] = {30, 60};
  Bus.Clear();
  TScopeScreen::DrawColumn(5, 35, 60, true);
  TScopeScreen::DrawColumn(5, 30, 40, false);
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_EQ(SpanTables[CurTable][5].Top, 30);
  EXPECT_EQ(SpanTables[CurTable][5].Bottom, 60);
  TScopeScreen::EraseColumn(5);  // unchanged span: nothing to erase
  EXPECT_EQ(Bus.Text(), "");
}

TEST_F(TraceTest, SecondCallSkipsWhatTheFirstCallDrew) {
  TScopeScreen::DrawColumn(5, 100, 110, true);
  Bus.Clear();
  TScopeScreen::DrawColumn(5, 105, 112, false);
  EXPECT_EQ(Bus.Counters.CursorSequences, 2u);  // rows 111 and 112 only
  EXPECT_EQ(SpanTables[CurTable][5].Top, 100);
  EXPECT_EQ(SpanTables[CurTable][5].Bottom, 112);
}

// The first call of a frame finds the span of two frames ago in the current table; rows of it
// that are off must still be drawn.
TEST_F(TraceTest, FirstCallDrawsRowsOfTheOlderSpan) {
  SpanTables[CurTable][5] = {100, 120};  // two frames ago; those rows are off now
  TScopeScreen::DrawColumn(5, 100, 110, true);
  EXPECT_EQ(TracePixelsOn(), 11);
}

TEST_F(TraceTest, EraseColumnClearsOnlyWhatTheNewSpanDoesNotCover) {
  TScopeScreen::DrawColumn(7, 100, 120, true);  // on screen; becomes the previous span
  std::swap(CurTable, PrevTable);
  SpanTables[CurTable][7] = {NoRow, NoRow};
  TScopeScreen::DrawColumn(7, 110, 130, true);
  TScopeScreen::EraseColumn(7);
  for (int Y = 90; Y < 140; ++Y) EXPECT_EQ(LayerBit(0, 8, Y), Y >= 110 && Y <= 130) << Y;

  // An empty current span clears every row of the previous one.
  std::swap(CurTable, PrevTable);
  SpanTables[CurTable][7] = {NoRow, NoRow};
  TScopeScreen::EraseColumn(7);
  EXPECT_EQ(TracePixelsOn(), 0);

  // An empty previous span: nothing to do.
  SpanTables[PrevTable][7] = {NoRow, NoRow};
  Bus.Clear();
  TScopeScreen::EraseColumn(7);
  EXPECT_EQ(Bus.Text(), "");
}

// Start-up stopped at the font: zero tables (each entry the one-row span at row 0), both
// table numbers 0, phase 0, and nothing cleared or reset.
TEST_F(TraceTest, FramesRunOnTheStateLeftByAFailedStartUp) {
  ResetLcdModule();
  std::memset(SpanTables, 0, sizeof SpanTables);
  CurTable = PrevTable = 0;
  Phase = 0;
  Bus.Clear();
  TScopeScreen::Timer1Timer(nullptr);
  EXPECT_EQ(CurTable, 1);
  EXPECT_EQ(PrevTable, 0);
  int Drawn = 0;
  for (int Column = 0; Column < 256; ++Column) {
    const TSpan& S = SpanTables[PrevTable][Column];
    Drawn += S.Bottom - S.Top + 1;
  }
  EXPECT_EQ(TracePixelsOn(), Drawn);  // every run drawn, nothing erased
  for (int Frame = 0; Frame < 300; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  for (int X = 0; X < 320; ++X)
    for (int Y = 0; Y < 240; ++Y) {
      const TSpan& S = SpanTables[PrevTable][X > 0 && X <= 256 ? X - 1 : 0];
      const bool InSpan = X >= 1 && X <= 256 && S.Top <= Y && Y <= S.Bottom;
      ASSERT_EQ(LayerBit(0, X, Y), InSpan) << X << "," << Y;
    }
}

}  // namespace
