// The whole controller: short driver sequences against the pictures they must make, on a
// 16 x 8 panel that a SYSTEM SET makes small enough to draw here, and the reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/WholeController.h"
#include "core/glass/Bitmap.h"

namespace {

// Feeds a driver's bytes written as "CC DD DD ...; CC ...": each group a command byte in
// hexadecimal and its data bytes, through a replayer counting as the whole controller obeys.
// Returns the number of commands it ignored.
std::uint64_t Drive(TWholeController& Chip, const std::string& Groups) {
  TBusReplayer Replayer(Chip);
  std::stringstream In(Groups);
  std::string Group;
  while (std::getline(In, Group, ';')) {
    std::stringstream Bytes(Group);
    std::string Hex;
    bool First = true;
    while (Bytes >> Hex) {
      Replayer.Feed(First ? TBusCycle::Command : TBusCycle::Data, std::uint8_t(std::stoul(Hex, nullptr, 16)));
      First = false;
    }
  }
  return Replayer.Ignored();
}

// A 16 x 8 panel: two bytes (or characters) of 8 x 8 dots a line, 8 lines, AP 2; blocks 1, 2,
// 3 and 4 at 0000, 0100, 0200 and 0300, blocks 1 and 2 the whole height; three graphics layers
// with OR; the display on with blocks 1 to 3 on and the cursor off.
const std::string Small =
    "40 30 87 07 01 05 07 02 00;"
    "44 00 00 07 00 01 07 00 02 00 03;"
    "5B 1C;"
    "59 54;";

// The picture as art, a string a line: '.' the glass, '#' black, '+' grey.
std::vector<std::string> Art(const TWholeController& Chip, TGlassLook Look) {
  const std::vector<std::uint32_t> Picture = Chip.Picture(Look);
  std::vector<std::string> Lines;
  for (int Y = 0; Y < Chip.Height(); ++Y) {
    std::string Line;
    for (int X = 0; X < Chip.Width(); ++X) {
      const std::uint32_t Word = Picture[std::size_t(Y) * Chip.Width() + X];
      Line += Word == ToArgb(LcdBackground) ? '.' : Word == ToArgb(clBlack) ? '#' : Word == ToArgb(GreyOn) ? '+' : '?';
    }
    Lines.push_back(Line);
  }
  return Lines;
}

const std::vector<std::string> Blank(8, "................");

struct TPictureCase {
  const char* Name;
  std::string Bytes;  // after the small panel's set-up
  std::vector<std::string> Want;
  TGlassLook Look = TGlassLook::Layers;
  friend void PrintTo(const TPictureCase& C, std::ostream* Out) { *Out << C.Name; }
};

class WholePictureTest : public ::testing::TestWithParam<TPictureCase> {};

TEST_P(WholePictureTest, DriverBytesMakeThePicture) {
  const TPictureCase& C = GetParam();
  TWholeController Chip;
  EXPECT_EQ(Drive(Chip, Small + C.Bytes), 0u);
  ASSERT_EQ(Chip.Width(), 16);
  ASSERT_EQ(Chip.Height(), 8);
  const std::vector<std::string> Got = Art(Chip, C.Look);
  std::string Shown;
  for (const std::string& Line : Got) Shown += "\n" + Line;
  EXPECT_EQ(Got, C.Want) << Shown;
}

// Layer 0 byte F0 and layer 1 byte CC at the left, layer 2 81 at the right of line 0.
const std::string ThreeLayers = "46 00 00; 42 F0; 46 00 01; 42 CC; 46 01 02; 42 81;";
std::vector<std::string> Line0(const std::string& First) {
  std::vector<std::string> Lines = Blank;
  Lines[0] = First;
  return Lines;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WholePictureTest,
    ::testing::Values(
        TPictureCase{"memory write moves right",
                     "46 00 00; 42 FF 81 3C",
                     {"#########......#", "..####..........", "................", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"cursor down: a font column",
                     "4F; 46 00 00; 42 80 40 20 10",
                     {"#...............", ".#..............", "..#.............", "...#............",
                      "................", "................", "................", "................"}},
        TPictureCase{"cursor left",
                     "4D; 46 03 00; 42 01 80 0F F0",
                     {"####........####", "#..............#", "................", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"cursor up wraps below 0",
                     "44 FE FF 07; 4E; 46 00 00; 42 80 40",
                     {".#..............", "#...............", "................", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"cursor right wraps past FFFF",
                     "44 FE FF 07; 46 FF FF; 42 01 20",
                     {"...............#", "..#.............", "................", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"OR", ThreeLayers, Line0("####++..#......#")},
        TPictureCase{"XOR", ThreeLayers + "5B 1D", Line0("..##++..#......#")},
        TPictureCase{"AND", ThreeLayers + "5B 1E", Line0("##......#......#")},
        TPictureCase{"priority OR", ThreeLayers + "5B 1F", Line0("####++..#......#")},
        TPictureCase{"OR in the panel's look", ThreeLayers, Line0("######..#......#"), TGlassLook::Panel},
        TPictureCase{"two layers: block 3 is not shown as a third", ThreeLayers + "5B 0C", Line0("####++..........")},
        TPictureCase{"text from the built-in generator",
                     "5B 00; 46 00 00; 42 41 7E",
                     {".###............", "#...#...........", "#...#....#......", "#####...#.#.#...",
                      "#...#......#....", "#...#...........", "#...#...........", "................"}},
        TPictureCase{"codes without a glyph show nothing", "5B 00; 46 00 00; 42 20 7F", Blank},
        TPictureCase{"text from CG RAM for 80 to 9F",
                     "5B 00; 5C 00 10; 46 00 14; 42 FF 81 81 81 81 81 81 FF; 46 00 00; 42 80 41",
                     {"########.###....", "#......##...#...", "#......##...#...", "#......######...",
                      "#......##...#...", "#......##...#...", "#......##...#...", "########........"}},
        TPictureCase{"every code from CG RAM with M0",
                     "40 31; 5B 00; 5C 00 10; 46 08 12; 42 AA 55; 46 00 00; 42 41",
                     {"#.#.#.#.........", ".#.#.#.#........", "................", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"an underline cursor at the cursor's character",
                     "5B 00; 59 55; 5D 03 06; 46 00 00; 42 41; 46 01 00",
                     {".###............", "#...#...........", "#...#...........", "#####...........",
                      "#...#...........", "#...#...........", "#...#...####....", "................"}},
        TPictureCase{"a block cursor over a character",
                     "5B 00; 59 55; 5D 04 81; 46 00 00; 42 21; 46 00 00",
                     {"#####...........", "#####...........", "..#.............", "..#.............",
                      "..#.............", "................", "..#.............", "................"}},
        TPictureCase{"no cursor on a graphics block", "59 55; 46 00 00; 42 00; 46 00 00", Blank},
        TPictureCase{"split screen: block 3 below line 3 of block 1",
                     "44 00 00 03 00 01 07 00 02 00 03; 5B 0C; 46 00 00; 42 FF FF FF FF FF FF FF 01 01 01;"
                     "46 00 02; 42 80 00 C0",
                     {"################", "################", "################", "########.......#",
                      "#...............", "##..............", "................", "................"}},
        TPictureCase{"split screen: block 4 below line 1 of block 2, two layers",
                     "44 00 00 07 00 01 01 00 02 00 03; 5B 0C; 46 00 01; 42 FF FF 0F; 46 00 03; 42 F0",
                     {"++++++++++++++++", "....++++........", "++++............", "................",
                      "................", "................", "................", "................"}},
        TPictureCase{"block 1 off", ThreeLayers + "59 50", Line0("++..++..#......#")},
        TPictureCase{"blocks 2 and 3 flashing show their on phase", ThreeLayers + "59 A4", Line0("####++..#......#")},
        TPictureCase{"HDOT SCR: each line from dot 3, going on into the next addresses", "5A 03; 46 00 00; 42 81 00 E0",
                     Line0("....#........###")},
        TPictureCase{"display off", ThreeLayers + "58", Blank},
        TPictureCase{"display off and on again", ThreeLayers + "58; 59", Line0("####++..#......#")},
        TPictureCase{"asleep", ThreeLayers + "53", Blank},
        TPictureCase{"woken by SYSTEM SET", ThreeLayers + "53; 40 30", Line0("####++..#......#")}));

// Another panel: 240 x 128 in cells six dots wide, each graphics byte showing its six high bits.
TEST(WholeControllerTest, SystemSetMakesAnotherPanel) {
  TWholeController Chip;
  Drive(Chip, "40 30 85 07 27 2A 7F 28 00; 46 00 00; 42 FF 87; 46 FF 13; 42 04");
  ASSERT_EQ(Chip.Width(), 240);
  ASSERT_EQ(Chip.Height(), 128);
  std::string Line;
  for (int X = 0; X < 14; ++X) Line += Chip.Dark(X, 0) ? '#' : '.';
  EXPECT_EQ(Line, "#######....#..");
  EXPECT_TRUE(Chip.Dark(239, 127));  // 40 x 127 + 39 = 5119 = 13FF: bit 2 of 04 is dot 5 of the cell
  EXPECT_FALSE(Chip.Dark(240, 127));
  EXPECT_EQ(Chip.Picture(TGlassLook::Layers).size(), 240u * 128u);
}

// Data bytes past the last parameter are ignored however many come: the count of them stops at
// its top, so 4 Gi bytes after SYSTEM SET never start its parameters over (a wrapped count made
// the glass 1 dot wide). The count is set near its top as 4 Gi bytes would leave it.
TEST(WholeControllerTest, ParametersNeverStartOverAfter4GiBytes) {
  TWholeController Chip;
  Drive(Chip, "40 30 87 07 27 2F EF 28 00");
  TControllerState State = Chip.State();
  State.ParamIndex = UINT32_MAX - 2;
  Chip.SetState(State);
  for (int Byte = 0; Byte < 6; ++Byte) Chip.Data(0);
  EXPECT_EQ(Chip.State().ParamIndex, UINT32_MAX);
  EXPECT_EQ(Chip.Width(), 320);
  EXPECT_EQ(Chip.Height(), 240);
}

}  // namespace

namespace {

// Reads answered by the whole controller: memory under MREAD, the cursor moving in its
// direction; the cursor under CSRR as it was at the command; 0 otherwise, and a status of 0.
TEST(WholeControllerTest, ReadsAnswerMemoryAndCursor) {
  TWholeController Chip;
  Drive(Chip, "46 FE FF; 42 11 22 33; 4F; 46 00 00; 42 44 55");  // 44 at 0000, 55 at 0028 (AP 40)
  Drive(Chip, "46 FE FF; 43");
  EXPECT_EQ(Chip.ReadData(), 0x11);
  EXPECT_EQ(Chip.ReadData(), 0x00);  // FFFE + 40 wraps to 0026, never written
  Drive(Chip, "4C; 46 FE FF; 43");
  EXPECT_EQ(Chip.ReadData(), 0x11);
  EXPECT_EQ(Chip.ReadData(), 0x22);
  EXPECT_EQ(Chip.ReadData(), 0x44);  // past FFFF to 0000
  EXPECT_EQ(Chip.CursorAddr, 1);
  Drive(Chip, "4F; 46 00 00; 43");
  EXPECT_EQ(Chip.ReadData(), 0x44);
  EXPECT_EQ(Chip.ReadData(), 0x55);
  EXPECT_EQ(Chip.ReadStatus(), 0);

  Drive(Chip, "46 34 12; 47");
  Drive(Chip, "46 00 00");      // a later cursor write does not change what CSRR latched...
  Drive(Chip, "46 78 56; 47");  // ...but a new CSRR does
  EXPECT_EQ(Chip.ReadData(), 0x78);
  EXPECT_EQ(Chip.ReadData(), 0x56);
  EXPECT_EQ(Chip.ReadData(), 0x00);
  Drive(Chip, "59");
  EXPECT_EQ(Chip.ReadData(), 0x00);
  EXPECT_EQ(Chip.ReadStatus(), 0);
}

// A driver's read-modify-write of one pixel, as a driver sets one: read the byte, set the bit,
// write it back at the same address.
TEST(WholeControllerTest, ReadModifyWriteSetsOnePixel) {
  TWholeController Chip;
  Drive(Chip, "46 C9 00; 42 A0");  // row 5, dots 8 and 10
  Drive(Chip, "46 C9 00; 43");
  const std::uint8_t Byte = Chip.ReadData();
  char Write[32];
  std::snprintf(Write, sizeof Write, "46 C9 00; 42 %02X", Byte | 0x08);
  Drive(Chip, Write);
  for (int X = 8; X < 16; ++X) EXPECT_EQ(Chip.Dark(X, 5), X == 8 || X == 10 || X == 12) << X;
}

// Every cycle heard, as trace lines on one line.
struct TCycleText final : TBusListener {
  std::string Text;
  void Heard(TBusCycle Cycle, std::uint8_t Byte) override { Text += TraceCycleText(Cycle, Byte) + " "; }
};

// Reads in a trace: performed on the controller, compared with the board's byte, the first
// that differs named with its line. A tap in front of the controller hears each read with the
// controller's byte; the replayer's listener hears the board's.
TEST(WholeControllerTest, TraceReadsAreComparedWithTheBoards) {
  TWholeController Chip;
  TBusTap<TWholeController> Tap(Chip);
  TCycleText Given, Board;
  Tap.Listen(&Given);
  TBusReplayer Replayer(Tap, Chip);
  Replayer.Listen(&Board);
  TTraceSplitter Splitter;
  const std::string Trace = "C 46\nD 10\nD 00\nC 42\nD 5A\nD 33\nC 46\nD 10\nD 00\nC 43\nR 5A\nR 5A\nS 00\nS 40\n";
  Splitter.Feed(Trace.data(), Trace.size(), [&](const TTraceLine& Line) { EXPECT_TRUE(Replayer.Feed(Line)); });
  const std::string Writes = "C 46 D 10 D 00 C 42 D 5A D 33 C 46 D 10 D 00 C 43 ";
  EXPECT_EQ(Given.Text, Writes + "R 5A R 33 S 00 S 00 ");
  EXPECT_EQ(Board.Text, Writes + "R 5A R 5A S 00 S 40 ");
  EXPECT_EQ(Replayer.Reads(), 4u);
  EXPECT_EQ(Replayer.ReadsDiffering(), 2u);
  EXPECT_EQ(Replayer.ReadWarning("board.trace"),
            "board.trace:12: the board read 5A, the controller gives 33 (2 of 4 reads differ)");
  EXPECT_EQ(Replayer.Cycles(), 10u);  // the writes alone
  EXPECT_EQ(Chip.CursorAddr, 0x12);
}

}  // namespace

namespace {

// Cold: the display off until the first DISP ON, whatever was written; ready: on at once.
TEST(WholeControllerTest, ColdStartShowsNothingUntilDisplayOn) {
  TWholeController Chip(TWholeStart::Cold);
  Drive(Chip, "46 00 00; 42 80; 40 30; 44 00 00 EF; 5B 1C; 58 54");
  EXPECT_FALSE(Chip.Dark(0, 0)) << "DISP OFF keeps it off";
  EXPECT_EQ(Chip.Layers(0, 0), 1) << "the layer holds the dot all the same";
  Drive(Chip, "59");
  EXPECT_TRUE(Chip.Dark(0, 0));
  Chip.Reset(TWholeStart::Ready);
  EXPECT_FALSE(Chip.Dark(0, 0)) << "memory cleared";
  Drive(Chip, "42 80");
  EXPECT_TRUE(Chip.Dark(0, 0));
}

// The power-on start: each register group a driver forgets, and the warning it gets; the set-up
// is that of a text screen with the cursor on (two layers, block 1 text), each part with its
// cycles, so that the DISP ON's cycle moves with what is left out.
struct TForgotten {
  const char* Name;
  std::string Trace;
  std::vector<std::string> Warnings;
};

std::string SetUpWithout(const std::string& Left, const std::string& Display = "59 55") {
  const std::pair<const char*, const char*> Parts[] = {{"SYSTEM SET", "40 30 87 07 01 05 07 02 00;"},    // 9 cycles
                                                       {"SCROLL", "44 00 00 07 00 01 07 00 02 00 03;"},  // 11
                                                       {"CSRFORM", "5D 04 86;"},                         // 3
                                                       {"CGRAM ADR", "5C 00 00;"},                       // 3
                                                       {"HDOT SCR", "5A 00;"},                           // 2
                                                       {"OVLAY", "5B 00;"}};                             // 2
  std::string Trace;
  for (const auto& [Name, Bytes] : Parts)
    if (Left != Name) Trace += Bytes;
  return Trace + Display + "; 46 00 00; 42 41";
}

// The same set-up with three graphics layers.
std::string Graphics(std::string Trace) { return Trace.replace(Trace.find("5B 00"), 5, "5B 1C"); }

std::string Never(const std::string& Name, int From) {
  return "warning: " + Name + " was never set; the glass depended on it from cycle " + std::to_string(From) + " on";
}

TEST(WholeControllerTest, PowerOnStartWarnsOfEachRegisterGroupLeftUnset) {
  const TForgotten Cases[] = {
      {"all set", SetUpWithout(""), {}},
      {"SYSTEM SET", SetUpWithout("SYSTEM SET"), {Never("SYSTEM SET", 22)}},
      {"SCROLL", SetUpWithout("SCROLL"), {Never("SCROLL", 20)}},
      {"CSRFORM", SetUpWithout("CSRFORM"), {Never("CSRFORM", 28)}},
      {"CGRAM ADR", SetUpWithout("CGRAM ADR"), {Never("CGRAM ADR", 28)}},
      {"HDOT SCR", SetUpWithout("HDOT SCR"), {Never("HDOT SCR", 29)}},
      // Without OVLAY the layers stay graphics: neither CG RAM nor the cursor shows.
      {"OVLAY", SetUpWithout("OVLAY"), {Never("OVLAY", 29)}},
      {"attributes",
       SetUpWithout("", "59"),
       {"warning: DISP ON attributes were never set; the glass depended on them from cycle 31 on"}},
      // The cursor off: its form is not on the glass.
      {"CSRFORM, no cursor", SetUpWithout("CSRFORM", "59 54"), {}},
      // Graphics alone: no character from CG RAM can show.
      {"CGRAM ADR, graphics", Graphics(SetUpWithout("CGRAM ADR")), {}},
      // Set only after the display went on: the cycles between are named.
      {"HDOT SCR late",
       SetUpWithout("HDOT SCR") + "; 5A 00",
       {"warning: HDOT SCR was not set in time; the glass depended on it from cycle 29 until cycle 37, when it was "
        "set"}},
      // Set while the display is off; on while asleep: nothing shown, nothing depended on.
      {"off or asleep", "5A 00; 58 54; 44 00 00 07; 53; 59 54; 58", {}},
      {"several, in order",
       "59 54; 40 30 87 07 01 05 07 02 00",
       {"warning: SYSTEM SET was not set in time; the glass depended on it from cycle 1 until cycle 4, when it was set",
        Never("SCROLL", 1), Never("HDOT SCR", 1), Never("OVLAY", 1)}},
  };
  for (const TForgotten& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TWholeController Chip(TWholeStart::PowerOn);
    Drive(Chip, Case.Trace);
    EXPECT_EQ(Chip.Warnings(), Case.Warnings);
    // Cold and ready show the same trace without a word.
    for (const TWholeStart Start : {TWholeStart::Ready, TWholeStart::Cold}) {
      TWholeController Other(Start);
      Drive(Other, Case.Trace);
      EXPECT_TRUE(Other.Warnings().empty());
      EXPECT_EQ(Other.Picture(TGlassLook::Layers), Chip.Picture(TGlassLook::Layers)) << "unset holds the ready value";
    }
  }
}

// Reads count as cycles; a state kept and put back keeps what was found, and a reset forgets it.
TEST(WholeControllerTest, PowerOnWatchCountsReadsAndIsKeptWithTheState) {
  TWholeController Chip(TWholeStart::PowerOn);
  Drive(Chip, SetUpWithout("HDOT SCR", "59 54"));  // DISP ON at cycle 29
  Chip.ReadStatus();
  Chip.ReadData();
  TLcdState Kept;
  Chip.Save(Kept);
  Drive(Chip, "5A 00");  // cycles 38 and 39, after 35 written and 2 read
  const std::vector<std::string> Late = {
      "warning: HDOT SCR was not set in time; the glass depended on it from cycle 29 until cycle 39, when it was set"};
  EXPECT_EQ(Chip.Warnings(), Late);
  TWholeController Again;
  Again.Load(Kept);
  Drive(Again, "5A 00");
  EXPECT_EQ(Again.Warnings(), Late);
  Chip.Reset();
  EXPECT_TRUE(Chip.Warnings().empty());
  Drive(Chip, "59");
  EXPECT_EQ(Chip.Warnings().size(), 5u) << "the power-on start again: all but CGRAM ADR and CSRFORM";
}

// Any bytes at all, commands and parameters at random, then reads: the glass always has the
// size the registers give, every dot of its picture is one of the three colours, and memory
// read back in any direction is what was written there.
TEST(WholeControllerTest, RandomDriversKeepTheGlassWhole) {
  std::uint32_t Seed = 12345;
  auto Next = [&] { return Seed = Seed * 1664525u + 1013904223u, std::uint8_t(Seed >> 24); };
  const std::uint8_t Codes[] = {0x40, 0x53, 0x58, 0x59, 0x44, 0x5D, 0x5C, 0x4C, 0x4D, 0x4E,
                                0x4F, 0x5A, 0x5B, 0x46, 0x47, 0x42, 0x43, 0x41, 0x00, 0xFF};
  for (int Round = 0; Round < 40; ++Round) {
    TWholeController Chip(Round % 2 ? TWholeStart::Cold : TWholeStart::Ready);
    for (int Command = 0; Command < 60; ++Command) {
      Chip.Command(Codes[Next() % std::size(Codes)]);
      for (int Count = Next() % 12; Count > 0; --Count) Chip.Data(Next());
      if (Next() % 4 == 0) Chip.ReadData();
    }
    ASSERT_EQ(Chip.Width(), (Chip.Registers().CR + 1) * (Chip.Registers().FX + 1));
    ASSERT_EQ(Chip.Height(), Chip.Registers().LF + 1);
    const std::vector<std::uint32_t> Picture = Chip.Picture(TGlassLook::Layers);
    ASSERT_EQ(Picture.size(), std::size_t(Chip.Width()) * Chip.Height());
    for (const std::uint32_t Word : Picture)
      ASSERT_TRUE(Word == ToArgb(LcdBackground) || Word == ToArgb(clBlack) || Word == ToArgb(GreyOn));
    // Written in the direction the driver left, read back the same way.
    const std::uint16_t Start = Chip.CursorAddr;
    Chip.Command(MWRITE);
    for (int I = 0; I < 5; ++I) Chip.Data(std::uint8_t(0xA0 + I));
    Chip.Command(CSRW);
    Chip.Data(std::uint8_t(Start & 0xFF));
    Chip.Data(std::uint8_t(Start >> 8));
    Chip.Command(MREAD);
    const TWholeRegisters& R = Chip.Registers();
    bool Overlapping = false;  // up or down by a pitch that comes back to the start within five bytes
    for (std::uint32_t Steps = 1; Steps < 5; ++Steps) Overlapping |= R.Direction >= 2 && Steps * R.AP % 65536 == 0;
    if (!Overlapping) {
      for (int I = 0; I < 5; ++I) EXPECT_EQ(Chip.ReadData(), 0xA0 + I) << "round " << Round << ", byte " << I;
    }
  }
}

}  // namespace
