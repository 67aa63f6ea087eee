// The timeline: a groove with ticks and a handle, painted by hand so that it looks the same on
// every style, and a pointer that scrubs while a button is held.
#include "platform/Timeline.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
// Maps positions to pixels and back along one groove; painting and scrubbing both go through that
// mapping. The range, position and tick setters ask for a repaint only when a value changes, and
// the paint reads the values back through the owner's getters. A press or left drag passes the
// position under the pointer to OnScrub but leaves the handle where it is until SetPosition is
// called.
constexpr int Margin = 4;  // pixels between the bar's ends and the control's edges
}

class TTimelineWidget : public QWidget {
 public:
  TTimelineWidget(TTimeline& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner) {}

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override { Scrub(Event); }
  void mouseMoveEvent(QMouseEvent* Event) override {
    if (Event->buttons() & Qt::LeftButton) Scrub(Event);
  }

 private:
  void Scrub(QMouseEvent* Event) {
    // Guarded so that an exception from the handler does not reach Qt's event loop.
    if (Owner.OnScrub) Application->Guard([&] { Owner.OnScrub(Owner.PositionAt(int(Event->position().x()))); });
  }
  TTimeline& Owner;
};

struct TTimeline::TImpl {
  // The parent widget may delete this one first; the pointer then turns null and the destructor's
  // delete does nothing.
  QPointer<TTimelineWidget> Widget;
  std::uint64_t First = 0, Last = 0, Position = 0;
  std::vector<std::uint64_t> Ticks;
};

TTimeline::TTimeline(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Widget = new TTimelineWidget(*this, Owner.Widget());
  Impl->Widget->show();
}

TTimeline::~TTimeline() { delete Impl->Widget.data(); }

QWidget* TTimeline::Widget() const { return Impl->Widget.data(); }

void TTimeline::SetRange(std::uint64_t First, std::uint64_t Last) {
  // Keeps Last - First from wrapping: a range of 10 to 4 becomes 10 to 10.
  Last = std::max(First, Last);
  if (First == Impl->First && Last == Impl->Last) return;
  Impl->First = First;
  Impl->Last = Last;
  Impl->Widget->update();
}

std::uint64_t TTimeline::First() const { return Impl->First; }
std::uint64_t TTimeline::Last() const { return Impl->Last; }

// Stored unclamped, so a position outside the range survives until a later SetRange takes it in.
void TTimeline::SetPosition(std::uint64_t Position) {
  if (Position == Impl->Position) return;
  Impl->Position = Position;
  Impl->Widget->update();
}

std::uint64_t TTimeline::Position() const { return Impl->Position; }

void TTimeline::SetTicks(std::vector<std::uint64_t> Ticks) {
  if (Ticks == Impl->Ticks) return;
  Impl->Ticks = std::move(Ticks);
  Impl->Widget->update();
}

const std::vector<std::uint64_t>& TTimeline::Ticks() const { return Impl->Ticks; }

void TTimeline::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Widget->setGeometry(Left, Top, Width, Height);
}

int TTimeline::Width() const { return Impl->Widget->width(); }

std::uint64_t TTimeline::PositionAt(int X) const {
  // Steps from the groove's first pixel to its last: a width of 109 gives 100, pixels 4 to 104. At
  // least 1, as it is a divisor.
  const int Span = std::max(1, Width() - 2 * Margin - 1);
  const double Fraction = std::clamp(double(X - Margin) / Span, 0.0, 1.0);
  // Rounded to the nearest: with that width and a range of 0 to 1000, X = 29 gives 0.25, hence
  // 250.
  return Impl->First + std::uint64_t(Fraction * double(Impl->Last - Impl->First) + 0.5);
}

int TTimeline::PixelOf(std::uint64_t Position) const {
  const int Span = std::max(1, Width() - 2 * Margin - 1);
  // An empty range would divide zero by zero below.
  if (Impl->Last == Impl->First) return Margin;
  // Clamped before the subtraction, which would wrap for a position below First.
  const double Fraction =
      double(std::clamp(Position, Impl->First, Impl->Last) - Impl->First) / double(Impl->Last - Impl->First);
  return Margin + int(Fraction * Span + 0.5);
}

void TTimelineWidget::paintEvent(QPaintEvent* /*Event*/) {
  QPainter Painter(this);
  const QPalette& P = palette();
  Painter.fillRect(rect(), P.color(QPalette::Window));
  const int Middle = height() / 2;
  // The groove, then a tick for every mark, then the handle at the position.
  Painter.fillRect(QRect(Margin, Middle - 2, width() - 2 * Margin, 4), P.color(QPalette::Mid));
  Painter.setPen(P.color(QPalette::Dark));
  for (const std::uint64_t Tick : Owner.Ticks()) {
    // PixelOf would otherwise pile outside ticks onto the ends.
    if (Tick < Owner.First() || Tick > Owner.Last()) continue;
    const int X = Owner.PixelOf(Tick);
    Painter.drawLine(X, 2, X, height() - 3);
  }
  const int X = Owner.PixelOf(Owner.Position());
  Painter.fillRect(QRect(X - 2, 0, 5, height()), P.color(QPalette::Highlight));
}
