// The window layer and the main form in-process, on Qt's offscreen platform: start-up order,
// composition of the glass, the blink, repaints, and the error box of a failed start-up.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtMath>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/glass/Bitmap.h"
#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "io/SysUtils.h"
#include "platform/Forms.h"
#include "shell/Unit1.h"
#include "tests/support/Density.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/ToolPaths.h"

namespace {

constexpr TColor Grey = GreyOn;
constexpr TColor Red = RGB(200, 0, 0);

// The current directory for the life of the object: a fresh one, with or without a font
// file. The font's content is never drawn here, so any 2038 bytes do.
class TScratchDirectory {
 public:
  explicit TScratchDirectory(bool WithFont) : Previous(QDir::currentPath()) {
    if (WithFont) {
      QFile Font(Dir.filePath(FontFileName));
      EXPECT_TRUE(Font.open(QIODevice::WriteOnly));
      Font.write(QByteArray(int(FontBlockSize), '\0'));
    }
    QDir::setCurrent(Dir.path());
  }
  ~TScratchDirectory() { QDir::setCurrent(Previous); }

 private:
  QTemporaryDir Dir;
  QString Previous;
};

// What the error box showed, and the state of things at the moment it was closed.
struct TBoxSeen {
  bool Shown = false;
  QString Title, Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  std::vector<QMessageBox::StandardButton> Buttons;
  int Boxes = 0;  // message boxes open at once
};

// Watches for the application's modal error box from inside its event loop. When it is
// open, records it, waits until ReadyToClose holds (at most a minute, a hang guard for a busy
// machine), then presses its button.
class TBoxWatcher {
 public:
  explicit TBoxWatcher(std::function<bool()> ReadyToClose = [] { return true; }) : Ready(std::move(ReadyToClose)) {
    Poll.setInterval(5);
    QObject::connect(&Poll, &QTimer::timeout, [this] { Look(); });
    Poll.start();
  }
  TBoxSeen Seen;
  bool ClosedWhenReady = false;

 private:
  void Look() {
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box) return;
    if (!Seen.Shown) {
      Seen.Shown = true;
      Seen.Title = Box->windowTitle();
      Seen.Text = Box->text();
      Seen.Icon = Box->icon();
      for (QAbstractButton* B : Box->buttons()) Seen.Buttons.push_back(Box->standardButton(B));
      for (QWidget* W : QApplication::topLevelWidgets())
        Seen.Boxes += qobject_cast<QMessageBox*>(W) != nullptr && W->isVisible();
      Clock.start();
    }
    const bool IsReady = Ready();
    if (!IsReady && Clock.elapsed() < 60000) return;
    ClosedWhenReady = IsReady;
    Poll.stop();
    Box->buttons().front()->click();
  }

  std::function<bool()> Ready;
  QTimer Poll;
  QElapsedTimer Clock;
};

// The main form with its description loaded but no start-up run and its timers stopped
// before the event loop could serve a tick: its glass holds only what a test paints.
class QuietForm1 : public ::testing::Test {
 protected:
  QuietForm1() {
    // A main form that an earlier test in this process created would go on drawing frames,
    // and the glass is now this form's.
    if (Form1) {
      Form1->Timer1->SetEnabled(false);
      Form1->Timer2->SetEnabled(false);
    }
    Form.LoadDescription(TForm1::Description);
    Form.Timer1->SetEnabled(false);
    Form.Timer2->SetEnabled(false);
  }

  static void Fill(TImage& Image, TColor Color) {
    for (std::uint16_t Y = 0; Y < LcdHeight; ++Y)
      for (std::uint16_t X = 0; X < LcdWidth; ++X) Image.SetPixel(X, Y, Color);
  }
  // What the three images show after the start-up has cleared the layers.
  void ClearLayers() {
    for (TImage* Image : {Form.Image1, Form.Image2, Form.Image3}) Fill(*Image, LcdBackground);
  }

  // The panel as drawn, in device pixels.
  struct TShot {
    QImage Image;
    int Block;  // device pixels a glass pixel takes each way: the screen's density, whole
    int Bevel;  // the bevel's width in device pixels, as drawn
    // The glass pixel (X, Y), drawn as a Block x Block square inside the bevel; a square
    // whose device pixels are not all alike reads as a colour no image has.
    TColor Glass(int X, int Y) const {
      const QRgb P = Image.pixel(Bevel + X * Block, Bevel + Y * Block);
      for (int DY = 0; DY < Block; ++DY)
        for (int DX = 0; DX < Block; ++DX)
          if (Image.pixel(Bevel + X * Block + DX, Bevel + Y * Block + DY) != P) return 0x123456;
      return RGB(qRed(P), qGreen(P), qBlue(P));
    }
  };
  TShot Shot() const {
    const QPixmap Pixmap = Form.Panel1->Widget()->grab();
    TShot S{Pixmap.toImage().convertToFormat(QImage::Format_RGB32), Form.Panel1->DeviceZoom(), 0};
    // The lowered bevel's shadow, counted from the left edge along the middle row.
    const QRgb Shadow = Form.Panel1->Widget()->palette().color(QPalette::Dark).rgb();
    while (S.Bevel < S.Image.width() && S.Image.pixel(S.Bevel, S.Image.height() / 2) == Shadow) ++S.Bevel;
    return S;
  }

  // Compares the whole glass with Expected, which starts as the background colour; reports
  // the first few pixels that differ.
  static void ExpectGlass(const TShot& S, const std::vector<std::pair<QPoint, TColor>>& Marks,
                          TColor Elsewhere = LcdBackground) {
    std::vector<TColor> Expected(std::size_t(LcdWidth) * LcdHeight, Elsewhere);
    for (const auto& [At, Color] : Marks) Expected[std::size_t(At.y()) * LcdWidth + At.x()] = Color;
    int Wrong = 0;
    for (int Y = 0; Y < LcdHeight; ++Y)
      for (int X = 0; X < LcdWidth; ++X)
        if (S.Glass(X, Y) != Expected[std::size_t(Y) * LcdWidth + X] && ++Wrong <= 5)
          ADD_FAILURE() << "glass pixel (" << X << ", " << Y << ") is " << std::hex << S.Glass(X, Y) << ", expected "
                        << Expected[std::size_t(Y) * LcdWidth + X];
    EXPECT_EQ(Wrong, 0) << "pixels that differ from the expected glass";
  }

  TForm1 Form;
};

}  // namespace

// CreateForm for any form: reference, description (components, running timers), then the
// creation handler; no timer tick is served before the event loop runs.
struct TProbeForm : TForm {
  TProbeForm() : TForm("ProbeForm") {}
  TPanel* Panel1 = nullptr;
  TTimer* Timer1 = nullptr;
  int Ticks = 0;
  std::vector<std::string> Log;
  static TProbeForm* Instance;

  void Loaded() override { Log.push_back(Instance == this ? "loaded, reference set" : "loaded"); }
  void FormCreate(TObject*) {
    QThread::msleep(5);  // the 1 ms timer is due, but only the event loop may serve it
    Log.push_back(std::string("create: timer ") + (Timer1->Running() ? "running" : "stopped") + ", ticks " +
                  std::to_string(Ticks));
  }
  void Timer1Timer(TObject*) { ++Ticks; }
  static const TFormDesc<TProbeForm> Description;
};
TProbeForm* TProbeForm::Instance = nullptr;
const TFormDesc<TProbeForm> TProbeForm::Description = {
    .Name = "ProbeForm",
    .OnCreate = &TProbeForm::FormCreate,
    .Components = {TPanelDesc<TProbeForm>{.Field = &TProbeForm::Panel1, .Name = "Panel1"},
                   TTimerDesc<TProbeForm>{.Field = &TProbeForm::Timer1,
                                          .Name = "Timer1",
                                          .Interval = 1,
                                          .OnTimer = &TProbeForm::Timer1Timer}},
};

TEST(CreateForm, SetsTheReferenceLoadsTheDescriptionThenRunsTheCreationHandler) {
  Application->CreateForm(TProbeForm::Instance);
  TProbeForm& Form = *TProbeForm::Instance;
  EXPECT_EQ(Form.Log, (std::vector<std::string>{"loaded, reference set", "create: timer running, ticks 0"}));
  EXPECT_TRUE(SpinUntil([&] { return Form.Ticks >= 3; })) << "the timer never ticked in the event loop";
  EXPECT_FALSE(Form.Visible()) << "a form is shown only by Run or by its description";
}

// A start-up without its font: one error box, "File not found." with the stop icon and one
// OK button, titled with the application title; frames run and RUN blinks while it is open;
// afterwards the program carries on with Form1 created.
TEST(FailedStartUp, ShowsOneErrorBoxWhileTheTimersKeepTicking) {
  TScratchDirectory Dir(/*WithFont=*/false);
  // Frames paint layer 0 (Image3); the blink toggles Image1.
  int Toggles = 0;
  std::optional<bool> LastShown;
  TBoxWatcher Watcher([&] {
    if (!Form1 || !Form1->Image1) return false;
    if (LastShown && *LastShown != Form1->Image1->Visible()) ++Toggles;
    LastShown = Form1->Image1->Visible();
    return Form1->Image3->Picture() != nullptr && Toggles >= 2;
  });
  Application->CreateForm(Form1);

  ASSERT_TRUE(Watcher.Seen.Shown) << "no error box";
  EXPECT_EQ(Watcher.Seen.Text, "File not found.");
  EXPECT_EQ(Watcher.Seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(Watcher.Seen.Title, QString::fromStdString(Application->Title));
  EXPECT_EQ(Application->Title, "window_tests") << "the default title is the executable's name";
  EXPECT_EQ(Watcher.Seen.Buttons, std::vector<QMessageBox::StandardButton>{QMessageBox::Ok});
  EXPECT_EQ(Watcher.Seen.Boxes, 1);
  EXPECT_TRUE(Watcher.ClosedWhenReady) << "no frame was drawn, or Image1 did not blink, while the box was open";

  // Carried on: the form exists with its components, nothing of the rest of the start-up ran.
  ASSERT_NE(Form1, nullptr);
  EXPECT_TRUE(Form1->Timer1->Running());
  EXPECT_EQ(Form1->Image2->Picture(), nullptr) << "no layer may be cleared after the failed read";
}

// Each error message of the file read reaches the box with a full stop; an error escaping a
// timer handler is reported the same way, and that same timer goes on ticking while its box
// is open and after.
TEST(ErrorBox, ReportsErrorsFromTimerHandlersAndTheTimerKeepsRunning) {
  struct TFailingForm : TForm {
    TFailingForm() : TForm("FailingForm") {}
    TTimer* Timer1 = nullptr;
    int Ticks = 0;
    void Timer1Timer(TObject*) {
      if (++Ticks == 1) throw EInOutError(EACCES);
    }
  } Form;
  TFormDesc<TFailingForm> Desc{
      .Name = "FailingForm",
      .Components = {TTimerDesc<TFailingForm>{
          .Field = &TFailingForm::Timer1, .Name = "Timer1", .Interval = 5, .OnTimer = &TFailingForm::Timer1Timer}}};
  // Held open for 300 ms at least, and until the timer has ticked three times inside it.
  std::optional<int> TicksAtOpen;
  QElapsedTimer Open;
  TBoxWatcher Watcher([&] {
    if (!TicksAtOpen) {
      TicksAtOpen = Form.Ticks;
      Open.start();
    }
    return Open.elapsed() >= 300 && Form.Ticks >= *TicksAtOpen + 3;
  });
  Form.LoadDescription(Desc);
  ASSERT_TRUE(SpinUntil([&] { return Watcher.Seen.Shown; })) << "no error box";
  EXPECT_EQ(Watcher.Seen.Text, "File access denied.");
  EXPECT_EQ(Watcher.Seen.Icon, QMessageBox::Critical);
  EXPECT_TRUE(Watcher.ClosedWhenReady) << "the timer whose handler raised ticked "
                                       << Form.Ticks - TicksAtOpen.value_or(0) << " times while its box was open";
  const int TicksAtClose = Form.Ticks;
  EXPECT_TRUE(SpinUntil([&] { return Form.Ticks >= TicksAtClose + 3; })) << "the timer stopped";

  // Every message of the runtime's error, as the box shows it.
  for (auto [Code, Shown] : {std::pair{ENOENT, "File not found."},
                             {ENOTDIR, "Invalid filename."},
                             {EMFILE, "Too many open files."},
                             {EPERM, "File access denied."},
                             {EIO, "I/O error 5."}}) {
    TBoxWatcher Box;
    Application->Guard([Code = Code] { throw EInOutError(Code); });
    EXPECT_EQ(Box.Seen.Text, Shown);
  }
}

TEST_F(QuietForm1, DescriptionLaysOutTheGlassInsideTheBevel) {
  EXPECT_EQ(Form.Caption(), "Quorvane");
  EXPECT_EQ(QSize(Form.ClientWidth(), Form.ClientHeight()), QSize(322, 242));
  EXPECT_EQ(Form.Panel1->Widget()->geometry(), QRect(0, 0, 322, 242));
  for (TImage* Image : {Form.Image1, Form.Image2, Form.Image3}) {
    EXPECT_EQ(QRect(Image->Left(), Image->Top(), Image->Width(), Image->Height()), QRect(1, 1, 320, 240));
    EXPECT_EQ(Image->Picture(), nullptr);
  }
  EXPECT_EQ(Form.Timer1->Interval(), 1u);
  EXPECT_EQ(Form.Timer2->Interval(), 200u);

  // The first pixel write makes the white picture of the control's size.
  Form.Image2->SetPixel(5, 6, Grey);
  ASSERT_NE(Form.Image2->Picture(), nullptr);
  EXPECT_EQ(Form.Image2->Picture()->Width(), 320);
  EXPECT_EQ(Form.Image2->Picture()->Height(), 240);
  EXPECT_EQ(Form.Image2->Picture()->Pixel(5, 6), Grey);
  EXPECT_EQ(Form.Image2->Picture()->Pixel(0, 239), clWhite);
}

TEST_F(QuietForm1, PanelDrawsALoweredBevelAroundTheGlass) {
  const TShot S = Shot();
  const QPalette& Palette = Form.Panel1->Widget()->palette();
  // As drawn on a 24-bit surface.
  const QRgb Shadow = Palette.color(QPalette::Dark).rgb(), Light = Palette.color(QPalette::Light).rgb();
  ASSERT_NE(Shadow, Light);
  const int W = S.Image.width(), H = S.Image.height();
  EXPECT_EQ(QSize(W, H), QSize(322, 242) * S.Block);
  EXPECT_EQ(S.Image.pixel(0, 0), Shadow);
  EXPECT_EQ(S.Image.pixel(W / 2, 0), Shadow);
  EXPECT_EQ(S.Image.pixel(0, H / 2), Shadow);
  EXPECT_EQ(S.Image.pixel(W - 1, H / 2), Light);
  EXPECT_EQ(S.Image.pixel(W / 2, H - 1), Light);
  EXPECT_EQ(S.Image.pixel(W - 1, H - 1), Light);
  // Without pictures the panel's colour fills the inside.
  EXPECT_EQ(S.Image.pixel(W - S.Block - 1, H - S.Block - 1), qRgb(193, 231, 65));
  ExpectGlass(S, {});
}

// At any screen density (QT_FONT_DPI) and any scale factor set by hand (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS; see tests/WindowTests.cmake) the window grows with the ratio rounded
// to a whole number N, and the LCD is drawn with every pixel an exact N x N square right inside
// a bevel N device pixels wide: 322 N x 242 N device pixels in all, the window's size.
TEST_F(QuietForm1, GlassIsPixelExactInDevicePixelsAtAnyDensity) {
  ClearLayers();
  const std::vector<std::pair<QPoint, TColor>> Marks = {
      {{0, 0}, clBlack}, {{319, 0}, clBlack}, {{319, 239}, clBlack}, {{160, 120}, clBlack},
      {{318, 1}, Grey},  {{1, 238}, Grey},    {{319, 120}, Grey}};
  for (const auto& [At, Color] : Marks) (Color == Grey ? Form.Image2 : Form.Image3)->SetPixel(At.x(), At.y(), Color);
  const TShot S = Shot();
  const qreal Dpr = Form.Panel1->Widget()->devicePixelRatioF();
  SCOPED_TRACE("device pixel ratio " + std::to_string(Dpr) + ", bevel " + std::to_string(S.Bevel));
  // The density and the factor set by hand, each rounded (see tests/Density.h).
  const int N = ExpectedDeviceRatio();
  EXPECT_EQ(Dpr, N);
  EXPECT_EQ(S.Block, N);
  EXPECT_EQ(S.Bevel, N) << "the bevel is one pixel of the layout wide";
  ExpectGlass(S, Marks);

  const QPalette& Palette = Form.Panel1->Widget()->palette();
  const QRgb Shadow = Palette.color(QPalette::Dark).rgb(), Light = Palette.color(QPalette::Light).rgb();
  const QRgb Panel = qRgb(193, 231, 65);
  const int W = S.Image.width(), H = S.Image.height();
  EXPECT_EQ(W, 322 * N);
  EXPECT_EQ(H, 242 * N);
  EXPECT_EQ(QSizeF(Form.Widget()->size()) * Dpr, QSizeF(322 * N, 242 * N)) << "the window fits the glass exactly";
  const QRect Lcd(S.Bevel, S.Bevel, LcdWidth * N, LcdHeight * N);
  int Wrong = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      if (Lcd.contains(X, Y)) continue;
      const bool InBevel = X < S.Bevel || Y < S.Bevel || X >= W - S.Bevel || Y >= H - S.Bevel;
      const QRgb P = S.Image.pixel(X, Y) & 0xFFFFFF, Want = InBevel ? 0 : Panel & 0xFFFFFF;
      const bool Right = InBevel ? (P == (Shadow & 0xFFFFFF) || P == (Light & 0xFFFFFF)) : P == Want;
      if (!Right && ++Wrong <= 5)
        ADD_FAILURE() << "device pixel (" << X << ", " << Y << ") outside the LCD is " << std::hex << P
                      << (InBevel ? ", not a bevel colour" : ", not the panel colour");
    }
  EXPECT_EQ(Wrong, 0) << "device pixels outside the LCD that are neither panel nor bevel";
}

// After a normal start-up every image has the background colour at (0, 239): that colour is
// see-through and the top-most image with another colour gives the pixel.
TEST_F(QuietForm1, ImagesStackImage3OverImage2OverImage1) {
  ClearLayers();
  struct TCase {
    int X, Y;
    std::optional<TColor> Image1, Image2, Image3;
    TColor Shown, ShownWithImage1Hidden;
  };
  const TCase Cases[] = {
      {10, 10, Red, Grey, clBlack, clBlack, clBlack}, {11, 10, Red, Grey, {}, Grey, Grey},
      {12, 10, Red, {}, clBlack, clBlack, clBlack},   {13, 10, {}, Grey, clBlack, clBlack, clBlack},
      {14, 10, Red, {}, {}, Red, LcdBackground},      {319, 0, {}, Grey, {}, Grey, Grey},
      {0, 0, {}, {}, clBlack, clBlack, clBlack},
  };
  std::vector<std::pair<QPoint, TColor>> Shown, ShownWithImage1Hidden;
  for (const TCase& C : Cases) {
    if (C.Image1) Form.Image1->SetPixel(C.X, C.Y, *C.Image1);
    if (C.Image2) Form.Image2->SetPixel(C.X, C.Y, *C.Image2);
    if (C.Image3) Form.Image3->SetPixel(C.X, C.Y, *C.Image3);
    Shown.push_back({QPoint(C.X, C.Y), C.Shown});
    ShownWithImage1Hidden.push_back({QPoint(C.X, C.Y), C.ShownWithImage1Hidden});
  }
  {
    SCOPED_TRACE("all shown");
    ExpectGlass(Shot(), Shown);
  }
  Form.Image1->SetVisible(false);
  {
    SCOPED_TRACE("Image1 hidden");
    ExpectGlass(Shot(), ShownWithImage1Hidden);
  }
  // Painted while hidden: shows once the image is shown again.
  Form.Image1->SetPixel(200, 100, Red);
  Shown.push_back({QPoint(200, 100), Red});
  Form.Image1->SetVisible(true);
  {
    SCOPED_TRACE("Image1 shown again");
    ExpectGlass(Shot(), Shown);
  }
}

// After a failed start-up only the trace paints layer 0: its picture is white at (0, 239), so
// white is see-through there and its background-coloured pixels are opaque. Images that
// have no picture are left out. The see-through colour is read when drawing: changing the
// bottom-left pixel changes the whole image's look.
TEST_F(QuietForm1, SeeThroughColourIsEachPicturesBottomLeftPixelWhenDrawn) {
  Fill(*Form.Image2, LcdBackground);
  Form.Image2->SetPixel(30, 30, Grey);
  Form.Image2->SetPixel(31, 30, Grey);
  Form.Image3->SetPixel(29, 30, clBlack);
  Form.Image3->SetPixel(30, 30, LcdBackground);  // covers the grey below it
  ASSERT_EQ(Form.Image1->Picture(), nullptr);
  {
    SCOPED_TRACE("white see-through in Image3");
    ExpectGlass(Shot(), {{{29, 30}, clBlack}, {{30, 30}, LcdBackground}, {{31, 30}, Grey}});
  }
  Form.Image3->SetPixel(0, 239, clBlack);
  {
    SCOPED_TRACE("black see-through in Image3");
    // Image3's white now covers everything except where it is black: there Image2 shows.
    ExpectGlass(Shot(), {{{29, 30}, LcdBackground}, {{30, 30}, LcdBackground}, {{0, 239}, LcdBackground}}, clWhite);
  }
}

// The start-up with our font and a few frames: the window shows, pixel for pixel, what the
// headless glass of the tools composes from the same bus traffic, in both blink states; no
// layer has a pixel on at (0, 239), so every image's see-through colour is the background.
TEST_F(QuietForm1, StartUpWithOurFontShowsWhatTheHeadlessGlassComposes) {
  THeadlessGlass Headless;
  Controller.SetGlass(&Headless);
  TScopeScreen::StartScreen(FontFile);
  for (int Frame = 0; Frame < 5; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  Controller.SetGlass(&Form);
  TScopeScreen::StartScreen(FontFile);
  for (int Frame = 0; Frame < 5; ++Frame) Form.Timer1Timer(Form.Timer1);

  for (int Layer = 0; Layer < LayerCount; ++Layer) {
    ASSERT_NE(Headless.Layer(Layer).Picture(), nullptr);
    EXPECT_EQ(Headless.Layer(Layer).Picture()->Pixel(0, LcdHeight - 1), LcdBackground) << "layer " << Layer;
  }
  for (bool Image1Shown : {true, false}) {
    SCOPED_TRACE(Image1Shown ? "Image1 shown" : "Image1 hidden");
    Form.Image1->SetVisible(Image1Shown);
    std::vector<std::uint32_t> Composed(std::size_t(LcdWidth) * LcdHeight);
    Headless.Compose(Composed.data(), Image1Shown);
    const TShot S = Shot();
    int Wrong = 0;
    for (int Y = 0; Y < LcdHeight; ++Y)
      for (int X = 0; X < LcdWidth; ++X) Wrong += ToArgb(S.Glass(X, Y)) != Composed[std::size_t(Y) * LcdWidth + X];
    EXPECT_EQ(Wrong, 0) << "pixels that differ from the headless glass";
  }
}

// An image control that is destroyed leaves its panel: the panel neither lists nor draws it.
TEST_F(QuietForm1, DestroyedImageLeavesItsPanel) {
  ClearLayers();
  auto Extra = std::make_unique<TImage>(*Form.Panel1, "Image4");
  Extra->SetBounds(1, 1, 320, 240);
  Fill(*Extra, LcdBackground);
  Extra->SetPixel(5, 5, Red);
  EXPECT_EQ(Form.Panel1->Images(), (std::vector<TImage*>{Form.Image1, Form.Image2, Form.Image3, Extra.get()}));
  ExpectGlass(Shot(), {{{5, 5}, Red}});
  Extra.reset();
  EXPECT_EQ(Form.Panel1->Images(), (std::vector<TImage*>{Form.Image1, Form.Image2, Form.Image3}));
  ExpectGlass(Shot(), {});
}

// The blink toggles Image1, and the running form's Timer2 calls it every 200 ms.
TEST_F(QuietForm1, Timer2TogglesImage1) {
  ClearLayers();
  Form.Image1->SetPixel(120, 3, clBlack);
  ASSERT_TRUE(Form.Image1->Visible()) << "Image1 starts shown";
  Form.Timer2Timer(Form.Timer2);
  EXPECT_FALSE(Form.Image1->Visible());
  ExpectGlass(Shot(), {});
  Form.Timer2Timer(Form.Timer2);
  EXPECT_TRUE(Form.Image1->Visible());
  ExpectGlass(Shot(), {{{120, 3}, clBlack}});

  Form.Timer2->SetEnabled(true);
  int Toggles = 0;
  bool Last = Form.Image1->Visible();
  EXPECT_TRUE(SpinUntil([&] {
    Toggles += Form.Image1->Visible() != Last;
    Last = Form.Image1->Visible();
    return Toggles >= 2;
  }));
  EXPECT_TRUE(Form.Image2->Visible() && Form.Image3->Visible()) << "only Image1 blinks";
}

// A pixel write only marks its area: nothing is painted until the event loop runs, then only
// that area, and a stream of writes is drawn no more often than the throttle allows.
TEST_F(QuietForm1, PixelWritesRepaintOnlyTheirAreaFromTheEventLoop) {
  struct TPaintLog : QObject {
    std::vector<QRect> Rects;
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(E)->rect());
      return false;
    }
  } Paints;
  ClearLayers();
  Form.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.Widget()));
  QWidget& Panel = *Form.Panel1->Widget();
  Panel.installEventFilter(&Paints);
  // The first paints settle: a tenth of a second passes without one (bounded, on a busy machine).
  QElapsedTimer SinceLast;
  SinceLast.start();
  std::size_t Seen = 0;
  ASSERT_TRUE(SpinUntil([&] {
    if (Paints.Rects.size() != Seen) Seen = Paints.Rects.size(), SinceLast.restart();
    return SinceLast.elapsed() >= 100;
  })) << "the window never stopped painting";
  Paints.Rects.clear();

  Form.Image3->SetPixel(100, 50, clBlack);
  Form.Image3->SetPixel(100, 51, clBlack);
  EXPECT_TRUE(Paints.Rects.empty()) << "a pixel write painted at once";
  ASSERT_TRUE(SpinUntil([&] { return !Paints.Rects.empty(); })) << "the change was never painted";
  // At any density an LCD pixel is one pixel of the layout (N x N device pixels) inside the bevel.
  const QRect Changed(1 + 100, 1 + 50, 1, 2);
  EXPECT_TRUE(Paints.Rects.front().contains(Changed));
  // Changes are drawn in groups of eight pixels along a row.
  EXPECT_LE(Paints.Rects.front().width() * Paints.Rects.front().height(), 16)
      << "painted " << Paints.Rects.front().width() << " x " << Paints.Rects.front().height();
  EXPECT_EQ(Shot().Glass(100, 51), clBlack);

  // Pixel writes as fast as the loop turns; each pass along the row turns its pixels the other
  // way. A busy loop as well: a timer that fires on every turn writes pixels elsewhere, so
  // changes also arrive between a repaint's request and its paint, as frames do on a loaded
  // machine.
  int Busy = 0;
  QTimer Load;
  Load.setInterval(0);
  QObject::connect(&Load, &QTimer::timeout, [&] {
    ++Busy;
    Form.Image3->SetPixel(Busy % 256, 150 + Busy / 256 % 50, Busy / 12800 % 2 ? LcdBackground : clBlack);
  });
  Paints.Rects.clear();
  Load.start();
  QElapsedTimer Clock;
  Clock.start();
  // A quarter of a second at least, and on until two repaints have come however seldom a busy
  // machine runs the loop (a minute at most, a hang guard).
  for (int I = 0; Clock.elapsed() < 250 || (Paints.Rects.size() < 2 && Clock.elapsed() < 60000); ++I) {
    Form.Image3->SetPixel(I % 256, 100, I / 256 % 2 ? clBlack : LcdBackground);
    QCoreApplication::processEvents();
  }
  const qint64 Elapsed = Clock.elapsed();
  Load.stop();
  EXPECT_GE(Paints.Rects.size(), 2u) << "changes must reach the screen while writes go on";
  EXPECT_LE(double(Paints.Rects.size()), double(Elapsed) / Form.Panel1->RepaintPeriodMs() + 2)
      << Paints.Rects.size() << " repaints: not throttled, in " << Elapsed << " ms with " << Busy
      << " turns of the busy timer";
  Form.Close();
}

// The program where no display can be opened: one line on standard error that names the
// problem, exit status 1, no abort, and nothing written (no core file) in its directory.
TEST(NoDisplay, ProgramSaysSoInOneLineAndExitsWithStatus1) {
  struct TCase {
    const char* Platform;
    const char* Display;  // null: not set
    const char* Named;    // what the line must name
  };
  const TCase Cases[] = {
      {"xcb", nullptr, "DISPLAY is not set"},
      {"xcb", ":977", "could not connect to display :977"},
      {"no-such-platform", nullptr, "no-such-platform"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Platform) + " DISPLAY=" + (C.Display ? C.Display : "(unset)"));
    QTemporaryDir Dir;
    ASSERT_TRUE(QFile::copy(FontFile, Dir.filePath(FontFileName)));
    QProcessEnvironment Env;
    Env.insert("PATH", "/usr/bin:/bin");
    Env.insert("HOME", Dir.path());
    Env.insert("QT_QPA_PLATFORM", C.Platform);
    if (C.Display) Env.insert("DISPLAY", C.Display);
    QProcess Program;
    Program.setProcessEnvironment(Env);
    Program.setWorkingDirectory(Dir.path());
    // Core files allowed, so that an abort would leave one.
    Program.setChildProcessModifier([] {
      const rlimit Unlimited{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &Unlimited);
    });
    Program.start(ProgramFile, {});
    ASSERT_TRUE(Program.waitForFinished(120000)) << "the program did not end";
    const QString Err = QString::fromLocal8Bit(Program.readAllStandardError());
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit) << "the program crashed or aborted";
    EXPECT_EQ(Program.exitCode(), 1);
    EXPECT_EQ(Err.count('\n'), 1) << Err.toStdString();
    EXPECT_TRUE(Err.startsWith("quorvane: cannot open a display: ")) << Err.toStdString();
    EXPECT_TRUE(Err.contains(C.Named)) << Err.toStdString();
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{FontFileName});
  }
}

// Last in this file: once the program's event loop has ended, Qt ends every later one at
// once, so nothing that needs an event loop may run after it in the same process.
// The program entry as main() runs it: Form1 is reachable and complete when its start-up
// paints, Form2 does not exist yet; the main window is shown centred, Form2 never is.
TEST(ProgramEntry, CreatesForm1ThenForm2AndRunsUntilTheMainWindowCloses) {
  if (Application->MainForm) GTEST_SKIP() << "needs a process in which no form was created yet";
  TScratchDirectory Dir(/*WithFont=*/true);

  struct TAtFirstBusByte final : TBusListener {
    bool Heard_ = false;
    bool Form1Set = false, Form1Loaded = false, Form2Set = true, MainFormSet = true;
    void Heard(TBusCycle, std::uint8_t) override {
      if (Heard_) return;
      Heard_ = true;
      Form1Set = Form1 != nullptr;
      Form1Loaded = Form1 && Form1->Image3 && Form1->Timer2 && Controller.Glass() == Form1;
      Form2Set = Form2 != nullptr;
      MainFormSet = Application->MainForm != nullptr;
    }
  } At;
  DriverBus.Listen(&At);
  Application->CreateForm(Form1);
  DriverBus.Listen(nullptr);
  ASSERT_TRUE(At.Heard_) << "the start-up sent nothing on the bus";
  EXPECT_TRUE(At.Form1Set) << "Form1 must be set before its creation handler runs";
  EXPECT_TRUE(At.Form1Loaded) << "the description must be loaded before the creation handler";
  EXPECT_FALSE(At.Form2Set) << "Form2 is created only after Form1";
  EXPECT_FALSE(At.MainFormSet) << "Form1 becomes the main form after its creation handler";
  EXPECT_EQ(Application->MainForm, Form1);

  Application->CreateForm(Form2);
  ASSERT_NE(Form2, nullptr);
  EXPECT_EQ(Application->MainForm, Form1);

  bool SeenWhileRunning = false, Form2HiddenWhileRunning = false;
  QPoint CentreOffset;
  QTimer::singleShot(300, [&] {
    SeenWhileRunning = Form1->Visible();
    const TForm* Window2 = Application->WindowOf(Form2);
    Form2HiddenWhileRunning =
        Window2 && Window2->Caption() == "Form2" && !Window2->Visible() && Window2->Widget()->windowHandle() == nullptr;
    const QRect Screen = Form1->Widget()->screen()->geometry();
    CentreOffset = Form1->Widget()->frameGeometry().center() - Screen.center();
    Form1->Close();
  });
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_TRUE(SeenWhileRunning);
  EXPECT_TRUE(Form2HiddenWhileRunning) << "Form2 must never get a window of its own";
  EXPECT_LE(CentreOffset.manhattanLength(), 2) << "main window not centred on the screen";
}
