// What a timer does alike on every platform: its settings, each of which starts or stops it.
#include "platform/Forms.h"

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
