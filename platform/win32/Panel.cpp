// The panel on Windows: a child window of its form that draws its bevel and the glass its image
// controls make, composed into a cached picture at 1:1 and drawn as a device-independent bitmap,
// every glass pixel a square of DeviceZoom device pixels. Only what changed is composed and
// drawn again, at most one repaint a refresh of the screen.
#include <limits>

#include "core/glass/Enlarge.h"
#include "platform/win32/Win32.h"

namespace {

constexpr wchar_t PanelClass[] = L"QuorvanePanel";

void Fill(HDC Dc, int Left, int Top, int Right, int Bottom, COLORREF Color) {
  if (Right <= Left || Bottom <= Top) return;
  const RECT R{Left, Top, Right, Bottom};
  HBRUSH Brush = ::CreateSolidBrush(Color);
  ::FillRect(Dc, &R, Brush);
  ::DeleteObject(Brush);
}

TRect Around(const TRect& A, const TRect& B) {
  if (A.Empty()) return B;
  if (B.Empty()) return A;
  return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right), std::max(A.Bottom, B.Bottom)};
}

}  // namespace

struct TPanel::TImpl {
  TImpl(TPanel& Owner, TForm& Form) : Owner(Owner), Form(Form) {}
  TPanel& Owner;
  TForm& Form;
  HWND Window = nullptr;
  int Left = 0, Top = 0, Width = 0, Height = 0;  // in the form, layout pixels
  std::vector<TImage*> Images;                   // creation order: bottom to top
  std::vector<std::uint32_t> Glass;              // the composed images at 1:1, 0xFFRRGGBB
  int GlassWidth = 0, GlassHeight = 0;           // as large as the largest image
  TChangeMap Stale;                              // parts of Glass that no longer match the images
  TRect Unshown;                                 // composed but not yet asked to be drawn
  std::vector<std::uint32_t> Part;               // a paint's pixels, kept for the next
  double Period = 0;                             // the screen's refresh, once known (ms)
  bool Painted = false;                          // the window's first paint has been
  // The pace of repaints: when the latest was due; each next one a refresh of the screen
  // later, so that repaints under steady change keep the screen's rate on average; after a
  // pause the next one is due at once.
  std::int64_t LastDue = std::numeric_limits<std::int64_t>::min() / 2;
  // Brings the stale parts to the screen. Composed here rather than in the paint, so that
  // they are cleared only together with the request to draw them; a window that has not been
  // shown yet keeps them until its first paint.
  win32::TDeadline Throttle{[this] {
    Owner.TakeImageChanges();
    if (!::IsWindowVisible(Window)) return;
    if (Stale.Empty() && Unshown.Empty()) return;
    const TRect Changed = Around(Compose(), Unshown);
    Unshown = {};
    const int Scale = Owner.DeviceZoom(), B = Bevel();
    const RECT R{B + Changed.Left * Scale, B + Changed.Top * Scale, B + Changed.Right * Scale,
                 B + Changed.Bottom * Scale};
    ::InvalidateRect(Window, &R, FALSE);
    LastDue = NextDue();
  }};

  static constexpr std::size_t MaxImages = 8;  // the top ones of a higher stack are drawn

  int Bevel() const { return Owner.BevelWidth() * win32::ScaleOf(Form); }

  // Places the window in its form, at the form's scale.
  void Place() const {
    const int S = win32::ScaleOf(Form);
    ::SetWindowPos(Window, nullptr, Left * S, Top * S, Width * S, Height * S, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // Makes Glass as large as the largest image.
  void FitGlass() {
    int W = 0, H = 0;
    for (const TImage* Image : Images) {
      W = std::max(W, Image->Width());
      H = std::max(H, Image->Height());
    }
    if (W == GlassWidth && H == GlassHeight) return;
    GlassWidth = W;
    GlassHeight = H;
    Glass.assign(std::size_t(W) * H, 0);
    Stale = TChangeMap(W, H);
    Stale.Mark(TRect{0, 0, W, H});
  }

  // Composes the stale parts of the glass from the images as they are now; returns the
  // rectangle around them, in glass pixels.
  TRect Compose() {
    FitGlass();
    if (Stale.Empty()) return {};
    const std::size_t First = Images.size() > MaxImages ? Images.size() - MaxImages : 0;
    const TBitmap* Pictures[MaxImages];
    TShowRule Rules[MaxImages];
    int Count = 0;
    for (std::size_t I = First; I < Images.size(); ++I, ++Count) {
      Pictures[Count] = Images[I]->Visible() ? Images[I]->Picture() : nullptr;
      Rules[Count] = Images[I]->ShowRule();
    }
    const TStackComposer Composer(Pictures, Count, win32::Resolved(Owner.Color()), Rules);
    const TRect Changed = Composer.ComposeMarked(Stale, Glass.data(), GlassWidth);
    Stale.Clear();
    return Changed;
  }

  // When the next repaint is due: a refresh after the last one was due; after a pause, at
  // once. A repaint that came late by up to a quarter of a refresh is made up for.
  std::int64_t NextDue() const {
    const auto Period = std::int64_t(Owner.RepaintPeriodMs() * win32::TicksPerMs());
    return std::max(LastDue + Period, win32::Now() - Period / 4);
  }

  void Paint(HDC Dc, const RECT& Asked) {
    // The window's first paint shows all that is drawn so far, so that the start-up picture
    // is complete at once rather than one repaint later.
    if (!Painted) {
      Owner.TakeImageChanges();
      Painted = true;
    }
    const int Zoom = Owner.DeviceZoom(), B = Bevel();
    // Only what the throttle has not taken yet, when this paint comes before it: the first
    // paint, or an area invalidated meanwhile. What is composed outside this paint is drawn
    // with the throttle's next repaint, so that a busy loop cannot drive repaints faster.
    if (const TRect Composed = Compose(); !Composed.Empty()) {
      const bool Inside = B + Composed.Left * Zoom >= Asked.left && B + Composed.Top * Zoom >= Asked.top &&
                          B + Composed.Right * Zoom <= Asked.right && B + Composed.Bottom * Zoom <= Asked.bottom;
      if (!Inside) {
        Unshown = Around(Unshown, Composed);
        Owner.ScheduleRepaint();
      }
    }

    RECT Client;
    ::GetClientRect(Window, &Client);
    const int W = Client.right, H = Client.bottom;
    // The glass, where this paint asks for it.
    const int GlassRight = std::min(W - B, B + GlassWidth * Zoom),
              GlassBottom = std::min(H - B, B + GlassHeight * Zoom);
    const TRect Area{std::max<int>(Asked.left, B) - B, std::max<int>(Asked.top, B) - B,
                     std::min<int>(Asked.right, GlassRight) - B, std::min<int>(Asked.bottom, GlassBottom) - B};
    if (!Area.Empty()) {
      const int PartWidth = Area.Right - Area.Left, PartHeight = Area.Bottom - Area.Top;
      Part.resize(std::size_t(PartWidth) * PartHeight);
      Enlarge(Glass.data(), GlassWidth, Zoom, Owner.Grid(), SeamColor(win32::Resolved(Owner.Color())), Area,
              Part.data(), PartWidth);
      BITMAPINFO Info{};
      Info.bmiHeader.biSize = sizeof Info.bmiHeader;
      Info.bmiHeader.biWidth = PartWidth;
      Info.bmiHeader.biHeight = -PartHeight;  // top-down
      Info.bmiHeader.biPlanes = 1;
      Info.bmiHeader.biBitCount = 32;
      Info.bmiHeader.biCompression = BI_RGB;
      ::SetDIBitsToDevice(Dc, B + Area.Left, B + Area.Top, DWORD(PartWidth), DWORD(PartHeight), 0, 0, 0,
                          UINT(PartHeight), Part.data(), &Info, DIB_RGB_COLORS);
    }
    // The panel colour where the glass does not reach.
    const COLORREF Face = win32::ColorRefOf(Owner.Color());
    Fill(Dc, GlassRight, B, W - B, H - B, Face);
    Fill(Dc, B, GlassBottom, GlassRight, H - B, Face);
    // The bevel: lowered is shadow on the top and left edges, highlight on the bottom and
    // right edges; raised the other way round.
    if (B > 0) {
      const COLORREF Shadow = ::GetSysColor(COLOR_BTNSHADOW), Light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
      const bool Lowered = Owner.BevelOuter() == bvLowered;
      const COLORREF TopLeft = Lowered ? Shadow : Light, BottomRight = Lowered ? Light : Shadow;
      Fill(Dc, 0, 0, W - B, B, TopLeft);
      Fill(Dc, 0, 0, B, H - B, TopLeft);
      Fill(Dc, 0, H - B, W, H, BottomRight);
      Fill(Dc, W - B, 0, W, H, BottomRight);
    }
  }

  static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM W, LPARAM L) {
    if (Message == WM_NCCREATE)
      ::SetWindowLongPtrW(Window, GWLP_USERDATA, LONG_PTR(reinterpret_cast<const CREATESTRUCTW*>(L)->lpCreateParams));
    auto* Impl = reinterpret_cast<TImpl*>(::GetWindowLongPtrW(Window, GWLP_USERDATA));
    if (!Impl) return ::DefWindowProcW(Window, Message, W, L);
    switch (Message) {
      case WM_ERASEBKGND:
        return 1;  // every pixel is painted
      case WM_PAINT: {
        PAINTSTRUCT Paint;
        HDC Dc = ::BeginPaint(Window, &Paint);
        Impl->Paint(Dc, Paint.rcPaint);
        ::EndPaint(Window, &Paint);
        return 0;
      }
      case WM_DPICHANGED_AFTERPARENT:
        Impl->Period = 0;  // another monitor, perhaps of another rate
        Impl->Place();
        ::InvalidateRect(Window, nullptr, FALSE);
        return 0;
      default:
        return ::DefWindowProcW(Window, Message, W, L);
    }
  }
};

TPanel::TPanel(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl(*this, Owner)) {
  static const ATOM Class = [] {
    WNDCLASSEXW C{};
    C.cbSize = sizeof C;
    C.lpfnWndProc = TImpl::Procedure;
    C.hInstance = ::GetModuleHandleW(nullptr);
    C.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    C.lpszClassName = PanelClass;
    return ::RegisterClassExW(&C);
  }();
  (void)Class;
  // Shown with its form.
  Impl->Window = ::CreateWindowExW(0, PanelClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, win32::WindowOf(Owner),
                                   nullptr, ::GetModuleHandleW(nullptr), Impl.get());
}

TPanel::~TPanel() {
  ::SetWindowLongPtrW(Impl->Window, GWLP_USERDATA, 0);
  ::DestroyWindow(Impl->Window);
}

void TPanel::SetColor(TColor Color) {
  Color_ = Color;
  ::InvalidateRect(Impl->Window, nullptr, FALSE);
  Invalidate({0, 0, Impl->GlassWidth, Impl->GlassHeight});
}

void TPanel::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Left = Left;
  Impl->Top = Top;
  Impl->Width = Width;
  Impl->Height = Height;
  Impl->Place();
}

void TPanel::SetBevelOuter(TBevelCut Bevel) {
  BevelOuter_ = Bevel;
  ::InvalidateRect(Impl->Window, nullptr, FALSE);
}

TRect TPanel::ClientRect() const {
  const int B = BevelWidth();
  return {B, B, std::max(B, Impl->Width - B), std::max(B, Impl->Height - B)};
}

const std::vector<TImage*>& TPanel::Images() const { return Impl->Images; }

void TPanel::SetZoom(int Zoom) {
  Zoom_ = std::clamp(Zoom, MinZoom, MaxZoom);
  ::InvalidateRect(Impl->Window, nullptr, FALSE);
}

void TPanel::SetGrid(bool Grid) {
  Grid_ = Grid;
  ::InvalidateRect(Impl->Window, nullptr, FALSE);
}

int TPanel::DeviceZoom() const { return Zoom_ * win32::ScaleOf(Impl->Form); }

int TPanel::GlassWidth() const {
  Impl->FitGlass();
  return Impl->GlassWidth;
}

int TPanel::GlassHeight() const {
  Impl->FitGlass();
  return Impl->GlassHeight;
}

double TPanel::RepaintPeriodMs() const {
  if (Impl->Period > 0) return Impl->Period;
  MONITORINFOEXW Monitor{};
  Monitor.cbSize = sizeof Monitor;
  DEVMODEW Mode{};
  Mode.dmSize = sizeof Mode;
  const bool Known = ::GetMonitorInfoW(::MonitorFromWindow(Impl->Window, MONITOR_DEFAULTTOPRIMARY), &Monitor) &&
                     ::EnumDisplaySettingsW(Monitor.szDevice, ENUM_CURRENT_SETTINGS, &Mode);
  // 0 and 1 stand for the hardware's default rate.
  Impl->Period = 1000.0 / (Known && Mode.dmDisplayFrequency > 1 ? Mode.dmDisplayFrequency : 60);
  return Impl->Period;
}

void TPanel::Attach(TImage& Image) { Impl->Images.push_back(&Image); }

void TPanel::Detach(TImage& Image) {
  std::erase(Impl->Images, &Image);
  if (Image.Visible_ && Image.Picture()) Invalidate(Image.Picture()->OpaqueBounds(Image.ShowRule_));
}

void TPanel::Invalidate(const TRect& Area) {
  Impl->FitGlass();
  Impl->Stale.Mark(Area);
  ScheduleRepaint();
}

void TPanel::TakeImageChanges() {
  Impl->FitGlass();
  for (TImage* Image : Impl->Images) Impl->Stale.Take(Image->Changed_);
}

void TPanel::ScheduleRepaint() {
  if (Impl->Throttle.Armed()) return;
  Impl->Throttle.Arm(double(Impl->NextDue() - win32::Now()) / win32::TicksPerMs());
}
