// qt-bare: what Qt costs with nothing of ours in it, to hold the program's figures against.
//
//   qt-bare window                          an empty window with the program's client size,
//                                           shown until the process is ended
//   qt-bare timer [WARMUP_MS [MEASURE_MS]]  a precise 1 ms timer that only counts its ticks,
//                                           no window; after a warm-up (default 1000) it
//                                           counts MEASURE_MS (default 10000), prints
//                                           key=value lines and quits
//   qt-bare repaint [WARMUP_MS [MEASURE_MS]]
//                                           the timer, and a window of the program's client
//                                           size that draws a 256 x 200 area of a picture
//                                           again at every refresh of its screen (at the
//                                           rate the program's panel repaints at most),
//                                           as the program's trace area is drawn; measured
//                                           as the timer, and prints its repaints too
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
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

// A window that draws the asked-for parts of a picture, as the program's panel does.
class TPictureWindow : public QWidget {
 public:
  QImage Picture{322, 242, QImage::Format_RGB32};

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter Painter(this);
    for (const QRect& R : Event->region()) Painter.drawImage(R.topLeft(), Picture, R);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool Repaint = argc > 1 && std::strcmp(argv[1], "repaint") == 0;
  const bool Timer = Repaint || (argc > 1 && std::strcmp(argv[1], "timer") == 0);
  if (!Timer && !(argc > 1 && std::strcmp(argv[1], "window") == 0)) {
    std::fprintf(stderr,
                 "usage: qt-bare window | qt-bare timer [WARMUP_MS [MEASURE_MS]]\n"
                 "       qt-bare repaint [WARMUP_MS [MEASURE_MS]]\n");
    return 2;
  }
  // Settings as the program's application object makes them.
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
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

  TPictureWindow Window;
  QTimer Redraw;
  long Redraws = 0;
  QElapsedTimer Clock;
  Clock.start();
  if (Repaint) {
    Window.setWindowTitle("qt-bare");
    Window.resize(322, 242);
    Window.Picture.fill(Qt::white);
    Window.show();
    // Paced as the panel paces: each repaint a refresh after the last one was due.
    const qreal Rate = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->refreshRate() : 0;
    const qint64 Period = qint64(1e9 / (Rate >= 1 ? Rate : 60));
    Redraw.setTimerType(Qt::PreciseTimer);
    Redraw.setSingleShot(true);
    qint64 Due = 0;
    QObject::connect(&Redraw, &QTimer::timeout, [&, Period]() mutable {
      Window.Picture.fill(++Redraws % 2 ? Qt::white : Qt::lightGray);
      Window.update(1, 21, 256, 200);
      Due = std::max(Due + Period, Clock.nsecsElapsed() - Period / 4);
      Redraw.start(int(std::max<qint64>(0, (Due + Period - Clock.nsecsElapsed() + 500000) / 1000000)));
    });
    Redraw.start(0);
  }

  long StartTicks = 0, StartRedraws = 0;
  double StartCpu = 0, StartWall = 0;
  QTimer::singleShot(WarmupMs, Qt::PreciseTimer, [&] {
    StartTicks = Ticks;
    StartRedraws = Redraws;
    StartCpu = CpuSeconds();
    StartWall = Clock.nsecsElapsed() / 1e9;
    QTimer::singleShot(MeasureMs, Qt::PreciseTimer, [&] {
      std::printf("seconds=%.6f\nticks=%ld\ncpu_seconds=%.6f\nrepaints=%ld\n", Clock.nsecsElapsed() / 1e9 - StartWall,
                  Ticks - StartTicks, CpuSeconds() - StartCpu, Redraws - StartRedraws);
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  });
  return App.exec();
}
