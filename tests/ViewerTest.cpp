// quorvane-view's window in-process, on Qt's offscreen platform: stepping both ways, going to
// a cycle or step, who drew a pixel, the bus pane, zoom and the screen's room, the status,
// live input through a pipe, a malformed line, saving the glass, and the memory bound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "bus/Replayer.h"
#include "core/glass/HeadlessGlass.h"
#include "quorvane/version.h"
#include "tests/support/Density.h"
#include "tests/support/Rest.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/ToolPaths.h"
#include "tools/viewer/Viewer.h"

namespace {

// Two steps and an end mark. Step 1 fills the first byte of row 0 of layer 0; step 2 puts
// the cursor on address 9641 (layer 1, row 1, byte 1) and turns on its leftmost pixel.
constexpr const char* TwoSteps =
    "# step 1\n"
    "C 46\nD 00\nD 00\nC 42\nD FF\n"
    "# step 2\n"
    "C 46\nD A9\nD 25\nC 42\nD 80\n"
    "# end\n";

// The same trace replayed onto a glass without a window, as quorvane-snap --replay does.
// Every line of trace text fed through Replayer, as quorvane-snap --replay feeds a file.
void FeedTrace(TBusReplayer& Replayer, const std::string& Trace) {
  std::size_t Start = 0;
  while (Start < Trace.size()) {
    std::size_t End = Trace.find('\n', Start);
    if (End == std::string::npos) End = Trace.size();
    Replayer.Feed(ParseTraceLine(std::string_view(Trace).substr(Start, End - Start)));
    Start = End + 1;
  }
}

std::vector<std::uint32_t> HeadlessPicture(const std::string& Trace) {
  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TBusReplayer Replayer(Chip);
  FeedTrace(Replayer, Trace);
  std::vector<std::uint32_t> Out(std::size_t(LcdWidth) * LcdHeight);
  Lcd.Compose(Out.data());
  return Out;
}

constexpr std::uint32_t BackgroundArgb = ToArgb(LcdBackground);
constexpr std::uint32_t BlackArgb = ToArgb(clBlack);
constexpr std::uint32_t GreyArgb = ToArgb(GreyOn);

// Room for any zoom: the offscreen screen is small.
TRect LargeRoom() { return {0, 0, 1 << 15, 1 << 15}; }

class Viewer : public ::testing::Test {
 protected:
  Viewer() {
    Form.ScreenRoom = LargeRoom;
    Form.TellNotSaved = [this](const std::string& Words) { Told.push_back(Words); };
    Form.LoadDescription(TViewerForm::Description);
  }

  // The bus pane's line for each cycle, gone to, ends as given.
  void ExpectPaneLines(const std::vector<std::pair<std::uint64_t, std::string>>& Lines) {
    Form.SetZoom(2);
    if (!Form.BusShown()) Key(Qt::Key_B);
    for (const auto& [Cycle, Text] : Lines) {
      Form.GoTo(Cycle);
      Form.Refresh();
      const std::string Shown = Form.Bus().Items()[std::size_t(Form.Bus().ItemIndex())];
      EXPECT_TRUE(Shown.ends_with(Text)) << "cycle " << Cycle << ": " << Shown;
    }
  }
  // Ctrl+G answered with each case in turn: where playback then stands, paused, and what the
  // status ends with, when something is said.
  struct TGoTo {
    std::string Answer;
    std::uint64_t Replayed;
    std::string Said;
  };
  void ExpectGoTos(const std::vector<TGoTo>& Cases) {
    std::string Answer;
    Form.AskGoTo = [&] { return Answer; };
    for (const TGoTo& Case : Cases) {
      SCOPED_TRACE(Case.Answer);
      Answer = Case.Answer;
      Key(Qt::Key_G, Qt::ControlModifier);
      EXPECT_EQ(Form.Replayed(), Case.Replayed);
      EXPECT_FALSE(Form.Playing());
      if (!Case.Said.empty()) {
        EXPECT_TRUE(Form.StatusText().ends_with(" | " + Case.Said)) << Form.StatusText();
      }
    }
  }
  // Playback under the program's profile, for the tests of what it showed before the whole controller.
  void Program() { Form.SetController({TControllerProfile::Program}); }
  void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Form.GlassPanel->Widget(), K, Modifiers);
  }
  std::uint32_t GlassAt(int X, int Y) { return Form.Composed()[std::size_t(Y) * LcdWidth + X]; }
  // The status line as the window shows it, once it has caught up.
  std::string ShownStatus() {
    SpinUntil([&] { return Form.Status().Text() == Form.StatusText(); });
    return Form.Status().Text();
  }
  // The glass as drawn on the screen, in device pixels, without its bevel: grabbing paints it
  // at once, whatever repaint is still due.
  QImage Drawn() {
    Form.Composed();  // the glass painted for the position
    return Form.GlassPanel->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  TViewerForm Form;
  std::vector<std::string> Told;  // what Ctrl+S's message boxes said
};

}  // namespace

// Right, Shift+Right, Home and End move through the trace; Home gives a fresh glass.
TEST_F(Viewer, StepsByCycleByMarkStartsAgainAndGoesToTheEnd) {
  Program();  // the program's profile: pictures and words as before the whole controller
  Form.Feed(TwoSteps);
  Form.EndOfInput();
  EXPECT_EQ(Form.Total(), 10u);
  EXPECT_EQ(Form.Replayed(), 10u) << "without --rate a trace plays to its end at once";
  EXPECT_EQ(GlassAt(8, 1), GreyArgb);

  Key(Qt::Key_Home);
  EXPECT_EQ(Form.Replayed(), 0u);
  EXPECT_FALSE(Form.Playing());
  EXPECT_EQ(GlassAt(0, 0), BackgroundArgb);
  EXPECT_EQ(Form.Layer0Image->Picture(), nullptr) << "Home must give a fresh glass";

  struct TStep {
    Qt::KeyboardModifiers Modifiers;
    std::uint64_t Replayed;
    std::uint32_t Pixel00, Pixel81;
  };
  const TStep Steps[] = {
      {Qt::NoModifier, 1, BackgroundArgb, BackgroundArgb},  // C 46
      {Qt::ShiftModifier, 5, BlackArgb, BackgroundArgb},    // to "# step 2": the byte written
      {Qt::NoModifier, 6, BlackArgb, BackgroundArgb},       // C 46
      {Qt::ShiftModifier, 10, BlackArgb, GreyArgb},         // to "# end"
      {Qt::ShiftModifier, 10, BlackArgb, GreyArgb},         // no mark left: stays at the end
  };
  for (const TStep& S : Steps) {
    Key(Qt::Key_Right, S.Modifiers);
    EXPECT_EQ(Form.Replayed(), S.Replayed);
    EXPECT_EQ(GlassAt(0, 0), S.Pixel00) << "after reaching cycle " << S.Replayed;
    EXPECT_EQ(GlassAt(8, 1), S.Pixel81) << "after reaching cycle " << S.Replayed;
  }
  Key(Qt::Key_Home);
  Key(Qt::Key_End);
  EXPECT_EQ(Form.Replayed(), 10u);
  EXPECT_EQ(Form.Composed(), HeadlessPicture(TwoSteps));

  // Space plays from where it stands; Home first.
  Key(Qt::Key_Home);
  Key(Qt::Key_Space);
  EXPECT_TRUE(Form.Playing());
  EXPECT_EQ(Form.Replayed(), 10u);
}

// The status line: cycles, play state, last command, cursor, ignored commands, the last mark,
// the pointer and the layers on under it.
TEST_F(Viewer, StatusLineTellsWhereThePlaybackStands) {
  Program();  // the program's profile: pictures and words as before the whole controller
  Form.Feed(TwoSteps);
  EXPECT_EQ(ShownStatus(),
            "10 of 10 cycles, waiting for input | last C 42 MWRITE | cursor address 25AA (layer 1, x 16-23, y 1)"
            " | ignored 0 | # end | zoom 1, all at once");
  Key(Qt::Key_Home);
  EXPECT_EQ(ShownStatus(),
            "0 of 10 cycles, paused | last command: none | cursor address 0000 (layer 0, x 0-7, y 0) | ignored 0"
            " | # step 1"
            " | zoom 1, all at once");

  // Ignored commands, and a cursor past the last layer.
  Form.Feed("C 40\nD 12\nC 5C\nC 46\nD 30\nD 75\nC 42\nD FF\n");
  Form.EndOfInput();
  Key(Qt::Key_End);
  EXPECT_EQ(Form.StatusText(),
            "18 of 18 cycles, paused | last C 42 MWRITE | cursor address 7531, shown nowhere | ignored 2 | # end"
            " | zoom 1, all at once");

  // The pointer: at zoom 3, the glass pixel (8, 1) has only layer 1 on, written by cycle 10
  // in step 2; (0, 0) only layer 0, by cycle 5 in step 1; (300, 200) nothing.
  Form.SetZoom(3);
  Form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  QWidget* Glass = Form.GlassPanel->Widget();
  QTest::mouseMove(Glass, QPoint(1 + 8 * 3 + 1, 1 + 1 * 3 + 2));
  EXPECT_NE(ShownStatus().find("\n(8, 1) layer 0 off, address 0029 bit 7, never written"
                               " | layer 1 on, address 25A9 bit 7, cycle 10 in # step 2"
                               " | layer 2 off, address 4B29 bit 7, never written"),
            std::string::npos)
      << Form.StatusText();
  QTest::mouseMove(Glass, QPoint(1 + 0, 1 + 0));
  EXPECT_NE(ShownStatus().find("\n(0, 0) layer 0 on, address 0000 bit 7, cycle 5 in # step 1 | layer 1 off"),
            std::string::npos)
      << Form.StatusText();
  QTest::mouseMove(Glass, QPoint(1 + 300 * 3, 1 + 200 * 3));
  EXPECT_NE(ShownStatus().find("\n(300, 200) never written"), std::string::npos) << Form.StatusText();
  Form.Close();
}

// Ctrl++ and Ctrl+- zoom from 1 to 16 and no further; the window follows; G draws seams.
TEST_F(Viewer, ZoomsBetweenOneAndSixteen) {
  // Just the glass, the timeline and the status below them, also before any zoom was set.
  const auto Stacked = [&] {
    return Form.GlassPanel->FitHeight() + TTimeline::PreferredHeight + Form.Status().Height();
  };
  EXPECT_EQ(Form.ClientHeight(), Stacked());
  EXPECT_EQ(Form.ClientWidth(), Form.GlassPanel->FitWidth()) << "the window is as wide as its glass";
  Form.SetZoom(1);
  Key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 1);
  for (int I = 0; I < 20; ++I) Key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 16);
  EXPECT_EQ(Form.GlassPanel->FitWidth(), 2 + 320 * 16);
  EXPECT_EQ(Form.ClientWidth(), Form.GlassPanel->FitWidth());
  EXPECT_EQ(Form.ClientHeight(), Stacked());
  for (int I = 0; I < 20; ++I) Key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 1);
  Key(Qt::Key_Equal, Qt::ControlModifier);  // the "+" key without Shift
  EXPECT_EQ(Form.Zoom(), 2);
  Key(Qt::Key_Plus);  // without Ctrl: the rate, not the zoom
  EXPECT_EQ(Form.Zoom(), 2);
}

// At zoom 3 every glass pixel is a sharp 3 x 3 square of its colour, inside the bevel; with the
// grid, the first row and column of each square but the outer ones are the seam colour.
TEST_F(Viewer, ZoomedPixelsAreSharpSquares) {
  if (Form.GlassPanel->Widget()->devicePixelRatioF() != 1.0) GTEST_SKIP() << "counts device pixels at ratio 1";
  Form.Feed(TwoSteps);
  Form.Feed("C 46\nD 29\nD 00\nC 42\nD 40\n");  // one lone pixel: (9, 1) of layer 0
  Form.SetZoom(3);
  Form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  const std::vector<std::uint32_t> Composed = Form.Composed();
  const std::uint32_t Seam = 0xFF000000u | qRgb(193 * 7 / 8, 231 * 7 / 8, 65 * 7 / 8);
  for (const bool Grid : {false, true}) {
    if (Grid) Key(Qt::Key_G);
    const QImage Shot = Drawn();
    ASSERT_EQ(Shot.size(), QSize(2 + 960, 2 + 720));
    int Wrong = 0;
    for (int Y = 0; Y < 720; ++Y)
      for (int X = 0; X < 960; ++X) {
        const bool OnSeam = Grid && ((X > 0 && X % 3 == 0) || (Y > 0 && Y % 3 == 0));
        const std::uint32_t Want = OnSeam ? Seam : Composed[std::size_t(Y / 3) * LcdWidth + X / 3];
        if (Shot.pixel(1 + X, 1 + Y) != Want && ++Wrong <= 3)
          ADD_FAILURE() << "grid " << Grid << ": device pixel (" << X << ", " << Y << ") is " << std::hex
                        << Shot.pixel(1 + X, 1 + Y) << ", expected " << Want;
      }
    EXPECT_EQ(Wrong, 0);
  }
  // The lone pixel and its neighbours, without the grid.
  Key(Qt::Key_G);
  const QImage Shot = Drawn();
  for (int Y = 3; Y < 6; ++Y)
    for (int X = 27; X < 30; ++X) EXPECT_EQ(Shot.pixel(1 + X, 1 + Y), BlackArgb) << X << ", " << Y;
  EXPECT_EQ(Shot.pixel(1 + 30, 1 + 4), BackgroundArgb);
  EXPECT_EQ(Shot.pixel(1 + 28, 1 + 6), BackgroundArgb);
  // The one-pixel lowered bevel: dark above and left, light below and right.
  const QRgb Top = Shot.pixel(100, 0), Bottom = Shot.pixel(100, Shot.height() - 1);
  EXPECT_EQ(Shot.pixel(0, 100), Top);
  EXPECT_EQ(Shot.pixel(Shot.width() - 1, 100), Bottom);
  EXPECT_LT(qGray(Top), qGray(Bottom));
  Form.Close();
}

// A malformed line stops the reading there: its number and reason lead the status line,
// the cycles before it play, and the window still answers its keys.
TEST_F(Viewer, MalformedLineStopsPlaybackThere) {
  Form.Feed("C 46\nD 00\n# fine so far\nD 00\nC 42\nD F");
  Form.Feed("F\nC 4G\nD 00\n");
  Form.Feed("C 42\n");
  EXPECT_EQ(Form.Total(), 5u);
  EXPECT_EQ(Form.Replayed(), 5u);
  EXPECT_TRUE(Form.InputEnded());
  EXPECT_EQ(ShownStatus().rfind("7: expected exactly two hexadecimal digits: 'C 4G' | 5 of 5 cycles, at the end", 0),
            0u)
      << Form.StatusText();
  EXPECT_EQ(GlassAt(7, 0), BlackArgb);
  Form.EndOfInput();
  Key(Qt::Key_Home);
  Key(Qt::Key_Right);
  Key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(Form.Replayed(), 1u);
  EXPECT_EQ(Form.Zoom(), 2);
}

// Lines that are too long or hold a NUL are refused as quorvane-snap --replay refuses them;
// a last line without its newline counts.
TEST_F(Viewer, ReadsLinesAsTheReplayDoes) {
  Form.Feed("C 46\n# " + std::string(5000, 'x') + "\nD 01");
  EXPECT_EQ(Form.Total(), 1u);
  Form.EndOfInput();
  EXPECT_EQ(Form.Total(), 2u) << "the last line, without a newline, was not taken";
  EXPECT_EQ(Form.Playback().Decoder().CursorAddr, 1u);

  TViewerForm Other;
  Other.ScreenRoom = LargeRoom;
  Other.LoadDescription(TViewerForm::Description);
  Other.Feed("D " + std::string(5000, '0') + "\n");
  EXPECT_EQ(Other.StatusText().rfind("1: line longer than 4096 characters", 0), 0u) << Other.StatusText();
  TViewerForm Third;
  Third.ScreenRoom = LargeRoom;
  Third.LoadDescription(TViewerForm::Description);
  Third.Feed(std::string("C 46\nD \0 1\n", 11));
  EXPECT_EQ(Third.StatusText().rfind("2: a NUL character in the line", 0), 0u) << Third.StatusText();
}

// Live: cycles written into a pipe show up while the writer goes on; at its end the window
// stays.
TEST_F(Viewer, FollowsAPipeLive) {
  int Ends[2];
  ASSERT_EQ(::pipe(Ends), 0);
  Form.Listen(Ends[0]);
  Form.Show();
  auto Write = [&](const std::string& Text) {
    ASSERT_EQ(::write(Ends[1], Text.data(), Text.size()), ssize_t(Text.size()));
  };
  Write("C 46\nD 00\nD 00\nC 42\nD 8");  // the last line still open
  EXPECT_TRUE(SpinUntil([&] { return Form.Replayed() == 4; }));
  EXPECT_EQ(GlassAt(0, 0), BackgroundArgb);
  Write("0\n");
  EXPECT_TRUE(SpinUntil([&] { return Form.Replayed() == 5; }));
  EXPECT_EQ(GlassAt(0, 0), BlackArgb);
  EXPECT_FALSE(Form.InputEnded());
  EXPECT_NE(ShownStatus().find("5 of 5 cycles, waiting for input"), std::string::npos);
  ::close(Ends[1]);
  EXPECT_TRUE(SpinUntil([&] { return Form.InputEnded(); }));
  EXPECT_TRUE(Form.Visible());
  EXPECT_NE(ShownStatus().find("5 of 5 cycles, at the end"), std::string::npos);
  Form.Close();
}

// --rate: never ahead of the rate by more than one batch, by the time this test observes;
// reaches the end.
TEST_F(Viewer, PlaysAtTheRate) {
  std::string Trace;
  for (int I = 0; I < 60; ++I) Trace += "D 00\n";
  const auto Start = std::chrono::steady_clock::now();
  Form.SetRate(200);
  Form.Feed(Trace);
  EXPECT_LT(Form.Replayed(), 60u) << "played all at once";
  bool Ahead = false;
  ASSERT_TRUE(SpinUntil([&] {
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    if (double(Form.Replayed()) > 200 * Seconds + 1) Ahead = true;
    return Form.Replayed() == 60;
  }));
  EXPECT_FALSE(Ahead);
  Key(Qt::Key_Home);
  Key(Qt::Key_Space);
  EXPECT_LT(Form.Replayed(), 60u);
  Key(Qt::Key_Space);
  const std::uint64_t Paused = Form.Replayed();
  QTest::qWait(100);
  EXPECT_EQ(Form.Replayed(), Paused) << "played on while paused";
}

// Ctrl+S: the glass at 1:1, the picture of a headless replay, written completely or not at all.
TEST_F(Viewer, SavesTheGlassAsTheReplayWouldWriteIt) {
  QTemporaryDir Dir;
  Form.Feed(TwoSteps);
  Form.SetZoom(4);
  const std::string Path = QDir(Dir.path()).filePath("glass.png").toStdString();
  std::string Asked;
  Form.AskSaveName = [&](const std::string& Suggested) {
    Asked = Suggested;
    return Path;
  };
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Asked, "glass.png") << "standard input suggests glass.png";
  QImage Saved(QString::fromStdString(Path));
  ASSERT_EQ(Saved.size(), QSize(320, 240));
  const std::vector<std::uint32_t> Want = HeadlessPicture(TwoSteps);
  int Wrong = 0;
  for (int Y = 0; Y < 240; ++Y)
    for (int X = 0; X < 320; ++X) Wrong += Saved.pixel(X, Y) != Want[std::size_t(Y) * 320 + X];
  EXPECT_EQ(Wrong, 0);
  EXPECT_NE(ShownStatus().find("saved " + Path), std::string::npos);

  // Into a folder that does not exist: nothing written, the reason shown.
  const std::string Missing = QDir(Dir.path()).filePath("no/such.png").toStdString();
  Form.AskSaveName = [&](const std::string&) { return Missing; };
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(ShownStatus().find("not saved: "), std::string::npos) << Form.StatusText();
  EXPECT_EQ(QDir(Dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"glass.png"});
  // Cancelled: nothing happens.
  Form.AskSaveName = [](const std::string&) { return std::string(); };
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(Form.StatusText().find("saved"), std::string::npos);

  // Never over the trace shown, named directly or through a link: it stays as it was.
  const std::string Shown = QDir(Dir.path()).filePath("shown.trace").toStdString();
  const std::string Link = QDir(Dir.path()).filePath("link.png").toStdString();
  std::ofstream(Shown) << TwoSteps;
  ASSERT_EQ(::symlink(Shown.c_str(), Link.c_str()), 0);
  Form.SetSource(Shown);
  for (const std::string& Where : {Shown, Link}) {
    Form.AskSaveName = [&](const std::string&) { return Where; };
    Key(Qt::Key_S, Qt::ControlModifier);
    const std::string Refused = "not saved: " + Where + " is the input " + Shown + ": the same file";
    EXPECT_NE(ShownStatus().find(Refused), std::string::npos) << Form.StatusText();
  }
  std::ifstream Kept(Shown);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Kept), {}), TwoSteps);
  Form.SetSource("-");

  // A name that is not UTF-8 is saved under its own bytes, as every output of the tools is.
  const std::string Latin1 = QFile::encodeName(Dir.path()).toStdString() + "/gr\xfcn.png";
  Form.AskSaveName = [&](const std::string&) { return Latin1; };
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(::access(Latin1.c_str(), F_OK), 0);
  EXPECT_EQ(Told.size(), 3u) << "a message box for each save refused or failed: a missing folder, the input twice";
}

// Ctrl+S onto anything that is not a regular file nor a new name is refused at once, with a
// message box: a named pipe (opening it would hold the window until a reader came; here a
// reader waits, so that writing it cannot hang the test), a device, a folder, and a link to a
// named pipe. Each stays as it was.
TEST_F(Viewer, SaveRefusesWhatIsNotARegularFile) {
  QTemporaryDir Dir;
  Form.Feed(TwoSteps);
  const std::string Pipe = QDir(Dir.path()).filePath("pipe").toStdString();
  const std::string Link = QDir(Dir.path()).filePath("pipe.png").toStdString();
  ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(Pipe.c_str(), Link.c_str()), 0);
  const int Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(Reader, 0);
  struct TCase {
    std::string Path, Kind;
  };
  const TCase Cases[] = {
      {Pipe, "a named pipe, a device or a socket"},
      {Link, "a named pipe, a device or a socket"},
      {"/dev/null", "a named pipe, a device or a socket"},
      {Dir.path().toStdString(), "a folder"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Path);
    Told.clear();
    Form.AskSaveName = [&](const std::string&) { return Case.Path; };
    Key(Qt::Key_S, Qt::ControlModifier);
    const std::string Why = Case.Path + " is not a regular file (" + Case.Kind +
                            "): a picture goes to a regular file or a new name; nothing was written";
    EXPECT_EQ(Told, std::vector<std::string>{Why});
    EXPECT_NE(Form.StatusText().find("not saved: " + Why), std::string::npos) << Form.StatusText();
  }
  char Byte = 0;
  EXPECT_LE(::read(Reader, &Byte, 1), 0) << "the pipe was written";
  ::close(Reader);
  struct stat Info {};
  ASSERT_EQ(::lstat(Pipe.c_str(), &Info), 0);
  EXPECT_TRUE(S_ISFIFO(Info.st_mode));
}

TEST_F(Viewer, TitleNamesTheTrace) {
  Form.SetSource("/some/where/boot.trace");
  EXPECT_EQ(Form.Caption(), "Quorvane viewer - boot.trace");
  Form.SetSource("-");
  EXPECT_EQ(Form.Caption(), "Quorvane viewer - standard input");
}

// Every LCD pixel is a square of the zoom times the device-pixel ratio rounded, whatever sets
// the ratio (the screen's density, or a factor set by hand), and the window fits it exactly.
TEST_F(Viewer, DensityTimesZoomDrawsSquareBlocks) {
  // The density and the factor set by hand, each rounded (see tests/Density.h).
  const int N = ExpectedDeviceRatio();
  EXPECT_EQ(Form.GlassPanel->Widget()->devicePixelRatioF(), N);
  Form.Feed(TwoSteps);
  for (const int Zoom : {1, 3}) {
    SCOPED_TRACE("zoom " + std::to_string(Zoom));
    Form.SetZoom(Zoom);
    const int Block = Zoom * N;
    EXPECT_EQ(Form.GlassPanel->DeviceZoom(), Block);
    EXPECT_EQ(Form.GlassPanel->FitWidth(), 2 + 320 * Zoom);
    EXPECT_EQ(Form.ClientWidth() * N, (2 + 320 * Zoom) * Block / Zoom) << "the window is as wide as the glass";
    Form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
    const QImage Shot = Drawn();
    ASSERT_EQ(Shot.size(), QSize((2 + 320 * Zoom) * N, (2 + 240 * Zoom) * N));
    // Row 0 of layer 0 (x 0 to 7) black, (8, 1) of layer 1 grey, the rest the background; a
    // bevel N device pixels wide around it.
    const std::vector<std::uint32_t> Composed = Form.Composed();
    int Wrong = 0;
    for (int Y = 0; Y < 240 * Block; ++Y)
      for (int X = 0; X < 320 * Block; ++X)
        if (Shot.pixel(N + X, N + Y) != Composed[std::size_t(Y / Block) * LcdWidth + X / Block] && Wrong++ < 3)
          ADD_FAILURE() << "device pixel (" << X << ", " << Y << ")";
    EXPECT_EQ(Wrong, 0);
    EXPECT_EQ(Composed[0], BlackArgb);
    EXPECT_EQ(Composed[LcdWidth + 8], GreyArgb);
  }
  Form.Close();
}

// ---------------------------------------------------------------------------------------
// Debugging: who drew a pixel, back in time, go to, the bus pane, the history's bound

namespace {

// A trace's cycles, each with its line.
struct TCycleList {
  std::vector<std::pair<TBusCycle, std::uint8_t>> Cycles;
  std::string Text;
  std::size_t Limit = ~std::size_t(0);  // cycles past it are left out
  void Add(TBusCycle Cycle, std::uint8_t Byte) {
    if (Cycles.size() == Limit) return;
    Cycles.emplace_back(Cycle, Byte);
    Text += TraceCycleText(Cycle, Byte) + "\n";
  }
  void Command(std::uint8_t Byte) { Add(TBusCycle::Command, Byte); }
  void Data(std::uint8_t Byte) { Add(TBusCycle::Data, Byte); }
  void Mark(const std::string& Comment) { Text += "# " + Comment + "\n"; }
  void Cursor(std::uint16_t Address) {
    Command(CSRW);
    Data(std::uint8_t(Address));
    Data(std::uint8_t(Address >> 8));
  }
};

// A glass that notes, for every display-memory byte painted, the replayer's count of cycles
// then: which cycle wrote it last, as the replay tells it.
class TWriterRecorder final : public TLcdGlass {
 public:
  explicit TWriterRecorder(const TBusReplayer& Replayer) : Replayer(Replayer) {}
  TPixelSurface& Surface(TLayerSurface Which) override { return Inner.Surface(Which); }
  TColor PanelColor() const override { return Inner.PanelColor(); }
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override {
    const std::uint8_t Layer = Which == TLayerSurface::Image3 ? 0 : Which == TLayerSurface::Image2 ? 1 : 2;
    Last[std::uint16_t(AddressOf(Layer, X, Y))] = Replayer.Cycles();
    Inner.PaintByte(Which, X, Y, Bits, On);
  }
  const TBusReplayer& Replayer;
  THeadlessGlass Inner;
  std::map<std::uint16_t, std::uint64_t> Last;
};

// The first Count cycles replayed onto a glass without a window: the picture, and who wrote
// each byte.
struct TReplayed {
  std::vector<std::uint32_t> Picture;
  std::map<std::uint16_t, std::uint64_t> Writers;
};
TReplayed ReplayCycles(const TCycleList& List, std::size_t Count) {
  TController Chip;
  TBusReplayer Replayer(Chip);
  TWriterRecorder Recorder(Replayer);
  Chip.SetGlass(&Recorder);
  for (std::size_t I = 0; I < Count; ++I) Replayer.Feed(List.Cycles[I].first, List.Cycles[I].second);
  TReplayed Out{std::vector<std::uint32_t>(std::size_t(LcdWidth) * LcdHeight), std::move(Recorder.Last)};
  Recorder.Inner.Compose(Out.Picture.data(), true, TGlassLook::Layers);  // as the viewer shows a user's bytes
  return Out;
}

// Cycles of every kind from a seeded generator: cursor sequences anywhere in the 16-bit
// space, memory writes of any length, ignored commands with data, marks now and then.
TCycleList RandomCycles(std::size_t Count, unsigned Seed) {
  std::mt19937 Random(Seed);
  TCycleList List;
  List.Limit = Count;
  for (unsigned Op = 0; List.Cycles.size() < Count; ++Op) {
    const unsigned Kind = Random() % 16;
    if (Op % 4 == 0) List.Mark("step " + std::to_string(List.Cycles.size()));
    if (Kind < 3) {
      List.Cursor(std::uint16_t(Random() % (Kind == 0 ? 65536 : MemoryBytes)));
    } else if (Kind == 3) {
      List.Command(std::uint8_t(0x50 + Random() % 16));
      List.Data(std::uint8_t(Random()));
    } else {
      List.Command(MWRITE);
      for (unsigned I = Random() % 64; I > 0; --I) List.Data(std::uint8_t(Random()));
    }
  }
  return List;
}

// The process's resident memory now and at its peak, in bytes.
struct TResident {
  std::uint64_t Now = 0, Peak = 0;
};
TResident Resident() {
  std::ifstream Status("/proc/self/status");
  TResident R;
  for (std::string Line; std::getline(Status, Line);) {
    unsigned long long KiB = 0;
    if (std::sscanf(Line.c_str(), "VmRSS: %llu kB", &KiB) == 1) R.Now = KiB * 1024;
    if (std::sscanf(Line.c_str(), "VmHWM: %llu kB", &KiB) == 1) R.Peak = KiB * 1024;
  }
  return R;
}
// Starts the peak over from the memory resident now, where the kernel allows it.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace

// The cycle the status names for a pixel, and where a click goes, is the last one that
// wrote the pixel's byte in a replay; for a table of traces.
TEST_F(Viewer, NamesTheCycleThatLastWroteAPixelsByte) {
  struct TCase {
    const char* Name;
    std::function<void(TCycleList&)> Make;
  };
  const TCase Cases[] = {
      {"a byte written over",
       [](TCycleList& L) {
         L.Mark("first");
         L.Cursor(0);
         L.Command(MWRITE), L.Data(0xFF), L.Data(0x0F);
         L.Mark("again");
         L.Cursor(0);
         L.Command(MWRITE), L.Data(0x80);
       }},
      {"writes past memory leave the glass",
       [](TCycleList& L) {
         L.Cursor(MemoryBytes - 1);
         L.Command(MWRITE), L.Data(0x81), L.Data(0xFF), L.Data(0xFF);
       }},
      {"data under ignored commands writes nothing",
       [](TCycleList& L) {
         L.Cursor(9600);
         L.Command(MWRITE), L.Data(0x3C);
         L.Command(0x5A), L.Data(0xFF), L.Data(0xFF);
         L.Command(CSRW), L.Data(0x80), L.Data(0x25), L.Data(0x77);  // a third cursor byte: ignored
       }},
      {"the cursor wraps at 65536",
       [](TCycleList& L) {
         L.Cursor(65535);
         L.Command(MWRITE), L.Data(0x11), L.Data(0xF0), L.Data(0x0F);
       }},
      {"many writes", [](TCycleList& L) { L = RandomCycles(5000, 7); }},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TCycleList List;
    Case.Make(List);
    TViewerForm View;
    View.ScreenRoom = LargeRoom;
    View.LoadDescription(TViewerForm::Description);
    View.SetController({TControllerProfile::Program});
    View.Feed(List.Text);
    View.EndOfInput();
    const TReplayed Whole = ReplayCycles(List, List.Cycles.size());
    ASSERT_FALSE(Whole.Writers.empty());
    for (int Layer = 0; Layer < LayerCount; ++Layer)
      for (const int Y : {0, 1, 239})
        for (const int X : {0, 7, 8, 319}) {
          const auto Address = std::uint16_t(AddressOf(std::uint8_t(Layer), std::uint16_t(X), std::uint16_t(Y)));
          const auto Found = Whole.Writers.find(Address);
          const std::string Story = View.PixelStory(X, Y);
          const std::size_t At = Story.find("layer " + std::to_string(Layer));
          const std::string Part = At == std::string::npos ? Story : Story.substr(At, Story.find(" | ", At) - At);
          if (Found == Whole.Writers.end())
            EXPECT_TRUE(Part.ends_with("never written")) << Story;
          else
            EXPECT_NE(Part.find(", cycle " + std::to_string(Found->second)), std::string::npos)
                << "(" << X << ", " << Y << ") " << Story;
        }
    // A click goes to just after the cycle that drew the top layer on there, and the glass
    // is the replay's of that many cycles.
    const auto [Address, Cycle] = *Whole.Writers.rbegin();
    const TBytePlace Place = BytePlaceOf(Address);
    const int X = Place.X + 3, Y = Place.Y;
    if (!View.GoToDrawer(X, Y)) continue;  // a byte of zeros under a layer written later
    EXPECT_FALSE(View.Playing());
    EXPECT_EQ(View.Composed(), ReplayCycles(List, std::size_t(View.Replayed())).Picture);
    EXPECT_EQ(View.GlassPanel->Highlight().size(), 2u);
    View.StepCycle();
    EXPECT_TRUE(View.GlassPanel->Highlight().empty()) << "the highlight stays until the next move";
  }
}

// Left and Right are inverses at every position of a small trace, and the glass after each
// is the glass of a fresh replay to that position; Shift+Left goes back a step.
TEST_F(Viewer, StepsBackAndForthThroughEveryPosition) {
  Program();  // the program's profile: pictures and words as before the whole controller
  const TCycleList List = RandomCycles(300, 3);
  Form.Feed(List.Text);
  Form.EndOfInput();
  const std::size_t Count = List.Cycles.size();
  ASSERT_EQ(Form.Replayed(), Count);
  for (std::size_t Position = Count; Position-- > 0;) {
    Key(Qt::Key_Left);
    ASSERT_EQ(Form.Replayed(), Position);
    ASSERT_EQ(Form.Composed(), ReplayCycles(List, Position).Picture) << "back at " << Position;
  }
  EXPECT_EQ(Form.Layer0Image->Picture(), nullptr) << "position 0 is a fresh glass";
  for (std::size_t Position = 1; Position <= Count; ++Position) {
    Key(Qt::Key_Right);
    ASSERT_EQ(Form.Composed(), ReplayCycles(List, Position).Picture) << "on at " << Position;
  }
  // Shift+Left: to the mark before the position; from a mark, the one before that.
  Form.GoTo(4);
  Form.StepToMark();
  const std::uint64_t Mark = Form.Replayed();
  ASSERT_GT(Mark, 4u);
  Form.StepCycle();
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_EQ(Form.Replayed(), Mark);
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_LT(Form.Replayed(), Mark);
}

// Positions on both sides of the snapshots, reached by go to and by Left, give the replay's
// glass; the bus pane and the status follow.
TEST_F(Viewer, GoesToAnyPositionAcrossSnapshots) {
  Program();  // the program's profile: pictures and words as before the whole controller
  constexpr std::uint64_t Chunk = TTraceHistory::ChunkCycles;
  const TCycleList List = RandomCycles(std::size_t(2 * Chunk + 1000), 11);
  Form.Feed(List.Text);
  Form.EndOfInput();
  for (const std::uint64_t Position : {Chunk + 1, Chunk, Chunk - 1, 2 * Chunk + 3, std::uint64_t(17), 2 * Chunk}) {
    Form.GoTo(Position);
    ASSERT_EQ(Form.Replayed(), Position);
    EXPECT_EQ(Form.Composed(), ReplayCycles(List, Position).Picture) << "at " << Position;
  }
  Form.GoTo(Chunk + 1);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(Form.Replayed(), Chunk - 1);
  EXPECT_EQ(Form.Composed(), ReplayCycles(List, Chunk - 1).Picture);
}

namespace {

// The shape of a trace that moves a row down the glass, as a firmware's test might: 240
// blocks over and over, each headed by a "#" line of CommentLength bytes, that clear the row
// before on layer 0 and fill their own; with Short, an empty "#" line before every data line
// too. Its cycles repeat every PeriodCycles.
constexpr std::uint64_t RowBlockCycles = 2 * (4 + 40), RowPeriodCycles = 240 * RowBlockCycles;
TCycleList RowsCycles(std::size_t Blocks, std::size_t CommentLength, bool Short) {
  TCycleList List;
  for (std::size_t B = 0; B < Blocks; ++B) {
    const std::size_t Row = B % 240, Before = (Row + 239) % 240;
    std::string Comment = "row " + std::to_string(Row) + " ";
    Comment.resize(std::max(Comment.size(), CommentLength), '-');
    List.Mark(Comment);
    for (const auto& [Address, Value] : {std::pair{Before * 40, 0x00}, std::pair{Row * 40, 0xFF}}) {
      List.Cursor(std::uint16_t(Address));
      List.Command(MWRITE);
      for (int I = 0; I < 40; ++I) {
        if (Short) List.Text += "#\n";
        List.Data(std::uint8_t(Value));
      }
    }
  }
  return List;
}

// The replay's glass after Position cycles of a rows trace: the same as after the cycles of
// the last period alone, since every row is written within any period.
std::vector<std::uint32_t> RowsPicture(std::uint64_t Position) {
  static const TCycleList TwoPeriods = RowsCycles(2 * 240, 0, false);
  const std::size_t Count =
      std::size_t(Position < RowPeriodCycles ? Position : RowPeriodCycles + Position % RowPeriodCycles);
  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TBusReplayer Replayer(Chip);
  for (std::size_t I = 0; I < Count; ++I) Replayer.Feed(TwoPeriods.Cycles[I].first, TwoPeriods.Cycles[I].second);
  std::vector<std::uint32_t> Picture(std::size_t(LcdWidth) * LcdHeight);
  Lcd.Compose(Picture.data(), true, TGlassLook::Layers);
  return Picture;
}

// Where the history's snapshots stand, other than at 0.
std::vector<std::uint64_t> SnapshotStarts(const TTraceHistory& Kept) {
  std::vector<std::uint64_t> Starts;
  for (std::uint64_t P = Kept.First(); P <= Kept.End(); P += 997)
    if (const std::uint64_t At = Kept.SnapshotFor(P).At; At > 0 && (Starts.empty() || Starts.back() != At))
      Starts.push_back(At);
  return Starts;
}

}  // namespace

// The glass is the replay's at every position of long traces full of comments, whatever the
// pieces the input comes in, however the history cut them into chunks and whatever it dropped
// for its budget: after playing all at once, after going to a position (on both sides of
// every snapshot), after steps to marks and a play across a snapshot; on the screen and in the
// saved picture as well.
TEST_F(Viewer, ShowsTheReplaysGlassWhateverTheCommentsAndTheChunks) {
  struct TCase {
    const char* Name;
    TCycleList List;
    std::size_t Budget = TTraceHistory::DefaultBudget;
  };
  const TCase Cases[] = {
      {"a long # line before every block", RowsCycles(8988, 80, false)},
      {"an empty # line before every data line", RowsCycles(1500, 0, true)},
      {"long # lines under the smallest budget", RowsCycles(60000, 80, false), TTraceHistory::MinBudget},
  };
  std::mt19937 Random(17);
  QTemporaryDir Dir;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto Want = RowsPicture;
    TViewerForm View;
    View.ScreenRoom = LargeRoom;
    View.LoadDescription(TViewerForm::Description);
    View.SetMemoryBudget(Case.Budget);
    // In pieces of any size, each played at once as it comes, as from a pipe.
    for (std::size_t At = 0; At < Case.List.Text.size();) {
      const std::size_t Largest = Random() % 2 ? 300 : 300000;
      const std::size_t Piece = std::min<std::size_t>(Case.List.Text.size() - At, 1 + Random() % Largest);
      View.Feed(Case.List.Text.data() + At, Piece);
      At += Piece;
      if (Random() % 64 == 0) {
        ASSERT_EQ(View.Composed(), Want(View.Replayed())) << "at " << View.Replayed();
      }
    }
    View.EndOfInput();
    ASSERT_EQ(View.Replayed(), Case.List.Cycles.size());
    EXPECT_EQ(View.Composed(), Want(View.Replayed())) << "at the end";
    // The debugger tells the same: the trace writes layer 0 alone.
    int Told = 0;
    for (int Y = 0; Y < LcdHeight; ++Y)
      for (int X = 0; X < LcdWidth; X += 3)
        if (const std::string Story = View.PixelStory(X, Y); Story.find("layer 1 off, address") == std::string::npos &&
                                                             Story.find("never written") == std::string::npos &&
                                                             Told++ < 3)
          ADD_FAILURE() << Story;
    EXPECT_EQ(Case.Budget == TTraceHistory::MinBudget, View.Kept().Dropped() > 0);

    const std::vector<std::uint64_t> Starts = SnapshotStarts(View.Kept());
    ASSERT_GE(Starts.size(), 2u);
    for (const std::uint64_t Start : Starts) {
      SCOPED_TRACE("snapshot at " + std::to_string(Start));
      for (const std::uint64_t Position : {Start - 1, Start, Start + 1, Start - 700}) {
        View.GoTo(Position);
        ASSERT_EQ(View.Replayed(), std::max(Position, View.Kept().First()));
        ASSERT_EQ(View.Composed(), Want(View.Replayed())) << "gone to " << Position;
      }
      // Marks across the snapshot, then everything at once from before it.
      View.GoTo(Start - 100);
      while (View.Replayed() < Start + 100) {
        View.StepToMark();
        ASSERT_EQ(View.Composed(), Want(View.Replayed())) << "stepped to " << View.Replayed();
      }
      View.GoTo(Start - 3);
      View.PlayOrPause();
      ASSERT_EQ(View.Replayed(), View.Total());
      ASSERT_EQ(View.Composed(), Want(View.Replayed())) << "played from " << Start - 3;
    }

    // What the screen shows and what Ctrl+S saves, after a jump back and a play to the end.
    View.GoTo(Starts[Starts.size() / 2] - 5);
    View.PlayOrPause();
    const std::vector<std::uint32_t> End = Want(View.Replayed());
    View.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.Widget()));
    if (View.GlassPanel->Widget()->devicePixelRatioF() == 1.0) {
      // Once the paced repaint has come, however late.
      int Wrong = 0;
      SpinUntil([&] {
        const QImage Shot = View.GlassPanel->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        Wrong = 0;
        for (int Y = 0; Y < LcdHeight; ++Y)
          for (int X = 0; X < LcdWidth; ++X) Wrong += Shot.pixel(1 + X, 1 + Y) != End[std::size_t(Y) * LcdWidth + X];
        return Wrong == 0;
      });
      EXPECT_EQ(Wrong, 0) << "pixels on the screen";
    }
    const std::string Path = QDir(Dir.path()).filePath("glass.png").toStdString();
    std::string Why;
    ASSERT_TRUE(View.SaveGlass(Path, Why)) << Why;
    const QImage Saved = QImage(QString::fromStdString(Path)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(Saved.size(), QSize(LcdWidth, LcdHeight));
    int Wrong = 0;
    for (int Y = 0; Y < LcdHeight; ++Y)
      for (int X = 0; X < LcdWidth; ++X) Wrong += Saved.pixel(X, Y) != End[std::size_t(Y) * LcdWidth + X];
    EXPECT_EQ(Wrong, 0) << "pixels in the saved picture";
    View.Close();
  }
}

// The soak of the above on a pipe: a rows trace with long and empty "#" lines written without
// pause, read live under the smallest budget, twenty million cycles of it (five under the
// sanitizers, which slow everything down) however long that takes; the glass, looked at
// whenever the window is idle, is the replay's at the position it shows.
TEST_F(Viewer, ShowsTheReplaysGlassWhileAPipeFloods) {
  const TCycleList Long = RowsCycles(240, 80, false), Short = RowsCycles(240, 0, true);
  const std::string Period = Long.Text + Short.Text;  // two periods of the cycles
  int Ends[2];
  ASSERT_EQ(::pipe(Ends), 0);
  Form.SetMemoryBudget(TTraceHistory::MinBudget);
  Form.Listen(Ends[0]);
  Form.Show();
  std::atomic<bool> Stop = false, Closed = false;
  std::thread Writer([&] {
    for (std::size_t Done = 0; !Stop;) {
      const ssize_t Put = ::write(Ends[1], Period.data() + Done, Period.size() - Done);
      if (Put < 0 && errno != EINTR) break;
      if (Put > 0) Done = (Done + std::size_t(Put)) % Period.size();
    }
    ::close(Ends[1]);
    Closed = true;
  });
  QElapsedTimer Clock;
  Clock.start();
  int Looks = 0, Wrong = 0;
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::uint64_t Cycles = 5000000;
#else
  constexpr std::uint64_t Cycles = 20000000;
#endif
  constexpr int HangGuardSeconds = 240;
  while (Form.Total() < Cycles && Clock.elapsed() < HangGuardSeconds * 1000 && Wrong == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ++Looks;
    if (Form.Composed() != RowsPicture(Form.Replayed()) && Wrong++ == 0)
      ADD_FAILURE() << "at " << Form.Replayed() << ", history from " << Form.Kept().First();
  }
  const double Took = double(Clock.elapsed()) / 1000;
  Stop = true;
  const bool Ended = SpinUntil([&] { return Closed && Form.InputEnded(); });  // the writer may wait for room
  Writer.join();
  ASSERT_TRUE(Ended);
  std::printf("%d looks, %llu cycles read, %llu chunks dropped in %.1f s\n", Looks,
              static_cast<unsigned long long>(Form.Total()), static_cast<unsigned long long>(Form.Kept().Dropped()),
              Took);
  EXPECT_GE(Form.Total(), Cycles) << "read too little in " << HangGuardSeconds << " s";
  EXPECT_GT(Form.Kept().Dropped(), 0u) << "the history never reached its budget";
  EXPECT_EQ(Form.Composed(), RowsPicture(Form.Replayed()));
  Form.Close();
}

// Ctrl+G: a cycle number, or the text of a step (the next one holding it, then from the
// start again); what cannot be found is said.
TEST_F(Viewer, GoesToACycleOrAStep) {
  Form.Feed(TwoSteps);
  Form.EndOfInput();
  ExpectGoTos({
      {"3", 3, ""},
      {" 7 ", 7, ""},
      {"step 2", 5, "# step 2"},
      {"# step 1", 0, "# step 1"},
      {"step", 5, "# step 2"},  // the next step that holds it
      {"end", 10, "# end"},
      {"step", 0, "# step 1"},  // from the start again
      {"99", 10, "only 10 cycles read"},
      {"no such", 10, "no # step holds 'no such'"},
  });
  EXPECT_EQ(Form.Composed(), HeadlessPicture(TwoSteps));
}

// The bus pane: a line for each kind of cycle, with the marks between; it follows the
// position, and a click on a line goes there.
TEST_F(Viewer, BusPaneDecodesEveryKindOfCycle) {
  Program();  // the program's profile: pictures and words as before the whole controller
  Form.Feed(
      "D 12\n# set up\nC 5A\nD 34\nC 46\nD A9\nD 25\nD 00\n# draw\nC 42\nD 80\nD 81\nC 46\nD 30\nD 75\nC 42\nD 01\n");
  Form.EndOfInput();
  Form.SetZoom(2);  // room for every line
  Key(Qt::Key_B);
  ASSERT_TRUE(Form.BusShown());
  EXPECT_EQ(Form.ClientWidth(), Form.GlassPanel->FitWidth() + Form.Bus().Widget()->width());
  Form.GoTo(8);
  Form.Refresh();
  const std::vector<std::string> Want = {
      "         1  D 12  data 12 before any command, ignored",
      "            # set up",
      "         2  C 5A  HDOT SCR, ignored",
      "         3  D 34  HDOT SCR 34, ignored",
      "         4  C 46  CSRW",
      "         5  D A9  CSRW cursor low A9 -> address 00A9 (layer 0, x 72-79, y 4)",
      "         6  D 25  CSRW cursor high 25 -> address 25A9 (layer 1, x 8-15, y 1)",
      "         7  D 00  CSRW extra 00, ignored",
      "            # draw",
      "         8  C 42  MWRITE",
      "         9  D 80  MWRITE -> address 25A9 (layer 1, x 8-15, y 1)",
      "        10  D 81  MWRITE -> address 25AA (layer 1, x 16-23, y 1)",
      "        11  C 46  CSRW",
      "        12  D 30  CSRW cursor low 30 -> address 0030 (layer 0, x 64-71, y 1)",
      "        13  D 75  CSRW cursor high 75 -> address 7530, shown nowhere",
      "        14  C 42  MWRITE",
      "        15  D 01  MWRITE -> address 7530, shown nowhere",
  };
  ASSERT_GE(Form.Bus().Items().size(), Want.size()) << "the pane shows fewer lines than the trace has";
  EXPECT_EQ(std::vector<std::string>(Form.Bus().Items().begin(), Form.Bus().Items().begin() + Want.size()), Want);
  EXPECT_EQ(Form.Bus().ItemIndex(), 9) << "the line of the last cycle replayed";
  Form.ClickBusLine(5);  // cycle 5
  EXPECT_EQ(Form.Replayed(), 5u);
  Form.Refresh();
  EXPECT_EQ(Form.Bus().Items()[std::size_t(Form.Bus().ItemIndex())], Want[5]);
  Form.ClickBusLine(1);  // "# set up": after the first cycle
  EXPECT_EQ(Form.Replayed(), 1u);
  Key(Qt::Key_B);
  EXPECT_FALSE(Form.BusShown());
  EXPECT_EQ(Form.ClientWidth(), Form.GlassPanel->FitWidth());
}

// Once the oldest chunk is dropped for the budget, Home goes to the oldest position kept and
// the status says where the history starts; the glass there is the replay's.
TEST_F(Viewer, HomeGoesToTheOldestCycleKept) {
  Program();  // the program's profile: pictures and words as before the whole controller
  Form.SetMemoryBudget(TTraceHistory::MinBudget);
  const TCycleList List = RandomCycles(std::size_t(9 * TTraceHistory::ChunkCycles), 5);
  Form.Feed(List.Text);
  Form.EndOfInput();
  const std::uint64_t First = Form.Kept().First();
  ASSERT_GT(First, 0u) << "nothing was dropped";
  EXPECT_LE(Form.Kept().Used(), TTraceHistory::MinBudget);
  Key(Qt::Key_Home);
  EXPECT_EQ(Form.Replayed(), First);
  EXPECT_NE(Form.StatusText().find(" | history from cycle " + std::to_string(First) + " | "), std::string::npos)
      << Form.StatusText();
  EXPECT_EQ(Form.Composed(), ReplayCycles(List, std::size_t(First)).Picture);
  Key(Qt::Key_Left);
  EXPECT_EQ(Form.Replayed(), First) << "nothing older to go back to";
  EXPECT_FALSE(Form.GoToText(std::to_string(First - 1)));
}

// While paused, the budget takes the marks and cycles around the position as more arrives:
// the position moves to the oldest kept, a step to the next mark goes to the oldest mark kept
// after it, Home and Space stay within what is kept, and the glass is the replay's throughout.
TEST_F(Viewer, PausedPositionFollowsWhatTheBudgetKeeps) {
  Form.SetMemoryBudget(TTraceHistory::MinBudget);
  const std::string Period = RowsCycles(240, 0, false).Text;  // a "#" line a block
  Form.Feed(Period);
  Key(Qt::Key_Left);
  ASSERT_FALSE(Form.Playing());
  const std::uint64_t Paused = Form.Replayed();
  // Empty "#" lines and the rows again, until the budget has taken the first marks and cycles.
  std::string More;
  for (int I = 0; I < 100000; ++I) More += "#\n";
  More += Period;
  while (Form.Kept().FirstMark() == 0 || Form.Kept().First() <= Paused) Form.Feed(More);
  EXPECT_FALSE(Form.Playing());
  EXPECT_EQ(Form.Replayed(), Form.Kept().First()) << "the position is no longer kept";
  EXPECT_EQ(Form.Composed(), RowsPicture(Form.Replayed()));
  EXPECT_EQ(ShownStatus().rfind(std::to_string(Form.Kept().First()) + " of ", 0), 0u) << Form.StatusText();

  const TTraceHistory& Kept = Form.Kept();
  const std::uint64_t Next = Kept.Mark(Kept.MarkAfter(Form.Replayed())).At;
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(Form.Replayed(), Next);
  EXPECT_EQ(Form.Composed(), RowsPicture(Form.Replayed()));
  Key(Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_GE(Form.Replayed(), Kept.First());
  Key(Qt::Key_Space);
  Key(Qt::Key_Home);
  EXPECT_EQ(Form.Replayed(), Kept.First());
  Form.Feed(More);
  EXPECT_EQ(Form.Replayed(), Kept.First());
  EXPECT_EQ(Form.Composed(), RowsPicture(Form.Replayed()));
}

// Memory stays within the budget for any source: cycles, and comment lines, fed through the
// viewer's input path, sixteen budgets' worth of each (a gigabyte), however long that takes:
// the history is full and drops its oldest cycles for most of it.
TEST_F(Viewer, StaysWithinItsMemoryBudget) {
  constexpr std::size_t Slack = 16 * TTraceHistory::MiB;  // the window, decoder and display memory
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine and shadows all of it: the process's
  // resident memory says nothing of the viewer's then, so the history's own account is held to
  // a smaller budget, over as many budgets' worth and so a shorter feed, as the sanitizers slow
  // everything down.
  constexpr std::size_t Budget = 16 * TTraceHistory::MiB;
  constexpr bool ResidentMeans = false;
#else
  constexpr std::size_t Budget = 64 * TTraceHistory::MiB;
  constexpr bool ResidentMeans = true;
#endif
  constexpr std::uint64_t Feed = 16 * std::uint64_t(Budget);  // bytes of each source
  struct TSource {
    const char* Name;
    std::string Block;  // fed over and over
  };
  std::string Cycles, Comments;
  for (int I = 0; I < 4096; ++I) Cycles += I % 64 == 0 ? "C 46\nD 00\nD 00\nC 42\n" : "D 55\nD AA\nD 0F\nD F0\n";
  for (int I = 0; I < 4096; ++I) Comments += "# frame " + std::to_string(1000000 + I) + ": all layers\n";
  const TSource Sources[] = {{"cycles", Cycles}, {"comments", Comments}};
  for (const TSource& Source : Sources) {
    SCOPED_TRACE(Source.Name);
    TViewerForm View;
    View.ScreenRoom = LargeRoom;
    View.LoadDescription(TViewerForm::Description);
    View.SetMemoryBudget(Budget);
    ResetPeak();
    const TResident Before = Resident();
    const auto Start = std::chrono::steady_clock::now();
    const std::uint64_t LinesPerBlock = std::uint64_t(std::count(Source.Block.begin(), Source.Block.end(), '\n'));
    std::uint64_t Lines = 0;
    for (std::uint64_t Fed = 0; Fed < Feed; Fed += Source.Block.size()) {
      View.Feed(Source.Block);
      Lines += LinesPerBlock;
    }
    View.Refresh();
    const TResident After = Resident();
    const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    std::printf("%s: %llu lines in %.1f s (%.1f MB/s); history %.1f MiB; resident peak %.1f MiB above the start\n",
                Source.Name, static_cast<unsigned long long>(Lines), Seconds, double(Feed) / 1e6 / Seconds,
                double(View.Kept().Used()) / (1 << 20),
                double(After.Peak - std::min(After.Peak, Before.Now)) / (1 << 20));
    EXPECT_GT(View.Kept().Dropped(), 0u) << "the budget was never reached";
    EXPECT_LE(View.Kept().Used(), Budget);
    if (ResidentMeans) {
      EXPECT_LE(After.Peak, Before.Now + Budget + Slack);
    }
  }
}

// The window never outgrows the screen: a zoom that would is brought down to one that fits,
// and the status is never cut: each of its lines fits the window's width.
TEST_F(Viewer, FitsTheScreenAndShowsAllOfItsStatus) {
  TViewerForm View;
  View.ScreenRoom = [] { return TRect{0, 0, 1000, 700}; };
  View.LoadDescription(TViewerForm::Description);
  View.Feed(std::string("# ") + std::string(100, 'x') + "\n" + TwoSteps);
  View.SetZoom(16);
  EXPECT_EQ(View.Zoom(), 2);
  EXPECT_LE(View.ClientWidth(), 1000);
  EXPECT_LE(View.ClientHeight(), 700);
  View.SetZoom(1);
  View.GoTo(10);
  EXPECT_EQ(View.ClientWidth(), View.GlassPanel->FitWidth());
  View.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(View.Widget()));
  QTest::mouseMove(View.GlassPanel->Widget(), QPoint(1 + 8, 1 + 1));
  ASSERT_TRUE(SpinUntil([&] { return View.Status().Text() == View.StatusText(); }));
  const std::string Shown = View.Status().ShownText();
  EXPECT_NE(Shown.find("layer 2 block 3 off"), std::string::npos) << Shown;
  EXPECT_GE(View.Status().Height(), View.Status().HeightFor(View.StatusText(), View.ClientWidth()));
  std::size_t Start = 0;
  while (Start < Shown.size()) {
    const std::size_t End = std::min(Shown.find('\n', Start), Shown.size());
    const std::string Line = Shown.substr(Start, End - Start);
    if (Line.find(" | ") != std::string::npos) {
      EXPECT_LE(View.Status().TextWidth(Line), View.ClientWidth()) << Line;
    }
    Start = End + 1;
  }
  View.Close();
}

// The window is as high as its status from the first paint: the status of a malformed line
// and a step passed fits at once, and the pointer on the glass changes nothing; a long word
// (a "# ====" line) wraps between characters rather than being cut, at zoom 1 and 2; after a
// click on a pixel, a move elsewhere takes away what the status said of it with its outline;
// opening the bus pane says when it lowered the zoom.
TEST_F(Viewer, StatusFitsFromTheFirstPaintAndSaysWhatChanged) {
  TViewerForm View;
  View.ScreenRoom = [] { return TRect{0, 0, 1280, 1000}; };
  View.LoadDescription(TViewerForm::Description);
  View.SetController({TControllerProfile::Program});
  View.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(View.Widget()));
  const int Height = View.ClientHeight();
  EXPECT_EQ(View.Status().Height(), Height - View.GlassPanel->FitHeight() - TTimeline::PreferredHeight);
  View.Feed(std::string(TwoSteps) + "X 12\n");
  QTest::mouseMove(View.GlassPanel->Widget(), QPoint(1 + 100, 1 + 100));  // a move, wherever the pointer was
  QTest::mouseMove(View.GlassPanel->Widget(), QPoint(1 + 8, 1 + 1));
  ASSERT_TRUE(SpinUntil([&] { return View.Status().Text() == View.StatusText(); }));
  ASSERT_NE(View.StatusText().find("14: expected"), std::string::npos) << View.StatusText();
  ASSERT_NE(View.StatusText().find("\n(8, 1) layer 0 off"), std::string::npos) << View.StatusText();
  EXPECT_EQ(View.ClientHeight(), Height) << "the window grew after its first paint";
  EXPECT_GE(View.Status().Height(), View.Status().HeightFor(View.StatusText(), View.ClientWidth()));

  const std::string Equals(100, '=');
  for (const int Zoom : {1, 2}) {
    SCOPED_TRACE("zoom " + std::to_string(Zoom));
    TViewerForm Long;
    Long.ScreenRoom = LargeRoom;
    Long.LoadDescription(TViewerForm::Description);
    Long.SetZoom(Zoom);
    Long.Feed("C 46\n# " + Equals + "\nD 00\n");
    Long.Refresh();
    const std::string Shown = Long.Status().ShownText();
    EXPECT_EQ(std::count(Shown.begin(), Shown.end(), '='), std::ptrdiff_t(TTraceHistory::MarkTextLimit)) << Shown;
    EXPECT_NE(Shown.find("zoom " + std::to_string(Zoom)), std::string::npos) << "nothing after the mark is cut";
    for (std::size_t Start = 0; Start < Shown.size();) {
      const std::size_t End = std::min(Shown.find('\n', Start), Shown.size());
      EXPECT_LE(Long.Status().TextWidth(Shown.substr(Start, End - Start)), Long.ClientWidth()) << Shown;
      Start = End + 1;
    }
    EXPECT_GE(Long.Status().Height(), Long.Status().HeightFor(Long.StatusText(), Long.ClientWidth()));
  }

  View.GoToDrawer(0, 0);
  ASSERT_NE(View.StatusText().find("cycle 5 drew (0, 0)"), std::string::npos) << View.StatusText();
  QTest::mouseClick(View.Timeline().Widget(), Qt::LeftButton, {}, QPoint(2, 5));
  EXPECT_TRUE(View.GlassPanel->Highlight().empty());
  EXPECT_EQ(View.StatusText().find("drew"), std::string::npos) << View.StatusText();

  View.SetZoom(3);
  ASSERT_EQ(View.Zoom(), 3);
  QTest::keyClick(View.GlassPanel->Widget(), Qt::Key_B);
  EXPECT_EQ(View.Zoom(), 2);
  EXPECT_NE(View.StatusText().find(" | zoom 2 with the bus pane beside the glass, to fit the screen (3 without it)"),
            std::string::npos)
      << View.StatusText();
  QTest::keyClick(View.GlassPanel->Widget(), Qt::Key_B);
  EXPECT_EQ(View.Zoom(), 3);
  EXPECT_EQ(View.StatusText().find("bus pane"), std::string::npos) << View.StatusText();
  View.Close();
}

// Ctrl+Q and Ctrl+W close the window; + and - change the rate while playing.
TEST_F(Viewer, ClosesOnCtrlQAndCtrlWAndChangesTheRate) {
  Form.SetRate(1000);
  Key(Qt::Key_Plus);
  EXPECT_EQ(Form.Rate(), 10000);
  Key(Qt::Key_Minus);
  Key(Qt::Key_Minus);
  EXPECT_EQ(Form.Rate(), 100);
  EXPECT_NE(Form.StatusText().find("zoom 1, 100 cycles/s"), std::string::npos) << Form.StatusText();
  for (int I = 0; I < 10; ++I) Key(Qt::Key_Plus);
  EXPECT_EQ(Form.Rate(), 0) << "past the fastest rate: all at once";
  // One sequence: each key undoes the other, from any rate set; from all at once, - goes to
  // the fastest rate of the sequence.
  Form.SetRate(2000);
  std::vector<long> Rates;
  for (const Qt::Key K : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Minus, Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus,
                          Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Plus, Qt::Key_Minus})
    Key(K), Rates.push_back(Form.Rate());
  EXPECT_EQ(Rates, (std::vector<long>{20000, 2000, 200, 2000, 20000, 200000, 2000000, 20000000, 0, 20000000}));
  Form.SetRate(3);
  Key(Qt::Key_Minus);
  EXPECT_EQ(Form.Rate(), 3) << "no slower rate in the sequence";
  for (const Qt::Key Closer : {Qt::Key_Q, Qt::Key_W}) {
    Form.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
    Key(Closer, Qt::ControlModifier);
    EXPECT_TRUE(SpinUntil([&] { return !Form.Visible(); }));
  }
}

// The command line, answered before any window is made.
TEST(ViewerCommandLine, AnswersHelpVersionAndRefusesWhatItCannotFollow) {
  struct TCase {
    QStringList Arguments;
    int Status;
    QString Out, Err;  // the start of each
  };
  const TCase Cases[] = {
      {{"--help"}, 0, "Usage: quorvane-view [OPTION]... [FILE | -]\n", ""},
      {{"-h"}, 0, "Usage: quorvane-view [OPTION]... [FILE | -]\n", ""},
      {{"--version"}, 0, "quorvane-view (Quorvane) " QUORVANE_VERSION "\n", ""},
      {{"-V"}, 0, "quorvane-view (Quorvane) " QUORVANE_VERSION "\n", ""},
      {{"--scale", "17"}, 2, "", "quorvane-view: --scale takes a whole number from 1 to 16, not '17'\n"},
      {{"--scale=0"}, 2, "", "quorvane-view: --scale takes a whole number from 1 to 16, not '0'\n"},
      {{"--rate", "fast"}, 2, "", "quorvane-view: --rate takes a whole number from 1 to 100000000"},
      {{"a.trace", "b.trace"}, 2, "", "quorvane-view: unexpected argument 'b.trace'\n"},
      {{"--grid"}, 2, "", "quorvane-view: unknown option '--grid'\n"},
      {{"--cold", "--profile", "program"}, 2, "", "quorvane-view: --cold is for the whole controller"},
      {{"--look", "panel", "--keyed"}, 2, "", "quorvane-view: --look panel and --keyed exclude each other\n"},
      {{"/no/such.trace"}, 3, "", "quorvane-view: cannot read /no/such.trace: No such file or directory (ENOENT)\n"},
      {{"/"}, 3, "", "quorvane-view: cannot read /: Is a directory (EISDIR)\n"},
      {{"-c", "exec \"$0\" <&-", ViewTool},
       3,
       "",
       "quorvane-view: cannot read standard input: Bad file descriptor (EBADF)\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
    QProcess Tool;
    Tool.start(Case.Arguments.front() == "-c" ? "sh" : ViewTool, Case.Arguments);
    ASSERT_TRUE(Tool.waitForFinished(120000));
    EXPECT_EQ(Tool.exitCode(), Case.Status);
    const QString Out = QString::fromLocal8Bit(Tool.readAllStandardOutput());
    const QString Err = QString::fromLocal8Bit(Tool.readAllStandardError());
    // Each stream starts as expected, and one expected empty is empty.
    EXPECT_TRUE(Case.Out.isEmpty() ? Out.isEmpty() : Out.startsWith(Case.Out)) << "out: " << Out.toStdString();
    EXPECT_TRUE(Case.Err.isEmpty() ? Err.isEmpty() : Err.startsWith(Case.Err)) << "err: " << Err.toStdString();
  }
}

// A named pipe without a writer opens at once: the viewer's window waits for input, and a
// writer that comes later finds a reader there.
TEST(ViewerCommandLine, OpensANamedPipeWithoutWaitingForItsWriter) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QByteArray Pipe = QFile::encodeName(Dir.filePath("trace.pipe"));
  ASSERT_EQ(::mkfifo(Pipe.constData(), 0600), 0);
  QProcess Tool;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("QT_QPA_PLATFORM", "offscreen");
  Tool.setProcessEnvironment(Environment);
  Tool.start(ViewTool, {QFile::decodeName(Pipe)});
  ASSERT_TRUE(Tool.waitForStarted(30000));
  // Opening for writing without waiting succeeds only once someone reads the pipe.
  int Writer = -1;
  QElapsedTimer Waited;
  Waited.start();
  while (Writer < 0 && Tool.state() == QProcess::Running && Waited.elapsed() < 120000) {
    Writer = ::open(Pipe.constData(), O_WRONLY | O_NONBLOCK);
    if (Writer < 0) QTest::qWait(20);
  }
  EXPECT_GE(Writer, 0) << "the viewer did not open the pipe";
  EXPECT_EQ(Tool.state(), QProcess::Running) << Tool.readAllStandardError().toStdString();
  if (Writer >= 0) ::close(Writer);
  Tool.kill();
  Tool.waitForFinished(30000);
}

// Standard input that is a regular file read partly before the viewer got it: the kind is
// told by the bytes from where it stands, the bytes that are then read. A trace's comment
// before a capture, and a capture's keyword before a trace, were judged by the bytes at 0.
TEST(ViewerCommandLine, JudgesStandardInputByTheBytesItReads) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const QString CommentThenVcd = Dir.filePath("a"), VcdThenTrace = Dir.filePath("b");
  const std::string Skipped = "# sixteen bytes\n";  // what dd takes first
  ASSERT_EQ(Skipped.size(), 16u);
  ASSERT_EQ(std::string("$comment      $\n").size(), 16u);
  std::ofstream(CommentThenVcd.toStdString())
      << Skipped << "$timescale 1us $end\n$var wire 8 # D $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n"
      << "$enddefinitions $end\n#0\nb0 #\n0a\n1w\n#1\n0w\n";  // a capture without a write
  std::ofstream(VcdThenTrace.toStdString()) << "$comment      $\n"
                                            << "C 46\nD 00\nD 00\nC 42\nD FF\n";
  auto Start = [&](QProcess& Tool, const QString& File) {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Tool.setProcessEnvironment(Environment);
    Tool.start("sh", {"-c", "{ dd bs=16 count=1 of=/dev/null 2>/dev/null; exec \"$0\" -; } < \"$1\"", ViewTool, File});
  };
  QProcess Capture;
  Start(Capture, CommentThenVcd);
  ASSERT_TRUE(Capture.waitForFinished(120000)) << "took the capture for a trace";
  EXPECT_EQ(Capture.exitCode(), 3);
  const std::string Said = Capture.readAllStandardError().toStdString();
  EXPECT_NE(Said.find("quorvane-view: standard input: the capture holds no write"), std::string::npos) << Said;
  QProcess Trace;
  Start(Trace, VcdThenTrace);
  ASSERT_TRUE(Trace.waitForStarted(30000));
  EXPECT_TRUE(ComesToRest(Trace.processId(), ViewTool))
      << "status " << Trace.exitCode() << ": " << Trace.readAllStandardError().toStdString();
  Trace.kill();
  Trace.waitForFinished(30000);
}

// A capture is kept within --memory as a trace is: its writes and their times held in the
// history as they are read, not whole beside it.
TEST(ViewerCommandLine, KeepsACaptureWithinItsMemoryBudget) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow and quarantine say nothing of the viewer's resident memory";
#endif
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  auto Write = [&](const QString& Path, int Writes) {
    std::ofstream Out(Path.toStdString());
    Out << "$timescale 1ns $end\n$var wire 8 # D $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n"
           "$enddefinitions $end\n#0\n0a\n1w\n";
    std::string Text;
    for (int I = 0; I < Writes; ++I) {
      Text += "#" + std::to_string(2 * I + 1) + "\nb" + (I % 2 ? "1010" : "101") + " #\n0w\n";
      Text += "#" + std::to_string(2 * I + 2) + "\n1w\n";
      if (Text.size() > (1 << 20)) Out << Text, Text.clear();
    }
    Out << Text;
  };
  // The viewer's peak resident memory once it has read the capture and waits in its window;
  // -1 if it ended, or never came to rest.
  auto Peak = [&](const QString& Path) -> long {
    QProcess Tool;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Tool.setProcessEnvironment(Environment);
    Tool.start(ViewTool, {"--memory", "8", Path});
    if (!Tool.waitForStarted(30000)) return -1;
    const bool Rested = ComesToRest(Tool.processId(), ViewTool);
    long KiB = -1;
    std::ifstream Status("/proc/" + std::to_string(Tool.processId()) + "/status");
    for (std::string Line; std::getline(Status, Line);) std::sscanf(Line.c_str(), "VmHWM: %ld kB", &KiB);
    Tool.kill();
    Tool.waitForFinished(30000);
    return Rested ? KiB : -1;
  };
  const QString Small = Dir.filePath("small.vcd"), Large = Dir.filePath("large.vcd");
  Write(Small, 1000);
  Write(Large, 1000000);
  const long Base = Peak(Small), Held = Peak(Large);
  ASSERT_GT(Base, 0);
  ASSERT_GT(Held, 0);
  std::printf("peak resident: %ld KiB for 1000 writes, %ld KiB for 1000000 writes at --memory 8\n", Base, Held);
  EXPECT_LE(Held, Base + 8 * 1024 + 8 * 1024) << "the budget and a little more";
}

// A capture's writes are the cycles: they paint as the trace does, and the status line gives
// the capture's time of the cycle replayed last.
TEST_F(Viewer, CaptureShowsItsTimeInTheStatusLine) {
  std::vector<TCapturedCycle> Writes;
  const std::pair<TBusCycle, std::uint8_t> Cycles[] = {{TBusCycle::Command, 0x46},
                                                       {TBusCycle::Data, 0x00},
                                                       {TBusCycle::Data, 0x00},
                                                       {TBusCycle::Command, 0x42},
                                                       {TBusCycle::Data, 0xFF}};
  for (std::size_t K = 0; K < std::size(Cycles); ++K)
    Writes.push_back({Cycles[K].first, Cycles[K].second, 150e-9 + double(K) * 100e-9});
  Form.LoadCapture(Writes);
  EXPECT_EQ(Form.Total(), 5u);
  EXPECT_EQ(GlassAt(7, 0), BlackArgb);
  EXPECT_EQ(
      Form.StatusText().rfind(
          "5 of 5 cycles, at the end, t 550.0000 ns | 320 x 240, 3 layers graphics, OR, display on | last C 42", 0),
      0u)
      << Form.StatusText();
  Key(Qt::Key_Home);
  Key(Qt::Key_Right);
  EXPECT_EQ(Form.StatusText().rfind("1 of 5 cycles, paused, t 150.0000 ns |", 0), 0u) << Form.StatusText();
}

// A capture's cycles keep their times, 8 bytes a cycle beside a trace's 1.25: its chunks close
// at a sixteenth of the budget (at least MinChunkCost), so that a large budget snapshots a
// capture no more often than a trace, every ChunkCycles, and the smallest still holds a few
// chunks. The times come back as they were given.
TEST(ViewerHistory, ClosesACapturesChunksByTheBudget) {
  constexpr std::uint64_t Chunk = TTraceHistory::ChunkCycles;
  const struct {
    std::size_t Budget;
    std::uint64_t Cycles;
    bool WholeChunks;
  } Cases[] = {{TTraceHistory::DefaultBudget, Chunk + 1, true}, {TTraceHistory::MinBudget, Chunk / 4, false}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Budget);
    TTraceHistory History(Case.Budget);
    const auto TimeOf = [](std::uint64_t I) { return double(I) * 100e-9 + 150e-9; };
    for (std::uint64_t I = 0; I < Case.Cycles; ++I) History.Add(TBusCycle::Data, std::uint8_t(I), TimeOf(I));
    ASSERT_EQ(History.First(), 0u);
    const std::uint64_t Last = Case.Cycles - 1;
    EXPECT_EQ(History.SnapshotFor(std::min(Last, Chunk - 1)).At == 0, Case.WholeChunks);
    if (Case.WholeChunks) {
      EXPECT_EQ(History.SnapshotFor(Chunk).At, Chunk);
    }
    EXPECT_LE(History.Used(), Case.Budget);
    for (const std::uint64_t I : {std::uint64_t(0), Last / 3, Last}) EXPECT_EQ(History.Time(I), TimeOf(I)) << I;
  }
}

// ---------------------------------------------------------------------------------------
// The whole controller: a driver's own set-up, reads, looks, flashing, who drew, the pane

namespace {

// A driver's start on a 240 x 128 panel: text on block 1 (built-in "HI", a CG RAM character
// 80 at column 3), graphics on block 2 at 1024 with XOR, a bar drawn with the cursor moving
// down, and a read of the bar's first byte back.
constexpr const char* TwoLayers =
    "# set up\n"
    "C 40\nD 30\nD 07\nD 07\nD 1D\nD 2D\nD 7F\nD 1E\nD 00\n"              // SYSTEM SET: 240 x 128, AP 30
    "C 44\nD 00\nD 00\nD 7F\nD 00\nD 04\nD 7F\nD 00\nD 00\nD 00\nD 00\n"  // SCROLL: SAD1 0, SAD2 1024
    "C 5B\nD 01\n"                                                        // OVLAY: two layers, text, XOR
    "C 5C\nD 00\nD 20\n"                                                  // CGRAM ADR 2000
    "C 59\nD 14\n"                                                        // DISP ON: blocks 1 and 2 on
    "# text\n"
    "C 4C\nC 46\nD 00\nD 00\nC 42\nD 48\nD 49\n"                                // "HI" at 0
    "C 46\nD 00\nD 24\nC 42\nD FF\nD 81\nD 81\nD 81\nD 81\nD 81\nD 81\nD FF\n"  // character 80's rows
    "C 46\nD 03\nD 00\nC 42\nD 80\n"                                            // character 80 at column 3
    "# graphics\n"
    "C 4F\nC 46\nD 00\nD 04\nC 42\nD FF\nD FF\nD FF\n"  // a bar down from 1024
    "C 46\nD 00\nD 04\nC 43\nR FF\n";                   // read back

// Trace text replayed by the whole controller, as quorvane-snap --replay does.
void ReplayWhole(TWholeController& Chip, const std::string& Trace) {
  TBusReplayer Replayer(Chip);
  FeedTrace(Replayer, Trace);
}
std::vector<std::uint32_t> WholePicture(const std::string& Trace, TGlassLook Look = TGlassLook::Layers) {
  TWholeController Chip;
  ReplayWhole(Chip, Trace);
  return Chip.Picture(Look);
}

// The number of the cycle that the trace line holding Text (from its start) stands for.
std::uint64_t CycleOfLine(const std::string& Trace, const std::string& Text, std::size_t From = 0) {
  const std::size_t At = Trace.find(Text, From);
  std::uint64_t Cycle = 0;
  for (std::size_t Line = 0; Line <= At; Line = Trace.find('\n', Line) + 1)
    if (Trace[Line] != '#') ++Cycle;
  return Cycle;
}

}  // namespace

// A two-layer text + graphics screen: the glass takes the SYSTEM SET size and shows what the
// replay shows; the status names the set-up and the read; the pane names every command and
// parameter; who drew follows the map for a text dot (built-in and CG RAM) and a graphics dot.
TEST_F(Viewer, ShowsADriversTwoLayerScreenAsTheReplayDoes) {
  Form.Feed(TwoLayers);
  Form.EndOfInput();
  EXPECT_EQ(Form.Composed(), WholePicture(TwoLayers));
  EXPECT_EQ(Form.GlassPanel->GlassWidth(), 240);
  EXPECT_EQ(Form.GlassPanel->GlassHeight(), 128);
  EXPECT_EQ(Form.ClientHeight(), Form.GlassPanel->FitHeight() + TTimeline::PreferredHeight + Form.Status().Height())
      << "the window laid out again for the glass";
  const std::string Status = ShownStatus();
  for (const char* Part : {" | 240 x 128, 2 layers: text + graphics, XOR, display on | last C 43 MREAD",
                           " | cursor address 041E (layer 1, x 0-7, y 1) | reads 1, 0 differing | ignored 0"})
    EXPECT_NE(Status.find(Part), std::string::npos) << Status;

  // Who drew: a built-in character's dot, a CG RAM character's dot, a graphics dot.
  const std::string Trace = TwoLayers;
  const std::uint64_t I = CycleOfLine(Trace, "D 49"), Row0 = CycleOfLine(Trace, "D FF\nD 81"),
                      Code80 = CycleOfLine(Trace, "D 80\n# graphics"),
                      Bar1 = CycleOfLine(Trace, "D FF\nD FF\nD FF") + 1;
  struct TCase {
    int X, Y;
    std::string Story;
    std::uint64_t Drawer;
  };
  const TCase Cases[] = {
      {9, 0,
       "(9, 0) layer 0 block 1 text on, character 49 at address 0001, cycle " + std::to_string(I) +
           " in # text; built-in generator | layer 1 block 2 off, address 0401 bit 6, never written",
       I},
      {24, 0,
       "(24, 0) layer 0 block 1 text on, character 80 at address 0003, cycle " + std::to_string(Code80) +
           " in # text; CG RAM address 2400 row 0 bit 7, cycle " + std::to_string(Row0) +
           " in # text | layer 1 block 2 off, address 0403 bit 7, never written",
       Code80},
      {7, 1,
       "(7, 1) layer 0 block 1 text off, character 48 at address 0000, cycle " + std::to_string(I - 1) +
           " in # text; built-in generator | layer 1 block 2 on, address 041E bit 0, cycle " + std::to_string(Bar1) +
           " in # graphics",
       Bar1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Story);
    EXPECT_EQ(Form.PixelStory(Case.X, Case.Y), Case.Story);
    ASSERT_TRUE(Form.GoToDrawer(Case.X, Case.Y));
    EXPECT_EQ(Form.Replayed(), Case.Drawer) << "the latest of the cycles that made the dot";
    Form.GoToEnd();
  }

  // The pane: commands and parameters named in the decoder's words.
  const std::vector<std::pair<std::uint64_t, std::string>> Lines = {
      {4, "D 07  SYSTEM SET FY 7 (8 lines high)"},
      {5, "D 1D  SYSTEM SET C/R 29 (30 bytes a line)"},
      {9, "D 00  SYSTEM SET AP high 00 (AP 30)"},
      {15, "D 04  SCROLL SAD2 high 04"},
      {CycleOfLine(Trace, "C 5B"), "C 5B  OVLAY"},
      {CycleOfLine(Trace, "D 01"), "D 01  OVLAY two layers, block 1 text, block 3 text, XOR"},
      {CycleOfLine(Trace, "D 14"), "D 14  DISP ON cursor off, block 1 on, blocks 2 and 4 on, block 3 off"},
      {CycleOfLine(Trace, "C 4F"), "C 4F  CSRDIR down"},
      {Bar1 - 1, "D FF  MWRITE -> address 0400 (layer 1, x 0-7, y 0)"},
      {CycleOfLine(Trace, "R FF"), "R FF  MREAD FF <- address 0400 (layer 1, x 0-7, y 0)"},
  };
  ExpectPaneLines(Lines);
}

// Ctrl+S writes what quorvane-snap --replay writes for the same trace and options, the
// viewer's look (L toggles it) and start included.
TEST_F(Viewer, SavesWhatTheReplayToolWritesInEveryLook) {
  QTemporaryDir Dir;
  const std::string Trace = QDir(Dir.path()).filePath("two.trace").toStdString();
  std::ofstream(Trace) << TwoLayers
                       << "C 5D\nD 04\nD 86\nC 46\nD 02\nD 00\nC 59\nD 15\n";  // a block cursor at 2, shown
  struct TCase {
    const char* Name;
    TMachineSetup Setup;
    bool ToggleLook;
    QStringList Options;
  };
  const TCase Cases[] = {
      {"layers", {}, false, {}},
      {"panel by L", {}, true, {"--look", "panel"}},
      {"program", {TControllerProfile::Program}, false, {"--profile", "program"}},
      {"program, panel by L", {TControllerProfile::Program}, true, {"--profile", "program", "--look", "panel"}},
      {"cold", {TControllerProfile::Whole, TWholeStart::Cold}, false, {"--cold"}},
      {"power-on", {TControllerProfile::Whole, TWholeStart::PowerOn}, false, {"--power-on"}},
  };
  // As after power-on, the text shown from the DISP ON (cycle 26) on reads HDOT SCR, never set.
  const std::string Warning = "warning: HDOT SCR was never set; the glass depended on it from cycle 26 on";
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewerForm View;
    View.ScreenRoom = LargeRoom;
    View.LoadDescription(TViewerForm::Description);
    View.SetController(Case.Setup);
    std::ifstream In(Trace);
    View.Feed(std::string(std::istreambuf_iterator<char>(In), {}));
    View.EndOfInput();
    if (Case.ToggleLook) QTest::keyClick(View.GlassPanel->Widget(), Qt::Key_L);
    const std::string Saved = QDir(Dir.path()).filePath("view.png").toStdString();
    const std::string Snapped = QDir(Dir.path()).filePath("snap.png").toStdString();
    std::string Why;
    ASSERT_TRUE(View.SaveGlass(Saved, Why)) << Why;
    QProcess Snap;
    Snap.start(SnapTool, QStringList{"--replay", QString::fromStdString(Trace), "-o", QString::fromStdString(Snapped)} +
                             Case.Options);
    ASSERT_TRUE(Snap.waitForFinished(120000));
    const std::string SnapSaid = Snap.readAllStandardError().toStdString();
    ASSERT_EQ(Snap.exitCode(), 0) << SnapSaid;
    // The warning, as the tool says it and the status line does: only after power-on.
    const bool PowerOn = Case.Setup.Start == TWholeStart::PowerOn;
    EXPECT_EQ(SnapSaid.find("quorvane-snap: " + Warning + "\n") != std::string::npos, PowerOn) << SnapSaid;
    EXPECT_EQ(View.StatusText().find(" | " + Warning + " | ") != std::string::npos, PowerOn) << View.StatusText();
    std::ifstream A(Saved, std::ios::binary), B(Snapped, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(A), {}), std::string(std::istreambuf_iterator<char>(B), {}));
    // What the window shows is the same picture.
    QImage Png(QString::fromStdString(Saved));
    const std::vector<std::uint32_t> Shown = View.Composed();
    ASSERT_EQ(Shown.size(), std::size_t(Png.width() * Png.height()));
    int Wrong = 0;
    for (int Y = 0; Y < Png.height(); ++Y)
      for (int X = 0; X < Png.width(); ++X) Wrong += Png.pixel(X, Y) != Shown[std::size_t(Y * Png.width() + X)];
    EXPECT_EQ(Wrong, 0);
  }
}

// A read-modify-write of a pixel: the reads replay (MREAD moves the cursor), one that differs
// from the board's byte is named in the pane and counted in the status.
TEST_F(Viewer, ReplaysReadsAndNamesOneThatDiffers) {
  const std::string Trace =
      "C 46\nD 05\nD 00\nC 42\nD 0F\n"         // 0F at 5
      "C 46\nD 05\nD 00\nC 43\nR 0F\nR 5A\n"   // read it back; the next read differs (00 there)
      "C 46\nD 05\nD 00\nC 42\nD 8F\n"         // the pixel set
      "C 47\nR 06\nR 00\nS 00\nC 42\nR 11\n";  // CSRR, a status read, a read under no read command
  Form.Feed(Trace);
  Form.EndOfInput();
  EXPECT_EQ(Form.Composed(), WholePicture(Trace));
  EXPECT_EQ(Form.Playback().Replayer.Reads(), 6u);
  EXPECT_NE(ShownStatus().find(" | reads 6, 2 differing | "), std::string::npos) << Form.StatusText();
  EXPECT_EQ(Form.Playback().Decoder().CursorAddr, 6u);
  const std::vector<std::pair<std::uint64_t, std::string>> Lines = {
      {10, "R 0F  MREAD 0F <- address 0005 (layer 0, x 40-47, y 0)"},
      {11, "R 5A  MREAD 00 <- address 0006 (layer 0, x 48-55, y 0); the board read 5A, differs"},
      {18, "R 06  CSRR cursor low 06"},
      {20, "S 00  status read 00"},
      {22, "R 11  data read 00 under MWRITE, no read command; the board read 11, differs"},
  };
  ExpectPaneLines(Lines);
  // Back before the reads: none counted.
  Form.GoTo(9);
  EXPECT_EQ(Form.StatusText().find("reads"), std::string::npos) << Form.StatusText();
}

// Flashing blocks and cursor follow the clock in both phases, at their rates: block 1 at
// 2 Hz, blocks 2 and 4 at 16 Hz, the cursor at 1 Hz; L toggles the look meanwhile.
TEST_F(Viewer, FlashesBlocksAndTheCursorByTheClock) {
  double Now = 0;
  Form.FlashClock = [&] { return Now; };
  Form.Feed(std::string(TwoLayers) + "C 5D\nD 04\nD 86\nC 46\nD 05\nD 00\nC 59\nD 3B\n");  // cursor at 5, 1 Hz
  // The cursor is a text block's: it shows while block 1 is in its on phase.
  struct TPhase {
    double Seconds;
    bool Text, Graphics, Cursor;  // dots (9, 0), (6, 2) and (40, 0)
  };
  const TPhase Phases[] = {
      {0.00, true, true, true},    {0.04, true, false, true}, {0.26, false, true, false},
      {0.30, false, false, false}, {0.51, true, true, false}, {1.01, true, true, true},
  };
  for (const TPhase& P : Phases) {
    SCOPED_TRACE(P.Seconds);
    Now = P.Seconds;
    Form.Refresh();
    const std::vector<std::uint32_t> Glass = Form.Composed();
    EXPECT_EQ(Glass[9] == BlackArgb, P.Text);
    EXPECT_EQ(Glass[2 * 240 + 6] == GreyArgb, P.Graphics);
    EXPECT_EQ(Glass[40] == BlackArgb, P.Cursor);
  }
  EXPECT_TRUE(Form.FlashTimer->Enabled()) << "the glass is looked at while it flashes";
  Key(Qt::Key_L);
  EXPECT_EQ(Form.GlassLook(), TGlassLook::Panel);
  Now = 0;
  Form.Refresh();
  EXPECT_EQ(Form.Composed()[2 * 240 + 6], BlackArgb) << "the panel shows every dark dot black";
  Key(Qt::Key_L);
  EXPECT_EQ(Form.GlassLook(), TGlassLook::Layers);
  // Display off: nothing flashes, nothing shows.
  Form.Feed("C 58\nD 3B\n");
  Form.GoToEnd();
  Form.Refresh();
  EXPECT_FALSE(Form.FlashTimer->Enabled());
  const std::vector<std::uint32_t> Off = Form.Composed();
  EXPECT_TRUE(std::all_of(Off.begin(), Off.end(), [](std::uint32_t W) { return W == BackgroundArgb; }));
  EXPECT_NE(Form.StatusText().find("display off"), std::string::npos);
}

// Going back across chunk snapshots under the whole controller gives the glass of playing
// forward: its registers, 64 KiB of memory and who wrote each address are in each snapshot.
TEST_F(Viewer, GoesBackAcrossSnapshotsUnderTheWholeController) {
  constexpr std::uint64_t Chunk = TTraceHistory::ChunkCycles;
  std::mt19937 Random(5);
  std::string Trace;
  std::vector<std::string> Lines;
  // Set-ups, scrolls, overlays, directions and reads among runs of memory writes.
  const char* SetUps[] = {"C 5B\nD 01\n", "C 5B\nD 1C\n", "C 44\nD 10\nD 00\nD 60\nD 80\nD 25\nD EF\n",
                          "C 4F\n",       "C 4C\n",       "C 4D\n",
                          "C 59\nD 55\n", "C 5A\nD 03\n", "C 43\nR 00\nR 00\n"};
  std::uint64_t Cycles = 0;
  while (Cycles < 2 * Chunk + 500) {
    const unsigned Kind = Random() % 12;
    std::string Part;
    if (Kind < std::size(SetUps)) {
      Part = SetUps[Kind];
    } else {
      char Cursor[32];
      std::snprintf(Cursor, sizeof Cursor, "C 46\nD %02X\nD %02X\nC 42\n", unsigned(Random() % 256),
                    unsigned(Random() % 0x70));
      Part = Cursor;
      for (unsigned N = Random() % 200; N > 0; --N) {
        char Data[8];
        std::snprintf(Data, sizeof Data, "D %02X\n", unsigned(Random() % 256));
        Part += Data;
      }
    }
    Cycles += std::uint64_t(std::count(Part.begin(), Part.end(), '\n'));
    Trace += Part;
  }
  Form.Feed(Trace);
  Form.EndOfInput();
  // The replay's glass at a position: the trace's first lines, every line a cycle.
  auto Want = [&](std::uint64_t Position) {
    std::size_t End = 0;
    for (std::uint64_t I = 0; I < Position; ++I) End = Trace.find('\n', End) + 1;
    return WholePicture(Trace.substr(0, End));
  };
  for (const std::uint64_t Position : {2 * Chunk + 7, Chunk + 1, Chunk, Chunk - 1, std::uint64_t(300), 2 * Chunk}) {
    Form.GoTo(Position);
    ASSERT_EQ(Form.Replayed(), Position);
    EXPECT_EQ(Form.Composed(), Want(Position)) << "at " << Position;
  }
  Form.GoTo(Chunk + 1);
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(Form.Composed(), Want(Chunk - 1));
  EXPECT_GE(Form.Kept().Used(), 3 * (TWholeController::MemorySize * 9)) << "the snapshots' cost is counted";
}

// ---------------------------------------------------------------------------------------
// The window's size and place, and the bus pane's width

namespace {

// A SYSTEM SET that makes the glass Dots dots wide (cells of 8 dots, or of Dots dots when
// fewer) and 240 lines high.
std::string GlassOf(int Dots) {
  const int FX = Dots < 8 ? Dots - 1 : 7, CR = Dots / (FX + 1) - 1;
  char Text[80];
  std::snprintf(Text, sizeof Text, "C 40\nD 30\nD %02X\nD 07\nD %02X\nD 00\nD EF\nD %02X\nD 00\n", FX, CR, CR + 1);
  return Text;
}

// Whether View's client area lies within Room.
::testing::AssertionResult WithinRoom(const TViewerForm& View, const TRect& Room) {
  const int Left = View.ClientLeft(), Top = View.ClientTop();
  if (Left >= Room.Left && Top >= Room.Top && Left + View.ClientWidth() <= Room.Right &&
      Top + View.ClientHeight() <= Room.Bottom)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "client " << View.ClientWidth() << " x " << View.ClientHeight() << " at ("
                                       << Left << ", " << Top << ")";
}

}  // namespace

// A narrow glass (1 to 64 dots wide): the window keeps the width that its status is laid out
// for, the glass centred in it, all of the status shown, and the window within the screen's room.
TEST(ViewerWindow, NarrowGlassStandsCentredInAWindowWithinTheScreen) {
  const TRect Room{100, 50, 1380, 850};
  for (const int Dots : {1, 8, 40, 64}) {
    SCOPED_TRACE(std::to_string(Dots) + " dots");
    TViewerForm View;
    View.ScreenRoom = [&] { return Room; };
    View.LoadDescription(TViewerForm::Description);
    View.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(View.Widget()));
    View.Feed(GlassOf(Dots));
    View.Refresh();
    ASSERT_EQ(View.GlassPanel->GlassWidth(), Dots);
    EXPECT_GE(View.ClientWidth(), 2 + LcdWidth);
    const QRect Glass = View.GlassPanel->Widget()->geometry();
    EXPECT_LE(std::abs(Glass.left() - (View.ClientWidth() - 1 - Glass.right())), 1) << "the glass is not centred";
    EXPECT_GE(View.Status().Height(), View.Status().HeightFor(View.StatusText(), View.ClientWidth()));
    EXPECT_TRUE(WithinRoom(View, Room));
    View.Close();
  }
}

// The window fits the glass at the step shown: 240 x 128 once SYSTEM SET made it so, 320 x 240
// again at Home; opened near the screen's right edge, the bus pane moves the window back
// within the room, and on a screen too narrow for its whole width beside the glass it narrows.
TEST(ViewerWindow, FitsTheGlassAtTheStepShownAndStaysWithinTheScreen) {
  const TRect Room{0, 0, 1280, 1000};
  TViewerForm View;
  View.ScreenRoom = [&] { return Room; };
  View.LoadDescription(TViewerForm::Description);
  View.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(View.Widget()));
  View.Feed(TwoLayers);
  View.EndOfInput();
  View.Refresh();
  const auto Stacked = [&] {
    return View.GlassPanel->FitHeight() + TTimeline::PreferredHeight + View.Status().Height();
  };
  ASSERT_EQ(View.GlassPanel->FitHeight(), 2 + 128);
  EXPECT_EQ(View.ClientHeight(), Stacked());
  const int Small = View.ClientHeight();
  QTest::keyClick(View.GlassPanel->Widget(), Qt::Key_Home);
  View.Refresh();
  ASSERT_EQ(View.GlassPanel->FitHeight(), 2 + 240);
  EXPECT_EQ(View.ClientHeight(), Stacked());
  EXPECT_GT(View.ClientHeight(), Small);

  View.MoveClientTo(Room.Right - View.ClientWidth(), 100);
  ASSERT_TRUE(SpinUntil([&] { return View.ClientLeft() == Room.Right - View.ClientWidth(); }));
  QTest::keyClick(View.GlassPanel->Widget(), Qt::Key_B);
  ASSERT_TRUE(View.BusShown());
  EXPECT_TRUE(SpinUntil([&] { return bool(WithinRoom(View, Room)); })) << WithinRoom(View, Room).message();

  const TRect Narrow{0, 0, 2 + LcdWidth + View.Bus().TextWidth("1234567890  D 46  MWRITE -> address 0000"), 1000};
  View.ScreenRoom = [&] { return Narrow; };
  View.SetZoom(1);
  EXPECT_LE(View.ClientWidth(), Narrow.Right);
  EXPECT_EQ(View.Bus().Widget()->geometry().right() + 1, View.ClientWidth()) << "the pane to the window's edge";
  EXPECT_TRUE(SpinUntil([&] { return bool(WithinRoom(View, Narrow)); })) << WithinRoom(View, Narrow).message();
  View.Close();
}

// The bus pane's long lines (a read's verdict): widening the window widens the pane, which
// then shows the line whole; at any width the status holds the selected line in full.
TEST_F(Viewer, BusPaneShowsItsLinesWholeAndTheSelectedOneInTheStatus) {
  Form.Feed("C 46\nD 05\nD 00\nC 42\nD 0F\nC 46\nD 05\nD 00\nC 43\nR 0F\nR 5A\n");
  Form.EndOfInput();
  Form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  Key(Qt::Key_B);
  Form.GoTo(11);
  Form.Refresh();
  const std::string Line = Form.Bus().Items()[std::size_t(Form.Bus().ItemIndex())];
  const std::string Verdict = "11  R 5A  MREAD 00 <- address 0006 (layer 0, x 48-55, y 0); the board read 5A, differs";
  ASSERT_TRUE(Line.ends_with(Verdict)) << Line;
  EXPECT_NE(Form.StatusText().find("\n" + Verdict), std::string::npos) << Form.StatusText();
  EXPECT_NE(ShownStatus().find(Verdict), std::string::npos);
  ASSERT_LT(Form.Bus().Widget()->width(), Form.Bus().TextWidth(Line)) << "the pane as laid out holds the line whole";

  const int Wider = Form.ClientWidth() + Form.Bus().TextWidth(Line) - Form.Bus().Widget()->width();
  Form.Widget()->resize(Wider, Form.ClientHeight());
  EXPECT_TRUE(SpinUntil([&] { return Form.Bus().Widget()->width() >= Form.Bus().TextWidth(Line); }))
      << Form.Bus().Widget()->width() << " of " << Form.Bus().TextWidth(Line);
  EXPECT_EQ(Form.Bus().Widget()->geometry().right() + 1, Form.ClientWidth());
  Form.Close();
}

// From a differing read to its place: Ctrl+G takes a trace line ("L13", as quorvane-snap
// names the first differing read "FILE:13"), a line between cycles standing before the next
// cycle; R and Shift+R go to the next and the previous differing read.
TEST_F(Viewer, GoesToATraceLineAndToEachDifferingRead) {
  QTemporaryDir Dir;
  const std::string Trace =
      "# start\n"                             // line 1
      "C 46\nD 05\nD 00\nC 42\nD 0F\n"        // lines 2-6: cycles 1-5
      "\n"                                    // line 7
      "C 46\nD 05\nD 00\nC 43\nR 0F\nR 5A\n"  // lines 8-13: cycles 6-11, 11 differs
      "# again\n"                             // line 14
      "C 46\nD 05\nD 00\nC 43\nR 11\n";       // lines 15-19: cycles 12-16, 16 differs
  const std::string File = QDir(Dir.path()).filePath("reads.trace").toStdString();
  std::ofstream(File) << Trace;
  QProcess Snap;
  Snap.start(SnapTool, {"--replay", QString::fromStdString(File), "-o", QDir(Dir.path()).filePath("reads.png")});
  ASSERT_TRUE(Snap.waitForFinished(120000));
  const std::string Said = Snap.readAllStandardError().toStdString();
  ASSERT_NE(Said.find(File + ":13: the board read 5A"), std::string::npos) << Said;

  Form.Feed(Trace);
  Form.EndOfInput();
  ExpectGoTos({
      {"L13", 11, "line 13 is cycle 11"},
      {" l19 ", 16, "line 19 is cycle 16"},
      {"L7", 5, "line 7 holds no cycle: before cycle 6"},
      {"L1", 0, "line 1 holds no cycle: before cycle 1"},
      {"L2", 1, "line 2 is cycle 1"},
      {"L20", 1, "line 20 is past the last cycle read, on line 19"},
  });

  Key(Qt::Key_Home);
  const TGoTo Steps[] = {
      {"R", 11, "cycle 11 (line 13): a read that differs from the board's"},
      {"R", 16, "cycle 16 (line 19): a read that differs from the board's"},
      {"R", 16, "no differing read after cycle 16"},
      {"Shift+R", 11, "cycle 11 (line 13): a read that differs from the board's"},
      {"Shift+R", 11, "no differing read before cycle 11"},
  };
  for (const TGoTo& Step : Steps) {
    SCOPED_TRACE(Step.Answer + " to " + std::to_string(Step.Replayed));
    Key(Qt::Key_R, Step.Answer == "R" ? Qt::NoModifier : Qt::ShiftModifier);
    EXPECT_EQ(Form.Replayed(), Step.Replayed);
    EXPECT_FALSE(Form.Playing());
    EXPECT_TRUE(Form.StatusText().ends_with(" | " + Step.Said)) << Form.StatusText();
  }
}

// Differing reads and trace lines across chunks: a read in the first chunk found back from the
// third, one in the third found on from the first, and its line there.
TEST_F(Viewer, FindsDifferingReadsAndLinesAcrossChunks) {
  constexpr std::uint64_t Chunk = TTraceHistory::ChunkCycles;
  std::string Trace = "C 43\nR 5A\n# filler\n";  // cycle 2, line 2, differs (00 there)
  std::string Filler;
  for (std::uint64_t I = 0; I < 2 * Chunk; ++I) Filler += "D 00\n";
  Trace += Filler + "C 43\nR 77\n";  // the last cycle, after two chunks, differs
  Form.Feed(Trace);
  Form.EndOfInput();
  const std::uint64_t Last = 2 * Chunk + 4, LastLine = Last + 1;
  ASSERT_EQ(Form.Total(), Last);
  Key(Qt::Key_R, Qt::ShiftModifier);
  EXPECT_EQ(Form.Replayed(), 2u);
  Key(Qt::Key_R);
  EXPECT_EQ(Form.Replayed(), Last);
  EXPECT_TRUE(
      Form.StatusText().ends_with("(line " + std::to_string(LastLine) + "): a read that differs from the board's"))
      << Form.StatusText();
  EXPECT_TRUE(Form.GoToText("L" + std::to_string(LastLine - 1)));
  EXPECT_EQ(Form.Replayed(), Last - 1);
}

// CG RAM writes and a cursor there: the pane and the status name the character and row, and
// where the character shows once a cell holds it; a code that the built-in generator draws
// has no row in CG RAM.
TEST_F(Viewer, NamesTheCharacterRowThatACgRamAddressHolds) {
  const std::string Trace = std::string(TwoLayers) + "C 46\nD 01\nD 24\n";  // the cursor to 2401
  Form.Feed(Trace);
  EXPECT_NE(Form.StatusText().find(" | cursor address 2401 (CG RAM, character 80 row 1, shown at address 0003, layer 0 "
                                   "text, column 3, row 0) | "),
            std::string::npos)
      << Form.StatusText();
  const std::uint64_t Row0 = CycleOfLine(Trace, "D FF\nD 81");
  ExpectPaneLines({
      {Row0, "D FF  MWRITE -> address 2400 (CG RAM, character 80 row 0, shown nowhere)"},
      {Row0 + 7, "D FF  MWRITE -> address 2407 (CG RAM, character 80 row 7, shown nowhere)"},
      {Form.Total(),
       "D 24  CSRW cursor high 24 -> address 2401 (CG RAM, character 80 row 1, shown at address 0003, "
       "layer 0 text, column 3, row 0)"},
  });
  Form.Feed("C 46\nD 40\nD 22\n");  // 2240: the row of 48, which the built-in generator draws
  Form.GoToEnd();
  EXPECT_NE(Form.StatusText().find(" | cursor address 2240, shown nowhere | "), std::string::npos) << Form.StatusText();
}

// Drawing with the display off (and every block off): the glass is blank as on the bench; M
// shows the layers as memory holds them, which the status says, and back; the story says
// "display off" for a dot that memory holds; Ctrl+S still saves the replay's picture.
TEST_F(Viewer, ShowsWhatMemoryHoldsWhileTheDisplayIsOff) {
  const std::string Trace = "C 58\nD 00\nC 46\nD 00\nD 00\nC 42\nD F0\n";  // DISP OFF, then 4 dots
  Form.Feed(Trace);
  Form.EndOfInput();
  const auto Blank = [](const std::vector<std::uint32_t>& Glass) {
    return std::all_of(Glass.begin(), Glass.end(), [](std::uint32_t W) { return W == BackgroundArgb; });
  };
  EXPECT_TRUE(Blank(Form.Composed()));
  EXPECT_EQ(Form.PixelStory(0, 0).rfind("(0, 0) layer 0 block 1 display off, address 0000 bit 7, cycle 7", 0), 0u)
      << Form.PixelStory(0, 0);
  EXPECT_EQ(Form.PixelStory(4, 0).rfind("(4, 0) layer 0 block 1 off, address 0000 bit 3, cycle 7", 0), 0u)
      << Form.PixelStory(4, 0);

  Key(Qt::Key_M);
  EXPECT_TRUE(Form.MemoryShown());
  const std::vector<std::uint32_t> Held = Form.Composed();
  for (int X = 0; X < 8; ++X) EXPECT_EQ(Held[std::size_t(X)], X < 4 ? BlackArgb : BackgroundArgb) << X;
  EXPECT_NE(ShownStatus().find(", display off | showing memory: every layer as it holds it, whatever the display | "),
            std::string::npos)
      << Form.StatusText();
  EXPECT_EQ(Form.PixelStory(0, 0).rfind("(0, 0) layer 0 block 1 display off, ", 0), 0u) << Form.PixelStory(0, 0);
  QTemporaryDir Dir;
  const std::string Saved = QDir(Dir.path()).filePath("off.png").toStdString();
  std::string Why;
  ASSERT_TRUE(Form.SaveGlass(Saved, Why)) << Why;
  QImage Png(QString::fromStdString(Saved));
  EXPECT_EQ(Png.pixel(0, 0), BackgroundArgb) << "the picture is the replay's, whatever the glass shows";
  EXPECT_EQ(Form.Composed(), Held) << "saving changed what the glass shows";

  Key(Qt::Key_M);
  EXPECT_FALSE(Form.MemoryShown());
  EXPECT_TRUE(Blank(Form.Composed()));
  EXPECT_EQ(Form.StatusText().find("showing memory"), std::string::npos);
}
