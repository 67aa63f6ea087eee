// The font converter (BDF in, the LCD's font file out) and our font oscfnt10 on the LCD.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "io/SysUtils.h"
#include "tests/support/LcdFixture.h"
#include "tests/support/Scratch.h"
#include "tests/support/ToolPaths.h"
#include "tools/fontconv/FontConverter.h"

namespace {

using fontconv::ReadBdf;
using fontconv::TCellFont;
using fontconv::TFontError;
using fontconv::TSymbols;
using fontconv::WriteFnt;

std::string ReadText(const char* Name) { return ReadWholeFile(Name); }

TCellFont ReadBdfText(const std::string& Text, const std::string& Name = "test.bdf") {
  std::istringstream In(Text);
  return ReadBdf(In, Name);
}

// A one-pixel glyph, just above the baseline, for every code the LCD needs but those of Skip.
std::string Filler(std::initializer_list<int> Skip = {'A'}) {
  std::string Text;
  for (int Code = 0; Code < 256; ++Code)
    if (fontconv::IsNeededCode(Code) && std::count(Skip.begin(), Skip.end(), Code) == 0)
      Text += "STARTCHAR c" + std::to_string(Code) + "\nENCODING " + std::to_string(Code) +
              "\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
  return Text;
}

// Our font, read by a reader of its own: code -> the set pixels (row, column) of the cell,
// placed by each glyph's BBX against the bounding box's left edge and the font's ascent.
struct TBdfGlyphs {
  int Width = 0, Height = 0;
  std::map<int, std::vector<std::pair<int, int>>> Ink;
};

TBdfGlyphs ParseOurBdf(const std::string& Text) {
  TBdfGlyphs Font;
  std::istringstream Lines(Text);
  int BoxX = 0, Ascent = 0, Code = -1, W = 0, H = 0, X = 0, Y = 0;
  for (std::string Line; std::getline(Lines, Line);) {
    std::istringstream In(Line);
    std::string Key;
    In >> Key;
    if (Key == "FONTBOUNDINGBOX") {
      int BoxY;
      In >> Font.Width >> Font.Height >> BoxX >> BoxY;
    } else if (Key == "FONT_ASCENT") {
      In >> Ascent;
    } else if (Key == "ENCODING") {
      In >> Code;
    } else if (Key == "BBX") {
      In >> W >> H >> X >> Y;
    } else if (Key == "BITMAP") {
      auto& Pixels = Font.Ink[Code];
      for (int Row = 0; Row < H; ++Row) {
        std::string Hex;
        std::getline(Lines, Hex);
        const unsigned long Bits = std::stoul(Hex, nullptr, 16);
        for (int Col = 0; Col < W; ++Col)
          if (Bits >> (Hex.size() * 4 - 1 - Col) & 1) Pixels.push_back({Ascent - (Y + H) + Row, X - BoxX + Col});
      }
    }
  }
  return Font;
}

class OurFontTest : public LcdTest {
 protected:
  void SetUp() override {
    LcdTest::SetUp();
    TForm2::InitDriver();
  }
};

// Every glyph of the BDF comes back from the font file, as the renderer reads it, pixel for
// pixel; codes without a glyph come back blank.
TEST_F(OurFontTest, EveryGlyphRoundTripsThroughTheFontFile) {
  const std::string Bdf = ReadText(FontBdf);
  const TBdfGlyphs Expected = ParseOurBdf(Bdf);
  ASSERT_EQ(Expected.Ink.size(), 98u);  // printable ASCII, the space and three symbols
  const auto File = WriteFnt(ReadBdfText(Bdf, FontBdf));
  EXPECT_TRUE(File.Dropped.empty());
  std::copy(File.Bytes.begin(), File.Bytes.end(), FontData);

  constexpr std::uint16_t X = 16, Y = 16;
  for (int Code = 0; Code < 256; ++Code) {
    if (Code == ' ') continue;
    std::memset(FrameBuffer, 0, sizeof FrameBuffer);
    const auto Found = Expected.Ink.find(Code);
    const std::vector<std::pair<int, int>> Pixels =
        Found == Expected.Ink.end() ? std::vector<std::pair<int, int>>{} : Found->second;
    int Rightmost = 0;
    for (auto [Row, Col] : Pixels) Rightmost = std::max(Rightmost, Col);
    EXPECT_EQ(TForm2::PutText(X, Y, std::string(1, char(Code)), 0, 1, false), Rightmost + 2) << Code;
    int Drawn = 0;
    for (int Row = -2; Row < Expected.Height + 2; ++Row)
      for (int Col = -2; Col < Expected.Width + 2; ++Col) {
        const bool On = FrameBuffer[(Y + Row) * 40 + (X + Col) / 8] & (0x80 >> (X + Col) % 8);
        Drawn += On;
        ASSERT_EQ(On, std::count(Pixels.begin(), Pixels.end(), std::pair{Row, Col}) == 1)
            << "code " << Code << " row " << Row << " column " << Col;
      }
    ASSERT_EQ(Drawn, int(Pixels.size())) << Code;
  }
}

// The file the build made: within the loader's budget, and the captions fit their places.
TEST_F(OurFontTest, BuiltFontFileFitsTheBudgetAndTheCaptionsFitTheirRoom) {
  const std::string Bytes = ReadText(FontFile);
  ASSERT_GT(Bytes.size(), 10u);
  EXPECT_EQ(Bytes.substr(0, 6), "QVFNT1");
  const std::size_t N = std::uint8_t(Bytes[6]);
  const int H = std::uint8_t(Bytes[7 + N]), W = std::uint8_t(Bytes[8 + N]);
  EXPECT_LE(N, 248u);
  EXPECT_GE(H, 1);
  EXPECT_LE(H, 9);
  EXPECT_GE(W, 1);
  EXPECT_LE(10 + N + (181 * W * H + 7) / 8, FontBlockSize);
  // The build's file is what the converter makes of the BDF now.
  std::istringstream Bdf(ReadText(FontBdf));
  const auto Fresh = WriteFnt(ReadBdf(Bdf, FontBdf)).Bytes;
  EXPECT_EQ(Bytes, std::string(Fresh.begin(), Fresh.end())) << "oscfnt10.fnt is out of date";
  // The same font with a byte-order mark, as some editors save it, and CR LF line ends.
  std::string Marked = "\xEF\xBB\xBF" + ReadText(FontBdf);
  for (std::size_t At = Marked.find('\n'); At != std::string::npos; At = Marked.find('\n', At + 2))
    Marked.insert(At, "\r");
  std::istringstream MarkedBdf(Marked);
  EXPECT_EQ(WriteFnt(ReadBdf(MarkedBdf, FontBdf)).Bytes, Fresh);

  ASSERT_GT(ReadFileBlock(FontFile, FontData, FontBlockSize), 0u);
  struct {
    const char* Name;
    std::uint16_t X;
    std::string Text;
    int LastInkAtMost;
  } const Captions[] = {
      {"channel 1", 5, "CH1: \xB4  10.0v/div  20.0v", 126},  // channel 2 starts at 128
      {"channel 2", 128, "CH2: \xB2  10.0v/div  20.0v", 319},
      {"timebase", 5, "H: 10.0s/div  10.0s", 118},  // "RUN" at 120
      {"run state", 120, "RUN", 158},               // the trigger at 160
      {"trigger", 160, "T: CH1  10.0v  \xB0  AUTO", 319},
  };
  for (const auto& C : Captions) {
    const int LastInk = C.X + TForm2::PutText(C.X, 3, C.Text, 0, 1, true) - 2;
    EXPECT_LE(LastInk, C.LastInkAtMost) << C.Name;
    ::testing::Test::RecordProperty(std::string("last ink column of ") + C.Name, LastInk);
  }
  EXPECT_EQ(Bus.Text(), "");
}

// Glyphs land in the cell by their BBX offsets, against the bounding box's left edge and the
// ascent: here the bounding box's, 6 + -2 = 4 rows above the baseline.
TEST(FontConverterTest, PlacesGlyphsByTheirBbxOffsets) {
  const TCellFont Font = ReadBdfText(
      "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 -1 -2\n"
      "STARTCHAR A\nENCODING 65\nBBX 1 1 -1 -2\nBITMAP\n80\nENDCHAR\n"  // bottom-left corner
      "STARTCHAR B\nENCODING 66\nBBX 2 2 1 2\nBITMAP\n40\n80\nENDCHAR\n" +
      Filler({'A', 'B'}) + "ENDFONT\n");
  ASSERT_EQ(Font.Width, 4);
  ASSERT_EQ(Font.Height, 6);
  const auto InkOf = [&](int Code) {
    std::vector<std::pair<int, int>> Pixels;
    for (int Row = 0; Row < 6; ++Row)
      for (int Col = 0; Col < 4; ++Col)
        if (Font.Ink(Code, Row, Col)) Pixels.push_back({Row, Col});
    return Pixels;
  };
  using Pixels = std::vector<std::pair<int, int>>;
  EXPECT_EQ(InkOf('A'), (Pixels{{5, 0}}));
  EXPECT_EQ(InkOf('B'), (Pixels{{0, 3}, {1, 2}}));
  EXPECT_EQ(InkOf('!'), (Pixels{{3, 1}}));  // BBX 1 1 0 0: just above the baseline
  EXPECT_EQ(InkOf(0x7F), Pixels{});
}

// The header, the stream's bit order, and a cell so large that the name gives way and
// glyphs past the loaded bytes are left out.
TEST(FontConverterTest, WritesHeaderAndStreamAndLeavesOutWhatDoesNotFit) {
  const std::string Name(240, 'n');
  TCellFont Font = ReadBdfText(
      "STARTFONT 2.1\nFONTBOUNDINGBOX 9 9 0 0\nSTARTPROPERTIES 1\n"
      "FAMILY_NAME \"" +
      Name + "\"\nENDPROPERTIES\n" + "STARTCHAR x\nENCODING 200\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n" + Filler({}) +
      "ENDFONT\n");
  EXPECT_EQ(Font.Name, Name);
  Font.Pixels[0xB4].back() = true;  // the last pixel of the last needed glyph
  const auto File = WriteFnt(Font);
  // 181 glyphs of 81 bits take 1833 bytes: 195 bytes are left for the name.
  ASSERT_EQ(File.Bytes.size(), 2038u);
  EXPECT_EQ(std::string(File.Bytes.begin(), File.Bytes.begin() + 6), "QVFNT1");
  EXPECT_EQ(File.Bytes[6], 195);
  EXPECT_EQ(std::string(File.Bytes.begin() + 7, File.Bytes.begin() + 7 + 195), Name.substr(0, 195));
  EXPECT_EQ(File.Bytes[7 + 195], 9);  // H
  EXPECT_EQ(File.Bytes[8 + 195], 9);  // W
  // Glyph 0x21 is one pixel just above the baseline, the cell's row 8 (the ascent is 9 + 0),
  // column 0: stream bit 33 * 81 + 8 * 9 = 2745, bit 1 of stream byte 343.
  EXPECT_EQ(File.Bytes[10 + 195 + 343], 0x02);
  // Glyph 0xB4's last pixel is stream bit 181 * 81 - 1 = 14660: bit 4 of the last byte.
  EXPECT_EQ(File.Bytes.back(), 0x10);
  EXPECT_EQ(File.Dropped, std::vector<int>{200});
}

TEST(FontConverterTest, NamesEveryMissingCodeTheLcdNeeds) {
  try {
    ReadBdfText(
        "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\n"
        "STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n"
        "STARTCHAR tilde\nENCODING 126\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\nENDFONT\n",
        "few.bdf");
    FAIL() << "accepted";
  } catch (const TFontError& Error) {
    const std::string Message = Error.what();
    EXPECT_THAT(Message, ::testing::StartsWith("few.bdf:15: missing glyphs for codes the LCD needs: 0x21 '!', 0x22"));
    EXPECT_THAT(Message, ::testing::EndsWith("0x7D '}', 0xB0, 0xB2, 0xB4"));
    EXPECT_THAT(Message, ::testing::Not(::testing::HasSubstr("0x41")));
    EXPECT_THAT(Message, ::testing::Not(::testing::HasSubstr("0x7E")));
  }
}

// A broken font: Head (lines 1 and 2 unless given), then Glyph from line 3, then one-pixel
// glyphs for the other needed codes and ENDFONT, which a Line of 0 leaves out.
struct TErrorCase {
  friend void PrintTo(const TErrorCase& C, std::ostream* Out) { *Out << C.Name; }
  const char* Name;
  const char* Head;
  const char* Glyph;
  int Line;  // 0: the last line
  const char* Reason;
};

class FontConverterErrorTest : public ::testing::TestWithParam<TErrorCase> {};

TEST_P(FontConverterErrorTest, RefusesWithFileLineAndReason) {
  const TErrorCase& C = GetParam();
  const std::string Text = std::string(C.Head ? C.Head : "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\n") + C.Glyph +
                           Filler() + (C.Line ? "ENDFONT\n" : "");
  const int Line = C.Line ? C.Line : int(std::count(Text.begin(), Text.end(), '\n'));
  try {
    ReadBdfText(Text, "broken.bdf");
    FAIL() << "accepted";
  } catch (const TFontError& Error) {
    EXPECT_THAT(Error.what(), ::testing::StartsWith("broken.bdf:" + std::to_string(Line) + ": "));
    EXPECT_THAT(Error.what(), ::testing::HasSubstr(C.Reason));
  }
}

// A glyph without a code the LCD has is left out with a note naming it; its bitmap need not
// fit the cell, and the glyph of the same code in the font, if any, is kept.
TEST(FontConverterTest, LeavesOutGlyphsWithoutAnLcdCode) {
  const struct {
    const char* Encoding;
    int Shown;
  } Cases[] = {{"-1", -1}, {"-1 65", -1}, {"256", 256}, {"65601", 65601}, {"-7", -7}};
  std::string Rows;  // 16 x 12 of ink, far wider and taller than the cell
  for (int Row = 0; Row < 12; ++Row) Rows += "FFFF\n";
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Encoding);
    const TCellFont Font =
        ReadBdfText(std::string("STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\n") + "STARTCHAR wide\nENCODING " +
                        C.Encoding + "\nBBX 16 12 0 -3\nBITMAP\n" + Rows + "ENDCHAR\n" + Filler({}) + "ENDFONT\n",
                    "wide.bdf");
    ASSERT_EQ(Font.Notes.size(), 1u);
    EXPECT_EQ(Font.Notes[0], "wide.bdf: note: 1 glyph left out, the LCD having codes 0 to 255 only: 'wide' (ENCODING " +
                                 std::to_string(C.Shown) + ", line 4)");
    EXPECT_EQ(std::count(Font.Present.begin(), Font.Present.end(), true), 97);
    EXPECT_TRUE(Font.Ink('A', 4, 0));
  }
}

// A Unicode font's thousands of glyphs past code 255 make one note, not one each: the count
// and the first few.
TEST(FontConverterTest, ManyGlyphsLeftOutMakeOneNote) {
  std::string Many;
  for (int Code = 256; Code < 256 + 1656; ++Code)
    Many += "STARTCHAR u" + std::to_string(Code) + "\nENCODING " + std::to_string(Code) +
            "\nBBX 1 1 0 0\nBITMAP\n80\nENDCHAR\n";
  const TCellFont Font =
      ReadBdfText("STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\n" + Many + Filler({}) + "ENDFONT\n", "unicode.bdf");
  ASSERT_EQ(Font.Notes.size(), 1u);
  EXPECT_EQ(Font.Notes[0],
            "unicode.bdf: note: 1656 glyphs left out, the LCD having codes 0 to 255 only: 'u256' "
            "(ENCODING 256, line 4), 'u257' (ENCODING 257, line 10), 'u258' (ENCODING 258, line 16), "
            "'u259' (ENCODING 259, line 22), 'u260' (ENCODING 260, line 28) and 1651 more");
}

// The scope's symbols: by default in bdf2fnt the LCD font's own, drawn into another font's
// cell on its baseline, or moved up into a cell too short below the ascent; the font's own
// glyphs kept when asked, and where ours does not fit.
TEST(FontConverterTest, TakesTheScopesSymbolsIntoAnotherFont) {
  std::istringstream OurBdf(ReadText(FontBdf));
  const TCellFont Our = ReadBdf(OurBdf, "oscfnt10.bdf");
  // The ink of one of our symbols as rows of '#' and '.', cut to its bounding box.
  auto Ink = [](const TCellFont& F, int Code) {
    std::vector<std::string> Rows;
    for (int Row = 0; Row < F.Height; ++Row) {
      std::string Line;
      for (int Col = 0; Col < F.Width; ++Col) Line += F.Ink(Code, Row, Col) ? '#' : '.';
      if (Line.find('#') != std::string::npos) Rows.push_back(Line.substr(0, Line.find_last_of('#') + 1));
    }
    return Rows;
  };
  const struct {
    const char* Box;  // the other font's cell
    int TopInkRow;    // where our trigger's top row lands, -1: ours does not fit
  } Cases[] = {
      {"FONTBOUNDINGBOX 8 9 0 -2", 0},   // ascent 7: on the baseline, as in our font
      {"FONTBOUNDINGBOX 7 8 0 -1", 0},   // ascent 7
      {"FONTBOUNDINGBOX 8 9 0 -1", 1},   // ascent 8: one row lower
      {"FONTBOUNDINGBOX 7 7 0 -1", 0},   // ascent 6: moved up into the cell
      {"FONTBOUNDINGBOX 6 9 0 -2", -1},  // narrower than our 7-wide trigger
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Box);
    const std::string Text = std::string("STARTFONT 2.1\n") + C.Box + "\n" + Filler({}) + "ENDFONT\n";
    for (const TSymbols Symbols : {TSymbols::Font, TSymbols::Ours}) {
      std::istringstream In(Text);
      const TCellFont Font = ReadBdf(In, "latin1.bdf", Symbols);
      const bool Ours = Symbols == TSymbols::Ours && C.TopInkRow >= 0;
      for (const int Code : {0xB2, 0xB4})
        EXPECT_EQ(Ink(Font, Code) == Ink(Our, Code), Symbols == TSymbols::Ours) << std::hex << Code;
      EXPECT_EQ(Ink(Font, 0xB0) == Ink(Our, 0xB0), Ours);
      if (Ours) {
        int Top = 0;
        while (!Font.Ink(0xB0, Top, 0) && !Font.Ink(0xB0, Top, 3) && !Font.Ink(0xB0, Top, 4)) ++Top;
        EXPECT_EQ(Top, C.TopInkRow);
      }
      const bool Noted = std::any_of(Font.Notes.begin(), Font.Notes.end(), [](const std::string& N) {
        return N.starts_with("latin1.bdf: note: the scope's symbols (trigger, channel marks) at ");
      });
      EXPECT_EQ(Noted, Symbols == TSymbols::Ours);
      const bool Misfit = std::any_of(Font.Notes.begin(), Font.Notes.end(), [](const std::string& N) {
        return N.find("does not fit the font's") != std::string::npos;
      });
      EXPECT_EQ(Misfit, Symbols == TSymbols::Ours && C.TopInkRow < 0);
    }
  }
  // Our own font takes its own symbols without a word.
  std::istringstream Again(ReadText(FontBdf));
  EXPECT_TRUE(ReadBdf(Again, "oscfnt10.bdf", TSymbols::Ours).Notes.empty());
}

// A font too narrow for our trigger symbol and without a glyph of its own there is refused
// with that cause first, not only with the code that is missing; with a glyph of its own at
// 0xB0 it is taken.
TEST(FontConverterTest, ASymbolThatDoesNotFitIsTheReasonGiven) {
  const std::string Head = "STARTFONT 2.1\nFONTBOUNDINGBOX 5 9 0 -2\n";
  try {
    std::istringstream In(Head + Filler({0xB0}) + "ENDFONT\n");
    ReadBdf(In, "narrow.bdf", TSymbols::Ours);
    FAIL() << "accepted";
  } catch (const TFontError& Error) {
    EXPECT_THAT(std::string(Error.what()),
                ::testing::EndsWith(": the LCD's trigger symbol (7 x 7) does not fit the font's 5 x 9 cell, and the "
                                    "font has no glyph of its own at 0xB0; missing glyphs for codes the LCD needs: "
                                    "0xB0"));
  }
  std::istringstream Whole(Head + Filler({}) + "ENDFONT\n");
  EXPECT_TRUE(ReadBdf(Whole, "narrow.bdf", TSymbols::Ours).Present[0xB0]);
}

#define LONG_64 "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
#define LONG_512 LONG_64 LONG_64 LONG_64 LONG_64 LONG_64 LONG_64 LONG_64 LONG_64
#define LONG_4096 LONG_512 LONG_512 LONG_512 LONG_512 LONG_512 LONG_512 LONG_512 LONG_512
#define GLYPH_A(BBX, ROWS) "STARTCHAR A\nENCODING 65\nBBX " BBX "\nBITMAP\n" ROWS "ENDCHAR\n"
INSTANTIATE_TEST_SUITE_P(
    Table, FontConverterErrorTest,
    ::testing::Values(
        TErrorCase{"NotBdf", "COMMENT hello\nFONT x\n", "", 2, "not a BDF font: expected STARTFONT"},
        TErrorCase{"LineTooLong", "STARTFONT 2.1\nCOMMENT " LONG_4096 "\n", "", 2,
                   "line too long (more than 4096 characters)"},
        TErrorCase{"LinesEndInCrAlone", "STARTFONT 2.1\rFONTBOUNDINGBOX 4 6 0 -1\r", "", 1,
                   "the file's lines end in CR alone; a BDF font's lines end in LF or CR LF"},
        TErrorCase{"BoundingBoxMalformed", "STARTFONT 2.1\nFONTBOUNDINGBOX 4 six 0 -1\n", "", 2,
                   "malformed FONTBOUNDINGBOX line: expected 4 integers"},
        TErrorCase{"BoundingBoxMissing", "STARTFONT 2.1\nSIZE 6 72 72\n", GLYPH_A("1 1 0 0", "80\n"), 3,
                   "FONTBOUNDINGBOX is missing"},
        TErrorCase{"WidthZero", "STARTFONT 2.1\nFONTBOUNDINGBOX 0 6 0 -1\n", GLYPH_A("1 1 0 0", "80\n"), 2,
                   "glyph width 0 is outside 1..255"},
        TErrorCase{"WidthOver255", "STARTFONT 2.1\nFONTBOUNDINGBOX 256 6 0 -1\n", GLYPH_A("1 1 0 0", "80\n"), 2,
                   "glyph width 256 is outside 1..255"},
        TErrorCase{"TallerThanNineRows", "STARTFONT 2.1\nFONTBOUNDINGBOX 4 10 0 -1\n", GLYPH_A("1 1 0 0", "80\n"), 2,
                   "10 rows is taller than the 9 rows"},
        TErrorCase{"AscentAndDescentTooTall",
                   "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTPROPERTIES 2\nFONT_ASCENT 8\n"
                   "FONT_DESCENT 2\nENDPROPERTIES\n",
                   GLYPH_A("1 1 0 0", "80\n"), 5, "10 rows is taller than the 9 rows"},
        TErrorCase{"PastTheLoadedBytes", "STARTFONT 2.1\nFONTBOUNDINGBOX 11 9 0 -2\n", GLYPH_A("1 1 0 0", "80\n"), 2,
                   "a 11 x 9 cell puts code 0xB4 past byte 2038 of the file (it would need 2250 bytes)"},
        TErrorCase{"DescentOverflows",
                   "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTPROPERTIES 1\nFONT_DESCENT -2147483648\n"
                   "ENDPROPERTIES\n",
                   "", 4, "number -2147483648 on the FONT_DESCENT line is outside -32767..32767"},
        TErrorCase{"AscentPastAnInt",
                   "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTPROPERTIES 1\nFONT_ASCENT 99999999999\n"
                   "ENDPROPERTIES\n",
                   "", 4, "number 99999999999 on the FONT_ASCENT line is outside -32767..32767"},
        TErrorCase{"BoundingBoxHuge", "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -2147483647\n", "", 2,
                   "number -2147483647 on the FONTBOUNDINGBOX line is outside -32767..32767"},
        TErrorCase{"BbxWidthOverflows", nullptr, GLYPH_A("2147483647 7 0 0", "80\n"), 5,
                   "number 2147483647 on the BBX line is outside -32767..32767"},
        TErrorCase{"BbxOffsetHuge", nullptr, GLYPH_A("1 1 0 32768", "80\n"), 5,
                   "number 32768 on the BBX line is outside -32767..32767"},
        TErrorCase{"EncodingPastAnInt", nullptr, "STARTCHAR A\nENCODING 2147483648\n", 4,
                   "number 2147483648 on the ENCODING line is outside -2147483648..2147483647"},
        TErrorCase{"EncodingMalformed", nullptr, "STARTCHAR A\nENCODING 6x5\n", 4,
                   "malformed ENCODING line: expected 1 integer"},
        TErrorCase{"DuplicateEncoding", nullptr, GLYPH_A("1 1 0 0", "80\n") GLYPH_A("1 1 0 0", "40\n"), 10,
                   "duplicate ENCODING 65 (first at line 4)"},
        TErrorCase{"RowTooLong", nullptr, GLYPH_A("3 2 0 0", "800\n"), 7,
                   "bitmap row '800' should be 2 hex digits for a BBX width of 3"},
        TErrorCase{"RowNotHex", nullptr, GLYPH_A("3 2 0 0", "G0\n"), 7, "should be 2 hex digits"},
        TErrorCase{"InkPastTheBbxWidth", nullptr, GLYPH_A("3 1 0 0", "10\n"), 7,
                   "bitmap row '10' has ink past the BBX width 3"},
        TErrorCase{"TooFewRows", nullptr, GLYPH_A("1 3 0 0", "80\n80\n"), 9, "BITMAP has 2 rows, the BBX height is 3"},
        TErrorCase{"TooManyRows", nullptr, GLYPH_A("1 1 0 0", "80\n80\n"), 8,
                   "BITMAP has more rows than the BBX height 1"},
        TErrorCase{"InkAboveTheCell", nullptr, GLYPH_A("1 1 0 5", "80\n"), 7,
                   "ink at column 0 falls outside the 4 x 6 glyph cell"},
        TErrorCase{"InkRightOfTheCell", nullptr, GLYPH_A("2 1 3 0", "40\n"), 7,
                   "ink at column 1 falls outside the 4 x 6 glyph cell"},
        TErrorCase{"BitmapBeforeBbx", nullptr, "STARTCHAR A\nENCODING 65\nBITMAP\n", 5,
                   "BITMAP before BBX in glyph 'A'"},
        TErrorCase{"BitmapBeforeEncoding", nullptr, "STARTCHAR A\nBBX 1 1 0 0\nBITMAP\n", 5,
                   "BITMAP before ENCODING in glyph 'A'"},
        TErrorCase{"EndcharMissing", nullptr, "STARTCHAR A\nENCODING 65\nBBX 1 1 0 0\nBITMAP\n80\n", 8,
                   "ENDCHAR is missing before STARTCHAR"},
        TErrorCase{"EndfontMissing", nullptr, GLYPH_A("1 1 0 0", "80\n"), 0, "the file ends without ENDFONT"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
