// The static picture: the graticule's pixels and the captions' texts and places; the state
// the whole start-up leaves.
#include <bit>
#include <cstring>
#include <set>

#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"
#include "tests/support/ToolPaths.h"

namespace {

// Checks the fixed part of the screen in three ways: the graticule pixel by pixel on layer 1, the
// caption list byte by byte, and the state left by a complete start-up. The graticule tests share
// this fixture, which draws afresh before each test and then reads the result back through
// LayerBit and ShownOn. The caption and start-up tests stand outside it and set the global marks,
// tables and phase themselves, so each prepares what it depends on before calling TScopeScreen.
class GraticuleTest : public LcdTest {
 protected:
  void SetUp() override {
    LcdTest::SetUp();
    // Driver first, then the clear, then the drawing: a clear after DrawGraticule would wipe the
    // dots the tests count.
    TForm2::InitDriver();
    TForm2::ClearLayer(1);
    TScopeScreen::DrawGraticule();
  }
  static std::set<int> ColumnsOn(int Row) {
    std::set<int> Columns;
    for (int X = 0; X < 320; ++X)
      if (LayerBit(1, X, Row)) Columns.insert(X);
    return Columns;
  }
  // To is included when the step lands on it: Every(0, 256, 4) gives 65 values ending at 256.
  static std::set<int> Every(int From, int To, int Step) {
    std::set<int> Values;
    for (int V = From; V <= To; V += Step) Values.insert(V);
    return Values;
  }
};

TEST_F(GraticuleTest, Holds1825PixelsInsideTheFrame) {
  int On = 0;
  for (int Y = 0; Y < 240; ++Y)
    for (int X = 0; X < 320; ++X) {
      if (!LayerBit(1, X, Y)) continue;
      ++On;
      EXPECT_TRUE(X <= 256 && Y >= 12 && Y <= 228) << X << "," << Y;
    }
  // The full border rows 12 and 228 account for 257 pixels each, 514 of this total.
  EXPECT_EQ(On, 1825);
}

TEST_F(GraticuleTest, RowsAndColumnsHoldTheirDots) {
  // Whole sets are compared, so a stray dot fails as surely as a missing one. Rows 13 and 14
  // differ only in column 128, which has dots on even rows; rows 11 and 229 lie just outside the
  // frame.
  const std::pair<int, std::set<int>> Rows[] = {{12, Every(0, 256, 1)},
                                                {228, Every(0, 256, 1)},
                                                {13, {0, 256}},
                                                {14, {0, 128, 256}},
                                                {24, Every(0, 256, 4)},
                                                {120, Every(0, 256, 2)},
                                                {216, Every(0, 256, 4)},
                                                {16, Every(0, 256, 32)},
                                                {11, {}},
                                                {229, {}}};
  for (const auto& [Row, Columns] : Rows) EXPECT_EQ(ColumnsOn(Row), Columns) << "row " << Row;

  std::set<int> Column128;
  for (int Y = 0; Y < 240; ++Y)
    if (LayerBit(1, 128, Y)) Column128.insert(Y);
  EXPECT_EQ(Column128, Every(12, 228, 2));
}

// The last byte of row 228 goes out only with the closing flush.
TEST_F(GraticuleTest, GlassShowsEveryPixelIncludingTheLastByte) {
  for (int Y = 0; Y < 240; ++Y)
    for (int X = 0; X < 320; ++X) ASSERT_EQ(ShownOn(1, X, Y), LayerBit(1, X, Y)) << X << "," << Y;
  // The loop would also pass with memory and glass both blank, so the corner pixel must be lit as
  // well.
  EXPECT_TRUE(ShownOn(1, 256, 228));
}

// The unsigned char matters: a signed 0xB4 would print as FFFFFFB4. Hex just fits a space, two
// digits and the terminator.
std::string Codes(const std::string& Text) {
  std::string Out;
  char Hex[4];
  for (unsigned char C : Text) {
    std::snprintf(Hex, sizeof Hex, "%s%02X", Out.empty() ? "" : " ", C);
    Out += Hex;
  }
  return Out;
}

TEST(CaptionsTest, TextsPlacesAndLayersAreTheInstrumentSettings) {
  // StartScreen does not run here, so the marks are set by hand.
  Ch1Mark.assign(1, char(0xB4));
  Ch2Mark.assign(1, char(0xB2));
  struct TExpected {
    int X, Y, Layer;
    const char* Codes;
  };
  const TExpected Expected[] = {
      {5, 231, 0, "43 48 31 3A 20 B4 20 20 31 30 2E 30 76 2F 64 69 76 20 20 32 30 2E 30 76"},
      {128, 231, 0, "43 48 32 3A 20 B2 20 20 31 30 2E 30 76 2F 64 69 76 20 20 32 30 2E 30 76"},
      {120, 3, 2, "52 55 4E"},
      {5, 3, 0, "48 3A 20 31 30 2E 30 73 2F 64 69 76 20 20 31 30 2E 30 73"},
      {160, 3, 0, "54 3A 20 43 48 31 20 20 31 30 2E 30 76 20 20 B0 20 20 41 55 54 4F"}};
  const std::vector<TCaption> Captions = TScopeScreen::Captions();
  // Must stop the test on a mismatch, since the loop indexes Expected by the size of Captions.
  ASSERT_EQ(Captions.size(), std::size(Expected));
  for (std::size_t I = 0; I < Captions.size(); ++I) {
    EXPECT_EQ(Captions[I].X, Expected[I].X) << I;
    EXPECT_EQ(Captions[I].Y, Expected[I].Y) << I;
    EXPECT_EQ(Captions[I].Layer, Expected[I].Layer) << I;
    EXPECT_EQ(Codes(Captions[I].Text), Expected[I].Codes) << I;
  }
}

// The whole start-up with the real font, over state that is not what it sets: whatever it
// leaves comes from the start-up itself, not from a fixture.
TEST(StartUpTest, SetsMarksSpansTablesAndPhaseAndTheFirstFrameTurnsNothingOff) {
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  ResetLcdModule();
  Ch1Mark = Ch2Mark = "xyz";
  std::memset(SpanTables, 0x12, sizeof SpanTables);
  CurTable = PrevTable = 1;
  ColumnIndex = 77;
  Phase = 9;
  TScopeScreen::StartScreen(FontFile);

  EXPECT_EQ(Ch1Mark, std::string(1, char(0xB4)));
  EXPECT_EQ(Ch2Mark, std::string(1, char(0xB2)));
  for (int Table = 0; Table < 2; ++Table)
    for (int Entry = 0; Entry < TableEntries; ++Entry) {
      ASSERT_EQ(SpanTables[Table][Entry].Top, NoRow) << Table << "/" << Entry;
      ASSERT_EQ(SpanTables[Table][Entry].Bottom, NoRow) << Table << "/" << Entry;
    }
  EXPECT_EQ(CurTable, 0);
  EXPECT_EQ(PrevTable, 1);
  EXPECT_EQ(ColumnIndex, 0);
  EXPECT_EQ(Phase, StartPhase);

  std::uint8_t Before[MemoryBytes];
  std::memcpy(Before, FrameBuffer, sizeof Before);
  TScopeScreen::Timer1Timer(nullptr);
  int TurnedOn = 0;
  for (std::size_t I = 0; I < MemoryBytes; ++I) {
    // Bits set before and clear now are losses, the reverse are gains: 0x81 becoming 0xC1 loses
    // none and gains one.
    ASSERT_EQ(Before[I] & ~FrameBuffer[I], 0) << "byte " << I << " lost a pixel";
    TurnedOn += std::popcount(unsigned(FrameBuffer[I] & ~Before[I]));
  }
  EXPECT_EQ(TurnedOn, 1279);  // the whole trace, onto an empty trace area
  EXPECT_EQ(Samples[0], 122);
  // Lcd is local to this test, so the controller gives up its pointer before the glass is
  // destroyed.
  Controller.SetGlass(nullptr);
}

}  // namespace
