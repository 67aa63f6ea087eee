// The timer on Windows: a deadline of the application's message loop, armed again an interval
// after each tick. The handler runs inside the application's guard: an error that escapes it
// is shown once the tick has returned, from a deadline of its own, and the timer goes on
// ticking while the box is open.
#include <exception>

#include "platform/win32/Win32.h"

struct TTimer::TImpl {
  explicit TImpl(TTimer& Owner) : Owner(Owner) {}
  TTimer& Owner;
  static constexpr double MaxCatchUpMs = 16;  // about a refresh of the screen
  // The next tick is due Interval after this one was, so that the ticks keep their pace on
  // average: a wait may end a millisecond or more late (under wine, on a busy machine, always),
  // which a 1 ms timer would otherwise lose each time; the ticks it missed then follow at once,
  // one a round. Once that moment lies more than MaxCatchUpMs in the past, as after a stall,
  // the missed ticks are dropped and the next is due Interval from now. A timer of a longer
  // interval drops a tick it missed at once: it never ticks twice in a row.
  win32::TDeadline Tick{[this] {
    const std::int64_t Due = Tick.Due(), At = win32::Now();
    Tick.ArmAfter(Due, Owner.Interval_);
    const double LagMs = double(At - Tick.Due()) / win32::TicksPerMs();
    if (LagMs > 0 && (Owner.Interval_ >= MaxCatchUpMs || LagMs > MaxCatchUpMs)) Tick.Arm(Owner.Interval_);
    try {
      if (Owner.OnTimer_) Owner.OnTimer_(&Owner);
    } catch (...) {
      // Errors that the handler raises while its box is pending or open are not shown again.
      if (Reporting) return;
      Reporting = true;
      Error = std::current_exception();
      Report.Arm(0);
    }
  }};
  win32::TDeadline Report{[this] {
    Application->Guard([E = Error] { std::rethrow_exception(E); });
    Reporting = false;
  }};
  std::exception_ptr Error;
  bool Reporting = false;  // an error of the handler is waiting to be shown, or shown
};

TTimer::TTimer(TForm& /*Owner*/, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl(*this)) {}

TTimer::~TTimer() = default;

bool TTimer::Running() const { return Impl->Tick.Armed(); }

void TTimer::Update() {
  if (Enabled_ && Interval_ > 0 && OnTimer_)
    Impl->Tick.Arm(Interval_);
  else
    Impl->Tick.Disarm();
}
