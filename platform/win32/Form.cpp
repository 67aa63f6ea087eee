// The form on Windows: a top-level window, sized in layout pixels times its monitor's whole
// scale, that keeps a fixed frame's size, centres itself on the work area when asked, follows
// a move to a monitor of another density, and ends the program when it is the main window and
// is closed.
#include <map>

#include "io/WindowsPaths.h"
#include "platform/win32/Win32.h"

namespace {

constexpr wchar_t FormClass[] = L"QuorvaneForm";

// The forms' windows, for the components that live in them.
std::map<const TForm*, HWND>& Windows() {
  static std::map<const TForm*, HWND> Map;
  return Map;
}

DWORD StyleOf(TBorderStyle Style, TBorderIcons Icons) {
  if (Style == bsNone) return WS_POPUP | WS_CLIPCHILDREN;
  DWORD S = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  if (Icons & biSystemMenu) S |= WS_SYSMENU;
  if (Style != bsDialog && (Icons & biMinimize)) S |= WS_MINIMIZEBOX;
  if (Style != bsDialog && (Icons & biMaximize)) S |= WS_MAXIMIZEBOX;
  if (Style == bsSizeable) S |= WS_THICKFRAME;
  return S;
}

DWORD ExStyleOf(TBorderStyle Style) { return Style == bsDialog ? WS_EX_DLGMODALFRAME : 0; }

// The outer size of a window whose client area is Width x Height device pixels.
SIZE OuterSize(HWND Window, int Width, int Height) {
  RECT R{0, 0, Width, Height};
  const DWORD Style = DWORD(::GetWindowLongPtrW(Window, GWL_STYLE));
  const DWORD ExStyle = DWORD(::GetWindowLongPtrW(Window, GWL_EXSTYLE));
  using TAdjust = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto AdjustForDpi = win32::User32Function<TAdjust>("AdjustWindowRectExForDpi");
  if (AdjustForDpi)
    AdjustForDpi(&R, Style, FALSE, ExStyle, win32::DpiOf(Window));
  else
    ::AdjustWindowRectEx(&R, Style, FALSE, ExStyle);
  return {R.right - R.left, R.bottom - R.top};
}

}  // namespace

struct TForm::TImpl {
  HWND Window = nullptr;
  int Width = 0, Height = 0;  // the client area, layout pixels
  int MinWidth = 0, MinHeight = 0;
  bool CentreOnShow = false;
  TColor Color = clBtnFace;

  // Device pixels per layout pixel, on the monitor the window is on now.
  int Scale() const { return win32::WholeScale(win32::DpiOf(Window)); }

  // Gives the window the outer size of the client area at the scale.
  void Resize() const {
    const SIZE Outer = OuterSize(Window, Width * Scale(), Height * Scale());
    ::SetWindowPos(Window, nullptr, 0, 0, Outer.cx, Outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The whole window in the middle of its monitor's work area (the screen less task bars).
  void Centre() const {
    MONITORINFO Monitor{};
    Monitor.cbSize = sizeof Monitor;
    if (!::GetMonitorInfoW(::MonitorFromWindow(Window, MONITOR_DEFAULTTOPRIMARY), &Monitor)) return;
    RECT Outer;
    ::GetWindowRect(Window, &Outer);
    const RECT& Area = Monitor.rcWork;
    const int W = Outer.right - Outer.left, H = Outer.bottom - Outer.top;
    ::SetWindowPos(Window, nullptr, Area.left + (Area.right - Area.left - W) / 2,
                   Area.top + (Area.bottom - Area.top - H) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L);
};

LRESULT CALLBACK TForm::TImpl::Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
  if (Message == WM_NCCREATE)
    ::SetWindowLongPtrW(Window, GWLP_USERDATA, LONG_PTR(reinterpret_cast<const CREATESTRUCTW*>(L)->lpCreateParams));
  auto* Owner = reinterpret_cast<TForm*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (!Owner) return ::DefWindowProcW(Window, Message, W, L);
  TImpl& Impl = *Owner->Impl;
  switch (Message) {
    case WM_ERASEBKGND: {
      RECT R;
      ::GetClientRect(Window, &R);
      HBRUSH Brush = ::CreateSolidBrush(win32::ColorRefOf(Impl.Color));
      ::FillRect(HDC(W), &R, Brush);
      ::DeleteObject(Brush);
      return 1;
    }
    case WM_GETMINMAXINFO: {
      // A fixed frame has no border to drag and may still be maximised (the glass stays at
      // the top-left, the form's colour around it); a sizeable one keeps at least what its
      // content needs.
      auto* Info = reinterpret_cast<MINMAXINFO*>(L);
      const bool Fixed = Owner->BorderStyle_ == bsSingle || Owner->BorderStyle_ == bsDialog;
      const int MinW = Fixed ? Impl.Width : Impl.MinWidth, MinH = Fixed ? Impl.Height : Impl.MinHeight;
      if (MinW > 0 && MinH > 0) {
        const SIZE Min = OuterSize(Window, MinW * Impl.Scale(), MinH * Impl.Scale());
        Info->ptMinTrackSize = {Min.cx, Min.cy};
      }
      return 0;
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another density: the same layout at that monitor's scale, where
      // Windows suggests.
      const RECT& Suggested = *reinterpret_cast<const RECT*>(L);
      const SIZE Outer = OuterSize(Window, Impl.Width * Impl.Scale(), Impl.Height * Impl.Scale());
      ::SetWindowPos(Window, nullptr, Suggested.left, Suggested.top, Outer.cx, Outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      // The panels lay themselves out again at the new scale.
      const auto Tell = [](HWND Child, LPARAM) -> BOOL {
        ::SendMessageW(Child, WM_DPICHANGED_AFTERPARENT, 0, 0);
        return TRUE;
      };
      ::EnumChildWindows(Window, Tell, 0);
      ::InvalidateRect(Window, nullptr, TRUE);
      return 0;
    }
    case WM_CLOSE:
      // Closing the main window ends the program, whatever other windows are open.
      ::ShowWindow(Window, SW_HIDE);
      if (Application && Application->MainForm == Owner) ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(Window, Message, W, L);
  }
}

namespace win32 {

HWND WindowOf(const TForm& Form) {
  const auto At = Windows().find(&Form);
  return At == Windows().end() ? nullptr : At->second;
}

int ScaleOf(const TForm& Form) { return WholeScale(DpiOf(WindowOf(Form))); }

}  // namespace win32

TForm::TForm(std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  static const ATOM Class = [] {
    WNDCLASSEXW C{};
    C.cbSize = sizeof C;
    C.style = CS_HREDRAW | CS_VREDRAW;
    C.lpfnWndProc = TImpl::Procedure;
    C.hInstance = ::GetModuleHandleW(nullptr);
    C.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    C.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
    C.lpszClassName = FormClass;
    return ::RegisterClassExW(&C);
  }();
  (void)Class;
  Impl->Window = ::CreateWindowExW(ExStyleOf(BorderStyle_), FormClass, L"", StyleOf(BorderStyle_, BorderIcons_),
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                   ::GetModuleHandleW(nullptr), this);
  Windows()[this] = Impl->Window;
}

TForm::~TForm() {
  // Components go before the window that carries them, last created first.
  while (!Components_.empty()) Components_.pop_back();
  Windows().erase(this);
  ::SetWindowLongPtrW(Impl->Window, GWLP_USERDATA, 0);
  ::DestroyWindow(Impl->Window);
}

std::string TForm::Caption() const {
  std::wstring Text(std::size_t(::GetWindowTextLengthW(Impl->Window)) + 1, L'\0');
  Text.resize(std::size_t(::GetWindowTextW(Impl->Window, Text.data(), int(Text.size()))));
  std::string Utf8(
      std::size_t(::WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), nullptr, 0, nullptr, nullptr)),
      '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Text.data(), int(Text.size()), Utf8.data(), int(Utf8.size()), nullptr, nullptr);
  return Utf8;
}

void TForm::SetCaption(const std::string& Caption) { ::SetWindowTextW(Impl->Window, WidePath(Caption).c_str()); }

void TForm::SetClientSize(int Width, int Height) {
  Impl->Width = Width;
  Impl->Height = Height;
  Impl->Resize();
}

void TForm::SetOuterSize(int Width, int Height) {
  // The outer size stands for the client size, as in the Qt half.
  if (Width > 0 && Height > 0) SetClientSize(Width, Height);
}

void TForm::SetMinClientSize(int Width, int Height) {
  Impl->MinWidth = Width;
  Impl->MinHeight = Height;
}

int TForm::ClientWidth() const {
  RECT R;
  ::GetClientRect(Impl->Window, &R);
  return ::IsIconic(Impl->Window) ? Impl->Width : (R.right - R.left) / Impl->Scale();
}

int TForm::ClientHeight() const {
  RECT R;
  ::GetClientRect(Impl->Window, &R);
  return ::IsIconic(Impl->Window) ? Impl->Height : (R.bottom - R.top) / Impl->Scale();
}

void TForm::SetBorderStyle(TBorderStyle Style, TBorderIcons Icons) {
  BorderStyle_ = Style;
  BorderIcons_ = Icons;
  ::SetWindowLongPtrW(Impl->Window, GWL_STYLE, LONG_PTR(StyleOf(Style, Icons)));
  ::SetWindowLongPtrW(Impl->Window, GWL_EXSTYLE, LONG_PTR(ExStyleOf(Style)));
  ::SetWindowPos(Impl->Window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (Impl->Width > 0) Impl->Resize();
}

void TForm::SetPosition(TPosition Position, int Left, int Top) {
  Position_ = Position;
  Impl->CentreOnShow = Position == poScreenCenter;
  if (Position == poDesigned)
    ::SetWindowPos(Impl->Window, nullptr, Left * Impl->Scale(), Top * Impl->Scale(), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetColor(TColor Color) {
  Color_ = Color;
  Impl->Color = Color;
  ::InvalidateRect(Impl->Window, nullptr, TRUE);
}

void TForm::Show() {
  if (Impl->CentreOnShow) {
    Impl->CentreOnShow = false;
    Impl->Centre();
  }
  ::ShowWindow(Impl->Window, SW_SHOWNORMAL);
  ::SetForegroundWindow(Impl->Window);
}

void TForm::Close() { ::SendMessageW(Impl->Window, WM_CLOSE, 0, 0); }

bool TForm::Visible() const { return ::IsWindowVisible(Impl->Window); }
