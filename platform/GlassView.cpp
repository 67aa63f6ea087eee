// The enlarged glass, the status line and the save-file question on Qt Widgets. The view
// keeps the glass composed at 1:1 and enlarges only the part that a paint asks for, so a
// large zoom costs no more memory than zoom 1.
#include "platform/GlassView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace {

// Shortest time between two repaints of the glass: about sixty a second.
constexpr int RepaintSpacingMs = 16;

TRect Unite(const TRect& A, const TRect& B) {
  if (A.Empty()) return B;
  if (B.Empty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
          std::max(A.Bottom, B.Bottom)};
}

TRect Intersect(const TRect& A, const TRect& B) {
  TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  return R.Empty() ? TRect{} : R;
}

// The key as a virtual-key number, or 0 for a key that no handler here knows.
std::uint16_t VirtualKey(const QKeyEvent& Event) {
  const int Key = Event.key();
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return std::uint16_t('A' + (Key - Qt::Key_A));
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return std::uint16_t('0' + (Key - Qt::Key_0));
  switch (Key) {
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    default: return 0;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers) {
  TShiftState Shift = 0;
  if (Modifiers & Qt::ShiftModifier) Shift |= ssShift;
  if (Modifiers & Qt::ControlModifier) Shift |= ssCtrl;
  if (Modifiers & Qt::AltModifier) Shift |= ssAlt;
  return Shift;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Glass view

class TGlassWidget : public QWidget {
 public:
  TGlassWidget(TGlassView& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted below
    setFocusPolicy(Qt::StrongFocus);        // the keys of the window come here
    setMouseTracking(true);
  }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override {
    const std::uint16_t Key = VirtualKey(*Event);
    if (Key == 0 || !Owner.OnKeyDown) return QWidget::keyPressEvent(Event);
    const TShiftState Shift = ShiftOf(Event->modifiers());
    Application->Guard([&] { Owner.OnKeyDown(&Owner, Key, Shift); });
  }
  void mouseMoveEvent(QMouseEvent* Event) override {
    const qreal Dpr = devicePixelRatioF();
    const int B = 1;
    const QPointF Device = (Event->position() - QPointF(B, B)) * Dpr;
    const int X = int(std::floor(Device.x() / Owner.Zoom_));
    const int Y = int(std::floor(Device.y() / Owner.Zoom_));
    const bool On = Device.x() >= 0 && Device.y() >= 0 && X < Owner.Width_ && Y < Owner.Height_;
    Report(On ? X : -1, On ? Y : -1);
  }
  void leaveEvent(QEvent* Event) override {
    QWidget::leaveEvent(Event);
    Report(-1, -1);
  }

 private:
  void Report(int X, int Y) {
    if (X == LastX && Y == LastY) return;
    LastX = X;
    LastY = Y;
    if (Owner.OnPointer) Application->Guard([&] { Owner.OnPointer(&Owner, X, Y); });
  }
  TGlassView& Owner;
  int LastX = -1, LastY = -1;
};

struct TGlassView::TImpl {
  QPointer<TGlassWidget> Widget;
  QImage Glass;      // the surfaces composed at 1:1
  TRect Stale;       // area of Glass that no longer matches the surfaces
  QTimer Throttle;   // single shot: brings the stale area to the screen
  QElapsedTimer SinceLastPaint;
};

TGlassView::TGlassView(TForm& Owner, std::string Name, int Width, int Height, int Surfaces,
                       TColor Background)
    : TComponent(std::move(Name)),
      Impl(new TImpl),
      Surfaces_(std::size_t(Surfaces)),
      Width_(Width),
      Height_(Height),
      Background_(Background) {
  for (TSurface& S : Surfaces_) S.Owner = this;
  Impl->Glass = QImage(Width, Height, QImage::Format_RGB32);
  Impl->Glass.fill(QColor(GetRValue(Background), GetGValue(Background), GetBValue(Background)));
  Impl->Widget = new TGlassWidget(*this, Owner.Widget());
  Impl->Throttle.setSingleShot(true);
  Impl->Throttle.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Impl->Throttle, &QTimer::timeout, [this] { BringToScreen(); });
  SetZoom(1);
  Impl->Widget->show();  // shown with its form
}

TGlassView::~TGlassView() { delete Impl->Widget.data(); }

QWidget* TGlassView::Widget() const { return Impl->Widget.data(); }

void TGlassView::TSurface::SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) {
  if (!Picture_) {
    Picture_ = std::make_unique<TBitmap>(Owner->Width_, Owner->Height_, clWhite);
    Owner->Invalidate({0, 0, Owner->Width_, Owner->Height_});
  }
  if (X >= Picture_->Width() || Y >= Picture_->Height()) return;
  if (Picture_->Pixel(X, Y) == Color) return;
  Picture_->SetPixel(X, Y, Color);
  if (X == 0 && Y == Picture_->Height() - 1) {
    // The bottom-left pixel decides what is see-through in the whole picture.
    Owner->Invalidate({0, 0, Owner->Width_, Owner->Height_});
  } else if (Changed_.Empty()) {
    Changed_ = {X, Y, X + 1, Y + 1};
    Owner->SurfaceChanged();
  } else {
    Changed_ = {std::min<int>(Changed_.Left, X), std::min<int>(Changed_.Top, Y),
                std::max<int>(Changed_.Right, X + 1), std::max<int>(Changed_.Bottom, Y + 1)};
  }
}

void TGlassView::Clear() {
  for (TSurface& S : Surfaces_) {
    S.Picture_.reset();
    S.Changed_ = {};
  }
  Invalidate({0, 0, Width_, Height_});
}

std::vector<std::uint32_t> TGlassView::Composed() const {
  std::vector<const TBitmap*> Stack;
  for (const TSurface& S : Surfaces_) Stack.push_back(S.Picture());
  std::vector<std::uint32_t> Out(std::size_t(Width_) * Height_);
  ComposeStack(Stack.data(), int(Stack.size()), Background_, {0, 0, Width_, Height_}, Out.data(), Width_);
  return Out;
}

void TGlassView::SetZoom(int Zoom) {
  Zoom_ = std::clamp(Zoom, MinZoom, MaxZoom);
  TGlassWidget& W = *Impl->Widget;
  W.resize(Width(), Height());
  W.update();
}

void TGlassView::SetGrid(bool Grid) {
  Grid_ = Grid;
  Impl->Widget->update();
}

int TGlassView::DensityZoom() const {
  const QWidget& W = *Impl->Widget;
  const QScreen* Screen = W.screen() ? W.screen() : QGuiApplication::primaryScreen();
  // Device pixels per layout pixel: Qt's own factor, and the density that the desktop
  // states in dots per inch, which this window layer does not let Qt scale by.
  qreal Ratio = W.devicePixelRatioF();
  if (Screen) Ratio = std::max(Ratio, Screen->logicalDotsPerInch() * Screen->devicePixelRatio() / 96.0);
  return std::clamp(int(std::floor(Ratio + 1e-6)), MinZoom, MaxZoom);
}

void TGlassView::SetPosition(int Left, int Top) { Impl->Widget->move(Left, Top); }

int TGlassView::Width() const {
  const qreal Dpr = Impl->Widget->devicePixelRatioF();
  return 2 + int(std::ceil(Width_ * Zoom_ / Dpr));
}

int TGlassView::Height() const {
  const qreal Dpr = Impl->Widget->devicePixelRatioF();
  return 2 + int(std::ceil(Height_ * Zoom_ / Dpr));
}

void TGlassView::SurfaceChanged() {
  if (Impl->Throttle.isActive()) return;
  const qint64 Since = Impl->SinceLastPaint.isValid() ? Impl->SinceLastPaint.elapsed() : RepaintSpacingMs;
  Impl->Throttle.start(int(std::max<qint64>(0, RepaintSpacingMs - Since)));
}

void TGlassView::Invalidate(const TRect& Area) {
  Impl->Stale = Unite(Impl->Stale, Area);
  SurfaceChanged();
}

void TGlassView::TakeChanges() {
  for (TSurface& S : Surfaces_) {
    Impl->Stale = Unite(Impl->Stale, S.Changed_);
    S.Changed_ = {};
  }
}

// Composes the stale area at 1:1 and asks for its enlarged place on the screen.
void TGlassView::BringToScreen() {
  TakeChanges();
  const TRect Area = Intersect(Impl->Stale, {0, 0, Width_, Height_});
  Impl->Stale = {};
  if (!Area.Empty()) {
    std::vector<const TBitmap*> Stack;
    for (const TSurface& S : Surfaces_) Stack.push_back(S.Picture());
    QImage& G = Impl->Glass;
    const int Stride = int(G.bytesPerLine() / sizeof(std::uint32_t));
    auto* Out = reinterpret_cast<std::uint32_t*>(G.bits()) + std::size_t(Area.Top) * Stride + Area.Left;
    ComposeStack(Stack.data(), int(Stack.size()), Background_, Area, Out, Stride);
    TGlassWidget& W = *Impl->Widget;
    const qreal Dpr = W.devicePixelRatioF();
    const qreal K = Zoom_ / Dpr;
    W.update(QRectF(1 + Area.Left * K, 1 + Area.Top * K, (Area.Right - Area.Left) * K,
                    (Area.Bottom - Area.Top) * K)
                 .toAlignedRect());
  }
}

void TGlassWidget::paintEvent(QPaintEvent* Event) {
  TGlassView::TImpl& Impl = *Owner.Impl;
  Impl.SinceLastPaint.start();
  const qreal Dpr = devicePixelRatioF();
  const int Zoom = Owner.Zoom_;
  const bool Grid = Owner.Grid_ && Zoom >= 2;
  const TColor Bg = Owner.Background_;
  // The seams: the glass colour, a shade darker.
  const QRgb Seam = qRgb(GetRValue(Bg) * 7 / 8, GetGValue(Bg) * 7 / 8, GetBValue(Bg) * 7 / 8);
  QPainter Painter(this);

  // The enlarged glass, in device pixels, only where this paint asks for it.
  const QRect Inside = rect().adjusted(1, 1, -1, -1);
  const QSize Enlarged(Owner.Width_ * Zoom, Owner.Height_ * Zoom);
  for (const QRect& R : Event->region() & Inside) {
    // The device pixels of R, from the glass's inner top-left corner.
    const QRect D = QRectF((R.left() - 1) * Dpr, (R.top() - 1) * Dpr, R.width() * Dpr, R.height() * Dpr)
                        .toAlignedRect() &
                    QRect(QPoint(0, 0), Enlarged);
    if (D.isEmpty()) continue;
    QImage Part(D.size(), QImage::Format_RGB32);
    for (int Y = D.top(); Y <= D.bottom(); ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Part.scanLine(Y - D.top()));
      const auto* Source = reinterpret_cast<const QRgb*>(Impl.Glass.constScanLine(Y / Zoom));
      const bool SeamRow = Grid && Y > 0 && Y % Zoom == 0;
      for (int X = D.left(); X <= D.right(); ++X)
        Row[X - D.left()] = SeamRow || (Grid && X > 0 && X % Zoom == 0) ? Seam : Source[X / Zoom];
    }
    Part.setDevicePixelRatio(Dpr);
    Painter.drawImage(QPointF(1 + D.left() / Dpr, 1 + D.top() / Dpr), Part);
  }
  // Where the enlarged glass does not reach, at a zoom that is no whole number of layout
  // pixels: the background colour.
  const QRect GlassRect = QRectF(QPointF(1, 1), QSizeF(Enlarged) / Dpr).toAlignedRect() & Inside;
  const QColor Face(GetRValue(Bg), GetGValue(Bg), GetBValue(Bg));
  for (const QRect& R : (Event->region() & Inside) - GlassRect) Painter.fillRect(R, Face);

  // The one-pixel lowered bevel, as a panel draws it: shadow on the top and left edges,
  // highlight on the bottom and right edges.
  const QColor Shadow = palette().color(QPalette::Dark);
  const QColor Light = palette().color(QPalette::Light);
  const int W = width(), H = height();
  Painter.fillRect(0, 0, W - 1, 1, Shadow);
  Painter.fillRect(0, 0, 1, H - 1, Shadow);
  Painter.fillRect(0, H - 1, W, 1, Light);
  Painter.fillRect(W - 1, 0, 1, H, Light);
}

// ---------------------------------------------------------------------------------------
// Status line

struct TStatusLine::TImpl {
  QPointer<QLabel> Label;
  std::string Text;
};

TStatusLine::TStatusLine(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Label = new QLabel(Owner.Widget());
  Impl->Label->setTextFormat(Qt::PlainText);
  Impl->Label->setContentsMargins(4, 0, 4, 0);
  Impl->Label->show();
}

TStatusLine::~TStatusLine() { delete Impl->Label.data(); }

QWidget* TStatusLine::Widget() const { return Impl->Label.data(); }

void TStatusLine::SetText(const std::string& Text) {
  if (Text == Impl->Text) return;
  Impl->Text = Text;
  QLabel& L = *Impl->Label;
  const QString Full = QString::fromStdString(Text);
  L.setToolTip(Full);
  L.setText(L.fontMetrics().elidedText(Full, Qt::ElideRight, std::max(0, L.contentsRect().width())));
}

std::string TStatusLine::Text() const { return Impl->Text; }

void TStatusLine::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Label->setGeometry(Left, Top, Width, Height);
  const std::string Text = Impl->Text;
  Impl->Text.clear();
  SetText(Text);  // cut to the new width
}

int TStatusLine::LineHeight() const { return Impl->Label->fontMetrics().height() + 6; }

int TStatusLine::TextWidth(const std::string& Sample) const {
  return Impl->Label->fontMetrics().horizontalAdvance(QString::fromStdString(Sample)) + 8;
}

// ---------------------------------------------------------------------------------------
// Save-file question

std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter) {
  const QString Name = QFileDialog::getSaveFileName(Owner.Widget(), QString::fromStdString(Title),
                                                    QString::fromStdString(Suggested),
                                                    QString::fromStdString(Filter));
  return Name.toStdString();
}
