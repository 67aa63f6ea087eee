// quorvane-snap --replay and --compare, run as a user runs them: separate processes in a
// scratch working directory, their pictures read back pixel by pixel.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "core/glass/Bitmap.h"
#include "display/Unit2.h"
#include "tests/support/ToolPaths.h"
#include "tests/support/ToolRun.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t Background = ToArgb(LcdBackground);
constexpr std::uint32_t Black = ToArgb(clBlack);
constexpr std::uint32_t Grey = ToArgb(GreyOn);

class ReplayToolTest : public TToolScratch {
 protected:
  QImage Picture(const std::string& Name) const {
    return QImage(QString::fromStdString((Work / Name).string())).convertToFormat(QImage::Format_RGB32);
  }
};

// The trace of the program's start-up and frames replays into the very picture the program's
// own run gives, read from a file or from standard input, at any scale.
TEST_F(ReplayToolTest, ReplayOfTheBusTraceIsTheProgramsPicture) {
  const std::string FontOption = " --font '" + std::string(FontFile) + "'";
  const struct {
    int Frames;
    const char* Input;  // how the trace reaches quorvane-snap
    const char* Look;
  } Cases[] = {{0, "trace.txt", ""}, {7, "- < trace.txt", ""}, {3, "trace.txt", " --scale 3 --grid --blink off"}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE("frames " + std::to_string(Case.Frames) + Case.Look);
    const std::string Frames = " --frames " + std::to_string(Case.Frames);
    ASSERT_EQ(Run(BusTool, "--trace -o trace.txt" + Frames + FontOption).Status, 0);
    ASSERT_EQ(Run(SnapTool, "-o direct.png" + Frames + FontOption + Case.Look).Status, 0);
    const TRun Replayed = Run(SnapTool, std::string("-o replayed.png --replay ") + Case.Input + Case.Look);
    EXPECT_EQ(Replayed.Status, 0);
    EXPECT_EQ(Replayed.Err, "quorvane-snap: ignored commands: none\n");
    const QImage Direct = Picture("direct.png");
    ASSERT_FALSE(Direct.isNull());
    EXPECT_EQ(Picture("replayed.png"), Direct);
  }
}

// A firmware's trace under the program's profile: set-up commands with their parameters, data
// before any command, a third cursor byte, the cursor's wrap from 65535 to 0 and writes past
// display memory.
TEST_F(ReplayToolTest, HandMadeTracePaintsOnlyWhatMemoryWritesReach) {
  Put("firmware.trace",
      "D 42\n"  // before any command: counted, no effect
      "# set-up\r\n"
      "C 40\nD 30\nD 87\n"                    // ignored, and so are its data bytes
      "C 46\nD 00\nD 00\nC 42\nD FF\n"        // layer 0, row 0, columns 0 to 7
      "\t C 59 \n  D 16\n\n"                  // ignored
      "C 46\nD ff\nD ff\nC 42\nD AA\nD 81\n"  // 65535 paints nothing; then 0: columns 0 and 7
      "C 46\nD 80\nD 70\nC 42\nD FF\nD FF\n"  // 28800 and 28801: past the last layer
      "C 46\nD 81\nD 25\nC 42\nD F0\n"        // 9601: layer 1, row 0, columns 8 to 11
      "C 46\nD 92\nD 4C\nC 42\nD 0f\n"        // 19602: layer 2, row 10, columns 20 to 23
      "C 46\nD 05\nD 00\nD 07\nC 42\nD 01\n"  // third cursor byte ignored: 5, column 47
      "C 59\r\n");
  for (const bool Blink : {true, false}) {
    SCOPED_TRACE(Blink ? "blink on" : "blink off");
    const TRun Result = Run(SnapTool, std::string("--replay firmware.trace --profile program -o out.png --blink ") +
                                          (Blink ? "on" : "off"));
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "quorvane-snap: ignored commands: 3 (C 40 x1, C 59 x2) by the program's profile\n");
    const QImage Image = Picture("out.png");
    ASSERT_EQ(Image.size(), QSize(LcdWidth, LcdHeight));
    int Wrong = 0;
    for (int Y = 0; Y < LcdHeight; ++Y)
      for (int X = 0; X < LcdWidth; ++X) {
        std::uint32_t Expected = Background;
        if (Y == 0 && (X == 0 || X == 7 || X == 47)) Expected = Black;
        if (Y == 0 && X >= 8 && X <= 11) Expected = Grey;
        if (Blink && Y == 10 && X >= 20 && X <= 23) Expected = Black;
        if (Image.pixel(X, Y) != Expected) {
          if (Wrong++ < 5) ADD_FAILURE() << "pixel (" << X << ", " << Y << ") " << std::hex << Image.pixel(X, Y);
        }
      }
    EXPECT_EQ(Wrong, 0);
  }
}

// A user's driver that turns pixel (0, 239) on, fills a layer or draws a border: a replay shows
// the layers as a panel does (an on pixel in its layer's colour, the topmost winning, all else
// see-through), and --keyed as the program's window does (each layer see-through in the colour
// of its bottom-left pixel). Both rules are worked out here from the bytes written.
TEST_F(ReplayToolTest, ReplayShowsLayersAsAPanelAndKeyedAsTheWindow) {
  // Display memory as the driver writes it, and which bytes it wrote.
  struct TMemory {
    std::uint8_t Byte[MemoryBytes] = {};
    bool Written[MemoryBytes] = {};
    std::string Trace;
    void Write(int Address, std::uint8_t Value) {
      char Line[64];
      std::snprintf(Line, sizeof Line, "C 46\nD %02X\nD %02X\nC 42\nD %02X\n", Address & 0xFF, Address >> 8, Value);
      Trace += Line;
      Byte[Address] = Value;
      Written[Address] = true;
    }
    bool On(int Layer, int X, int Y) const {
      const int A = Layer * LayerBytes + Y * BytesPerRow + X / 8;
      return Written[A] && Byte[A] & (0x80 >> (X % 8));
    }
    // A surface's colour: the layer's on colour, the background, or white where never written.
    std::uint32_t Colour(int Layer, int X, int Y) const {
      const int A = Layer * LayerBytes + Y * BytesPerRow + X / 8;
      if (!Written[A]) return 0xFFFFFFFFu;
      return On(Layer, X, Y) ? ToArgb(LayerMap[Layer].OnColor) : Background;
    }
  };
  auto Clear = [](TMemory& M, int Layer) {
    for (int I = 0; I < LayerBytes; ++I) M.Write(Layer * LayerBytes + I, 0);
  };
  TMemory Corner, Filled, Border;
  for (int Layer = 0; Layer < 3; ++Layer) Clear(Corner, Layer), Clear(Border, Layer);
  Corner.Write(239 * BytesPerRow, 0x80);                                    // (0, 239) of layer 0 on
  Corner.Write(LayerBytes + 100 * BytesPerRow + 5, 0xFF);                   // a grey run on layer 1
  for (int I = 0; I < LayerBytes; ++I) Filled.Write(LayerBytes + I, 0xFF);  // layer 1 full, alone
  Filled.Write(2 * LayerBytes + 3, 0x81);                                   // layer 2 barely
  for (int X = 0; X < BytesPerRow; ++X) Border.Write(X, 0xFF), Border.Write(239 * BytesPerRow + X, 0xFF);
  for (int Y = 0; Y < LcdHeight; ++Y) {
    Border.Write(Y * BytesPerRow, Border.Byte[Y * BytesPerRow] | 0x80);
    Border.Write(Y * BytesPerRow + 39, Border.Byte[Y * BytesPerRow + 39] | 0x01);
  }
  const struct {
    const char* Name;
    const TMemory& Memory;
  } Cases[] = {{"corner", Corner}, {"filled", Filled}, {"border", Border}};
  for (const auto& Case : Cases)
    for (const bool Keyed : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (Keyed ? " --keyed" : ""));
      Put("user.trace", Case.Memory.Trace);
      const TRun Result = Run(SnapTool, std::string("--replay user.trace -o out.png") + (Keyed ? " --keyed" : ""));
      ASSERT_EQ(Result.Status, 0) << Result.Err;
      const QImage Image = Picture("out.png");
      int Wrong = 0;
      for (int Y = 0; Y < LcdHeight; ++Y)
        for (int X = 0; X < LcdWidth; ++X) {
          std::uint32_t Expected = Background;
          for (int Layer = 2; Layer >= 0; --Layer) {  // bottom to top
            const std::uint32_t Colour = Case.Memory.Colour(Layer, X, Y);
            const bool Shows =
                Keyed ? Colour != Case.Memory.Colour(Layer, 0, LcdHeight - 1) &&
                            std::any_of(Case.Memory.Written + Layer * LayerBytes,
                                        Case.Memory.Written + (Layer + 1) * LayerBytes, [](bool W) { return W; })
                      : Case.Memory.On(Layer, X, Y);
            if (Shows) Expected = Colour;
          }
          if (Image.pixel(X, Y) != Expected && Wrong++ < 3)
            ADD_FAILURE() << "pixel (" << X << ", " << Y << ") " << std::hex << Image.pixel(X, Y) << ", expected "
                          << Expected;
        }
      EXPECT_EQ(Wrong, 0);
    }
  // The panel's rule keeps what the window's rule loses: the corner's layer 0 vanishes keyed.
  Put("user.trace", Corner.Trace);
  ASSERT_EQ(Run(SnapTool, "--replay user.trace -o panel.png").Status, 0);
  ASSERT_EQ(Run(SnapTool, "--replay user.trace --keyed -o keyed.png").Status, 0);
  EXPECT_EQ(Picture("panel.png").pixel(0, 239), Black);
  EXPECT_EQ(Picture("keyed.png").pixel(0, 239), Background);
  EXPECT_EQ(Run(SnapTool, "--keyed -o x.png --font x").Status, 2) << "--keyed goes with --replay only";
}

// A driver's own set-up under the whole controller: a 240 x 128 two-layer panel, text over
// graphics; --cold shows nothing until DISP ON, --power-on warns of the set-up left out too; --look panel shows every
// dark dot black; the program's profile ignores the set-up and says so.
TEST_F(ReplayToolTest, WholeControllerObeysADriversSetUp) {
  const std::string SetUp =
      "C 40\nD 30\nD 87\nD 07\nD 1D\nD 23\nD 7F\nD 1E\nD 00\n"              // 240 x 128, AP 30
      "C 44\nD 00\nD 00\nD 7F\nD 00\nD 10\nD 7F\nD 00\nD 00\nD 00\nD 00\n"  // text 0000, graphics 1000
      "C 5B\nD 00\n"                                                        // two layers, text, OR
      "C 46\nD 00\nD 00\nC 42\nD 48\nD 69\n"                                // "Hi" at the top left
      "C 4F\nC 46\nD 0A\nD 10\nC 42\nD FF\nD FF\n";                         // a grey stroke down at x 80
  Put("on.trace", SetUp + "C 59\nD 14\n");
  Put("off.trace", SetUp);
  const struct {
    const char* Args;
    const char* Err;
    bool Text, Stroke;      // whether "H" and the stroke show
    std::uint32_t Stroke_;  // the stroke's colour
    int Width, Height;
  } Cases[] = {
      {"--replay on.trace", "quorvane-snap: ignored commands: none\n", true, true, Grey, 240, 128},
      {"--replay on.trace --look panel", "quorvane-snap: ignored commands: none\n", true, true, Black, 240, 128},
      {"--replay on.trace --cold", "quorvane-snap: ignored commands: none\n", true, true, Grey, 240, 128},
      {"--replay off.trace --cold", "quorvane-snap: ignored commands: none\n", false, false, Grey, 240, 128},
      {"--replay off.trace", "quorvane-snap: ignored commands: none\n", true, true, Grey, 240, 128},
      // As after power-on: the text on the glass from the DISP ON, cycle 36, read CGRAM ADR and
      // HDOT SCR, which the set-up never wrote.
      {"--replay on.trace --power-on",
       "quorvane-snap: ignored commands: none\n"
       "quorvane-snap: warning: CGRAM ADR was never set; the glass depended on it from cycle 36 on\n"
       "quorvane-snap: warning: HDOT SCR was never set; the glass depended on it from cycle 36 on\n",
       true, true, Grey, 240, 128},
      {"--replay off.trace --power-on", "quorvane-snap: ignored commands: none\n", false, false, Grey, 240, 128},
      {"--replay on.trace --profile program",
       "quorvane-snap: ignored commands: 5 (C 40 x1, C 44 x1, C 4F x1, C 59 x1, C 5B x1) by the program's profile\n",
       false, false, Grey, LcdWidth, LcdHeight},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(SnapTool, std::string(Case.Args) + " -o out.png");
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, Case.Err);
    const QImage Image = Picture("out.png");
    ASSERT_EQ(Image.size(), QSize(Case.Width, Case.Height));
    // "H": columns 0 and 4 of the glyph, rows 0 to 6; the stroke: x 80 to 87, lines 0 and 1.
    EXPECT_EQ(Image.pixel(0, 3), Case.Text ? Black : Background);
    EXPECT_EQ(Image.pixel(2, 3), Case.Text ? Black : Background);
    EXPECT_EQ(Image.pixel(2, 2), Background);
    EXPECT_EQ(Image.pixel(83, 1), Case.Stroke ? Case.Stroke_ : Background);
    EXPECT_EQ(Image.pixel(83, 2), Background);
  }
  // The program's profile in the panel's look: its grey layer black too.
  Put("grey.trace", "C 46\nD 80\nD 25\nC 42\nD 80\n");  // 9600: layer 1, (0, 0)
  for (const char* Profile : {"program", "whole"}) {
    SCOPED_TRACE(Profile);
    ASSERT_EQ(Run(SnapTool, std::string("--replay grey.trace -o layers.png --profile ") + Profile).Status, 0);
    ASSERT_EQ(Run(SnapTool,
                  std::string("--replay grey.trace -o panel.png --look panel --scale 2 --grid --profile ") + Profile)
                  .Status,
              0);
    EXPECT_EQ(Picture("layers.png").pixel(0, 0), Grey);
    EXPECT_EQ(Picture("panel.png").pixel(1, 1), Black);
    EXPECT_EQ(Picture("panel.png").pixel(2, 2), ToArgb(RGB(193 * 7 / 8, 231 * 7 / 8, 65 * 7 / 8))) << "a seam";
    EXPECT_EQ(Picture("panel.png").pixel(3, 3), Background);
  }
  for (const char* Args :
       {"--cold -o x.png --font x", "--replay on.trace --profile program --cold -o x.png",
        "--replay on.trace --look grey -o x.png", "--replay on.trace --profile both -o x.png",
        "--replay on.trace --look panel --keyed -o x.png", "--power-on -o x.png --font x",
        "--replay on.trace --profile program --power-on -o x.png", "--replay on.trace --cold --power-on -o x.png"}) {
    SCOPED_TRACE(Args);
    EXPECT_EQ(Run(SnapTool, Args).Status, 2);
  }
}

// A board's reads replay: right ones pass quietly but counted, the first wrong one is named
// with its line; the picture is written either way, and --strict-reads makes the status 1.
TEST_F(ReplayToolTest, ReadsAreComparedAndStrictReadsFailsOnADifference) {
  const std::string Writes = "C 46\nD 00\nD 00\nC 42\nD F0\nD 0F\nC 46\nD 00\nD 00\nC 43\n";
  Put("right.trace", Writes + "R F0\nR 0F\nS 00\n");
  Put("wrong.trace", Writes + "R F0\nR 0E\nS 00\n");
  const struct {
    const char* Args;
    int Status;
    const char* Err;
  } Cases[] = {
      {"--replay right.trace", 0, "quorvane-snap: ignored commands: none; 3 reads, 0 differing\n"},
      {"--replay right.trace --strict-reads", 0, "quorvane-snap: ignored commands: none; 3 reads, 0 differing\n"},
      {"--replay wrong.trace", 0,
       "quorvane-snap: ignored commands: none; 3 reads, 1 differing\n"
       "quorvane-snap: wrong.trace:12: the board read 0E, the controller gives 0F (1 of 3 reads differ)\n"},
      {"--replay - --strict-reads < wrong.trace", 1,
       "quorvane-snap: ignored commands: none; 3 reads, 1 differing\n"
       "quorvane-snap: standard input:12: the board read 0E, the controller gives 0F (1 of 3 reads differ)\n"},
      {"--replay wrong.trace --strict-reads --profile program", 1,
       "quorvane-snap: ignored commands: 1 (C 43 x1) by the program's profile; 3 reads, 2 differing\n"
       "quorvane-snap: wrong.trace:11: the board read F0, the controller gives 00 (2 of 3 reads differ)\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    fs::remove(Work / "out.png");
    const TRun Result = Run(SnapTool, std::string(Case.Args) + " -o out.png");
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Picture("out.png").pixel(0, 0), Black);
  }
  EXPECT_EQ(Run(SnapTool, "--strict-reads -o x.png --font x").Status, 2) << "--strict-reads goes with --replay";
}

// A line that is no cycle, comment or blank stops the replay: its place and reason on standard
// error, status 3, and no picture, not even a partial one. A trace that cannot be read likewise.
TEST_F(ReplayToolTest, MalformedOrUnreadableTraceWritesNothing) {
  Put("bad.trace", "C 46\nD 00\n# fine so far\nD 0x00\nD 00\n");
  const struct {
    const char* Args;
    const char* Message;
  } Cases[] = {
      {"--replay bad.trace -o out.png",
       "quorvane-snap: bad.trace:4: expected exactly two hexadecimal digits: 'D 0x00'\n"},
      {"--replay - -o out.png < bad.trace",
       "quorvane-snap: standard input:4: expected exactly two hexadecimal digits: 'D 0x00'\n"},
      {"--replay missing.trace -o out.png",
       "quorvane-snap: cannot read missing.trace: No such file or directory (ENOENT)\n"},
      {"--replay . -o out.png", "quorvane-snap: cannot read .: Is a directory (EISDIR)\n"},
      {"--replay bad.trace --compare bad.trace",
       "quorvane-snap: bad.trace:4: expected exactly two hexadecimal digits: 'D 0x00'\n"},
      {"--replay /dev/zero -o out.png", "quorvane-snap: /dev/zero:1: a NUL character in the line: '\\x00'\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, 3);
    EXPECT_EQ(Result.Err, Case.Message);
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Files(), std::set<std::string>{"bad.trace"});
  }
}

// --compare in each mode: the verdict on standard output and the status; GOLDEN that cannot
// serve gives 3 and a message; --diff marks exactly the differing pixels, is written only
// when there are any, and when it cannot be written the verdict stays "differ".
TEST_F(ReplayToolTest, CompareGivesVerdictStatusAndDiff) {
  const std::string FontOption = " --font '" + std::string(FontFile) + "'";
  ASSERT_EQ(Run(SnapTool, "-o screen.png --frames 0" + FontOption).Status, 0);
  ASSERT_EQ(Run(SnapTool, "-o frame.png --frames 1" + FontOption).Status, 0);
  ASSERT_EQ(Run(SnapTool, "-o charset.png --charset" + FontOption).Status, 0);
  ASSERT_EQ(Run(SnapTool, "-o big.png --scale 2" + FontOption).Status, 0);
  Put("empty.trace", "# nothing on the bus\n");
  Put("garbage.png", "not a picture");

  const QImage Screen = Picture("screen.png"), Frame = Picture("frame.png");
  const std::string StartOnly = FontOption + " --frames 0";  // the screen as screen.png holds it
  int Differing = 0, FirstX = -1, FirstY = -1;
  for (int Y = 0; Y < LcdHeight; ++Y)
    for (int X = 0; X < LcdWidth; ++X)
      if (Screen.pixel(X, Y) != Frame.pixel(X, Y) && Differing++ == 0) FirstX = X, FirstY = Y;
  ASSERT_GT(Differing, 1);
  char Verdict[160];
  std::snprintf(Verdict, sizeof Verdict,
                "%d pixels differ; the first at (%d, %d): #c1e741 here, #000000 in frame.png\n", Differing, FirstX,
                FirstY);

  const struct {
    std::string Args;
    int Status;
    std::string Out, Err;
  } Cases[] = {
      {"--compare screen.png" + StartOnly, 0, "identical\n", ""},
      {"--charset --compare charset.png" + FontOption, 0, "identical\n", ""},
      {"--replay empty.trace --compare screen.png --diff d.png", 1, "", ""},
      {"--compare frame.png --diff d.png" + StartOnly, 1, Verdict, ""},
      {"--compare missing.png" + StartOnly, 3, "",
       "quorvane-snap: cannot read the golden picture missing.png: File not found\n"},
      {"--compare garbage.png --diff d.png" + StartOnly, 3, "", ""},
      {"--compare big.png --diff d.png" + StartOnly, 3, "",
       "quorvane-snap: the golden picture big.png is 640 x 480 pixels, the picture 320 x 240\n"},
      {"--compare screen.png --diff d.png" + StartOnly, 0, "identical\n", ""},  // identical: no diff picture
      {"--compare frame.png --diff no/such/dir/d.png" + StartOnly, 1, Verdict,
       "quorvane-snap: the diff picture was not written: cannot write no/such/dir/d.png: No such file or "
       "directory (ENOENT)\n"},
  };
  const std::set<std::string> Before = Files();
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    fs::remove(Work / "d.png");
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, Case.Status);
    if (!Case.Out.empty() || Case.Status != 1) {
      EXPECT_EQ(Result.Out, Case.Out);
    } else {
      EXPECT_NE(Result.Out.find(" differ; the first at ("), std::string::npos) << Result.Out;
    }
    if (!Case.Err.empty()) {
      EXPECT_EQ(Result.Err, Case.Err);
    } else if (Case.Status == 3) {
      EXPECT_TRUE(Result.Err.starts_with("quorvane-snap: ")) << Result.Err;
    }
    const bool WithDiff = Case.Status == 1 && Case.Args.find("--diff d.png") != std::string::npos;
    EXPECT_EQ(fs::exists(Work / "d.png"), WithDiff);
    if (!WithDiff) {
      EXPECT_EQ(Files(), Before);
    }
  }

  // The last diff written: red exactly where the screen and its first frame part.
  ASSERT_EQ(Run(SnapTool, "--compare frame.png --diff d.png" + StartOnly).Status, 1);
  const QImage Diff = Picture("d.png");
  ASSERT_EQ(Diff.size(), Screen.size());
  int Red = 0, Misplaced = 0;
  for (int Y = 0; Y < LcdHeight; ++Y)
    for (int X = 0; X < LcdWidth; ++X) {
      const bool Marked = Diff.pixel(X, Y) == qRgb(255, 0, 0);
      Red += Marked;
      Misplaced += Marked != (Screen.pixel(X, Y) != Frame.pixel(X, Y));
    }
  EXPECT_EQ(Red, Differing);
  EXPECT_EQ(Misplaced, 0);
}

TEST_F(ReplayToolTest, OptionsThatDoNotGoTogetherAreUsageErrors) {
  const struct {
    const char* Args;
    const char* Message;
  } Cases[] = {
      {"--replay t --frames 2", "--replay takes no --frames"},
      {"--replay t --charset", "--replay and --charset exclude each other"},
      {"--replay t --font f.fnt", "--replay reads no font"},
      {"--diff d.png", "--diff needs --compare"},
      {"--compare g.png --diff -", "--diff needs a file name; standard output carries the verdict"},
      {"--compare g.png -o out.png", "--compare writes no picture; leave out -o"},
      {"--replay", "--replay needs a value"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Err, std::string("quorvane-snap: ") + Case.Message + "\nTry 'quorvane-snap --help'.\n");
    EXPECT_TRUE(Files().empty());
  }
}

}  // namespace
