// The application object on Windows: the process's density awareness, the message loop, which
// also runs the deadlines of the timers and the panels on a high-resolution waitable timer,
// and the error box.
#include <filesystem>
#include <optional>
#include <vector>

#include "io/WindowsPaths.h"
#include "platform/win32/Win32.h"
// After <windows.h>, whose types it uses.
#include <mmsystem.h>

// Not in every SDK's headers yet: a waitable timer that keeps to well under a millisecond
// (Windows 10 1803 on); older systems refuse it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

TApplication* Application = nullptr;

namespace win32 {

std::int64_t Now() {
  LARGE_INTEGER Count;
  ::QueryPerformanceCounter(&Count);
  return Count.QuadPart;
}

double TicksPerMs() {
  static const double Ticks = [] {
    LARGE_INTEGER Frequency;
    ::QueryPerformanceFrequency(&Frequency);
    return double(Frequency.QuadPart) / 1000.0;
  }();
  return Ticks;
}

// Every deadline that exists, armed or not.
struct TSchedule {
  static std::vector<TDeadline*>& All() {
    static std::vector<TDeadline*> Deadlines;
    return Deadlines;
  }

  // Runs the deadlines due now, round after round while one is due (a timer making up for
  // ticks it missed), but no longer than RoundsMs, so that the messages get their turn: under
  // wine each look at the message queue is a call to the wine server, which on a busy machine
  // may cost a millisecond or more.
  static void RunDue() {
    constexpr double RoundsMs = 4;
    const std::int64_t End = Now() + std::int64_t(RoundsMs * TicksPerMs());
    for (;;) {
      RunRound(Now());
      const std::optional<std::int64_t> Soonest = Next();
      if (!Soonest || *Soonest > Now() || Now() >= End) break;
    }
  }

  // Runs each deadline due at At, earliest first, once: one that its call (or another) arms
  // again, disarms or destroys is not run in this round.
  static void RunRound(std::int64_t At) {
    std::vector<TDeadline*> Due;
    for (TDeadline* D : All())
      if (D->Armed_ && D->Due_ <= At) Due.push_back(D);
    std::stable_sort(Due.begin(), Due.end(), [](const TDeadline* A, const TDeadline* B) { return A->Due_ < B->Due_; });
    for (TDeadline* D : Due) {
      if (std::find(All().begin(), All().end(), D) == All().end() || !D->Armed_ || D->Due_ > At) continue;
      D->Armed_ = false;
      D->Run_();
    }
  }

  // The moment the earliest armed deadline is due.
  static std::optional<std::int64_t> Next() {
    std::optional<std::int64_t> First;
    for (const TDeadline* D : All())
      if (D->Armed_ && (!First || D->Due_ < *First)) First = D->Due_;
    return First;
  }
};

TDeadline::TDeadline(std::function<void()> Run) : Run_(std::move(Run)) { TSchedule::All().push_back(this); }

TDeadline::~TDeadline() { std::erase(TSchedule::All(), this); }

void TDeadline::Arm(double Milliseconds) { ArmAfter(Now(), Milliseconds); }

void TDeadline::ArmAfter(std::int64_t At, double Milliseconds) {
  Due_ = At + std::int64_t(Milliseconds * TicksPerMs());
  Armed_ = true;
}

unsigned DpiOf(HWND Window) {
  // Windows 10 1607 on; before it, the one density of the system.
  using TGetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto GetDpiForWindow = User32Function<TGetDpiForWindow>("GetDpiForWindow");
  if (GetDpiForWindow && Window) {
    if (const UINT Dpi = GetDpiForWindow(Window)) return Dpi;
  }
  HDC Screen = ::GetDC(nullptr);
  const int Dpi = ::GetDeviceCaps(Screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, Screen);
  return Dpi > 0 ? unsigned(Dpi) : 96;
}

COLORREF ColorRefOf(TColor Color) {
  if (Color & clSystemColor) return ::GetSysColor(int(Color & 0xFF));
  return COLORREF(Color & 0xFFFFFF);
}

}  // namespace win32

namespace {

// Each monitor's own density, and told when it changes (Windows 10 1703 on); else the
// system's, where Windows scales the window of a monitor of another density itself.
void BeDpiAware() {
  using TSetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto SetContext = win32::User32Function<TSetContext>("SetProcessDpiAwarenessContext");
  if (SetContext && SetContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return;
  ::SetProcessDPIAware();
}

}  // namespace

struct TApplication::TImpl {
  HANDLE Timer = nullptr;   // waited on beside the messages until the next deadline
  bool FinePeriod = false;  // the system's timer period set to 1 ms, for a plain timer
  ~TImpl() {
    if (Timer) ::CloseHandle(Timer);
    if (FinePeriod) ::timeEndPeriod(1);
  }
};

TApplication::TApplication(int& Argc, char** Argv) : TComponent("Application"), Impl(new TImpl) {
  BeDpiAware();
  // A timer of fine resolution, where Windows has one; else a plain one, with the system's
  // timer period brought down to a millisecond until the application ends (a plain timer
  // otherwise fires on the 15.6 ms tick).
  Impl->Timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
  if (!Impl->Timer) {
    Impl->Timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);
    Impl->FinePeriod = ::timeBeginPeriod(1) == TIMERR_NOERROR;
  }
  Title = std::filesystem::path(Argc > 0 ? Argv[0] : "").stem().string();
  Application = this;
}

TApplication::~TApplication() {
  // Forms go before the timer that runs their deadlines.
  Carriers_.clear();
  while (!Forms_.empty()) Forms_.pop_back();
  MainForm = nullptr;
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {}

int TApplication::Run() {
  if (MainForm == nullptr) return 0;
  MainForm->Show();
  for (;;) {
    MSG Message;
    while (::PeekMessageW(&Message, nullptr, 0, 0, PM_REMOVE)) {
      if (Message.message == WM_QUIT) return int(Message.wParam);
      ::TranslateMessage(&Message);
      ::DispatchMessageW(&Message);
    }
    win32::TSchedule::RunDue();
    // Asleep until a message comes or the next deadline is due.
    DWORD Handles = 0;
    if (const auto Next = win32::TSchedule::Next()) {
      const double Left = double(*Next - win32::Now()) / win32::TicksPerMs();
      if (Left <= 0) continue;
      LARGE_INTEGER Due;
      Due.QuadPart = -std::max<LONGLONG>(1, LONGLONG(Left * 10000));  // relative, in 100 ns
      if (Impl->Timer && ::SetWaitableTimer(Impl->Timer, &Due, 0, nullptr, nullptr, FALSE)) Handles = 1;
    }
    ::MsgWaitForMultipleObjectsEx(Handles, &Impl->Timer, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void TApplication::ShowException(const std::exception& E) {
  HWND Owner = MainForm && MainForm->Visible() ? win32::WindowOf(*MainForm) : nullptr;
  // Timers keep ticking while the box is open: its own message loop runs the deadlines, at a
  // thread timer's pace.
  const UINT_PTR Ticker =
      ::SetTimer(nullptr, 0, USER_TIMER_MINIMUM, [](HWND, UINT, UINT_PTR, DWORD) { win32::TSchedule::RunDue(); });
  ::MessageBoxW(Owner, WidePath(std::string(E.what()) + '.').c_str(), WidePath(Title).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  if (Ticker) ::KillTimer(nullptr, Ticker);
}
