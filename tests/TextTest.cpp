// The text renderer on small fonts built in FontData, and the one-block read that loads a
// font file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "io/SysUtils.h"
#include "tests/support/LcdFixture.h"

namespace {

// A font in FontData: N name bytes, glyphs of W x H bits.
struct TFontShape {
  std::uint8_t N, H, W;
};

class TextTest : public LcdTest {
 protected:
  void SetUp() override {
    LcdTest::SetUp();
    TForm2::InitDriver();  // the first PutPixel call of a test places the cursor on the bus
  }

  void MakeFont(TFontShape Shape) {
    Shape_ = Shape;
    FontData[6] = Shape.N;
    FontData[7 + Shape.N] = Shape.H;
    FontData[8 + Shape.N] = Shape.W;
  }
  void Ink(std::uint8_t Code, int Row, int Col) {
    const std::size_t Bit = std::size_t(Code) * Shape_.W * Shape_.H + Row * Shape_.W + Col;
    FontData[10 + Shape_.N + Bit / 8] |= std::uint8_t(1 << Bit % 8);
  }
  static bool Set(int X, int Y, int Layer = 0) { return LayerBit(Layer, X, Y); }
  static int SetBits() {
    int Count = 0;
    for (std::uint8_t Byte : FrameBuffer) Count += std::popcount(Byte);
    return Count;
  }

  TFontShape Shape_{};
};

TEST_F(TextTest, EmptyAndSpaceOnlyTextsMakeNoCallEvenWithAnInkedSpaceGlyph) {
  MakeFont({4, 7, 5});
  for (int Row = 0; Row < 7; ++Row)
    for (int Col = 0; Col < 5; ++Col) Ink(' ', Row, Col);
  for (bool MeasureOnly : {false, true}) {
    EXPECT_EQ(TForm2::PutText(10, 10, "", 0, 1, MeasureOnly), 0);
    EXPECT_EQ(TForm2::PutText(10, 10, " ", 0, 1, MeasureOnly), 3);
    EXPECT_EQ(TForm2::PutText(10, 10, "     ", 0, 1, MeasureOnly), 15);
  }
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_TRUE(FirstWrite);
  EXPECT_EQ(SetBits(), 0);
}

TEST_F(TextTest, SpaceGlyphIsNeverDrawnBetweenInkedGlyphs) {
  MakeFont({0, 3, 3});
  Ink(' ', 0, 0);
  Ink(' ', 2, 2);
  Ink('A', 1, 1);
  EXPECT_EQ(TForm2::PutText(20, 8, " A A ", 0, 1, false), 3 + 3 + 3 + 3 + 3);
  EXPECT_EQ(SetBits(), 2);
  EXPECT_TRUE(ShownOn(0, 24, 9));
  EXPECT_TRUE(ShownOn(0, 30, 9));
}

// Ink width is the rightmost column that holds ink in any row; leading blank columns stay.
struct TAdvanceCase {
  friend void PrintTo(const TAdvanceCase& C, std::ostream* Out) { *Out << C.Name; }
  const char* Name;
  std::vector<std::pair<int, int>> Pixels;  // (row, column)
  std::uint16_t Advance;
};

class TextAdvanceTest : public TextTest, public ::testing::WithParamInterface<TAdvanceCase> {};

TEST_P(TextAdvanceTest, GlyphAdvancesByInkWidthPlusTwoAndDrawsAtItsColumns) {
  const TAdvanceCase& C = GetParam();
  MakeFont({2, 5, 6});
  for (auto [Row, Col] : C.Pixels) Ink('g', Row, Col);
  Ink('|', 0, 0);  // a one-column marker after the glyph shows where the pen went
  constexpr std::uint16_t X = 50, Y = 100;
  EXPECT_EQ(TForm2::PutText(X, Y, "g", 0, 1, true), C.Advance);
  EXPECT_EQ(TForm2::PutText(X, Y, "g|", 0, 1, false), C.Advance + 2);
  for (auto [Row, Col] : C.Pixels) EXPECT_TRUE(ShownOn(0, X + Col, Y + Row)) << Row << "," << Col;
  EXPECT_TRUE(ShownOn(0, X + C.Advance, Y));
  EXPECT_EQ(SetBits(), int(C.Pixels.size()) + 1);
}

INSTANTIATE_TEST_SUITE_P(Glyphs, TextAdvanceTest,
                         ::testing::Values(TAdvanceCase{"NoInk", {}, 2},
                                           TAdvanceCase{"InkOnlyInColumnZero", {{0, 0}, {4, 0}}, 2},
                                           TAdvanceCase{"InkFromTheThirdColumn", {{1, 2}, {3, 3}}, 5},
                                           TAdvanceCase{"WidestRowDecides", {{0, 1}, {2, 5}, {4, 0}}, 7},
                                           TAdvanceCase{"LastCellPixel", {{4, 5}}, 7}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(TextTest, MeasuringMakesNoCallAndEqualsTheDrawnWidth) {
  MakeFont({0, 7, 5});
  Ink('a', 0, 3);
  Ink('b', 6, 4);
  Ink('c', 2, 0);
  const std::string_view Text = "ab c\x01 ba";  // code 1 has no glyph
  const std::uint16_t Measured = TForm2::PutText(7, 30, Text, 0, 1, true);
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_EQ(SetBits(), 0);
  EXPECT_EQ(Measured, 5 + 6 + 3 + 2 + 2 + 3 + 6 + 5);
  EXPECT_EQ(TForm2::PutText(7, 30, Text, 0, 1, false), Measured);
}

// The closing call repeats the last set bit, in stream order, of the last glyph with ink:
// with that byte pending it sends the byte and places the cursor on it again.
TEST_F(TextTest, ClosingFlushRepeatsTheLastPlottedPixelPastTrailingBlanks) {
  MakeFont({1, 4, 4});
  Ink('b', 3, 2);  // last in stream order, though not the rightmost
  Ink('b', 0, 3);
  Ink('x', 1, 0);
  constexpr std::uint16_t X = 8, Y = 20;
  TForm2::PutText(X, Y, "xb  \x02 \x02", 0, 1, false);  // spaces and blank glyphs after 'b'
  const std::uint16_t Last = (Y + 3) * 40 + (X + 2 + 2) / 8;
  char Tail[40];
  std::snprintf(Tail, sizeof Tail, "D%02X C46 D%02X D%02X C42", FrameBuffer[Last], Last & 0xFF, Last >> 8);
  const std::string Text = Bus.Text();
  ASSERT_GE(Text.size(), std::strlen(Tail));
  EXPECT_EQ(Text.substr(Text.size() - std::strlen(Tail)), Tail);
  EXPECT_EQ(PendAddr, Last);
  EXPECT_EQ(CurAddr, Last);
  // Every ink pixel reached the glass, the one in the held-back byte included.
  EXPECT_TRUE(ShownOn(0, X, Y + 1));
  EXPECT_TRUE(ShownOn(0, X + 2 + 3, Y));
  EXPECT_TRUE(ShownOn(0, X + 2 + 2, Y + 3));
}

TEST_F(TextTest, ValueZeroClearsExactlyTheInkOverExistingPixels) {
  MakeFont({0, 5, 4});
  for (int Row = 0; Row < 5; ++Row) Ink('L', Row, 0);
  for (int Col = 1; Col < 4; ++Col) Ink('L', 4, Col);
  Ink('o', 2, 1);
  constexpr int X = 13, Y = 40;
  // "LoL": L at X, o at X + 5, L at X + 8.
  std::set<std::pair<int, int>> Ink{{X + 6, Y + 2}};
  for (int Left : {X, X + 8}) {
    for (int Row = 0; Row < 5; ++Row) Ink.insert({Left, Y + Row});
    for (int Col = 1; Col < 4; ++Col) Ink.insert({Left + Col, Y + 4});
  }
  for (int Y0 = Y - 1; Y0 <= Y + 5; ++Y0)  // a checkerboard under and around the text
    for (int X0 = X - 1; X0 <= X + 12; ++X0)
      if ((X0 + Y0) % 2) TForm2::PutPixel(X0, Y0, 0, 1, false);
  TForm2::PutPixel(X - 1, Y, 0, 1, true);
  std::set<std::pair<int, int>> Board;
  for (int Y0 = Y - 1; Y0 <= Y + 5; ++Y0)
    for (int X0 = X - 1; X0 <= X + 12; ++X0)
      if (Set(X0, Y0)) Board.insert({X0, Y0});

  EXPECT_EQ(TForm2::PutText(X, Y, "LoL", 0, 1, false), 13);
  for (int Y0 = Y - 1; Y0 <= Y + 5; ++Y0)
    for (int X0 = X - 1; X0 <= X + 12; ++X0)
      ASSERT_EQ(ShownOn(0, X0, Y0), Board.count({X0, Y0}) || Ink.count({X0, Y0})) << X0 << "," << Y0;

  TForm2::PutText(X, Y, "LoL", 0, 0, false);
  int Kept = 0;
  for (int Y0 = Y - 1; Y0 <= Y + 5; ++Y0)
    for (int X0 = X - 1; X0 <= X + 12; ++X0) {
      const bool Expected = Board.count({X0, Y0}) && !Ink.count({X0, Y0});
      Kept += Expected;
      ASSERT_EQ(Set(X0, Y0), Expected) << X0 << "," << Y0;
      ASSERT_EQ(ShownOn(0, X0, Y0), Expected) << X0 << "," << Y0;
    }
  EXPECT_EQ(SetBits(), Kept);  // and nothing changed outside
}

// With W = 5 and H = 7 the glyph of code 65 begins at stream bit 2275: bit 3 of byte 294 + N,
// a byte it shares with the last row of code 64.
TEST_F(TextTest, GlyphStartingMidByteTakesItsBitsInStreamOrder) {
  constexpr std::uint8_t N = 3;
  MakeFont({N, 7, 5});
  FontData[294 + N] = 0x0C;  // bit 2: code 64 row 6 column 4; bit 3: code 65 row 0 column 0
  FontData[295 + N] = 0x04;  // stream bit 2282: code 65 row 1 column 2
  EXPECT_EQ(TForm2::PutText(0, 0, "A", 0, 1, false), 4);
  EXPECT_EQ(SetBits(), 2);
  EXPECT_TRUE(Set(0, 0));
  EXPECT_TRUE(Set(2, 1));
  EXPECT_EQ(TForm2::PutText(100, 50, "@", 0, 1, false), 6);
  EXPECT_TRUE(Set(104, 56));
  EXPECT_EQ(SetBits(), 3);
}

TEST_F(TextTest, TextOf255CharactersIsDrawnInFull) {
  MakeFont({0, 1, 1});
  Ink('i', 0, 0);
  // 510 columns from X = 0 run on into row 1: pixel X lies in byte X / 8 either way.
  EXPECT_EQ(TForm2::PutText(0, 0, std::string(255, 'i'), 0, 1, false), 510);
  for (int X = 0; X < 512; ++X) ASSERT_EQ((FrameBuffer[X / 8] >> (7 - X % 8)) & 1, X % 2 == 0 && X < 510) << X;
}

// Fonts outside the format: the renderer reads nothing past FontData.
TEST_F(TextTest, GlyphReachingPastFontDataDrawsOnlyItsBitsInside) {
  std::fill(std::begin(FontData), std::end(FontData), 0xFF);  // N = H = W = 255, all ink
  // Code 0 starts at byte 265; its 65025 bits run 63416 bits inside and the rest beyond.
  EXPECT_EQ(TForm2::PutText(0, 0, std::string(1, '\0'), 0, 1, false), 256);
  EXPECT_EQ(SetBits(), 63416);
  EXPECT_TRUE(Set(254, 247));
  EXPECT_TRUE(Set(175, 248));
  EXPECT_FALSE(Set(176, 248));
  // Code 255 starts far beyond: no ink, no call.
  Bus.Clear();
  EXPECT_EQ(TForm2::PutText(0, 0, "\xFF\xFF", 0, 1, false), 4);
  EXPECT_EQ(Bus.Text(), "");
}

TEST_F(TextTest, ZeroHeightOrWidthGivesBlankGlyphsOfAdvanceTwo) {
  for (TFontShape Shape : {TFontShape{0, 0, 5}, TFontShape{7, 7, 0}, TFontShape{0, 0, 0}}) {
    std::fill(std::begin(FontData), std::end(FontData), 0xFF);
    MakeFont(Shape);
    EXPECT_EQ(TForm2::PutText(5, 5, "AB\x01", 0, 1, false), 6);
  }
  EXPECT_EQ(Bus.Text(), "");
  EXPECT_EQ(SetBits(), 0);
}

// Loading: one block of at most FontBlockSize bytes into FontData.
class FontFileTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Dir_ = std::filesystem::temp_directory_path() / ("quorvane-text-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(Dir_);
    TextTest::TearDown();
  }
  // A file of Size bytes: an 8 x 8 font with N = 0 whose glyph bytes are all ink.
  std::string WriteFont(std::size_t Size) {
    std::vector<char> Bytes(Size, char(0xFF));
    const char Header[10] = {'Q', 'V', 'F', 'N', 'T', '1', 0, 8, 8, 0};
    std::copy(Header, Header + std::min<std::size_t>(Size, 10), Bytes.begin());
    const std::string Name = (Dir_ / "font.fnt").string();
    std::ofstream(Name, std::ios::binary).write(Bytes.data(), std::streamsize(Size));
    return Name;
  }
  // Ink rows of a glyph drawn alone: rows 0 to n - 1 are full, the rest clear.
  int InkRows(std::uint8_t Code) {
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    TForm2::PutText(16, 16, std::string(1, char(Code)), 0, 1, false);
    int Rows = 0;
    while (Rows < 8 && FrameBuffer[(16 + Rows) * 40 + 2] == 0xFF) ++Rows;
    EXPECT_EQ(SetBits(), Rows * 8) << int(Code);
    return Rows;
  }
  static std::string ErrorMessage(const std::string& Name) {
    try {
      ReadFileBlock(Name.c_str(), FontData, FontBlockSize);
    } catch (const EInOutError& Error) {
      return Error.what();
    }
    return "no error";
  }
  std::filesystem::path Dir_;
};

// 8 x 8 glyphs of 8 bytes from byte 10: glyph 253 has bytes 2034 to 2041, glyph 123 has
// bytes 994 to 1001.
TEST_F(FontFileTest, OnlyTheFirstBlockIsReadAndMissingBitsStayClear) {
  struct {
    std::size_t Size, Read;
    std::uint8_t Code;
    int Rows;
  } const Cases[] = {
      {3000, 2038, 253, 4}, {2038, 2038, 253, 4}, {1000, 1000, 123, 6}, {1000, 1000, 124, 0}, {5, 5, 0, 0}};
  for (const auto& C : Cases) {
    std::memset(FontData, 0, sizeof FontData);
    const std::string Name = WriteFont(C.Size);
    EXPECT_EQ(ReadFileBlock(Name.c_str(), FontData, FontBlockSize), C.Read) << C.Size;
    EXPECT_TRUE(std::all_of(FontData + C.Read, std::end(FontData), [](auto B) { return B == 0; })) << C.Size;
    EXPECT_EQ(InkRows(C.Code), C.Rows) << C.Size << " " << int(C.Code);
  }
}

TEST_F(FontFileTest, FailuresRaiseTheInputOutputErrorWithItsMessage) {
  EXPECT_EQ(ErrorMessage((Dir_ / "missing.fnt").string()), "File not found");
#ifdef _WIN32
  EXPECT_EQ(ErrorMessage(Dir_.string()), "File access denied");  // Windows opens no directory as a file
#else
  EXPECT_EQ(ErrorMessage(Dir_.string()), "I/O error 21");  // a directory opens, but won't read
#endif
}

TEST_F(FontFileTest, UnreadableFileIsAccessDenied) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no file mode that takes reading away";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
  const std::string Locked = WriteFont(100);
  ::chmod(Locked.c_str(), 0);
  EXPECT_EQ(ErrorMessage(Locked), "File access denied");
#endif
}

}  // namespace
