// quorvane-view's window in-process, on Qt's offscreen platform: stepping, zoom, the status
// line, live input through a pipe, a malformed line, and saving the glass.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <functional>
#include <string>

#include "display/HeadlessGlass.h"
#include "tests/SpinUntil.h"
#include "tools/trace/Replayer.h"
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
std::vector<std::uint32_t> HeadlessPicture(const std::string& Trace) {
  TLcdGlass* Before = Glass;
  THeadlessGlass Lcd;
  Glass = &Lcd;
  TTraceReplayer Replayer;
  Replayer.Restart();
  std::size_t Start = 0;
  while (Start < Trace.size()) {
    std::size_t End = Trace.find('\n', Start);
    if (End == std::string::npos) End = Trace.size();
    Replayer.Feed(ParseTraceLine(std::string_view(Trace).substr(Start, End - Start)));
    Start = End + 1;
  }
  std::vector<std::uint32_t> Out(std::size_t(LcdWidth) * LcdHeight);
  Lcd.Compose(Out.data());
  Glass = Before;
  return Out;
}

constexpr std::uint32_t BackgroundArgb = ToArgb(LcdBackground);
constexpr std::uint32_t BlackArgb = ToArgb(clBlack);
constexpr std::uint32_t GreyArgb = ToArgb(GreyOn);

class Viewer : public ::testing::Test {
 protected:
  Viewer() { Form.LoadDescription(TViewerForm::Description); }

  void Key(Qt::Key K, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QTest::keyClick(Form.GlassPanel->Widget(), K, Modifiers);
  }
  std::uint32_t GlassAt(int X, int Y) const {
    return Form.GlassPanel->Composed()[std::size_t(Y) * LcdWidth + X];
  }
  // The status line as the window shows it, once it has caught up.
  std::string ShownStatus() {
    SpinUntil([&] { return Form.Status().Text() == Form.StatusText(); });
    return Form.Status().Text();
  }
  // The glass as drawn on the screen, in device pixels, without its bevel.
  QImage Drawn() {
    QTest::qWait(50);  // the throttled repaint
    return Form.GlassPanel->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  TViewerForm Form;
};

}  // namespace

// Right, Shift+Right, Home and End move through the trace; Home gives a fresh glass.
TEST_F(Viewer, StepsByCycleByMarkStartsAgainAndGoesToTheEnd) {
  Form.Feed(TwoSteps);
  Form.EndOfInput();
  EXPECT_EQ(Form.Total(), 10u);
  EXPECT_EQ(Form.Replayed(), 10u) << "without --rate a trace plays to its end at once";
  EXPECT_EQ(GlassAt(8, 1), GreyArgb);

  Key(Qt::Key_Home);
  EXPECT_EQ(Form.Replayed(), 0u);
  EXPECT_FALSE(Form.Playing());
  EXPECT_EQ(Form.Layer0Image->Picture(), nullptr) << "Home must give a fresh glass";
  EXPECT_EQ(GlassAt(0, 0), BackgroundArgb);

  struct TStep {
    Qt::KeyboardModifiers Modifiers;
    std::uint64_t Replayed;
    std::uint32_t Pixel00, Pixel81;
  };
  const TStep Steps[] = {
      {Qt::NoModifier, 1, BackgroundArgb, BackgroundArgb},     // C 46
      {Qt::ShiftModifier, 5, BlackArgb, BackgroundArgb},       // to "# step 2": the byte written
      {Qt::NoModifier, 6, BlackArgb, BackgroundArgb},          // C 46
      {Qt::ShiftModifier, 10, BlackArgb, GreyArgb},            // to "# end"
      {Qt::ShiftModifier, 10, BlackArgb, GreyArgb},            // no mark left: stays at the end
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
  EXPECT_EQ(Form.GlassPanel->Composed(), HeadlessPicture(TwoSteps));

  // Space plays from where it stands; Home first.
  Key(Qt::Key_Home);
  Key(Qt::Key_Space);
  EXPECT_TRUE(Form.Playing());
  EXPECT_EQ(Form.Replayed(), 10u);
}

// The status line: cycles, play state, last command, cursor, ignored commands, the last mark,
// the pointer and the layers on under it.
TEST_F(Viewer, StatusLineTellsWhereThePlaybackStands) {
  Form.Feed(TwoSteps);
  EXPECT_EQ(ShownStatus(),
            "10 of 10 cycles, waiting for input | last C 42 memory write | cursor layer 1, x 16, y 1"
            " | ignored 0 | # end");
  Key(Qt::Key_Home);
  EXPECT_EQ(ShownStatus(), "0 of 10 cycles, paused | last command: none | cursor layer 0, x 0, y 0 | ignored 0 | # step 1");

  // Ignored commands, and a cursor past the last layer.
  Form.Feed("C 40\nD 12\nC 5C\nC 46\nD 30\nD 75\nC 42\nD FF\n");
  Form.EndOfInput();
  Key(Qt::Key_End);
  EXPECT_EQ(Form.StatusText(),
            "18 of 18 cycles, paused | last C 42 memory write | cursor 30001, past the layers | ignored 2 | # end");

  // The pointer: at zoom 3, the glass pixel (8, 1) has only layer 1 on, (0, 0) only layer 0.
  Form.SetZoom(3);
  Form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  QWidget* Glass = Form.GlassPanel->Widget();
  QTest::mouseMove(Glass, QPoint(1 + 8 * 3 + 1, 1 + 1 * 3 + 2));
  EXPECT_NE(ShownStatus().find(" | (8, 1) on: layers 1"), std::string::npos) << Form.StatusText();
  QTest::mouseMove(Glass, QPoint(1 + 0, 1 + 0));
  EXPECT_NE(ShownStatus().find(" | (0, 0) on: layers 0"), std::string::npos) << Form.StatusText();
  QTest::mouseMove(Glass, QPoint(1 + 300 * 3, 1 + 200 * 3));
  EXPECT_NE(ShownStatus().find(" | (300, 200) on: no layer"), std::string::npos) << Form.StatusText();
  Form.Close();
}

// Ctrl++ and Ctrl+- zoom from 1 to 16 and no further; the window follows; G draws seams.
TEST_F(Viewer, ZoomsBetweenOneAndSixteen) {
  // Just the glass and one status line below it, also before any zoom was set.
  EXPECT_EQ(Form.ClientHeight(), Form.GlassPanel->FitHeight() + Form.Status().LineHeight());
  Form.SetZoom(1);
  Key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 1);
  for (int I = 0; I < 20; ++I) Key(Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 16);
  EXPECT_EQ(Form.GlassPanel->FitWidth(), 2 + 320 * 16 / int(Form.GlassPanel->Widget()->devicePixelRatioF()));
  EXPECT_GE(Form.ClientWidth(), Form.GlassPanel->FitWidth());
  EXPECT_EQ(Form.ClientHeight(), Form.GlassPanel->FitHeight() + Form.Status().LineHeight());
  for (int I = 0; I < 20; ++I) Key(Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_EQ(Form.Zoom(), 1);
  Key(Qt::Key_Equal, Qt::ControlModifier);  // the "+" key without Shift
  EXPECT_EQ(Form.Zoom(), 2);
  Key(Qt::Key_Plus);  // without Ctrl: nothing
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
  const std::vector<std::uint32_t> Composed = Form.GlassPanel->Composed();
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
  EXPECT_EQ(ShownStatus().rfind("7: expected exactly two hexadecimal digits: 'C 4G' | 5 of 5 cycles, at the end", 0), 0u)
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
  EXPECT_EQ(CursorAddr, 1u);

  TViewerForm Other;
  Other.LoadDescription(TViewerForm::Description);
  Other.Feed("D " + std::string(5000, '0') + "\n");
  EXPECT_EQ(Other.StatusText().rfind("1: line longer than 4096 characters", 0), 0u) << Other.StatusText();
  TViewerForm Third;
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
}

TEST_F(Viewer, TitleNamesTheTrace) {
  Form.SetSource("/some/where/boot.trace");
  EXPECT_EQ(Form.Caption(), "Quorvane viewer - boot.trace");
  Form.SetSource("-");
  EXPECT_EQ(Form.Caption(), "Quorvane viewer - standard input");
}

// The default zoom: the whole part of the screen's density (2 under QT_SCALE_FACTOR=2).
TEST_F(Viewer, DefaultZoomFollowsTheDensity) {
  const qreal Dpr = Form.GlassPanel->Widget()->devicePixelRatioF();
  if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
    EXPECT_EQ(Dpr, 2.0) << "the dense run is not dense";
  }
  EXPECT_EQ(Form.GlassPanel->DensityZoom(), std::max(1, int(Dpr)));
  // The glass takes Zoom device pixels a pixel, whatever the density.
  Form.SetZoom(Form.GlassPanel->DensityZoom());
  EXPECT_EQ(Form.GlassPanel->FitWidth(), 2 + int(320 * Form.Zoom() / Dpr));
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
      {{"/no/such.trace"}, 3, "", "quorvane-view: cannot read /no/such.trace: No such file or directory\n"},
      {{"/"}, 3, "", "quorvane-view: cannot read /: Is a directory\n"},
      {{"-c", "exec \"$0\" <&-", VIEW_TOOL}, 3, "", "quorvane-view: cannot read standard input: Bad file descriptor\n"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Arguments.join(' ').toStdString());
    QProcess Tool;
    Tool.start(Case.Arguments.front() == "-c" ? "sh" : VIEW_TOOL, Case.Arguments);
    ASSERT_TRUE(Tool.waitForFinished(30000));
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
  Tool.start(VIEW_TOOL, {QFile::decodeName(Pipe)});
  ASSERT_TRUE(Tool.waitForStarted(30000));
  // Opening for writing without waiting succeeds only once someone reads the pipe.
  int Writer = -1;
  QElapsedTimer Waited;
  Waited.start();
  while (Writer < 0 && Tool.state() == QProcess::Running && Waited.elapsed() < 30000) {
    Writer = ::open(Pipe.constData(), O_WRONLY | O_NONBLOCK);
    if (Writer < 0) QTest::qWait(20);
  }
  EXPECT_GE(Writer, 0) << "the viewer did not open the pipe";
  EXPECT_EQ(Tool.state(), QProcess::Running) << Tool.readAllStandardError().toStdString();
  if (Writer >= 0) ::close(Writer);
  Tool.kill();
  Tool.waitForFinished(30000);
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication App(argc, argv);
  Application->Initialize();
  return RUN_ALL_TESTS();
}

// A capture's writes are the cycles: they paint as the trace does, and the status line gives
// the capture's time of the cycle replayed last.
TEST_F(Viewer, CaptureShowsItsTimeInTheStatusLine) {
  std::vector<TCapturedWrite> Writes;
  const std::pair<TBusCycle, std::uint8_t> Cycles[] = {{TBusCycle::Command, 0x46}, {TBusCycle::Data, 0x00},
                                                       {TBusCycle::Data, 0x00},    {TBusCycle::Command, 0x42},
                                                       {TBusCycle::Data, 0xFF}};
  for (std::size_t K = 0; K < std::size(Cycles); ++K)
    Writes.push_back({Cycles[K].first, Cycles[K].second, 150e-9 + double(K) * 100e-9});
  Form.LoadCapture(Writes);
  EXPECT_EQ(Form.Total(), 5u);
  EXPECT_EQ(GlassAt(7, 0), BlackArgb);
  EXPECT_EQ(Form.StatusText().rfind("5 of 5 cycles, at the end, t 550.0000 ns | last C 42", 0), 0u)
      << Form.StatusText();
  Key(Qt::Key_Home);
  Key(Qt::Key_Right);
  EXPECT_EQ(Form.StatusText().rfind("1 of 5 cycles, paused, t 150.0000 ns |", 0), 0u) << Form.StatusText();
}
