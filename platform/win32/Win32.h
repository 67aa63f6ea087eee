// What the Windows half of the windowing layer shares among its sources: the Windows API
// (after our own headers, whose colour routines and key codes its macros would replace), the
// whole-number scale of a window's density, the system colours, the forms' windows, and the
// deadlines that the message loop runs on a high-resolution timer.
#pragma once

#include "platform/Forms.h"
// The order matters: Forms.h declares VK_SPACE and the others, and Graphics.h RGB and
// GetRValue, which <windows.h> would make macros first.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef RGB
#undef GetRValue
#undef GetGValue
#undef GetBValue

#include <algorithm>
#include <cstdint>
#include <functional>

namespace win32 {

// Device pixels per layout pixel at a density of Dpi dots per inch: the ratio to 96 rounded to
// a whole number, at least 1 (1.25 gives 1, 1.5 and 1.75 give 2), as the Qt half rounds a
// screen's, so that every LCD pixel is a whole square of device pixels.
inline int WholeScale(unsigned Dpi) { return std::max(1, int((Dpi + 48) / 96)); }
// The density of the monitor a window is on (of the system, where Windows cannot tell).
unsigned DpiOf(HWND Window);

// A function of user32.dll that older Windows lack: null there.
template <class F>
F User32Function(const char* Name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), Name)));
}

// Our colour as the system's; a system colour (clBtnFace, ...) as the desktop sets it now.
COLORREF ColorRefOf(TColor Color);
// The same colour as ours, system colours resolved.
inline TColor Resolved(TColor Color) { return TColor(ColorRefOf(Color)); }

// The window of a form, made with the form.
HWND WindowOf(const TForm& Form);
// The window's scale: device pixels per layout pixel (WholeScale of its density).
int ScaleOf(const TForm& Form);

// A call due at a moment on the performance counter, run by the application's message loop
// (and by an error box's loop while one is open) once that moment has come. Each deadline is
// owned by a timer or a panel; it leaves the schedule when it is destroyed.
class TDeadline {
 public:
  explicit TDeadline(std::function<void()> Run);
  ~TDeadline();
  TDeadline(const TDeadline&) = delete;
  TDeadline& operator=(const TDeadline&) = delete;

  // Due Milliseconds from now (from At, a counter reading, when given).
  void Arm(double Milliseconds);
  void ArmAfter(std::int64_t At, double Milliseconds);
  void Disarm() { Armed_ = false; }
  bool Armed() const { return Armed_; }
  std::int64_t Due() const { return Due_; }

 private:
  friend struct TSchedule;
  std::function<void()> Run_;
  std::int64_t Due_ = 0;
  bool Armed_ = false;
};

// The performance counter now, and its ticks per millisecond.
std::int64_t Now();
double TicksPerMs();

}  // namespace win32
