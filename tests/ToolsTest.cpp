// The headless tools, run as a user runs them: separate processes, each in a scratch working
// directory of its own, checked against the program's start-up and frames run in this process.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <utility>

#include "bus/Trace.h"
#include "io/SysUtils.h"
#include "quorvane/version.h"
#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"
#include "tests/support/PowerOn.h"
#include "tests/support/ToolPaths.h"
#include "tests/support/ToolRun.h"
#include "tools/cli/Charset.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* NoFont = "/nonexistent/oscfnt10.fnt";

// A composed glass: 0xFFRRGGBB words, row by row.
using TPicture = std::vector<std::uint32_t>;

// The glass as the window composes it after the program's start-up with the font FontPath
// (which may fail as the program's does) and Frames trace frames.
TPicture InProcess(const char* FontPath, int Frames, bool Image1Shown) {
  PowerOn();
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  try {
    TScopeScreen::StartScreen(FontPath);
  } catch (const EInOutError&) {
  }
  for (int Frame = 0; Frame < Frames; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  TPicture Picture(std::size_t(LcdWidth) * LcdHeight);
  Lcd.Compose(Picture.data(), Image1Shown);
  Controller.SetGlass(nullptr);
  return Picture;
}

QImage DecodePng(const std::string& Bytes) {
  QImage Image;
  Image.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()), int(Bytes.size()), "PNG");
  return Image.convertToFormat(QImage::Format_RGB32);
}

// A 1:1 picture as composed words; empty if it is not 320 x 240.
TPicture Words(const QImage& Image) {
  if (Image.width() != LcdWidth || Image.height() != LcdHeight) return {};
  TPicture Picture;
  for (int Y = 0; Y < LcdHeight; ++Y) {
    const auto* Row = reinterpret_cast<const QRgb*>(Image.constScanLine(Y));
    Picture.insert(Picture.end(), Row, Row + LcdWidth);
  }
  return Picture;
}

int PixelsDiffering(const TPicture& A, const TPicture& B) {
  if (A.size() != B.size()) return -1;
  int Count = 0;
  for (std::size_t I = 0; I < A.size(); ++I) Count += A[I] != B[I];
  return Count;
}

// Where two long texts first part, for a readable failure.
std::string FirstDifference(const std::string& A, const std::string& B) {
  const auto [InA, InB] = std::mismatch(A.begin(), A.end(), B.begin(), B.end());
  if (InA == A.end() && InB == B.end()) return "none";
  const std::size_t At = std::size_t(InA - A.begin());
  const std::size_t Line = std::size_t(std::count(A.begin(), InA, '\n')) + 1;
  return "line " + std::to_string(Line) + ": '" + A.substr(At, 20) + "' against '" + B.substr(At, 20) + "'";
}

struct TStepLine {
  std::string Name;
  long On = 0, Off = 0, Data = 0, Cursor = 0;
};

// The lines of a bus summary after its header, which must be there.
std::vector<TStepLine> ParseSummary(const std::string& Out) {
  std::istringstream In(Out);
  std::string Header;
  std::getline(In, Header);
  EXPECT_EQ(Header, "step              on     off    data  cursor");
  std::vector<TStepLine> Lines;
  for (TStepLine Line; In >> Line.Name >> Line.On >> Line.Off >> Line.Data >> Line.Cursor;) Lines.push_back(Line);
  EXPECT_TRUE(In.eof()) << "unreadable summary:\n" << Out;
  return Lines;
}

std::vector<std::string> Names(const std::vector<TStepLine>& Lines) {
  std::vector<std::string> Names;
  for (const TStepLine& Line : Lines) Names.push_back(Line.Name);
  return Names;
}

class ToolTest : public TToolScratch {
 protected:
  // The built font, where the program looks for it.
  void PutFont() const { fs::copy_file(FontFile, Work / FontFileName, fs::copy_options::overwrite_existing); }
};

TEST_F(ToolTest, SnapshotIsTheGlassOfTheProgramsStartUp) {
  struct {
    std::string Args;
    bool FontInWorkingDirectory;
    int Frames;
    bool Image1Shown;
    const char* File;  // or standard output
  } const Cases[] = {
      {"", true, 1, true, nullptr},  // one frame by default
      {"--frames 3 --blink off -o snap.png", true, 3, false, "snap.png"},
      {"--blink=on --frames=2 --font '" + std::string(FontFile) + "'", false, 2, true, nullptr},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    fs::remove(Work / FontFileName);
    if (Case.FontInWorkingDirectory) PutFont();
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(Result.Err, "");
    if (Case.File) {
      EXPECT_EQ(Result.Out, "");
    }
    const TPicture Picture = Words(DecodePng(Case.File ? Slurp(Work / Case.File) : Result.Out));
    EXPECT_EQ(PixelsDiffering(Picture, InProcess(FontFile, Case.Frames, Case.Image1Shown)), 0);
  }
}

// The character table: every character with ink in its own cell, black on the glass, and
// nothing of the oscilloscope screen.
TEST_F(ToolTest, CharsetShowsEveryCharacterInItsCell) {
  PutFont();
  const TRun Result = Run(SnapTool, "--charset -o charset.png");
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  const TPicture Picture = Words(DecodePng(Slurp(Work / "charset.png")));
  ASSERT_EQ(Picture.size(), std::size_t(LcdWidth) * LcdHeight);
  std::vector<int> Codes;
  for (int Code = 0x20; Code <= 0x7E; ++Code) Codes.push_back(Code);
  for (int Code : {0xB0, 0xB2, 0xB4}) Codes.push_back(Code);
  int InkOutsideCells = 0, Black = 0;
  for (std::uint32_t Pixel : Picture) {
    Black += Pixel == ToArgb(clBlack);
    InkOutsideCells += Pixel != ToArgb(clBlack) && Pixel != ToArgb(LcdBackground);
  }
  EXPECT_EQ(InkOutsideCells, 0) << "pixels neither black nor background: the screen was drawn";
  int Counted = 0;
  for (std::size_t I = 0; I < Codes.size(); ++I) {
    const int Cell = I < 95 ? int(I) : 96 + int(I) - 95;
    const int Left = 8 + Cell % 16 * 19, Top = 14 + Cell / 16 * 32;
    int Ink = 0;
    for (int Y = Top; Y < Top + 9; ++Y)
      for (int X = Left; X < Left + 19; ++X) Ink += Picture[std::size_t(Y) * LcdWidth + X] == ToArgb(clBlack);
    Counted += Ink;
    if (Codes[I] == 0x20)
      EXPECT_EQ(Ink, 0) << "the space is never drawn";
    else
      EXPECT_GT(Ink, 0) << "no ink for code " << Codes[I];
  }
  EXPECT_EQ(Counted, Black) << "ink outside the characters' cells";
}

TEST_F(ToolTest, SnapshotEnlargesEveryPixelAndDrawsTheGridOnTheSeams) {
  PutFont();
  const TPicture Glass1 = InProcess(FontFile, 1, true);
  for (const int Scale : {2, 3}) {
    for (const bool Grid : {false, true}) {
      SCOPED_TRACE("scale " + std::to_string(Scale) + (Grid ? " with grid" : ""));
      const TRun Result = Run(SnapTool, "--frames 1 --scale " + std::to_string(Scale) + (Grid ? " --grid" : ""));
      ASSERT_EQ(Result.Status, 0) << Result.Err;
      const QImage Image = DecodePng(Result.Out);
      ASSERT_EQ(Image.size(), QSize(LcdWidth * Scale, LcdHeight * Scale));
      int Wrong = 0;
      std::set<QRgb> SeamColors;
      for (int Y = 0; Y < Image.height(); ++Y)
        for (int X = 0; X < Image.width(); ++X) {
          const bool Seam = Grid && ((X > 0 && X % Scale == 0) || (Y > 0 && Y % Scale == 0));
          if (Seam) {
            SeamColors.insert(Image.pixel(X, Y));
          } else {
            Wrong += Image.pixel(X, Y) != Glass1[std::size_t(Y / Scale) * LcdWidth + X / Scale];
          }
        }
      EXPECT_EQ(Wrong, 0);
      if (!Grid) continue;
      ASSERT_EQ(SeamColors.size(), 1u);
      const QColor Seam = QColor::fromRgb(*SeamColors.begin()), Background = QColor::fromRgb(ToArgb(LcdBackground));
      EXPECT_TRUE(Seam.red() < Background.red() && Seam.green() < Background.green() &&
                  Seam.blue() < Background.blue() && Seam.lightness() > 100)
          << "seams a shade darker than the glass, not " << Seam.name().toStdString();
    }
  }
}

TEST_F(ToolTest, BusTrafficOfTheStartUpIsTheProgramsWithTheDriversCounts) {
  PutFont();
  const TRun Summary = Run(BusTool, "--frames 0");
  ASSERT_EQ(Summary.Status, 0) << Summary.Err;
  const std::vector<TStepLine> Lines = ParseSummary(Summary.Out);
  ASSERT_EQ(Names(Lines), (std::vector<std::string>{"clear-0", "clear-1", "clear-2", "graticule", "caption-1",
                                                    "caption-2", "caption-3", "caption-4", "caption-5"}));
  const std::pair<long, long> Clears[] = {{9600, 2}, {9601, 1}, {9601, 1}};  // data bytes, cursor sequences
  for (int Layer = 0; Layer < 3; ++Layer) {
    EXPECT_EQ(std::make_pair(Lines[Layer].Data, Lines[Layer].Cursor), Clears[Layer]) << Lines[Layer].Name;
    EXPECT_EQ(Lines[Layer].On + Lines[Layer].Off, 0) << Lines[Layer].Name;
  }
  EXPECT_EQ(Lines[3].On, 1825);
  for (const TStepLine& Line : Lines) {
    EXPECT_EQ(Line.Off, 0) << Line.Name;
    if (Line.Name.starts_with("caption")) {
      EXPECT_GT(Line.On, 0) << Line.Name;
    }
  }

  // The trace is the program's own byte stream, and the summary shares it out whole.
  TDriverRecorder Recorder;
  Recorder.Attach();
  PowerOn();
  TScopeScreen::StartScreen(FontFile);
  TDriverRecorder::Detach();
  const TRun Trace = Run(BusTool, "--trace --frames 0");
  ASSERT_EQ(Trace.Status, 0) << Trace.Err;
  // Each step is headed by a comment line with its name, for a viewer to step to.
  std::string Bytes, Marks;
  std::istringstream TraceLines(Trace.Out);
  for (std::string Line; std::getline(TraceLines, Line);) (Line.starts_with('#') ? Marks : Bytes) += Line + '\n';
  EXPECT_EQ(Marks,
            "# clear-0\n# clear-1\n# clear-2\n# graticule\n# caption-1\n# caption-2\n"
            "# caption-3\n# caption-4\n# caption-5\n");
  EXPECT_EQ(FirstDifference(Bytes, Recorder.TraceText()), "none");
  long Data = 0, Cursor = 0;
  for (const TStepLine& Line : Lines) Data += Line.Data, Cursor += Line.Cursor;
  EXPECT_EQ(std::uint64_t(Data), Recorder.Counters.MemoryWrites);
  EXPECT_EQ(std::uint64_t(Cursor), Recorder.Counters.CursorSequences);
}

TEST_F(ToolTest, BothToolsCountTheSamePixelChangesPerFrame) {
  PutFont();
  const TRun Summary = Run(BusTool, "--frames 5");
  ASSERT_EQ(Summary.Status, 0) << Summary.Err;
  std::vector<TStepLine> Frames;
  for (const TStepLine& Line : ParseSummary(Summary.Out))
    if (Line.Name.starts_with("frame-")) Frames.push_back(Line);
  ASSERT_EQ(Names(Frames), (std::vector<std::string>{"frame-1", "frame-2", "frame-3", "frame-4", "frame-5"}));
  EXPECT_EQ(Frames[0].On, 1279);  // the whole first trace, nothing to erase
  EXPECT_EQ(Frames[0].Off, 0);

  TPicture Before = Words(DecodePng(Run(SnapTool, "--frames 0").Out));
  for (int Frame = 1; Frame <= 5; ++Frame) {
    const TPicture After = Words(DecodePng(Run(SnapTool, "--frames " + std::to_string(Frame)).Out));
    EXPECT_EQ(PixelsDiffering(Before, After), Frames[Frame - 1].On + Frames[Frame - 1].Off) << "frame " << Frame;
    Before = After;
  }
}

// The program shows its message and runs on with nothing of the start-up after the font:
// the trace alone on the glass, from phase 0.
TEST_F(ToolTest, UnreadableFontGivesTheProgramsMessageAndItsFailureState) {
  const TRun Picture = Run(SnapTool, "--frames 3 -o failed.png");
  EXPECT_EQ(Picture.Status, 3);
  EXPECT_EQ(Picture.Err, "oscfnt10.fnt: File not found.\n");
  const TPicture Shown = Words(DecodePng(Slurp(Work / "failed.png")));
  EXPECT_EQ(PixelsDiffering(Shown, InProcess(NoFont, 3, true)), 0);
  const std::set<std::uint32_t> Colors(Shown.begin(), Shown.end());
  EXPECT_EQ(Colors, (std::set<std::uint32_t>{ToArgb(LcdBackground), ToArgb(clBlack)}));

  const TRun Traffic = Run(BusTool, "--frames 2 --font no-such-font.fnt");
  EXPECT_EQ(Traffic.Status, 3);
  EXPECT_EQ(Traffic.Err, "no-such-font.fnt: File not found.\n");
  EXPECT_EQ(Names(ParseSummary(Traffic.Out)), (std::vector<std::string>{"frame-1", "frame-2"}));

  // The bus tool reads its font before it makes its output, so the output is no font.
  const TRun Same = Run(BusTool, "--font same.txt -o same.txt");
  EXPECT_EQ(Same.Status, 3);
  EXPECT_EQ(Same.Err, "same.txt: File not found.\n");
}

TEST_F(ToolTest, BadCommandLinesExitWith2AndWriteNothing) {
  PutFont();
  const struct {
    const char* Tool;
    const char* Args;
    const char* Message;
  } Cases[] = {
      {SnapTool, "--bogus", "unknown option '--bogus'"},
      {SnapTool, "picture.png", "unexpected argument 'picture.png'"},
      {SnapTool, "--frames", "--frames needs a value"},
      {SnapTool, "--frames abc", "--frames takes a whole number from 0 to 100000, not 'abc'"},
      {SnapTool, "--frames -1", "--frames takes a whole number from 0 to 100000, not '-1'"},
      {SnapTool, "--frames 100001", "--frames takes a whole number from 0 to 100000, not '100001'"},
      {SnapTool, "--frames 99999999999999999999999",
       "--frames takes a whole number from 0 to 100000, not '99999999999999999999999'"},
      {SnapTool, "--scale 0", "--scale takes a whole number from 1 to 16, not '0'"},
      {SnapTool, "--scale 17 -o big.png", "--scale takes a whole number from 1 to 16, not '17'"},
      {SnapTool, "--blink maybe", "--blink takes on or off, not 'maybe'"},
      {SnapTool, "--grid -o grid.png", "--grid needs --scale 2 or more"},
      {SnapTool, "--grid=yes --scale 2", "--grid takes no value"},
      {SnapTool, "--charset --frames 2", "--charset takes no --frames"},
      {SnapTool, "-o", "-o needs a value"},
      {BusTool, "--frames 2.5", "--frames takes a whole number from 0 to 100000, not '2.5'"},
      {BusTool, "--scale 2", "unknown option '--scale'"},
      {BusTool, "--trace=1", "--trace takes no value"},
      {BusTool, "--font= --frames 1", "--font needs a value"},
      {BusTool, "-o trace.txt --frames=", "--frames needs a value"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(Case.Tool, Case.Args);
    const std::string Tool = fs::path(Case.Tool).filename().string();
    EXPECT_EQ(Result.Status, 2);
    EXPECT_EQ(Result.Err, Tool + ": " + Case.Message + "\nTry '" + Tool + " --help'.\n");
    EXPECT_EQ(Result.Out, "");
    EXPECT_EQ(Files(), std::set<std::string>{FontFileName});
  }
}

std::string ToolName(const char* Tool) { return fs::path(Tool).filename().string(); }

TEST_F(ToolTest, HelpAndVersionInShortAndLongForm) {
  PutFont();
  for (const char* Tool : {SnapTool, BusTool, Bdf2fntTool}) {
    const std::string Name = ToolName(Tool);
    SCOPED_TRACE(Name);
    for (const char* Args : {"--help --bogus", "-h"}) {
      const TRun Help = Run(Tool, Args);
      EXPECT_EQ(Help.Status, 0);
      EXPECT_TRUE(Help.Out.starts_with("Usage: " + Name + " [OPTION]...")) << Help.Out;
      EXPECT_NE(Help.Out.find("\nExit status:\n  0  "), std::string::npos);
      EXPECT_NE(Help.Out.find("-h, --help"), std::string::npos);
      EXPECT_NE(Help.Out.find("-V, --version"), std::string::npos);
    }
    for (const char* Args : {"--version", "-V"}) {
      const TRun Version = Run(Tool, Args);
      EXPECT_EQ(Version.Status, 0);
      EXPECT_EQ(Version.Err, "");
      EXPECT_EQ(Version.Out, Name + " (Quorvane) " QUORVANE_VERSION
                                    "\n"
                                    "Copyright (C) 2026 The Quorvane developers\n"
                                    "License MIT: <https://opensource.org/licenses/MIT>.\n"
                                    "This is free software: you are free to change and redistribute it.\n"
                                    "There is NO WARRANTY, to the extent permitted by law.\n");
    }
  }
  EXPECT_EQ(Files(), std::set<std::string>{FontFileName});
}

// The shell words that make each tool write Target.
std::string WriteTo(const char* Tool, const std::string& Target) {
  if (Tool == Bdf2fntTool) return "'" + std::string(FontBdf) + "' '" + Target + "'";
  return "--frames 2 -o '" + Target + "'";
}

// "-" is standard output in every tool, and no file of that name is made.
TEST_F(ToolTest, DashIsStandardOutput) {
  PutFont();
  for (const char* Tool : {SnapTool, BusTool, Bdf2fntTool}) {
    SCOPED_TRACE(ToolName(Tool));
    const TRun Result = Run(Tool, WriteTo(Tool, "-"));
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    EXPECT_EQ(Run(Tool, WriteTo(Tool, "made")).Out, "");
    EXPECT_EQ(Result.Out, Slurp(Work / "made"));
    fs::remove(Work / "made");
    EXPECT_EQ(Files(), std::set<std::string>{FontFileName});
  }
}

// Output that fails is never partly written: the tool exits with 1, names the path and the
// reason, removes its temporary file and leaves whatever was at the target as it was.
TEST_F(ToolTest, FailedOutputLeavesEverythingAsItWas) {
  PutFont();
  const bool Root = ::geteuid() == 0;  // root may write where others may not
  struct {
    const char* Name;
    std::string Target;  // relative to the working directory, or absolute
    std::function<void(const fs::path&)> Prepare;
    std::string Reason;
    const char* Limit = "";  // shell words before the tool
  } const Cases[] = {
      {"a folder", "fonts", [](const fs::path& P) { fs::create_directory(P); }, "Is a directory (EISDIR)"},
      {"a folder in a missing folder", "missing/out", {}, "No such file or directory (ENOENT)"},
      // Through a link of our own, so that a tool that deletes its target can harm only the link.
      {"a full device", "full", [](const fs::path& P) { fs::create_symlink("/dev/full", P); },
       "No space left on device (ENOSPC)"},
      {"a full disk, over an earlier file", "earlier", [](const fs::path& P) { std::ofstream(P) << "earlier\n"; },
       "File too large (EFBIG)",
       "trap '' XFSZ; ulimit -f 1;"},  // the file-size limit fails writes past 1 KiB as a full disk does
      {"a read-only file", "locked",
       [](const fs::path& P) {
         std::ofstream(P) << "locked\n";
         fs::permissions(P, fs::perms::owner_read);
       },
       "Permission denied (EACCES)"},
      {"a read-only folder", "shut/out",
       [](const fs::path& P) {
         fs::create_directory(P.parent_path());
         fs::permissions(P.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
       },
       "Permission denied (EACCES)"},
  };
  for (const char* Tool : {SnapTool, BusTool, Bdf2fntTool}) {
    for (const auto& Case : Cases) {
      const std::string Name = ToolName(Tool);
      SCOPED_TRACE(Name + " writing " + Case.Name);
      if (Root && Case.Reason == "Permission denied (EACCES)") continue;
      const fs::path Target = Work / Case.Target;
      if (Case.Prepare) Case.Prepare(Target);
      const auto Before = fs::symlink_status(Target);
      const std::string Content = fs::is_regular_file(Before) ? Slurp(Target) : "";
      const auto Listing = Files();

      const TRun Result = Shell(std::string(Case.Limit) + " '" + Tool + "' " + WriteTo(Tool, Case.Target));
      EXPECT_EQ(Result.Status, 1);
      EXPECT_EQ(Result.Err, Name + ": cannot write " + Case.Target + ": " + Case.Reason + "\n");
      EXPECT_EQ(fs::symlink_status(Target).type(), Before.type());
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/full")));
      if (fs::is_regular_file(Before)) {
        EXPECT_EQ(Slurp(Target), Content);
      }
      EXPECT_EQ(Files(), Listing) << "a temporary file was left";
      if (fs::exists(Target.parent_path())) fs::permissions(Target.parent_path(), fs::perms::owner_all);
      fs::remove_all(Work / *fs::path(Case.Target).begin());
    }
  }
}

// A good run replaces an earlier file whole and keeps its mode.
TEST_F(ToolTest, SuccessfulOutputReplacesTheEarlierFile) {
  PutFont();
  for (const char* Tool : {SnapTool, BusTool, Bdf2fntTool}) {
    SCOPED_TRACE(ToolName(Tool));
    std::ofstream(Work / "out") << std::string(100000, 'x');
    fs::permissions(Work / "out", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const TRun Written = Run(Tool, WriteTo(Tool, "out"));
    const TRun Shown = Run(Tool, WriteTo(Tool, "-"));
    EXPECT_EQ(Written.Status, 0) << Written.Err;
    EXPECT_EQ(Slurp(Work / "out"), Shown.Out);
    EXPECT_EQ(fs::status(Work / "out").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Files(), (std::set<std::string>{FontFileName, "out"}));
  }
}

// Opening the font never waits: a named pipe without a writer is an empty file. The wait is
// bounded so that a regression fails instead of hanging.
TEST(ReadFileBlockTest, NamedPipeWithoutWriterReadsAsEmpty) {
  const TScratchFolder Scratch("fifo");
  const fs::path Pipe = Scratch / "font.fnt";
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  static std::uint8_t Buffer[2038];
  auto Read = std::async(std::launch::async, [&] { return ReadFileBlock(Pipe.c_str(), Buffer, sizeof Buffer); });
  const bool Done = Read.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  if (!Done) {
    // Let the stuck open go on: a writer comes and leaves at once.
    const int Writer = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (Writer >= 0) ::close(Writer);
  }
  EXPECT_TRUE(Done) << "opening a named pipe waits for a writer";
  EXPECT_EQ(Read.get(), 0u);
  // A device is read as a file of one whole block.
  EXPECT_EQ(ReadFileBlock("/dev/zero", Buffer, sizeof Buffer), sizeof Buffer);
}

// The tools run with a pipe as the font, warn of it and of any file without our signature,
// and say nothing of our own font.
TEST_F(ToolTest, FontWithoutOurSignatureIsWarnedOf) {
  ASSERT_EQ(::mkfifo((Work / "pipe.fnt").c_str(), 0600), 0);
  std::ofstream(Work / "other.fnt") << "OTHER1 not our font";
  const std::string Warning =
      ": warning: not a font file made by bdf2fnt (it lacks the signature QVFNT1); "
      "the screen may show no text\n";
  for (const char* Tool : {SnapTool, BusTool}) {
    SCOPED_TRACE(ToolName(Tool));
    for (const std::string& FontPath : {std::string("pipe.fnt"), std::string("other.fnt"), std::string("/dev/zero")}) {
      // timeout ends a tool that hangs, with status 124.
      const TRun Result = Shell("timeout 60 '" + std::string(Tool) + "' --font " + FontPath + " -o out");
      EXPECT_EQ(Result.Status, 0) << FontPath;
      EXPECT_EQ(Result.Err, FontPath + Warning);
    }
    const TRun Ours = Run(Tool, "--font '" + std::string(FontFile) + "' -o out");
    EXPECT_EQ(Ours.Status, 0);
    EXPECT_EQ(Ours.Err, "");
  }
}

// A long run shows its progress on a terminal and says nothing when standard error is not one.
// The run is made long by its reader, not by the machine's speed: the reader takes the
// start-up and some frames, then pauses two seconds, while the trace's frames fill the pipe.
TEST_F(ToolTest, ProgressOnlyOnATerminal) {
  PutFont();
  constexpr long Frames = 200;  // 150 kB of start-up, then about 1.4 MB of frames
  const std::string N = std::to_string(Frames);
  const std::string Slow = "'" + std::string(BusTool) + "' --trace --frames " + N +
                           " | (head -c 400000 >/dev/null; sleep 2; cat >/dev/null)";
  const TRun Quiet = Shell(Slow);
  EXPECT_EQ(Quiet.Status, 0);
  EXPECT_EQ(Quiet.Err, "");
  // script(1) gives the tool a terminal as standard error; its output is what the terminal showed.
  const TRun Shown = Run("script", "-qec \"" + Slow + "\" /dev/null");
  EXPECT_EQ(Shown.Status, 0) << Shown.Err;
  EXPECT_NE(Shown.Out.find("\rquorvane-bus: frame "), std::string::npos) << Shown.Out;
  EXPECT_TRUE(Shown.Out.ends_with("\rquorvane-bus: frame " + N + " of " + N + "\r\n")) << Shown.Out;
}

}  // namespace
