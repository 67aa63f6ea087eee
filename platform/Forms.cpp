// The windowing layer on Qt Widgets. Forms are top-level QWidgets, a panel is a child QWidget
// that composes its image controls into a cached picture, timers are precise QTimers whose
// handlers run inside TApplication::Guard, so that no exception reaches Qt's event loop.
#include "platform/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QtMath>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

TApplication* Application = nullptr;

namespace {

// A colour of ours as Qt's; system colours come from the application's palette.
QColor ToQColor(TColor Color) {
  if (Color == clBtnFace) return QApplication::palette().color(QPalette::Window);
  return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

TColor FromQColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Panel

class TPanelWidget : public QWidget {
 public:
  TPanelWidget(TPanel& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner) {
    // Every pixel is painted below, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TPanel& Owner;
};

struct TPanel::TImpl {
  QPointer<TPanelWidget> Widget;
  std::vector<TImage*> Images;  // creation order: bottom to top
  QImage Glass;                 // the composed images, at 1:1 in device pixels, inside the bevel
  TChangeMap Stale;             // parts of Glass that no longer match the images
  QRegion Unshown;              // composed but not yet asked to be drawn (widget coordinates)
  QTimer Throttle;              // single shot: brings the stale parts to the screen
  // Since the latest repaint: its paint, or its request, whichever came later. Counting
  // from the request too keeps the throttle while Qt has a requested paint still to deliver.
  // Not started by the window's first paint: the repaint after it is not held back.
  QElapsedTimer SinceLastRepaint;
  bool Painted = false;  // the window's first paint has been

  // Where things lie in device pixels. The bevel is as many whole device pixels wide as the
  // density makes of its width, the glass starts right inside it and is drawn 1:1; on a
  // dense screen the panel colour shows between the glass and the bevel.
  struct TDevice {
    qreal Dpr;
    int Bevel;
    QSize Size;
    QRect Inside, Glass;
  };
  TDevice Device(const TPanel& Panel) const {
    TDevice D;
    D.Dpr = Widget->devicePixelRatioF();
    D.Bevel = Panel.BevelWidth() > 0 ? std::max(1, qRound(Panel.BevelWidth() * D.Dpr)) : 0;
    D.Size = QSize(qCeil(Widget->width() * D.Dpr), qCeil(Widget->height() * D.Dpr));
    D.Inside = QRect(QPoint(0, 0), D.Size).adjusted(D.Bevel, D.Bevel, -D.Bevel, -D.Bevel);
    D.Glass = QRect(D.Inside.topLeft(), Glass.size()) & D.Inside;
    return D;
  }

  // An area of the glass as widget coordinates: the widget pixels that show it.
  QRegion ToWidget(const TPanel& Panel, const QRegion& Area) const {
    const TDevice D = Device(Panel);
    if (D.Dpr == 1) return Area.translated(D.Bevel, D.Bevel);
    QRegion Shown;
    for (const QRect& R : Area)
      Shown += QRectF((D.Bevel + R.x()) / D.Dpr, (D.Bevel + R.y()) / D.Dpr, R.width() / D.Dpr, R.height() / D.Dpr)
                   .toAlignedRect();
    return Shown;
  }

  // Makes Glass as large as the inside of the panel in widget pixels: the images are as
  // large as that, and on a dense screen take only the top-left part of the inside.
  void FitGlass(const TPanel& Panel) {
    const TRect Inside = Panel.ClientRect();
    const QSize Size(std::max(0, Inside.Right - Inside.Left), std::max(0, Inside.Bottom - Inside.Top));
    if (Glass.size() == Size) return;
    Glass = QImage(Size, QImage::Format_RGB32);
    Stale = TChangeMap(Size.width(), Size.height());
    Stale.Mark(TRect{0, 0, Size.width(), Size.height()});
  }

  // Composes the stale parts of the glass from the images as they are now; returns the
  // widget area that shows them: per row, from the first to the last part composed in it.
  QRegion Compose(const TPanel& Panel) {
    FitGlass(Panel);
    if (Stale.Empty()) return {};
    constexpr int MaxImages = 8;
    const TBitmap* Stack[MaxImages];
    int Count = 0;
    for (const TImage* Image : Images)
      if (Count < MaxImages) Stack[Count++] = Image->Visible() ? Image->Picture() : nullptr;
    const TColor Background = FromQColor(ToQColor(Panel.Color()));
    const int Stride = int(Glass.bytesPerLine() / sizeof(std::uint32_t));
    auto* Bits = reinterpret_cast<std::uint32_t*>(Glass.bits());
    const TStackComposer Composer(Stack, Count, Background);
    // The rows' spans, a row below the last one with the same span joining it: sorted and
    // apart, as the rectangles of a region must be when it is made from them at once.
    Spans.clear();
    TRect Row;
    auto EndRow = [&] {
      if (Row.Empty()) return;
      if (!Spans.empty() && Spans.back().left() == Row.Left && Spans.back().right() == Row.Right - 1 &&
          Spans.back().bottom() == Row.Top - 1)
        Spans.back().setBottom(Row.Top);
      else
        Spans.emplace_back(Row.Left, Row.Top, Row.Right - Row.Left, 1);
    };
    Stale.ForEachRun([&](const TRect& Run) {
      Composer.Compose(Run, Bits + std::size_t(Run.Top) * Stride + Run.Left, Stride);
      if (!Row.Empty() && Row.Top == Run.Top) {
        Row.Right = Run.Right;
      } else {
        EndRow();
        Row = Run;
      }
    });
    EndRow();
    Stale.Clear();
    QRegion Composed;
    Composed.setRects(Spans.data(), int(Spans.size()));
    return ToWidget(Panel, Composed);
  }
  std::vector<QRect> Spans;  // Compose's, kept to save allocating them again
};

TPanel::TPanel(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Widget = new TPanelWidget(*this, Owner.Widget());
  Impl->Throttle.setSingleShot(true);
  Impl->Throttle.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Impl->Throttle, &QTimer::timeout, [this] {
    // Composed here rather than in paintEvent, so that the stale parts are cleared only
    // together with the request to draw them. A window that has not been shown yet keeps
    // them until its first paint.
    TakeImageChanges();
    if (!Impl->Widget || !Impl->Widget->isVisible()) return;
    if (Impl->Stale.Empty() && Impl->Unshown.isEmpty()) return;
    const QRegion Changed = Impl->Compose(*this) + Impl->Unshown;
    Impl->Unshown = QRegion();
    Impl->Widget->update(Changed);
    Impl->SinceLastRepaint.start();
  });
  Impl->Widget->show();  // shown with its form
}

TPanel::~TPanel() { delete Impl->Widget.data(); }

QWidget* TPanel::Widget() const { return Impl->Widget.data(); }

void TPanel::SetColor(TColor Color) {
  Color_ = Color;
  Impl->Widget->update();
  Invalidate({0, 0, Impl->Glass.width(), Impl->Glass.height()});
}

void TPanel::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Widget->setGeometry(Left, Top, Width, Height);
  Impl->FitGlass(*this);
}

void TPanel::SetBevelOuter(TBevelCut Bevel) {
  BevelOuter_ = Bevel;
  Impl->FitGlass(*this);
  Impl->Widget->update();
}

TRect TPanel::ClientRect() const {
  const int B = BevelWidth();
  return {B, B, std::max(B, Impl->Widget->width() - B), std::max(B, Impl->Widget->height() - B)};
}

void TPanel::Attach(TImage& Image) { Impl->Images.push_back(&Image); }

void TPanel::Detach(TImage& Image) {
  std::erase(Impl->Images, &Image);
  if (Image.Visible_ && Image.Picture_) Invalidate(Image.Picture_->OpaqueBounds());
}

const std::vector<TImage*>& TPanel::Images() const { return Impl->Images; }

void TPanel::Invalidate(const TRect& Area) {
  Impl->Stale.Mark(Area);
  ScheduleRepaint();
}

void TPanel::TakeImageChanges() {
  for (TImage* Image : Impl->Images) Impl->Stale.Take(Image->Changed_);
}

void TPanel::ScheduleRepaint() {
  if (Impl->Throttle.isActive()) return;
  const qint64 Since = Impl->SinceLastRepaint.isValid() ? Impl->SinceLastRepaint.elapsed() : RepaintSpacingMs;
  Impl->Throttle.start(int(std::max<qint64>(0, RepaintSpacingMs - Since)));
}

void TPanelWidget::paintEvent(QPaintEvent* Event) {
  TPanel::TImpl& Impl = *Owner.Impl;
  // The window's first paint shows all that is drawn so far, so the start-up picture is
  // complete at once rather than one throttle interval later; and what the first ticks draw
  // right after it follows at once too.
  if (Impl.Painted) {
    Impl.SinceLastRepaint.start();
  } else {
    Owner.TakeImageChanges();
    Impl.Painted = true;
  }
  // Only what the throttle has not taken yet, when this paint comes before it: the first
  // paint, or an area invalidated meanwhile. What is composed outside this paint is drawn
  // with the throttle's next repaint, never at once, so that a busy event loop cannot
  // drive repaints faster than the throttle. The images' own changes wait for the throttle.
  const QRegion Outside = Impl.Compose(Owner) - Event->region();
  if (!Outside.isEmpty()) {
    Impl.Unshown += Outside;
    Owner.ScheduleRepaint();
  }

  // Everything below in device pixels, so that the glass lands 1:1 on whole pixels.
  const TPanel::TImpl::TDevice D = Impl.Device(Owner);
  QPainter Painter(this);
  QRegion Region = Event->region();
  if (D.Dpr != 1) {
    Painter.scale(1 / D.Dpr, 1 / D.Dpr);
    Region = QRegion();
    for (const QRect& R : Event->region())
      Region += QRectF(R.x() * D.Dpr, R.y() * D.Dpr, R.width() * D.Dpr, R.height() * D.Dpr).toAlignedRect();
  }

  // The panel colour where the glass does not reach: only on a dense screen.
  if (D.Glass != D.Inside) {
    const QColor Face = ToQColor(Owner.Color());
    for (const QRect& R : (Region & D.Inside) - D.Glass) Painter.fillRect(R, Face);
  }

  // The composed glass, only where this paint asks for it.
  for (const QRect& R : Region & D.Glass)
    Painter.drawImage(R.topLeft(), Impl.Glass, R.translated(-D.Inside.topLeft()));

  // The bevel: lowered is shadow on the top and left edges, highlight on the bottom and
  // right edges; raised the other way round.
  if (const int B = D.Bevel; B > 0 && !D.Inside.contains(Region.boundingRect())) {
    const QColor Shadow = palette().color(QPalette::Dark);
    const QColor Light = palette().color(QPalette::Light);
    const bool Lowered = Owner.BevelOuter() == bvLowered;
    const QColor& TopLeft = Lowered ? Shadow : Light;
    const QColor& BottomRight = Lowered ? Light : Shadow;
    const int W = D.Size.width(), H = D.Size.height();
    Painter.fillRect(0, 0, W - B, B, TopLeft);
    Painter.fillRect(0, 0, B, H - B, TopLeft);
    Painter.fillRect(0, H - B, W, B, BottomRight);
    Painter.fillRect(W - B, 0, B, H, BottomRight);
  }
}

// ---------------------------------------------------------------------------------------
// Image control

TImage::TImage(TPanel& Parent, std::string Name) : TComponent(std::move(Name)), Parent_(Parent) {
  Parent_.Attach(*this);
}

TImage::~TImage() { Parent_.Detach(*this); }

void TImage::MakePicture() {
  Picture_ = std::make_unique<TBitmap>(std::max(Width_, 1), std::max(Height_, 1), clWhite);
  Changed_ = TChangeMap(Picture_->Width(), Picture_->Height());
  if (Visible_) Parent_.Invalidate({0, 0, Picture_->Width(), Picture_->Height()});
}

void TImage::PixelsChanged(int X, int Y, int Count) {
  if (!Visible_) return;
  // The bottom-left pixel decides what is see-through in the whole picture.
  if (X == 0 && Y == Picture_->Height() - 1) {
    Parent_.Invalidate({0, 0, Picture_->Width(), Picture_->Height()});
    return;
  }
  if (Changed_.Empty()) Parent_.ScheduleRepaint();
  Changed_.Mark(X, Y);  // at most eight pixels: in one group, or in two next to each other
  Changed_.Mark(X + Count - 1, Y);
}

void TImage::SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) {
  if (!Picture_) MakePicture();
  if (X >= Picture_->Width() || Y >= Picture_->Height()) return;
  if (Picture_->Pixel(X, Y) == Color) return;  // nothing on screen changes
  Picture_->SetPixel(X, Y, Color);
  PixelsChanged(X, Y, 1);
}

void TImage::SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) {
  if (!Picture_) MakePicture();
  if (X >= Picture_->Width() || Y >= Picture_->Height()) return;
  // Marked whether or not they change, as all eight are painted: finding out would mean
  // reading the picture first, which costs a frame more than composing a few groups again.
  const int Count = std::min(8, Picture_->Width() - X);
  Picture_->SetPixelBits(X, Y, Bits, Count, On, Off);
  PixelsChanged(X, Y, Count);
}

void TImage::SetVisible(bool Visible) {
  if (Visible == Visible_) return;
  Visible_ = Visible;
  // Only where the picture is not see-through does the glass change. Changes made while it
  // was hidden were not noted; they lie in the same area.
  if (Picture_) Parent_.Invalidate(Picture_->OpaqueBounds());
}

void TImage::SetBounds(int Left, int Top, int Width, int Height) {
  Left_ = Left;
  Top_ = Top;
  Width_ = Width;
  Height_ = Height;
}

void TImage::SetAlign(TAlign Align) {
  Align_ = Align;
  if (Align != alClient) return;
  const TRect Inside = Parent_.ClientRect();
  SetBounds(Inside.Left, Inside.Top, Inside.Right - Inside.Left, Inside.Bottom - Inside.Top);
}

// ---------------------------------------------------------------------------------------
// Timer

struct TTimer::TImpl {
  QTimer Timer;
  bool Reporting = false;  // an error of the handler is waiting to be shown, or shown
};

TTimer::TTimer(TForm& /*Owner*/, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Impl->Timer, &QTimer::timeout, [this] {
    if (!OnTimer_) return;
    // Qt does not deliver a timer again while its tick is still being handled, so an error
    // box is never shown from inside the tick: it opens from a queued call once the tick has
    // returned, and the timer goes on ticking while it is open. Errors that the handler
    // raises while its box is pending or open are not shown again.
    try {
      OnTimer_(this);
    } catch (...) {
      if (Impl->Reporting) return;
      Impl->Reporting = true;
      QMetaObject::invokeMethod(
          &Impl->Timer,
          [this, Error = std::current_exception()] {
            const QPointer<QTimer> Alive(&Impl->Timer);  // the box's loop may end the form
            Application->Guard([&] { std::rethrow_exception(Error); });
            if (Alive) Impl->Reporting = false;
          },
          Qt::QueuedConnection);
    }
  });
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(unsigned Milliseconds) {
  Interval_ = Milliseconds;
  Update();
}

void TTimer::SetEnabled(bool Enabled) {
  Enabled_ = Enabled;
  Update();
}

void TTimer::SetOnTimer(TNotifyEvent Handler) {
  OnTimer_ = std::move(Handler);
  Update();
}

bool TTimer::Running() const { return Impl->Timer.isActive(); }

void TTimer::Update() {
  if (Enabled_ && Interval_ > 0 && OnTimer_)
    Impl->Timer.start(int(Interval_));
  else
    Impl->Timer.stop();
}

// ---------------------------------------------------------------------------------------
// Form

class TFormWidget : public QWidget {
 public:
  explicit TFormWidget(TForm& Owner) : Owner(Owner) {
    SnapBack.setSingleShot(true);
    QObject::connect(&SnapBack, &QTimer::timeout, [this] { KeepFixedSize(); });
  }

  // The one size of a fixed frame in the normal window state; empty for a sizeable one.
  QSize FixedSize;
  bool CentreOnShow = false;

  // Puts a fixed-frame window that is in its normal state back to its size.
  void KeepFixedSize() {
    if (FixedSize.isEmpty() || !isVisible()) return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    if (size() != FixedSize) resize(FixedSize);
  }

  void Centre() {
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Area = Screen->geometry();
    const QMargins Frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize Outer = size().grownBy(Frame);
    // The client area's place, frame included in the sum: a position that stands for the
    // frame's corner would be read as the client's by a window manager that has not yet
    // told its frame size at the moment it handles the move.
    const QPoint Client(Area.left() + (Area.width() - Outer.width()) / 2 + Frame.left(),
                        Area.top() + (Area.height() - Outer.height()) / 2 + Frame.top());
    if (QWindow* Window = windowHandle())
      Window->setPosition(Client);
    else
      move(Client);
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    // A window manager that offers maximise only to windows it may resize also lets the user
    // drag the frame; such a resize is undone shortly after. The short wait lets a change of
    // window state that arrives with the new size be seen first.
    if (!FixedSize.isEmpty() && size() != FixedSize && !SnapBack.isActive()) SnapBack.start(50);
  }

  void changeEvent(QEvent* Event) override {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && !FixedSize.isEmpty()) SnapBack.start(50);
  }

  void showEvent(QShowEvent* Event) override {
    QWidget::showEvent(Event);
    if (!CentreOnShow) return;
    CentreOnShow = false;
    // The frame is unknown before the window manager has taken the window: centre the
    // client area now, and the whole window once the frame is known, at its first expose.
    Centre();
    if (QWindow* Window = windowHandle()) {
      FrameCentring = true;
      Window->installEventFilter(this);
    }
  }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (FrameCentring && Event->type() == QEvent::Expose && Watched == windowHandle() &&
        windowHandle()->isExposed()) {
      FrameCentring = false;
      windowHandle()->removeEventFilter(this);
      if (!windowHandle()->frameMargins().isNull()) Centre();
    }
    return QWidget::eventFilter(Watched, Event);
  }

  void closeEvent(QCloseEvent* Event) override {
    QWidget::closeEvent(Event);
    // Closing the main window ends the program, whatever other windows are open.
    if (Event->isAccepted() && Application && Application->MainForm == &Owner)
      QCoreApplication::quit();
  }

 private:
  TForm& Owner;
  QTimer SnapBack;
  bool FrameCentring = false;
};

struct TForm::TImpl {
  std::unique_ptr<TFormWidget> Widget;
};

TForm::TForm(std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Widget = std::make_unique<TFormWidget>(*this);
}

TForm::~TForm() {
  // Components go before the window that carries them, last created first.
  while (!Components_.empty()) Components_.pop_back();
}

QWidget* TForm::Widget() const { return Impl->Widget.get(); }

std::string TForm::Caption() const { return Impl->Widget->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& Caption) {
  Impl->Widget->setWindowTitle(QString::fromStdString(Caption));
}

void TForm::SetClientSize(int Width, int Height) {
  Impl->Widget->resize(Width, Height);
  if (!Impl->Widget->FixedSize.isEmpty()) SetBorderStyle(BorderStyle_, BorderIcons_);
}

void TForm::SetOuterSize(int Width, int Height) {
  // The frame is the window manager's and unknown until the window is shown; the outer size
  // stands for the client size until then.
  if (Width > 0 && Height > 0) SetClientSize(Width, Height);
}

int TForm::ClientWidth() const { return Impl->Widget->width(); }
int TForm::ClientHeight() const { return Impl->Widget->height(); }

void TForm::SetBorderStyle(TBorderStyle Style, TBorderIcons Icons) {
  BorderStyle_ = Style;
  BorderIcons_ = Icons;
  TFormWidget& W = *Impl->Widget;
  Qt::WindowFlags Flags = Qt::Window;
  if (Style == bsNone) {
    Flags |= Qt::FramelessWindowHint;
  } else {
    Flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Icons & biSystemMenu) Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Style != bsDialog && (Icons & biMinimize)) Flags |= Qt::WindowMinimizeButtonHint;
    if (Style != bsDialog && (Icons & biMaximize)) Flags |= Qt::WindowMaximizeButtonHint;
  }
  W.setWindowFlags(Flags);

  const bool Fixed = Style == bsSingle || Style == bsDialog;
  W.FixedSize = Fixed ? W.size() : QSize();
  if (Fixed && Style == bsDialog) {
    W.setFixedSize(W.size());  // no maximise: the window manager may know it as fixed
  } else if (Fixed) {
    // Window managers offer maximise only to a window whose size hints let it grow, so the
    // size is held from below only and anything else is undone in the normal state.
    W.setMinimumSize(W.size());
    W.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    W.setMinimumSize(0, 0);
    W.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TForm::SetPosition(TPosition Position, int Left, int Top) {
  Position_ = Position;
  Impl->Widget->CentreOnShow = Position == poScreenCenter;
  if (Position == poDesigned) Impl->Widget->move(Left, Top);
}

void TForm::SetColor(TColor Color) {
  Color_ = Color;
  QWidget& W = *Impl->Widget;
  if (Color == clBtnFace) {
    W.setPalette(QPalette());
  } else {
    QPalette P = W.palette();
    P.setColor(QPalette::Window, ToQColor(Color));
    W.setPalette(P);
  }
  W.setAutoFillBackground(true);
}

void TForm::Show() {
  Impl->Widget->show();
  Impl->Widget->raise();
}

void TForm::Close() { Impl->Widget->close(); }

bool TForm::Visible() const { return Impl->Widget->isVisible(); }

TPanel& TForm::AddPanel(const char* Name) {
  auto Panel = std::make_unique<TPanel>(*this, Name);
  TPanel& Ref = *Panel;
  Components_.push_back(std::move(Panel));
  return Ref;
}

TImage& TForm::AddImage(TPanel& Parent, const char* Name) {
  auto Image = std::make_unique<TImage>(Parent, Name);
  TImage& Ref = *Image;
  Components_.push_back(std::move(Image));
  return Ref;
}

TTimer& TForm::AddTimer(const char* Name) {
  auto Timer = std::make_unique<TTimer>(*this, Name);
  TTimer& Ref = *Timer;
  Components_.push_back(std::move(Timer));
  return Ref;
}

// ---------------------------------------------------------------------------------------
// Application

struct TApplication::TImpl {
  std::unique_ptr<QApplication> App;
};

namespace {

// Messages that Qt gives while the application is being made, held back: when no display
// can be opened Qt ends with a fatal message and an abort, and the user should see one line
// that names the problem instead, and no core file.
struct THeldMessages {
  QtMessageHandler Previous = nullptr;
  struct TMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
  };
  std::vector<TMessage> Held;
  QString Program;
};
THeldMessages StartupMessages;

void HoldStartupMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type != QtFatalMsg) {
    StartupMessages.Held.push_back({Type, QByteArray(Context.category), Text});
    return;
  }
  // The first message names the cause ("could not connect to display :5"); the fatal one
  // only says that no platform could be started.
  QString Reason = StartupMessages.Held.empty() ? Text : StartupMessages.Held.front().Text;
  Reason = Reason.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (Reason.contains(QLatin1String("display")) && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    Reason += QLatin1String(" (DISPLAY is not set)");
  std::fprintf(stderr, "%s: cannot open a display: %s\n", qPrintable(StartupMessages.Program),
               qPrintable(Reason));
  std::fflush(stderr);
  std::_Exit(1);
}

// The LCD is drawn pixel for pixel: Qt must not scale the window by the screen's density.
QApplication* MakeApplication(int& Argc, char** Argv) {
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  StartupMessages.Program = QFileInfo(QString::fromLocal8Bit(Argc > 0 ? Argv[0] : "")).fileName();
  StartupMessages.Previous = qInstallMessageHandler(HoldStartupMessage);
  auto* App = new QApplication(Argc, Argv);
  qInstallMessageHandler(StartupMessages.Previous);
  for (const THeldMessages::TMessage& M : StartupMessages.Held) {
    const QMessageLogContext Context(nullptr, 0, nullptr, M.Category.constData());
    if (StartupMessages.Previous)
      StartupMessages.Previous(M.Type, Context, M.Text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(M.Text));
  }
  StartupMessages.Held.clear();
  return App;
}

}  // namespace

TApplication::TApplication(int& Argc, char** Argv) : TComponent("Application"), Impl(new TImpl) {
  Impl->App.reset(MakeApplication(Argc, Argv));
  Title = QFileInfo(QString::fromLocal8Bit(Argc > 0 ? Argv[0] : "")).completeBaseName().toStdString();
  Application = this;
}

TApplication::~TApplication() {
  // Forms go before the Qt application that their windows need.
  Carriers_.clear();
  while (!Forms_.empty()) Forms_.pop_back();
  MainForm = nullptr;
  if (Application == this) Application = nullptr;
}

TForm* TApplication::WindowOf(const TObject* Form) const {
  for (const auto& [Carrier, Window] : Carriers_)
    if (Carrier.get() == Form) return Window;
  for (const auto& Window : Forms_)
    if (Window.get() == Form) return Window.get();
  return nullptr;
}

void TApplication::Initialize() { QApplication::setQuitOnLastWindowClosed(true); }

int TApplication::Run() {
  if (MainForm == nullptr) return 0;
  MainForm->Show();
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& E) {
  QWidget* Owner = MainForm && MainForm->Visible() ? MainForm->Widget() : nullptr;
  QMessageBox Box(QMessageBox::Critical, QString::fromStdString(Title),
                  QString::fromLocal8Bit(E.what()) + QLatin1Char('.'), QMessageBox::Ok, Owner);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();  // a nested event loop: timers and repaints go on meanwhile
}

void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    ShowException(E);
  } catch (...) {
    ShowException(std::runtime_error("Unknown error"));
  }
}
