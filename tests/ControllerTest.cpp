// The controller emulation: registers, cursor, and the painting of memory bytes.
#include "tests/support/LcdFixture.h"

namespace {

// Drives the controller through TForm2::WriteCommand and WriteData, then checks its registers, the
// three layers' pictures and the bytes seen on the bus.
class ControllerTest : public LcdTest {
 protected:
  // Sends the low byte first, so 0x1234 goes out as 34, 12. CSRW is still the current command
  // afterwards, so a test must send MWRITE before its data paints.
  static void SetCursor(std::uint16_t Address) {
    TForm2::WriteCommand(CSRW);
    TForm2::WriteData(Address & 0xFF);
    TForm2::WriteData(Address >> 8);
  }
  // Expects the eight pixels from (X, Y) on Layer to show the bits of Byte.
  void ExpectByte(int Layer, int X, int Y, std::uint8_t Byte) const {
    // Bit 7 is the leftmost pixel: 0xA5 at X = 8 lights columns 8, 10, 13 and 15.
    for (int I = 0; I < 8; ++I) {
      // Set bits are grey on layer 1 and black on the others. Clear bits are compared with
      // LcdBackground, so this helper does not suit bytes written after Lcd.Background has
      // changed.
      const TColor Want = (Byte & (0x80 >> I)) ? (Layer == 1 ? GreyOn : clBlack) : LcdBackground;
      EXPECT_EQ(Pixel(Layer, X + I, Y), Want) << "layer " << Layer << " x " << X + I << " y " << Y;
    }
  }
  // A layer has no picture until a byte is painted on it, so this tells whether a write reached
  // the layer.
  bool HasPicture(int Layer) const { return Lcd.Layer(Layer).Picture() != nullptr; }
};

TEST_F(ControllerTest, WorkedExamplePaintsRowFiveAndLeavesCursorAt202) {
  TForm2::WriteCommand(0x46);
  TForm2::WriteData(0xC9);
  // The address is 0x00C9 = 201 = 5 * 40 + 1: row 5, second byte, hence x = 8.
  TForm2::WriteData(0x00);
  TForm2::WriteCommand(0x42);
  TForm2::WriteData(0xA5);
  ExpectByte(0, 8, 5, 0xA5);
  EXPECT_EQ(Controller.CursorAddr, 202);
  EXPECT_FALSE(HasPicture(1));
  EXPECT_FALSE(HasPicture(2));
  // The picture was made white on the first write; only the eight pixels changed.
  EXPECT_EQ(Pixel(0, 7, 5), clWhite);
  EXPECT_EQ(Pixel(0, 16, 5), clWhite);
}

TEST_F(ControllerTest, CursorWriteTakesLowByteThenHighByteAndIgnoresMore) {
  SetCursor(0x1234);
  EXPECT_EQ(Controller.CursorAddr, 0x1234);
  TForm2::WriteData(0x77);  // a third parameter byte
  EXPECT_EQ(Controller.CursorAddr, 0x1234);
  EXPECT_EQ(Controller.ParamIndex, 3u);

  TForm2::WriteCommand(CSRW);
  TForm2::WriteData(0x99);  // one parameter byte only: high byte becomes 0
  EXPECT_EQ(Controller.CursorAddr, 0x0099);
}

TEST_F(ControllerTest, DataWithoutMemoryWriteChangesNothing) {
  TForm2::WriteData(0xFF);  // before any command
  TForm2::WriteCommand(0x40);
  TForm2::WriteData(0xFF);
  TForm2::WriteData(0xFF);
  EXPECT_EQ(Controller.CursorAddr, 0);
  EXPECT_EQ(Controller.CommandReg, 0x40);
  // Two, not three: the new command restarted the count, dropping the byte sent before it.
  EXPECT_EQ(Controller.ParamIndex, 2u);
  for (int Layer = 0; Layer < 3; ++Layer) EXPECT_FALSE(HasPicture(Layer));
}

TEST_F(ControllerTest, MemoryWriteWithoutCursorStartsAtAddressZero) {
  TForm2::WriteCommand(MWRITE);
  TForm2::WriteData(0x81);
  TForm2::WriteData(0x18);
  ExpectByte(0, 0, 0, 0x81);
  ExpectByte(0, 8, 0, 0x18);
  EXPECT_EQ(Controller.CursorAddr, 2);
}

// Where a byte at each address of the memory map lands.
struct TMapCase {
  friend void PrintTo(const TMapCase& C, std::ostream* Out) { *Out << "address " << C.Address; }
  std::uint16_t Address;
  int Layer;  // -1: painted nowhere
  // Not looked at when Layer is -1.
  int X, Y;
};
class ControllerMapTest : public ControllerTest, public ::testing::WithParamInterface<TMapCase> {};

TEST_P(ControllerMapTest, ByteLandsOnItsLayerOnly) {
  const TMapCase C = GetParam();
  SetCursor(C.Address);
  TForm2::WriteCommand(MWRITE);
  TForm2::WriteData(0xC3);
  for (int Layer = 0; Layer < 3; ++Layer) EXPECT_EQ(HasPicture(Layer), Layer == C.Layer) << Layer;
  if (C.Layer >= 0) ExpectByte(C.Layer, C.X, C.Y, 0xC3);
  // The cast wraps the expected value to 16 bits, so address 65535 expects 0, not 65536.
  EXPECT_EQ(Controller.CursorAddr, std::uint16_t(C.Address + 1));
}

// The first and last bytes of each layer, at 40 bytes a row and 240 rows, 9600 bytes a layer.
// Address 19199 is byte 9599 of layer 1: 239 * 40 + 39, so x = 312, y = 239.
INSTANTIATE_TEST_SUITE_P(MemoryMap, ControllerMapTest,
                         ::testing::Values(TMapCase{0, 0, 0, 0}, TMapCase{39, 0, 312, 0}, TMapCase{40, 0, 0, 1},
                                           TMapCase{9599, 0, 312, 239}, TMapCase{9600, 1, 0, 0},
                                           TMapCase{19199, 1, 312, 239}, TMapCase{19200, 2, 0, 0},
                                           TMapCase{28799, 2, 312, 239}, TMapCase{28800, -1, 0, 0},
                                           TMapCase{65535, -1, 0, 0}));

TEST_F(ControllerTest, CursorRunsOnAcrossLayersAndWrapsAt65536) {
  SetCursor(9599);
  TForm2::WriteCommand(MWRITE);
  TForm2::WriteData(0xF0);
  TForm2::WriteData(0x0F);
  ExpectByte(0, 312, 239, 0xF0);
  ExpectByte(1, 0, 0, 0x0F);

  SetCursor(65535);
  TForm2::WriteCommand(MWRITE);
  // Address 65535 paints nothing, yet the cursor still moves on.
  TForm2::WriteData(0x00);
  EXPECT_EQ(Controller.CursorAddr, 0);
  TForm2::WriteData(0xAA);  // lands at address 0
  ExpectByte(0, 0, 0, 0xAA);
}

TEST_F(ControllerTest, OffPixelsTakeThePanelColourAtTheTimeOfWriting) {
  TForm2::WriteCommand(MWRITE);
  TForm2::WriteData(0x0F);
  // Pixels already painted keep their old colour; the byte 0x0F has its left four pixels off, so x
  // = 0 and x = 8 show the two backgrounds.
  Lcd.Background = RGB(1, 2, 3);
  TForm2::WriteData(0x0F);
  EXPECT_EQ(Pixel(0, 0, 0), LcdBackground);
  EXPECT_EQ(Pixel(0, 8, 0), RGB(1, 2, 3));
  EXPECT_EQ(Pixel(0, 15, 0), clBlack);
}

TEST_F(ControllerTest, BusTapHearsEveryByteInOrder) {
  SetCursor(0x0102);
  TForm2::WriteCommand(MWRITE);
  TForm2::WriteData(0x5A);
  // C marks a command and D a data byte, in hex; the cursor's low byte 02 comes before its high
  // byte 01.
  EXPECT_EQ(Bus.Text(), "C46 D02 D01 C42 D5A");
}

}  // namespace
