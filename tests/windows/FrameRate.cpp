// quorvane-fps: the program on Windows, started exactly as its entry starts it, with a meter
// beside it on the windowing layer's own timer: after a warm-up it reads the trace phase, which
// grows by one step a frame, reads it again a given time later, prints the frames, the seconds
// between and the process's processor time in them, and closes the window. Run it from the
// folder that holds the font.
//
//   quorvane-fps [WARMUP_MS [MEASURE_MS]]   (defaults 1000 and 5000)
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "display/Unit2.h"
#include "platform/Forms.h"
#include "screen/Scope.h"
#include "shell/Unit1.h"

// After our headers: Forms.h names key codes that <windows.h> makes macros.
#include <windows.h>

namespace {

// The processor time the process has used, in seconds.
double CpuSeconds() {
  FILETIME Created, Exited, Kernel, User;
  ::GetProcessTimes(::GetCurrentProcess(), &Created, &Exited, &Kernel, &User);
  const auto Seconds = [](const FILETIME& T) {
    return double((std::uint64_t(T.dwHighDateTime) << 32) | T.dwLowDateTime) / 1e7;
  };
  return Seconds(Kernel) + Seconds(User);
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned WarmupMs = argc > 1 ? unsigned(std::atoi(argv[1])) : 1000;
  const unsigned MeasureMs = argc > 2 ? unsigned(std::atoi(argv[2])) : 5000;

  // As the program's entry.
  TApplication App(argc, argv);
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->CreateForm(Form2);

  using TClock = std::chrono::steady_clock;
  TClock::time_point StartTime;
  double StartPhase = 0, StartCpu = 0;
  bool Measuring = false;
  TTimer Meter(*Form1, "Meter");
  Meter.SetInterval(WarmupMs);
  Meter.SetOnTimer([&](TObject*) {
    if (!Measuring) {
      Measuring = true;
      StartTime = TClock::now();
      StartPhase = Phase;
      StartCpu = CpuSeconds();
      Meter.SetInterval(MeasureMs);
      return;
    }
    const double Seconds = std::chrono::duration<double>(TClock::now() - StartTime).count();
    const long long Frames = std::llround((Phase - StartPhase) / double(PhaseStep));
    std::printf("seconds=%.3f\nframes=%lld\nframes_per_second=%.1f\ncpu_seconds=%.3f\n", Seconds, Frames,
                double(Frames) / Seconds, CpuSeconds() - StartCpu);
    std::fflush(stdout);
    Meter.SetEnabled(false);
    Form1->Close();
  });
  return Application->Run();
}
