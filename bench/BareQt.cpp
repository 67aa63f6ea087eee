// qt-bare: what Qt costs with nothing of ours in it, to hold the program's figures against.
//
//   qt-bare window                          an empty window with the program's client size,
//                                           shown until the process is ended
//   qt-bare timer [WARMUP_MS [MEASURE_MS]]  a precise 1 ms timer that only counts its ticks,
//                                           no window; after a warm-up (default 1000) it
//                                           counts MEASURE_MS (default 10000), prints
//                                           key=value lines and quits
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const bool Timer = argc > 1 && std::strcmp(argv[1], "timer") == 0;
  if (!Timer && !(argc > 1 && std::strcmp(argv[1], "window") == 0)) {
    std::fprintf(stderr, "usage: qt-bare window | qt-bare timer [WARMUP_MS [MEASURE_MS]]\n");
    return 2;
  }
  // Settings as the program's application object makes them.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication App(argc, argv);

  if (!Timer) {
    QWidget Window;
    Window.setWindowTitle("qt-bare");
    Window.resize(322, 242);
    Window.show();
    return App.exec();
  }

  const int WarmupMs = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int MeasureMs = argc > 3 ? std::atoi(argv[3]) : 10000;
  long Ticks = 0;
  QTimer Tick;
  Tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Tick, &QTimer::timeout, [&] { ++Ticks; });
  Tick.start(1);

  QElapsedTimer Clock;
  Clock.start();
  long StartTicks = 0;
  double StartCpu = 0, StartWall = 0;
  QTimer::singleShot(WarmupMs, Qt::PreciseTimer, [&] {
    StartTicks = Ticks;
    StartCpu = CpuSeconds();
    StartWall = Clock.nsecsElapsed() / 1e9;
    QTimer::singleShot(MeasureMs, Qt::PreciseTimer, [&] {
      std::printf("seconds=%.6f\nticks=%ld\ncpu_seconds=%.6f\n", Clock.nsecsElapsed() / 1e9 - StartWall,
                  Ticks - StartTicks, CpuSeconds() - StartCpu);
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  });
  return App.exec();
}
