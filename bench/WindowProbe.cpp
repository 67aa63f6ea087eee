// quorvane-probe: the program, started exactly as its entry starts it, with a meter on the
// side. After a warm-up it takes the frame count, the repaint count and the process's CPU
// time, takes them again a given number of seconds later, prints the differences and quits.
//
// The program itself keeps no counts: frames are read from the trace phase, which grows by
// one step a frame, and repaints are Qt paint events seen by a filter on the form's widgets.
//
//   quorvane-probe [WARMUP_MS [MEASURE_MS]]           (defaults 1000 and 10000)
//   quorvane-probe headless [WARMUP_MS [MEASURE_MS]]  the trace frames alone on a headless
//                                                     glass, one after another, no window
//   quorvane-probe paced [WARMUP_MS [MEASURE_MS]]     the same frames one a millisecond, the
//                                                     process asleep in between, as the
//                                                     window's timer runs them; each frame
//                                                     timed alone
//
// Run it from the folder that holds the font, as the program. Prints key=value lines.
#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "platform/Forms.h"
#include "screen/Scope.h"
#include "shell/Unit1.h"

namespace {

class TPaintCounter : public QObject {
 public:
  long Paints = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Paints;
    return QObject::eventFilter(Watched, Event);
  }
};

double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

struct TReading {
  double Phase, Cpu, Wall;
  long Paints;
};

// The frames as a loop draws them as fast as it can, after the same start-up: the cost of a
// frame with nothing of the window around it, measured over the same time as anything else.
int RunHeadless(int WarmupMs, int MeasureMs) {
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  TScopeScreen::StartScreen();
  QElapsedTimer Clock;
  Clock.start();
  auto RunFor = [&](int Ms) {
    long Frames = 0;
    for (const qint64 End = Clock.nsecsElapsed() + qint64(Ms) * 1000000; Clock.nsecsElapsed() < End;)
      for (int I = 0; I < 64; ++I, ++Frames) TScopeScreen::Timer1Timer(nullptr);
    return Frames;
  };
  RunFor(WarmupMs);
  const double Cpu = CpuSeconds(), Wall = Clock.nsecsElapsed() / 1e9;
  const long Frames = RunFor(MeasureMs);
  std::printf("seconds=%.6f\nframes=%ld\ncpu_seconds=%.6f\n", Clock.nsecsElapsed() / 1e9 - Wall, Frames,
              CpuSeconds() - Cpu);
  Controller.SetGlass(nullptr);
  return 0;
}

// The frames one a millisecond, each timed from its start to its end: what a frame costs when
// the core has been idle, or at other work, for the rest of the millisecond, as in the window.
// Caches and branch predictors lose much of the frame's state in that time, so a frame here
// costs more than one of the loop above.
int RunPaced(int WarmupMs, int MeasureMs) {
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  TScopeScreen::StartScreen();
  auto Now = [] {
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return std::int64_t(T.tv_sec) * 1000000000 + T.tv_nsec;
  };
  auto RunFor = [&](int Ms, double& FrameNs) {
    long Frames = 0;
    timespec Next{};
    clock_gettime(CLOCK_MONOTONIC, &Next);
    for (const std::int64_t End = Now() + std::int64_t(Ms) * 1000000; Now() < End; ++Frames) {
      Next.tv_nsec += 1000000;
      if (Next.tv_nsec >= 1000000000) {
        Next.tv_nsec -= 1000000000;
        ++Next.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Next, nullptr) == EINTR) {
      }
      const std::int64_t Start = Now();
      TScopeScreen::Timer1Timer(nullptr);
      FrameNs += double(Now() - Start);
    }
    return Frames;
  };
  double Ignored = 0, FrameNs = 0;
  RunFor(WarmupMs, Ignored);
  const std::int64_t Start = Now();
  const long Frames = RunFor(MeasureMs, FrameNs);
  std::printf("seconds=%.6f\nframes=%ld\nframe_seconds=%.6f\n", double(Now() - Start) / 1e9, Frames, FrameNs / 1e9);
  Controller.SetGlass(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "headless") == 0)
    return RunHeadless(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 10000);
  if (argc > 1 && std::strcmp(argv[1], "paced") == 0)
    return RunPaced(argc > 2 ? std::atoi(argv[2]) : 1000, argc > 3 ? std::atoi(argv[3]) : 10000);
  const int WarmupMs = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int MeasureMs = argc > 2 ? std::atoi(argv[2]) : 10000;

  // As the program's entry.
  TApplication App(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);

  TPaintCounter Counter;
  Form1->Widget()->installEventFilter(&Counter);
  Form1->Panel1->Widget()->installEventFilter(&Counter);
  QElapsedTimer Clock;
  Clock.start();
  auto Read = [&] { return TReading{Phase, CpuSeconds(), Clock.nsecsElapsed() / 1e9, Counter.Paints}; };

  TReading Start{};
  QTimer::singleShot(WarmupMs, Qt::PreciseTimer, [&] {
    Start = Read();
    QTimer::singleShot(MeasureMs, Qt::PreciseTimer, [&] {
      const TReading End = Read();
      const double Wall = End.Wall - Start.Wall;
      std::printf("seconds=%.6f\nframes=%lld\nrepaints=%ld\ncpu_seconds=%.6f\n", Wall,
                  std::llround((End.Phase - Start.Phase) / PhaseStep), End.Paints - Start.Paints, End.Cpu - Start.Cpu);
      std::fflush(stdout);
      Form1->Close();
    });
  });
  return Application->Run();
}
