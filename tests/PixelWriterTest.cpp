// The pixel writer: frame buffer updates and the exact bytes it puts on the bus.
#include <random>

#include "tests/support/LcdFixture.h"

namespace {

class PixelWriterTest : public LcdTest {
 protected:
  void SetUp() override {
    LcdTest::SetUp();
    TForm2::InitDriver();
  }
  // Enters the state "byte P pending" (P = NoPendingByte: none pending) as the writer leaves it.
  static void EnterPending(std::uint16_t P) {
    FirstWrite = false;
    PendAddr = P;
    if (P != NoPendingByte) {
      TForm2::WriteCommand(CSRW);
      TForm2::WriteData(P & 0xFF);
      TForm2::WriteData(P >> 8);
      TForm2::WriteCommand(MWRITE);
    }
  }
};

// Pixel (X, 0) of layer 0 lies in byte X / 8.
struct TStateCase {
  friend void PrintTo(const TStateCase& C, std::ostream* Out) { *Out << C.Name; }
  const char* Name;
  int Pending;  // -1: not yet placed; NoPendingByte: none pending; else the pending byte
  std::uint16_t X;
  bool Flush;
  const char* Bus;
  std::uint16_t PendingAfter;
};

class PixelWriterStateTest : public PixelWriterTest, public ::testing::WithParamInterface<TStateCase> {};

TEST_P(PixelWriterStateTest, SendsExactlyTheTableBytes) {
  const TStateCase C = GetParam();
  if (C.Pending >= 0) EnterPending(std::uint16_t(C.Pending));
  FrameBuffer[4] = 0x01;  // bytes P and neighbours carry recognisable values
  FrameBuffer[5] = 0x02;
  Bus.Clear();
  TForm2::PutPixel(C.X, 0, 0, 1, C.Flush);
  EXPECT_EQ(Bus.Text(), C.Bus);
  EXPECT_EQ(PendAddr, C.PendingAfter);
  EXPECT_FALSE(FirstWrite);
  EXPECT_EQ(CurAddr, C.X / 8);
  if (PendAddr != NoPendingByte) {
    EXPECT_EQ(Controller.CursorAddr, PendAddr);
    EXPECT_EQ(Controller.CommandReg, MWRITE);
  }
}

// Byte 4 holds 0x01 and byte 5 0x02 before the call; the call sets the leftmost pixel.
INSTANTIATE_TEST_SUITE_P(
    StateTable, PixelWriterStateTest,
    ::testing::Values(TStateCase{"NotPlacedFlushOff", -1, 32, false, "C46 D04 D00 C42", 4},
                      TStateCase{"NotPlacedFlushOn", -1, 32, true, "C46 D04 D00 C42", 4},
                      TStateCase{"PendingSameByte", 4, 32, false, "", 4},
                      TStateCase{"PendingNextByte", 4, 40, false, "D01", 5},
                      TStateCase{"PendingOtherByte", 4, 48, false, "D01 C46 D06 D00 C42", 6},
                      TStateCase{"PendingFlushSameByte", 4, 32, true, "D81 C46 D04 D00 C42", 4},
                      TStateCase{"PendingFlushNextByte", 4, 40, true, "D01 C46 D05 D00 C42 D82", NoPendingByte},
                      TStateCase{"PendingFlushOtherByte", 4, 0, true, "D01 C46 D00 D00 C42 D80", NoPendingByte},
                      TStateCase{"NoneFlushOff", NoPendingByte, 32, false, "C46 D04 D00 C42", 4},
                      TStateCase{"NoneFlushOn", NoPendingByte, 32, true, "C46 D04 D00 C42 D81", NoPendingByte}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(PixelWriterTest, WorkedExampleSendsCursorAndByte201) {
  EnterPending(NoPendingByte);
  Bus.Clear();
  TForm2::PutPixel(10, 5, 0, 1, true);
  EXPECT_EQ(Bus.Text(), "C46 DC9 D00 C42 D20");
  EXPECT_EQ(FrameBuffer[201], 0x20);
  EXPECT_TRUE(ShownOn(0, 10, 5));
  EXPECT_EQ(Pixel(0, 9, 5), LcdBackground);
}

TEST_F(PixelWriterTest, ValueAboveOneChangesNothing) {
  for (bool Flush : {false, true}) {
    TForm2::PutPixel(10, 5, 0, 2, Flush);
    TForm2::PutPixel(10, 5, 0, 255, Flush);
  }
  EXPECT_TRUE(FirstWrite);
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_EQ(FrameBuffer[201], 0);
}

TEST_F(PixelWriterTest, AddressesBeyondDisplayMemoryAreIgnored) {
  TForm2::PutPixel(0, 0, 3, 1, true);      // a layer above 2
  TForm2::PutPixel(319, 959, 0, 1, true);  // past the end of layer 2
  EXPECT_TRUE(FirstWrite);
  EXPECT_EQ(Bus.Text(), "");
  for (std::uint8_t Byte : FrameBuffer) ASSERT_EQ(Byte, 0);
}

TEST_F(PixelWriterTest, CoordinatesRunOnIntoTheNextRowAndLayer) {
  TForm2::PutPixel(320, 0, 0, 1, false);
  EXPECT_EQ(FrameBuffer[40], 0x80);
  TForm2::PutPixel(0, 240, 0, 1, false);
  EXPECT_EQ(FrameBuffer[9600], 0x80);
}

TEST_F(PixelWriterTest, PixelsWithinThePendingByteCostNothing) {
  TForm2::PutPixel(16, 0, 0, 1, false);  // places the cursor on byte 2
  Bus.Clear();
  for (std::uint16_t X = 16; X < 24; ++X) TForm2::PutPixel(X, 0, 0, X % 2, false);
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_EQ(FrameBuffer[2], 0x55);
}

// The short way to the next byte holds at the end of a row and of a layer.
TEST_F(PixelWriterTest, NextByteGoesWithoutCursorAcrossRowAndLayerEnds) {
  for (std::uint16_t Pending : {39, 9599}) {
    EnterPending(Pending);
    FrameBuffer[Pending] = 0x11;
    Bus.Clear();
    const std::uint16_t Next = Pending + 1;
    TForm2::PutPixel((Next % 40) * 8, (Next / 40) % 240, Next / 9600, 1, false);
    EXPECT_EQ(Bus.Text(), "D11") << Pending;
    EXPECT_EQ(PendAddr, Next);
  }
}

TEST_F(PixelWriterTest, FlushOnPendingByteSendsItAndKeepsItPending) {
  TForm2::PutPixel(0, 0, 0, 1, false);
  TForm2::PutPixel(1, 0, 0, 1, true);
  Bus.Clear();
  TForm2::PutPixel(100, 100, 0, 1, false);  // the next call sends it once more
  EXPECT_EQ(Bus.Text().substr(0, 3), "DC0");
}

TEST_F(PixelWriterTest, RewritingAnUnchangedPixelStillSendsItsByte) {
  EnterPending(NoPendingByte);
  Bus.Clear();
  TForm2::PutPixel(0, 0, 0, 0, true);  // already off
  EXPECT_EQ(Bus.Text(), "C46 D00 D00 C42 D00");
}

struct TClearCase {
  std::uint8_t Layer;
  int DataBytes, CursorSequences;
};

TEST_F(PixelWriterTest, ClearingTheLayersAfterResetCostsAsExpected) {
  for (TClearCase C : {TClearCase{0, 9600, 2}, TClearCase{1, 9601, 1}, TClearCase{2, 9601, 1}}) {
    Bus.Clear();
    TForm2::ClearLayer(C.Layer);
    EXPECT_EQ(Bus.Counters.MemoryWrites, std::uint64_t(C.DataBytes)) << int(C.Layer);
    EXPECT_EQ(Bus.Counters.CursorSequences, std::uint64_t(C.CursorSequences)) << int(C.Layer);
    EXPECT_EQ(PendAddr, C.Layer * 9600 + 9599);
  }
  for (int Layer = 0; Layer < 3; ++Layer)
    for (int Y = 0; Y < 240; ++Y)
      for (int X = 0; X < 320; ++X) ASSERT_EQ(Pixel(Layer, X, Y), LcdBackground) << Layer;
}

TEST_F(PixelWriterTest, ClearLayerZeroOpensWithCursorAndEndsOnItsLastByte) {
  TForm2::ClearLayer(0);
  const std::string Text = Bus.Text();
  EXPECT_EQ(Text.substr(0, 15), "C46 D00 D00 C42");
  EXPECT_EQ(Text.substr(Text.size() - 19), "D00 C46 D7F D25 C42");  // byte 9599, cursor on 9599
}

// Random drawing: whatever the order and flags, the glass shows the frame buffer except the
// pending byte, and while a byte is pending the controller's cursor stands on it.
TEST_F(PixelWriterTest, GlassFollowsFrameBufferUnderRandomDrawing) {
  TForm2::ClearLayer(0);
  std::mt19937 Random(7);
  for (int Call = 0; Call < 20000; ++Call) {
    const std::uint16_t X = Random() % 64, Y = Random() % 4;  // a small window: many repeats
    TForm2::PutPixel(X, Y, 0, Random() % 2, Random() % 5 == 0);
    if (PendAddr != NoPendingByte) {
      ASSERT_EQ(Controller.CursorAddr, PendAddr);
      ASSERT_EQ(Controller.CommandReg, MWRITE);
    }
  }
  for (std::uint16_t Address = 0; Address < 4 * 40; ++Address) {
    if (Address == PendAddr) continue;
    for (int I = 0; I < 8; ++I) {
      const bool On = FrameBuffer[Address] & (0x80 >> I);
      ASSERT_EQ(ShownOn(0, (Address % 40) * 8 + I, Address / 40), On) << Address;
    }
  }
}

}  // namespace
