// For the in-process window tests: the event loop run until something holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

// Runs the event loop until Done holds or Seconds have passed; returns whether it holds. The
// limit only ends a wait that would never end: on a busy machine the event loop may get the
// processor seldom, so it is a minute rather than what the thing takes on an idle one.
inline bool SpinUntil(const std::function<bool()>& Done, int Seconds = 60) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done()) {
    if (Clock.elapsed() > Seconds * 1000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}
