// window_bench: the real window on the X display named by DISPLAY, beside bare Qt, and the
// table of all benchmark figures with their ratios.
//
// Start-up and peak memory: the program and a bare Qt window of the same size are started in
// turn, several times. Start-up is the time from just before the process is created until
// the X server holds the first complete picture in the window, watched by reading the
// window's pixels back about every millisecond. The program's picture is complete when its
// graticule and captions are all there, as the headless core draws them, and every trace
// column shows trace pixels; the bare window's when it is filled with one colour other than
// the black of the empty screen (start the server with -br). A second later the process is
// ended; its peak resident memory comes from the kernel's account of the ended child.
//
// Rates: the bare 1 ms timer (qt-bare timer) and the program with a meter on the side
// (quorvane-probe) run at the same time, on the same display, each for the measuring time
// after the same warm-up, and report their counts: whatever else the machine does then
// weighs on both alike. Then the bare timer runs again, this time beside the trace frames
// drawn one after another on a headless glass (quorvane-probe headless), for the frame's
// ratio: the speed of a shared machine drifts by a third within minutes, so the two figures
// of a ratio are taken over the same seconds. The same frames run once more one a millisecond
// (quorvane-probe paced), the process asleep in between as in the window, each timed alone.
// Last, the program runs again, three times, each beside a bare Qt window that repaints a
// trace-sized area at the screen's rate beside a 1 ms timer of its own (qt-bare repaint): the
// floor that Qt and the window system set for a window like ours. The pair with the median
// ratio counts.
//
// The headless core's other figures are read from the CSV that core_bench wrote.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "screen/Scope.h"

// Last: Xlib defines macros such as Status and None.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Where the build put the programs; the font lies beside the program, which reads it from
// the current directory.
const std::string ProgramPath = QUORVANE_PROGRAM;
const std::string ProbePath = QUORVANE_PROBE;
const std::string BarePath = QUORVANE_BARE;
const std::string FontDir = ProgramPath.substr(0, ProgramPath.rfind('/'));

constexpr int ClientWidth = 322, ClientHeight = 242;  // the program's client area
constexpr int FloorPairCount = 3;                     // the window beside the bare repainting window, odd

double Now() {
  timespec T{};
  clock_gettime(CLOCK_MONOTONIC, &T);
  return double(T.tv_sec) + double(T.tv_nsec) / 1e9;
}

void Sleep(double Seconds) {
  timespec T{time_t(Seconds), long(std::fmod(Seconds, 1.0) * 1e9)};
  while (nanosleep(&T, &T) != 0 && errno == EINTR) {
  }
}

[[noreturn]] void Fail(const std::string& Message) {
  std::fprintf(stderr, "window_bench: %s\n", Message.c_str());
  std::exit(1);
}

// ---------------------------------------------------------------------------------------
// Child processes

struct TChild {
  pid_t Pid = -1;
  int Output = -1;  // the read end of the child's standard output
  double StartedAt = 0;
};

struct TEnded {
  std::map<std::string, double> Figures;  // key=value lines of its standard output
  double PeakMiB = 0;
};

std::string LogPath;  // the children's standard error goes here

TChild Launch(const std::string& Path, const std::vector<std::string>& Args) {
  int Pipe[2];
  if (pipe(Pipe) != 0) Fail("pipe failed");
  TChild Child;
  Child.StartedAt = Now();
  Child.Pid = fork();
  if (Child.Pid < 0) Fail("fork failed");
  if (Child.Pid == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    const int Log = open(LogPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Log >= 0) dup2(Log, STDERR_FILENO);
    close(Pipe[0]);
    close(Pipe[1]);
    if (chdir(FontDir.c_str()) != 0) _exit(126);
    std::vector<char*> Argv{const_cast<char*>(Path.c_str())};
    for (const std::string& A : Args) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    execv(Path.c_str(), Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  Child.Output = Pipe[0];
  return Child;
}

// Waits for the child, first ending it if Stop; reads what it printed.
TEnded Finish(TChild& Child, bool Stop) {
  if (Stop) kill(Child.Pid, SIGTERM);
  int WaitStatus = 0;
  rusage Usage{};
  if (wait4(Child.Pid, &WaitStatus, 0, &Usage) != Child.Pid) Fail("wait4 failed");
  if (!Stop && !(WIFEXITED(WaitStatus) && WEXITSTATUS(WaitStatus) == 0))
    Fail("a measured program failed; see " + LogPath);
  std::string Text;
  char Buffer[4096];
  for (ssize_t N; (N = read(Child.Output, Buffer, sizeof Buffer)) > 0;) Text.append(Buffer, std::size_t(N));
  close(Child.Output);
  TEnded Ended;
  Ended.PeakMiB = double(Usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  std::istringstream Lines(Text);
  for (std::string Line; std::getline(Lines, Line);)
    if (const auto Eq = Line.find('='); Eq != std::string::npos)
      Ended.Figures[Line.substr(0, Eq)] = std::atof(Line.c_str() + Eq + 1);
  return Ended;
}

// ---------------------------------------------------------------------------------------
// The screen

Display* X = nullptr;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows come and go meanwhile

// A shown top-level window of the program's client size, or 0.
Window FindClientWindow() {
  Window Root, Parent, *Children = nullptr;
  unsigned Count = 0;
  if (!XQueryTree(X, DefaultRootWindow(X), &Root, &Parent, &Children, &Count)) return 0;
  Window Found = 0;
  for (unsigned I = 0; I < Count && !Found; ++I) {
    XWindowAttributes A;
    if (XGetWindowAttributes(X, Children[I], &A) && A.map_state == IsViewable && A.width == ClientWidth &&
        A.height == ClientHeight)
      Found = Children[I];
  }
  if (Children) XFree(Children);
  return Found;
}

// The window's pixels as 0xRRGGBB, row by row, or nothing while it cannot be read.
std::optional<std::vector<std::uint32_t>> ReadWindow(Window W) {
  XImage* Image = XGetImage(X, W, 0, 0, ClientWidth, ClientHeight, AllPlanes, ZPixmap);
  if (!Image) return std::nullopt;
  std::vector<std::uint32_t> Pixels(std::size_t(ClientWidth) * ClientHeight);
  for (int Y = 0; Y < ClientHeight; ++Y)
    for (int XPos = 0; XPos < ClientWidth; ++XPos)
      Pixels[std::size_t(Y) * ClientWidth + XPos] = std::uint32_t(XGetPixel(Image, XPos, Y)) & 0xFFFFFF;
  XDestroyImage(Image);
  return Pixels;
}

using TPictureTest = std::function<bool(const std::vector<std::uint32_t>&)>;

// Seconds from the child's start until its window shows a picture that passes Complete.
double WaitForPicture(const TChild& Child, const TPictureTest& Complete) {
  while (Now() - Child.StartedAt < 30) {
    if (waitpid(Child.Pid, nullptr, WNOHANG) == Child.Pid) Fail("a measured program ended early; see " + LogPath);
    if (const Window W = FindClientWindow()) {
      const auto Pixels = ReadWindow(W);
      const double Seen = Now();
      if (Pixels && Complete(*Pixels)) return Seen - Child.StartedAt;
    }
    Sleep(0.001);
  }
  Fail("no complete picture within 30 s");
}

// The bare window: one colour all over, other than the empty screen's black.
bool BareComplete(const std::vector<std::uint32_t>& Pixels) {
  return Pixels[0] != 0 && std::all_of(Pixels.begin(), Pixels.end(), [&](std::uint32_t P) { return P == Pixels[0]; });
}

// The program's glass as the headless core draws it after start-up without "RUN", which
// blinks, and the pixels of "RUN".
struct TExpectedGlass {
  std::vector<std::uint32_t> Static;  // 0xRRGGBB
  std::vector<bool> Run;
};

TExpectedGlass DrawExpectedGlass() {
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  TScopeScreen::StartScreen((FontDir + "/" + FontFileName).c_str());
  Controller.SetGlass(nullptr);
  TExpectedGlass E;
  E.Static.resize(std::size_t(LcdWidth) * LcdHeight);
  Lcd.Compose(E.Static.data(), false);
  for (auto& P : E.Static) P &= 0xFFFFFF;
  E.Run.resize(E.Static.size());
  for (int Y = 0; Y < LcdHeight; ++Y)
    for (int XPos = 0; XPos < LcdWidth; ++XPos)
      E.Run[std::size_t(Y) * LcdWidth + XPos] =
          FrameBuffer[2 * LayerBytes + Y * BytesPerRow + XPos / 8] & (0x80 >> (XPos % 8));
  return E;
}

// The program's window: the glass sits inside the panel's one-pixel bevel. Where the trace
// may run (columns 1 to 256, rows 20 to 220) and where "RUN" is, a pixel may also be black.
bool ProgramComplete(const TExpectedGlass& E, const std::vector<std::uint32_t>& Pixels) {
  constexpr std::uint32_t Black = 0;
  int TraceColumns = 0;
  for (int XPos = 0; XPos < LcdWidth; ++XPos) {
    bool Trace = false;
    for (int Y = 0; Y < LcdHeight; ++Y) {
      const std::uint32_t Want = E.Static[std::size_t(Y) * LcdWidth + XPos];
      const std::uint32_t Got = Pixels[std::size_t(Y + 1) * ClientWidth + XPos + 1];
      const bool TraceArea = XPos >= 1 && XPos <= 256 && Y >= 20 && Y <= 220;
      if (Got == Want) continue;
      if (Got != Black || !(TraceArea || E.Run[std::size_t(Y) * LcdWidth + XPos])) return false;
      Trace = Trace || TraceArea;
    }
    TraceColumns += Trace;
  }
  return TraceColumns == 256;
}

double Median(std::vector<double> V) {
  std::sort(V.begin(), V.end());
  return V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// ---------------------------------------------------------------------------------------
// The headless core's figures

struct TCoreRow {
  double CpuNs = 0;
  double ItemsPerSecond = 0;  // bus cycles a second, for the replay benchmarks
  std::map<std::string, double> Counters;
};

std::map<std::string, TCoreRow> ReadCoreCsv(const std::string& Path) {
  std::ifstream In(Path);
  if (!In) Fail("cannot read " + Path);
  auto Split = [](const std::string& Line) {
    std::vector<std::string> Cells;
    std::string Cell;
    bool Quoted = false;
    for (char C : Line) {
      if (C == '"')
        Quoted = !Quoted;
      else if (C == ',' && !Quoted)
        Cells.push_back(std::move(Cell)), Cell.clear();
      else
        Cell += C;
    }
    Cells.push_back(Cell);
    return Cells;
  };
  std::vector<std::string> Header;
  std::map<std::string, TCoreRow> Rows;
  const std::map<std::string, double> Unit = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  for (std::string Line; std::getline(In, Line);) {
    if (Line.rfind("name,", 0) == 0) {
      Header = Split(Line);
      continue;
    }
    if (Header.empty()) continue;
    const auto Cells = Split(Line);
    std::map<std::string, std::string> Row;
    for (std::size_t I = 0; I < Cells.size() && I < Header.size(); ++I) Row[Header[I]] = Cells[I];
    // With repetitions only the median counts.
    std::string Name = Row["name"];
    if (Name.ends_with("_mean") || Name.ends_with("_stddev") || Name.ends_with("_cv")) continue;
    if (Name.ends_with("_median")) Name.resize(Name.size() - 7);
    TCoreRow R;
    R.CpuNs = std::atof(Row["cpu_time"].c_str()) * (Unit.count(Row["time_unit"]) ? Unit.at(Row["time_unit"]) : 1);
    R.ItemsPerSecond = std::atof(Row["items_per_second"].c_str());
    for (std::size_t I = 10; I < Header.size(); ++I) R.Counters[Header[I]] = std::atof(Row[Header[I]].c_str());
    Rows[Name] = R;
  }
  return Rows;
}

std::string FirstLine(const std::string& Command) {
  std::string Out;
  if (FILE* P = popen(Command.c_str(), "r")) {
    char Buffer[256];
    if (std::fgets(Buffer, sizeof Buffer, P)) Out = Buffer;
    pclose(P);
  }
  while (!Out.empty() && (Out.back() == '\n' || Out.back() == ' ')) Out.pop_back();
  return Out;
}

}  // namespace

int main(int Argc, char** Argv) {
  std::string CorePath;
  double Seconds = 10;
  int Startups = 5;
  LogPath = "/dev/null";
  for (int I = 1; I < Argc; ++I) {
    const std::string A = Argv[I];
    if (A.rfind("--core=", 0) == 0)
      CorePath = A.substr(7);
    else if (A.rfind("--seconds=", 0) == 0)
      Seconds = std::atof(A.c_str() + 10);
    else if (A.rfind("--startups=", 0) == 0)
      Startups = std::max(1, std::atoi(A.c_str() + 11));
    else if (A.rfind("--log=", 0) == 0)
      LogPath = A.substr(6);
    else
      Fail("usage: window_bench --core=CSV [--seconds=10] [--startups=5] [--log=FILE]");
  }
  if (CorePath.empty()) Fail("name the core benchmark's CSV with --core=FILE");
  const auto Core = ReadCoreCsv(CorePath);
  if (!Core.count("BM_TraceFrame")) Fail("no BM_TraceFrame in " + CorePath);

  X = XOpenDisplay(nullptr);
  if (!X) Fail("cannot open the X display; set DISPLAY");
  XSetErrorHandler(IgnoreXErrors);
  const std::string LoadBefore = FirstLine("cat /proc/loadavg");

  // Start-up and memory, program and bare window in turn.
  const TExpectedGlass Expected = DrawExpectedGlass();
  std::vector<double> ProgramStart, BareStart, ProgramPeak, BarePeak;
  for (int I = 0; I < Startups; ++I) {
    TChild Bare = Launch(BarePath, {"window"});
    BareStart.push_back(WaitForPicture(Bare, BareComplete));
    Sleep(1);
    BarePeak.push_back(Finish(Bare, true).PeakMiB);

    TChild Program = Launch(ProgramPath, {});
    ProgramStart.push_back(WaitForPicture(Program, [&](const auto& P) { return ProgramComplete(Expected, P); }));
    Sleep(1);
    ProgramPeak.push_back(Finish(Program, true).PeakMiB);
  }

  // Rates: the bare timer and the program with its meter, side by side; then the bare timer
  // again beside the headless frames, drawn one after another.
  const std::string Warmup = "1000", Measure = std::to_string(int(Seconds * 1000));
  TChild Timer = Launch(BarePath, {"timer", Warmup, Measure});
  TChild Probe = Launch(ProbePath, {Warmup, Measure});
  const TEnded TimerRun = Finish(Timer, false);
  const TEnded ProbeRun = Finish(Probe, false);
  TChild HeadlessTimer = Launch(BarePath, {"timer", Warmup, Measure});
  TChild Headless = Launch(ProbePath, {"headless", Warmup, Measure});
  const TEnded HeadlessTimerRun = Finish(HeadlessTimer, false);
  const TEnded HeadlessRun = Finish(Headless, false);
  // The same frames one a millisecond, as the window's timer runs them.
  TChild Paced = Launch(ProbePath, {"paced", Warmup, Measure});
  const TEnded PacedRun = Finish(Paced, false);
  // And the program once more, beside a bare window that repaints a trace-sized area at the
  // screen's rate beside a 1 ms timer: the floor for the window's CPU, over the same seconds.
  // The floor swings most from one pair of runs to the next (by a sixth, back to back on a quiet
  // machine): three pairs, and the one with the median ratio counts.
  std::vector<std::pair<TEnded, TEnded>> FloorPairs;  // the floor's run, the window's beside it
  for (int Pair = 0; Pair < FloorPairCount; ++Pair) {
    TChild Repainter = Launch(BarePath, {"repaint", Warmup, Measure});
    TChild FloorProbe = Launch(ProbePath, {Warmup, Measure});
    TEnded RepainterRun = Finish(Repainter, false);
    FloorPairs.emplace_back(std::move(RepainterRun), Finish(FloorProbe, false));
  }
  const std::string LoadAfter = FirstLine("cat /proc/loadavg");
  XCloseDisplay(X);

  auto Fig = [](const TEnded& E, const char* Key) {
    const auto It = E.Figures.find(Key);
    if (It == E.Figures.end()) Fail(std::string("a measured program did not report ") + Key);
    return It->second;
  };
  const double TickRate = Fig(TimerRun, "ticks") / Fig(TimerRun, "seconds");
  const double TickCpuUs = Fig(TimerRun, "cpu_seconds") / Fig(TimerRun, "ticks") * 1e6;
  const double TickCpuPerSecond = Fig(TimerRun, "cpu_seconds") / Fig(TimerRun, "seconds");
  const double Fps = Fig(ProbeRun, "frames") / Fig(ProbeRun, "seconds");
  const double CpuPerSecond = Fig(ProbeRun, "cpu_seconds") / Fig(ProbeRun, "seconds");
  const double FrameCpuUs = Fig(ProbeRun, "cpu_seconds") / Fig(ProbeRun, "frames") * 1e6;
  const double RepaintRate = Fig(ProbeRun, "repaints") / Fig(ProbeRun, "seconds");
  const double LoopFrameUs = Fig(HeadlessRun, "cpu_seconds") / Fig(HeadlessRun, "frames") * 1e6;
  const double PacedFrameUs = Fig(PacedRun, "frame_seconds") / Fig(PacedRun, "frames") * 1e6;
  const double BesideTickCpuUs = Fig(HeadlessTimerRun, "cpu_seconds") / Fig(HeadlessTimerRun, "ticks") * 1e6;
  const double StartMs = Median(ProgramStart) * 1e3, BareStartMs = Median(BareStart) * 1e3;
  const double PeakMiB = Median(ProgramPeak), BarePeakMiB = Median(BarePeak);

  // The table.
  std::printf("\nQuorvane performance\n");
  std::printf("machine: %s cores, %s, Debian %s\n", FirstLine("nproc").c_str(),
              FirstLine("grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'").c_str(),
              FirstLine("cat /etc/debian_version").c_str());
  std::printf("load average before / after the window runs: %s / %s\n\n", LoadBefore.c_str(), LoadAfter.c_str());

  auto Row = [](const std::string& What, const std::string& Value) {
    std::printf("| %-58s | %20s |\n", What.c_str(), Value.c_str());
  };
  auto Num = [](double V, const char* Format) {
    char B[64];
    std::snprintf(B, sizeof B, Format, V);
    return std::string(B);
  };
  std::printf("| %-58s | %20s |\n|%s|%s|\n", "figure", "value", std::string(60, '-').c_str(),
              std::string(22, '-').c_str());
  auto CoreRow = [&](const std::string& Name, const std::string& What) {
    const auto It = Core.find(Name);
    if (It == Core.end()) return;
    const TCoreRow& R = It->second;
    const double Ns = R.CpuNs;
    Row(What + ", CPU per call", Ns >= 1e6   ? Num(Ns / 1e6, "%.2f ms")
                                 : Ns >= 1e3 ? Num(Ns / 1e3, "%.1f us")
                                             : Num(Ns, "%.1f ns"));
    auto Counter = [&](const char* Key) { return R.Counters.count(Key) ? R.Counters.at(Key) : 0.0; };
    Row("  pixels changed / data bytes / cursor sequences per call", Num(Counter("pixels_changed"), "%.4g") + " / " +
                                                                         Num(Counter("data_bytes"), "%.4g") + " / " +
                                                                         Num(Counter("cursor_seqs"), "%.4g"));
  };
  CoreRow("BM_TraceFrame", "headless trace frame");
  CoreRow("BM_StartScreen", "headless start-up sequence");
  if (const auto It = Core.find("BM_ComposeGlass"); It != Core.end())
    Row("whole glass composed, 320 x 240 pixels, CPU per call", Num(It->second.CpuNs / 1e3, "%.1f us"));
  CoreRow("BM_PutPixel/flush:1/glass:1", "PutPixel, flushed (as the trace)");
  CoreRow("BM_PutPixel/flush:0/glass:1", "PutPixel, not flushed (as bulk drawing)");
  // The expected figures, from the cost of a cycle, are worked out in ReplayBench.cpp.
  auto ReplayRow = [&](const std::string& Name, const std::string& What) {
    if (const auto It = Core.find(Name); It != Core.end())
      Row(What + ": million cycles per second", Num(It->second.ItemsPerSecond / 1e6, "%.1f"));
  };
  ReplayRow("BM_ReplayCycles/cursor:0", "bus replay, parsed, memory bytes");
  ReplayRow("BM_ReplayText/cursor:0", "bus replay, trace text, memory bytes");
  ReplayRow("BM_ReplayText/cursor:1", "bus replay, trace text, cursor + one byte");
  Row("headless frames in a loop beside the bare timer, CPU per frame", Num(LoopFrameUs, "%.1f us"));
  Row("bare 1 ms Qt timer beside them: CPU per tick", Num(BesideTickCpuUs, "%.1f us"));
  Row("headless frames one a millisecond, time per frame", Num(PacedFrameUs, "%.1f us"));
  auto CpuRate = [&](const TEnded& E) { return Fig(E, "cpu_seconds") / Fig(E, "seconds"); };
  std::vector<double> FloorRatios;
  for (const auto& [Floor, Beside] : FloorPairs) FloorRatios.push_back(CpuRate(Beside) / CpuRate(Floor));
  const auto MedianPair = std::find(FloorRatios.begin(), FloorRatios.end(), Median(FloorRatios)) - FloorRatios.begin();
  const TEnded& RepainterRun = FloorPairs[std::size_t(MedianPair)].first;
  const TEnded& FloorProbeRun = FloorPairs[std::size_t(MedianPair)].second;
  const double FloorCpuPerSecond = CpuRate(RepainterRun);
  const double BesideFloorCpuPerSecond = CpuRate(FloorProbeRun);
  std::string AllRatios;
  for (const double R : FloorRatios) {
    if (!AllRatios.empty()) AllRatios += ' ';
    AllRatios += Num(R, "%.2f");
  }
  Row("window CPU / bare repainting window's, " + std::to_string(FloorPairCount) + " pairs of runs", AllRatios);
  Row("bare window repainting 256 x 200 at the screen's rate, 1 ms timer: CPU s/s", Num(FloorCpuPerSecond, "%.3f"));
  Row("  its repaints per second", Num(Fig(RepainterRun, "repaints") / Fig(RepainterRun, "seconds"), "%.1f"));
  Row("window beside it: CPU seconds per second", Num(BesideFloorCpuPerSecond, "%.3f"));
  Row("window beside it: repaints per second",
      Num(Fig(FloorProbeRun, "repaints") / Fig(FloorProbeRun, "seconds"), "%.1f"));
  Row("bare 1 ms Qt timer: ticks per second", Num(TickRate, "%.1f"));
  Row("bare 1 ms Qt timer: CPU per tick", Num(TickCpuUs, "%.1f us"));
  Row("bare 1 ms Qt timer: CPU seconds per second", Num(TickCpuPerSecond, "%.3f"));
  Row("window: frames per second", Num(Fps, "%.1f"));
  Row("window: CPU seconds per second", Num(CpuPerSecond, "%.3f"));
  Row("window: CPU per frame", Num(FrameCpuUs, "%.1f us"));
  Row("window: repaints per second", Num(RepaintRate, "%.1f"));
  Row("window: start-up to first complete picture (median of " + std::to_string(Startups) + ")",
      Num(StartMs, "%.1f ms"));
  Row("bare window: start-up to first picture (median)", Num(BareStartMs, "%.1f ms"));
  Row("window: peak resident memory (median)", Num(PeakMiB, "%.2f MiB"));
  Row("bare window: peak resident memory (median)", Num(BarePeakMiB, "%.2f MiB"));

  std::printf("\n| %-58s | %9s | %8s | %4s |\n|%s|%s|%s|%s|\n", "ratio", "value", "target", "met",
              std::string(60, '-').c_str(), std::string(11, '-').c_str(), std::string(10, '-').c_str(),
              std::string(6, '-').c_str());
  auto Ratio = [&](const std::string& What, double Value, const char* Format, const char* Target, bool Met) {
    std::printf("| %-58s | %9s | %8s | %4s |\n", What.c_str(), Num(Value, Format).c_str(), Target, Met ? "yes" : "NO");
  };
  const double FpsRatio = Fps / TickRate;
  const double CoreRatio = LoopFrameUs / BesideTickCpuUs;
  const double WindowCpuRatio = BesideFloorCpuPerSecond / FloorCpuPerSecond;
  const double StartRatio = StartMs / BareStartMs;
  const double MemoryDelta = PeakMiB - BarePeakMiB;
  Ratio("headless frame CPU / bare-timer CPU per tick (same interval)", CoreRatio, "%.3f", "<= 0.5", CoreRatio <= 0.5);
  Ratio("window CPU s/s / bare repainting window's (median pair)", WindowCpuRatio, "%.2f", "<= 1.25",
        WindowCpuRatio <= 1.25);
  Ratio("FPS / bare-timer ticks per second", FpsRatio, "%.3f", ">= 0.95", FpsRatio >= 0.95);
  Ratio("start-up to first picture / bare window's", StartRatio, "%.3f", "<= 1.25", StartRatio <= 1.25);
  Ratio("peak memory - bare window's", MemoryDelta, "%.2f MiB", "<= 4 MiB", MemoryDelta <= 4);
  return 0;
}
