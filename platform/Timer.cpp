// The timer: a precise QTimer whose handler runs inside the application's guard, so that no
// exception reaches Qt's event loop.
#include <QPointer>
#include <QTimer>
#include <exception>

#include "platform/Forms.h"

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

bool TTimer::Running() const { return Impl->Timer.isActive(); }

void TTimer::Update() {
  if (Enabled_ && Interval_ > 0 && OnTimer_)
    Impl->Timer.start(int(Interval_));
  else
    Impl->Timer.stop();
}
