// The panel: its bevel, and the glass its image controls make, composed into a cached picture
// at 1:1 and drawn enlarged by the zoom, in device pixels. Only what changed is composed and
// drawn again, at most one repaint every spacing.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/glass/Enlarge.h"
#include "platform/Forms.h"
#include "platform/QtColor.h"

// The outlines of highlighted areas: a magenta that no layer shows.
const QColor HighlightColor(255, 0, 255);

class TPanelWidget : public QWidget {
 public:
  TPanelWidget(TPanel& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner) {
    // Every pixel is painted below, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void Report(int X, int Y);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override {
    QWidget::leaveEvent(Event);
    Report(-1, -1);
  }

 private:
  // The glass pixel at a point of the widget, or (-1, -1) off the glass.
  QPoint GlassPixelAt(QPointF Point) const;
  TPanel& Owner;
  int LastX = -1, LastY = -1;
};

struct TPanel::TImpl {
  QPointer<TPanelWidget> Widget;
  std::vector<TImage*> Images;  // creation order: bottom to top
  QImage Glass;                 // the composed images, at 1:1, as large as the largest image
  TChangeMap Stale;             // parts of Glass that no longer match the images
  QRect Unshown;                // composed but not yet asked to be drawn (widget coordinates)
  QTimer Throttle;              // single shot: brings the stale parts to the screen
  // The pace of repaints: when the latest repaint was due, on a clock of the panel's own, in
  // nanoseconds. Each next one is due a screen refresh later, so that repaints under steady
  // change keep the screen's rate on average, whatever the timer's millisecond steps; after a
  // pause the next one is due at once.
  QElapsedTimer Clock;
  qint64 LastDue = std::numeric_limits<qint64>::min() / 2;
  bool Painted = false;                 // the window's first paint has been
  std::vector<std::uint32_t> Enlarged;  // a zoomed paint's pixels, kept likewise

  // Where things lie in device pixels. The bevel is as many whole device pixels wide as the
  // density makes of its width, the glass starts right inside it, each of its pixels Zoom x
  // Zoom device pixels; the panel colour shows where the inside reaches beyond it.
  struct TDevice {
    qreal Dpr;
    int Bevel;
    QSize Size;
    QRect Inside, Glass;
  };
  TDevice Device(const TPanel& Panel) const {
    TDevice D;
    D.Dpr = Widget->devicePixelRatioF();
    D.Bevel = BevelPixels(Panel, D.Dpr);
    D.Size = QSize(qCeil(Widget->width() * D.Dpr), qCeil(Widget->height() * D.Dpr));
    D.Inside = QRect(QPoint(0, 0), D.Size).adjusted(D.Bevel, D.Bevel, -D.Bevel, -D.Bevel);
    D.Glass = QRect(D.Inside.topLeft(), Glass.size() * Panel.DeviceZoom()) & D.Inside;
    return D;
  }
  static int BevelPixels(const TPanel& Panel, qreal Dpr) {
    return Panel.BevelWidth() > 0 ? std::max(1, qRound(Panel.BevelWidth() * Dpr)) : 0;
  }

  // An area of the glass as widget coordinates: the widget pixels that show it.
  QRect ToWidget(const TPanel& Panel, const QRect& R) const {
    const TDevice D = Device(Panel);
    const int Zoom = Panel.DeviceZoom();
    if (D.Dpr == 1 && Zoom == 1) return R.translated(D.Bevel, D.Bevel);
    return QRectF((D.Bevel + R.x() * Zoom) / D.Dpr, (D.Bevel + R.y() * Zoom) / D.Dpr, R.width() * Zoom / D.Dpr,
                  R.height() * Zoom / D.Dpr)
        .toAlignedRect();
  }

  // The stack to compose, bottom to top, with each image's rule: a hidden image, or one
  // without a picture, left out.
  int Stack(const TBitmap** Out, TShowRule* Rules) const {
    const std::size_t First = Images.size() > MaxImages ? Images.size() - MaxImages : 0;
    int Count = 0;
    for (std::size_t I = First; I < Images.size(); ++I, ++Count) {
      Out[Count] = Images[I]->Visible() ? Images[I]->Picture() : nullptr;
      Rules[Count] = Images[I]->ShowRule();
    }
    return Count;
  }
  static constexpr std::size_t MaxImages = 8;  // the top ones of a higher stack are drawn

  // Makes Glass as large as the largest image.
  void FitGlass() {
    QSize Size(0, 0);
    for (const TImage* Image : Images) Size = Size.expandedTo(QSize(Image->Width(), Image->Height()));
    if (Glass.size() == Size) return;
    Glass = QImage(Size, QImage::Format_RGB32);
    Stale = TChangeMap(Size.width(), Size.height());
    Stale.Mark(TRect{0, 0, Size.width(), Size.height()});
  }

  // Composes the stale parts of the glass from the images as they are now; returns the
  // widget area that shows them, as the one rectangle around them: drawn from the composed
  // glass with one copy, which costs less than a copy for each scattered group.
  QRect Compose(const TPanel& Panel) {
    FitGlass();
    if (Stale.Empty()) return {};
    const TBitmap* Pictures[MaxImages];
    TShowRule Rules[MaxImages];
    const int Count = Stack(Pictures, Rules);
    const TStackComposer Composer(Pictures, Count, FromQColor(ToQColor(Panel.Color())), Rules);
    const TRect Around = Composer.ComposeMarked(Stale, reinterpret_cast<std::uint32_t*>(Glass.bits()),
                                                int(Glass.bytesPerLine() / sizeof(std::uint32_t)));
    Stale.Clear();
    if (Around.Empty()) return {};
    return ToWidget(Panel, QRect(Around.Left, Around.Top, Around.Right - Around.Left, Around.Bottom - Around.Top));
  }

  // When the next repaint is due: a refresh after the last one was due; after a pause, at
  // once. A repaint that came late by up to a quarter of a refresh is made up for, so the
  // timer's lateness does not slow the pace.
  qint64 NextDue(const TPanel& Panel) const {
    const qint64 Period = qint64(Panel.RepaintPeriodMs() * 1e6);
    return std::max(LastDue + Period, Clock.nsecsElapsed() - Period / 4);
  }

  // Draws the part R (device pixels, inside D.Glass) of the glass, enlarged by the zoom.
  void DrawGlass(QPainter& Painter, const TPanel& Panel, const TDevice& D, const QRect& R) {
    const QRect Source = R.translated(-D.Inside.topLeft());
    const int Zoom = Panel.DeviceZoom();
    if (Zoom == 1) {
      Painter.drawImage(R.topLeft(), Glass, Source);
      return;
    }
    Enlarged.resize(std::size_t(R.width()) * R.height());
    Enlarge(reinterpret_cast<const std::uint32_t*>(Glass.constBits()), int(Glass.bytesPerLine() / 4), Zoom,
            Panel.Grid(), SeamColor(FromQColor(ToQColor(Panel.Color()))),
            {Source.left(), Source.top(), Source.right() + 1, Source.bottom() + 1}, Enlarged.data(), R.width());
    const QImage Part(reinterpret_cast<const uchar*>(Enlarged.data()), R.width(), R.height(),
                      R.width() * int(sizeof(std::uint32_t)), QImage::Format_RGB32);
    Painter.drawImage(R.topLeft(), Part);
  }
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
    const QRect Changed = Impl->Compose(*this) | Impl->Unshown;
    Impl->Unshown = QRect();
    Impl->Widget->update(Changed);
    Impl->LastDue = Impl->NextDue(*this);
  });
  Impl->Clock.start();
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
}

void TPanel::SetBevelOuter(TBevelCut Bevel) {
  BevelOuter_ = Bevel;
  Impl->Widget->update();
}

TRect TPanel::ClientRect() const {
  const int B = BevelWidth();
  return {B, B, std::max(B, Impl->Widget->width() - B), std::max(B, Impl->Widget->height() - B)};
}

void TPanel::SetZoom(int Zoom) {
  Zoom_ = std::clamp(Zoom, MinZoom, MaxZoom);
  Impl->Widget->update();
}

void TPanel::SetGrid(bool Grid) {
  Grid_ = Grid;
  Impl->Widget->update();
}

int TPanel::DeviceZoom() const {
  // A whole number of device pixels per layout pixel: the density Qt rounds a screen's to,
  // or the whole part of a fractional factor set by hand, so that the glass always fits.
  return Zoom_ * std::max(1, int(std::floor(Impl->Widget->devicePixelRatioF() + 1e-6)));
}

int TPanel::GlassWidth() const {
  Impl->FitGlass();
  return Impl->Glass.width();
}

int TPanel::GlassHeight() const {
  Impl->FitGlass();
  return Impl->Glass.height();
}

int TPanel::FitWidth() const {
  const qreal Dpr = Impl->Widget->devicePixelRatioF();
  return qCeil((2 * TImpl::BevelPixels(*this, Dpr) + GlassWidth() * DeviceZoom()) / Dpr);
}

int TPanel::FitHeight() const {
  const qreal Dpr = Impl->Widget->devicePixelRatioF();
  return qCeil((2 * TImpl::BevelPixels(*this, Dpr) + GlassHeight() * DeviceZoom()) / Dpr);
}

std::vector<std::uint32_t> TPanel::Composed() const {
  const TBitmap* Pictures[TImpl::MaxImages];
  TShowRule Rules[TImpl::MaxImages];
  const int Count = Impl->Stack(Pictures, Rules);
  const int Width = GlassWidth(), Height = GlassHeight();
  std::vector<std::uint32_t> Out(std::size_t(Width) * Height);
  ComposeStack(Pictures, Count, FromQColor(ToQColor(Color_)), {0, 0, Width, Height}, Out.data(), Width, Rules);
  return Out;
}

void TPanel::SetOnPointer(TPointerEvent Handler) {
  OnPointer_ = std::move(Handler);
  Impl->Widget->setMouseTracking(bool(OnPointer_));
}

void TPanel::Attach(TImage& Image) { Impl->Images.push_back(&Image); }

void TPanel::Detach(TImage& Image) {
  std::erase(Impl->Images, &Image);
  if (Image.Visible_ && Image.Picture()) Invalidate(Image.Picture()->OpaqueBounds(Image.ShowRule_));
}

const std::vector<TImage*>& TPanel::Images() const { return Impl->Images; }

void TPanel::Invalidate(const TRect& Area) {
  Impl->FitGlass();
  Impl->Stale.Mark(Area);
  ScheduleRepaint();
}

void TPanel::TakeImageChanges() {
  Impl->FitGlass();
  for (TImage* Image : Impl->Images) Impl->Stale.Take(Image->Changed_);
}

void TPanel::ScheduleRepaint() {
  if (Impl->Throttle.isActive()) return;
  const qint64 Wait = Impl->NextDue(*this) - Impl->Clock.nsecsElapsed();
  Impl->Throttle.start(int(std::max<qint64>(0, (Wait + 500000) / 1000000)));  // to the nearest millisecond
}

double TPanel::RepaintPeriodMs() const {
  const QScreen* Screen = Impl->Widget->screen() ? Impl->Widget->screen() : QGuiApplication::primaryScreen();
  const qreal Rate = Screen ? Screen->refreshRate() : 0;
  return 1000.0 / (Rate >= 1 ? Rate : 60);
}

void TPanelWidget::Report(int X, int Y) {
  if (X == LastX && Y == LastY) return;
  LastX = X;
  LastY = Y;
  if (Owner.OnPointer_) Application->Guard([&] { Owner.OnPointer_(&Owner, X, Y); });
}

QPoint TPanelWidget::GlassPixelAt(QPointF Point) const {
  const TPanel::TImpl::TDevice D = Owner.Impl->Device(Owner);
  const QPointF At = Point * D.Dpr - QPointF(D.Bevel, D.Bevel);
  const int X = int(std::floor(At.x() / Owner.DeviceZoom())), Y = int(std::floor(At.y() / Owner.DeviceZoom()));
  const bool On = At.x() >= 0 && At.y() >= 0 && X < Owner.Impl->Glass.width() && Y < Owner.Impl->Glass.height();
  return On ? QPoint(X, Y) : QPoint(-1, -1);
}

void TPanelWidget::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint Pixel = GlassPixelAt(Event->position());
  Report(Pixel.x(), Pixel.y());
}

void TPanelWidget::mousePressEvent(QMouseEvent* Event) {
  const QPoint Pixel = GlassPixelAt(Event->position());
  if (Pixel.x() >= 0 && Owner.OnClick_) Application->Guard([&] { Owner.OnClick_(&Owner, Pixel.x(), Pixel.y()); });
}

void TPanel::SetHighlight(std::vector<TRect> Areas) {
  Highlight_ = std::move(Areas);
  Impl->Widget->update();
}

void TPanelWidget::paintEvent(QPaintEvent* Event) {
  TPanel::TImpl& Impl = *Owner.Impl;
  // The window's first paint shows all that is drawn so far, so the start-up picture is
  // complete at once rather than one repaint later.
  if (!Impl.Painted) {
    Owner.TakeImageChanges();
    Impl.Painted = true;
  }
  // Only what the throttle has not taken yet, when this paint comes before it: the first
  // paint, or an area invalidated meanwhile. What is composed outside this paint is drawn
  // with the throttle's next repaint, never at once, so that a busy event loop cannot
  // drive repaints faster than the throttle. The images' own changes wait for the throttle.
  if (const QRect Composed = Impl.Compose(Owner); !Composed.isEmpty() && !Event->region().contains(Composed)) {
    Impl.Unshown |= Composed;
    Owner.ScheduleRepaint();
  }

  // Everything below in device pixels, so that the glass lands on whole pixels.
  const TPanel::TImpl::TDevice D = Impl.Device(Owner);
  QPainter Painter(this);
  QRegion Region = Event->region();
  if (D.Dpr != 1) {
    Painter.scale(1 / D.Dpr, 1 / D.Dpr);
    Region = QRegion();
    for (const QRect& R : Event->region())
      Region += QRectF(R.x() * D.Dpr, R.y() * D.Dpr, R.width() * D.Dpr, R.height() * D.Dpr).toAlignedRect();
  }

  // The panel colour where the glass does not reach.
  if (D.Glass != D.Inside) {
    const QColor Face = ToQColor(Owner.Color());
    for (const QRect& R : (Region & D.Inside) - D.Glass) Painter.fillRect(R, Face);
  }

  // The composed glass, only where this paint asks for it.
  for (const QRect& R : Region& D.Glass) Impl.DrawGlass(Painter, Owner, D, R);

  // The highlighted areas: an outline just outside each, over the glass.
  if (!Owner.Highlight().empty()) {
    const int Zoom = Owner.DeviceZoom(), Width = std::max(1, Zoom / 3);
    for (const TRect& A : Owner.Highlight()) {
      const QRect Area(D.Glass.left() + A.Left * Zoom, D.Glass.top() + A.Top * Zoom, (A.Right - A.Left) * Zoom,
                       (A.Bottom - A.Top) * Zoom);
      const QRect Out = Area.adjusted(-Width, -Width, Width, Width);
      for (const QRect& Edge :
           {QRect(Out.left(), Out.top(), Out.width(), Width), QRect(Out.left(), Area.bottom() + 1, Out.width(), Width),
            QRect(Out.left(), Out.top(), Width, Out.height()), QRect(Area.right() + 1, Out.top(), Width, Out.height())})
        Painter.fillRect(Edge & D.Glass, HighlightColor);
    }
  }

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
