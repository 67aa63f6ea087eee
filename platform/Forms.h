// Our small windowing layer: application object, forms loaded from compiled-in form
// descriptions, panel, image control, timer. Built on Qt Widgets, but this header names no
// Qt type, so code that only declares forms or calls their static routines needs no Qt.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/glass/Bitmap.h"
#include "core/glass/Graphics.h"
#include "core/glass/Surface.h"
#include "platform/Classes.h"

class QWidget;

// System colours, resolved from the desktop's palette when used.
constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clBtnFace = clSystemColor | 15;

enum TBevelCut { bvNone, bvLowered, bvRaised };
// bsSingle: thin frame that the user cannot drag to another size; bsSizeable: a sizeable
// frame; bsDialog: fixed frame without minimise and maximise; bsNone: no frame at all.
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
// poDesigned: at the stored position; poScreenCenter: centred on the screen when first shown.
enum TPosition { poDesigned, poScreenCenter };
enum TAlign { alNone, alClient };

// Key codes passed to a key handler: the virtual-key numbers of the keys used here. Letters
// come as their capital ('G', 'S'), digits as themselves.
enum : std::uint16_t {
  VK_SPACE = 0x20,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_RIGHT = 0x27,
  VK_OEM_PLUS = 0xBB,   // "+" (and "=" on its key), main keyboard or keypad
  VK_OEM_MINUS = 0xBD,  // "-", main keyboard or keypad
};
enum TShiftFlag : unsigned { ssShift = 1, ssCtrl = 2, ssAlt = 4 };
using TShiftState = unsigned;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t Key, TShiftState Shift)>;
// The glass pixel under the mouse pointer; X and Y are -1 when the pointer is off the glass.
using TPointerEvent = std::function<void(TObject* Sender, int X, int Y)>;

class TForm;
class TImage;
class TPanelWidget;

// Something owned by a form; destroyed with it.
class TComponent : public TObject {
 public:
  explicit TComponent(std::string Name) : Name(std::move(Name)) {}
  const std::string Name;
};

// A child window that draws its bevel and fills its inside with its colour. Its image
// controls are stacked on it: bottom to top in creation order, each from the panel's inner
// top-left corner, a hidden or picture-less one left out, and within each a pixel see-through
// when it equals that picture's bottom-left pixel at drawing time (unless the image's show
// rule says otherwise). The glass they make is drawn in device pixels, every pixel as a square
// of Zoom (1 unless set) times the screen's whole density (DeviceZoom), exact, inside a bevel
// as wide as the density; where the window holds more than that, the panel colour shows. Changes reach the screen from
// the event loop in step with the screen: at most one repaint a refresh of it, each showing every change made before
// it; only the changed pixels, in groups of eight, are composed again, and the one rectangle around them drawn.
class TPanel : public TComponent {
 public:
  static constexpr int MinZoom = 1;
  static constexpr int MaxZoom = 16;

  TPanel(TForm& Owner, std::string Name);
  ~TPanel() override;

  TColor Color() const { return Color_; }
  void SetColor(TColor Color);
  void SetBounds(int Left, int Top, int Width, int Height);
  TBevelCut BevelOuter() const { return BevelOuter_; }
  void SetBevelOuter(TBevelCut Bevel);
  int BevelWidth() const { return BevelOuter_ == bvNone ? 0 : 1; }
  // The area inside the bevel, in the panel's own coordinates.
  TRect ClientRect() const;
  // The image controls on the panel, bottom to top.
  const std::vector<TImage*>& Images() const;

  // Layout pixels per glass pixel, MinZoom to MaxZoom; others are brought into that range.
  void SetZoom(int Zoom);
  int Zoom() const { return Zoom_; }
  // Device pixels per glass pixel: the zoom times the screen's density, taken whole.
  int DeviceZoom() const;
  // Seams between the glass pixels, a shade darker than the panel, from zoom 2 on.
  void SetGrid(bool Grid);
  bool Grid() const { return Grid_; }
  // The time between two repaints while changes go on: one refresh of the panel's screen
  // (16.7 ms at 60 Hz), in milliseconds.
  double RepaintPeriodMs() const;
  // The panel's size, in the form's coordinates, that shows the whole glass at the zoom
  // within its bevel.
  int FitWidth() const;
  int FitHeight() const;
  // The glass at 1:1 as 0xFFRRGGBB words, row by row, as wide as the widest image: what the
  // images show now, whether or not it has reached the screen yet.
  std::vector<std::uint32_t> Composed() const;
  int GlassWidth() const;
  int GlassHeight() const;

  // Told the glass pixel under the mouse pointer whenever that changes.
  void SetOnPointer(TPointerEvent Handler);
  // Told the glass pixel under the mouse pointer when a button is pressed on the glass.
  void SetOnClick(TPointerEvent Handler) { OnClick_ = std::move(Handler); }
  // Outlines drawn around areas of the glass (glass pixels), over it, until set otherwise.
  void SetHighlight(std::vector<TRect> Areas);
  const std::vector<TRect>& Highlight() const { return Highlight_; }

  QWidget* Widget() const;

 private:
  friend class TImage;
  friend class TPanelWidget;
  void Attach(TImage& Image);
  void Detach(TImage& Image);
  // Marks an area of the glass (coordinates from the inner top-left corner) as changed.
  void Invalidate(const TRect& Area);
  // Brings the marked areas, and the images' changed pixels, to the screen soon.
  void ScheduleRepaint();
  // Adds the images' changed pixels to the marked area.
  void TakeImageChanges();

  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  TColor Color_ = clBtnFace;
  TBevelCut BevelOuter_ = bvRaised;
  int Zoom_ = 1;
  bool Grid_ = false;
  TPointerEvent OnPointer_;
  TPointerEvent OnClick_;
  std::vector<TRect> Highlight_;
};

// An image control on a panel: a picture made white at the control's size on the first pixel
// write, then changed one pixel at a time. Not a window of its own: its panel draws it.
class TImage : public TComponent, public TPixelSurface {
 public:
  TImage(TPanel& Parent, std::string Name);
  // Leaves the panel, which no longer draws it.
  ~TImage() override;

  // Set pixels; they only mark their area for repainting: a single pixel when it changes, a
  // byte's eight pixels always.
  void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) final;
  void SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) final;
  bool Visible() const { return Visible_; }
  void SetVisible(bool Visible);
  void SetBounds(int Left, int Top, int Width, int Height);
  // alClient: fills the parent panel inside its bevel.
  void SetAlign(TAlign Align);
  TAlign Align() const { return Align_; }
  int Left() const { return Left_; }
  int Top() const { return Top_; }
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  // The picture, or null before the first pixel write.
  const TBitmap* Picture() const { return Picture_.Picture(); }
  // Drops the picture: the control as it is before its first pixel write.
  void ClearPicture();
  // Which of its pixels show on the panel: by default all but those of its bottom-left
  // pixel's colour, as the window system draws a transparent picture.
  void SetShowRule(TShowRule Rule);
  TShowRule ShowRule() const { return ShowRule_; }

  // Stored settings. Every image on a panel is drawn see-through (Transparent); an image
  // control takes no mouse input and shows no hints whatever these say.
  bool Transparent = false;
  bool Enabled = true;
  bool ShowHint = false;

 private:
  friend class TPanel;
  TPanel& Parent_;
  TSurfacePicture Picture_{105, 105};  // made at the control's size
  void PictureMade();
  // Notes that Count pixels (1 to 8) from (X, Y) rightwards may look different now.
  void PixelsChanged(int X, int Y, int Count);
  // SetPixelByte when it is more than one store: a first write, another pair of colours, a
  // group cut by the edge.
  [[gnu::noinline]] void SetPixelByteSlowly(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off);
  // The pixels changed since the panel last took them, in groups of eight along a row: kept
  // here, one mark a write, because the controller sets the pixels a byte at a time.
  TChangeMap Changed_;
  bool Visible_ = true;
  TAlign Align_ = alNone;
  int Left_ = 0, Top_ = 0, Width_ = 105, Height_ = 105;
  TShowRule ShowRule_;
};

// Calls OnTimer through the event loop each time Interval milliseconds have passed, from the
// moment the interval and the handler are both set and the timer is enabled. An error that
// escapes the handler is reported by the application object once the tick has returned;
// the timer keeps running, also while the error box is open.
class TTimer : public TComponent {
 public:
  TTimer(TForm& Owner, std::string Name);
  ~TTimer() override;

  void SetInterval(unsigned Milliseconds);
  void SetEnabled(bool Enabled);
  void SetOnTimer(TNotifyEvent Handler);
  unsigned Interval() const { return Interval_; }
  bool Enabled() const { return Enabled_; }
  // Whether the timer is counting now.
  bool Running() const;

 private:
  void Update();
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  unsigned Interval_ = 1000;
  bool Enabled_ = true;
  TNotifyEvent OnTimer_;
};

// A handler in a form description: a method of the form, or a static one.
template <class F>
struct TEventRef {
  TEventRef() = default;
  TEventRef(void (F::*Method)(TObject*)) : Method(Method) {}
  TEventRef(void (*Function)(TObject*)) : Function(Function) {}
  TNotifyEvent Bind(F& Form) const {
    if (Method) return [&Form, M = Method](TObject* Sender) { (Form.*M)(Sender); };
    if (Function) return Function;
    return {};
  }
  void (F::*Method)(TObject*) = nullptr;
  void (*Function)(TObject*) = nullptr;
};

struct TFontDesc {
  const char* Name = "";
  int Height = 0;
};

// Form descriptions: the settings of a form and its components, in creation order. Written
// with designated initialisers; a setting left out keeps the default given here.
template <class F>
struct TPanelDesc {
  TPanel* F::*Field;
  const char* Name;
  int Left = 0, Top = 0, Width = 185, Height = 41;
  TBevelCut BevelOuter = bvRaised;
  TColor Color = clBtnFace;
};
template <class F>
struct TImageDesc {
  TImage* F::*Field;
  const char* Name;
  TPanel* F::*Parent;
  int Left = 0, Top = 0, Width = 105, Height = 105;
  TAlign Align = alNone;
  bool Transparent = false, Enabled = true, ShowHint = false;
};
template <class F>
struct TTimerDesc {
  TTimer* F::*Field;
  const char* Name;
  unsigned Interval = 1000;
  bool Enabled = true;
  TEventRef<F> OnTimer = {};
};
template <class F>
using TComponentDesc = std::variant<TPanelDesc<F>, TImageDesc<F>, TTimerDesc<F>>;

template <class F>
struct TFormDesc {
  const char* Name;
  const char* Caption = "";
  int Left = 0, Top = 0;                  // stored position, used by poDesigned
  int Width = 0, Height = 0;              // outer size; used when ClientWidth is 0
  int ClientWidth = 0, ClientHeight = 0;  // client area
  TBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition Position = poDesigned;
  bool HorzScrollBarVisible = true, VertScrollBarVisible = true;
  TColor Color = clBtnFace;
  TFontDesc Font = {};
  int PixelsPerInch = 96, TextHeight = 13;
  bool OldCreateOrder = false;
  bool Visible = false;
  TEventRef<F> OnCreate = {};
  std::vector<TComponentDesc<F>> Components = {};
};

// A top-level window.
class TForm : public TComponent {
 public:
  explicit TForm(std::string Name);
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& Caption);
  // The size of the client area. With a fixed frame this is also the one size that the
  // window keeps while it is neither maximised nor minimised.
  void SetClientSize(int Width, int Height);
  int ClientWidth() const;
  int ClientHeight() const;
  // The smallest client area a sizeable frame may be given, by the user or by a window
  // manager that configures the window while it maps it: what its content needs.
  void SetMinClientSize(int Width, int Height);
  // Where the client area stands on the screen, and a move that puts it at (Left, Top).
  int ClientLeft() const;
  int ClientTop() const;
  void MoveClientTo(int Left, int Top);
  void SetBorderStyle(TBorderStyle Style, TBorderIcons Icons);
  TBorderStyle BorderStyle() const { return BorderStyle_; }
  TBorderIcons BorderIcons() const { return BorderIcons_; }
  void SetPosition(TPosition Position, int Left, int Top);
  TPosition Position() const { return Position_; }
  TColor Color() const { return Color_; }
  void SetColor(TColor Color);
  // Requests double-buffered painting of the form's own face. Qt paints every widget
  // through its backing store, so the face is drawn off-screen in any case.
  void SetDoubleBuffered(bool DoubleBuffered) { DoubleBuffered_ = DoubleBuffered; }
  bool DoubleBuffered() const { return DoubleBuffered_; }
  void Show();
  void Close();
  bool Visible() const;

  QWidget* Widget() const;

  // Told each key pressed while the form is the active window, unless a control takes it.
  TKeyEvent OnKeyDown;
  // Told after the client area's size changed, by the program, the user or the window manager.
  std::function<void()> OnResize;

  // Creates the components of a description in its order and applies the form's settings.
  template <class F>
  void LoadDescription(const TFormDesc<F>& Desc) {
    LoadDescription(Desc, static_cast<F&>(*this));
  }
  // The same for a form class that is no window itself: its components are stored in Form.
  template <class F>
  void LoadDescription(const TFormDesc<F>& Desc, F& Form);

  // Settings that are kept but change nothing: this layer lays out in device pixels and
  // does not scale by font; the form is a plain widget that never shows scroll bars.
  TFontDesc Font = {};
  int PixelsPerInch = 96;
  int TextHeight = 13;
  bool OldCreateOrder = false;
  bool HorzScrollBarVisible = true, VertScrollBarVisible = true;

 protected:
  // Runs once the whole description has been loaded, before the creation handler.
  virtual void Loaded() {}

  TPanel& AddPanel(const char* Name);
  TImage& AddImage(TPanel& Parent, const char* Name);
  TTimer& AddTimer(const char* Name);

 private:
  void SetOuterSize(int Width, int Height);

  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<std::unique_ptr<TComponent>> Components_;
  bool DoubleBuffered_ = false;
  TColor Color_ = clBtnFace;
  TBorderStyle BorderStyle_ = bsSizeable;
  TBorderIcons BorderIcons_ = biSystemMenu | biMinimize | biMaximize;
  TPosition Position_ = poDesigned;
};

// The one application object: creates forms, runs the event loop, reports errors that
// escape event handlers.
class TApplication : public TComponent {
 public:
  // Creates the Qt application. Argc must outlive the object.
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

  void Initialize();
  // Creates a form: stores it in Reference, loads F::Description, runs its OnCreate handler.
  // The first form created becomes the main form. A form class that is no TForm carries only
  // routines and state of its own unit: the application object makes its window from the
  // description and keeps it (WindowOf).
  template <class F>
  void CreateForm(F*& Reference);
  // The window of a form created here: the form itself, or the one made for it.
  TForm* WindowOf(const TObject* Form) const;
  // Shows the main form and runs the event loop until it is closed; returns the exit status.
  int Run();

  // Shows E's message with a full stop in a modal error box titled with Title. Timers keep
  // ticking while the box is open.
  void ShowException(const std::exception& E);
  // Runs Handler, reporting any error that escapes it; the program then carries on.
  void Guard(const std::function<void()>& Handler);

  // The executable's name without directory and extension, unless the program sets another.
  std::string Title;
  TForm* MainForm = nullptr;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<std::unique_ptr<TForm>> Forms_;
  // Form objects that are no window, each beside the window made for it.
  std::vector<std::pair<std::unique_ptr<TObject>, TForm*>> Carriers_;
};

extern TApplication* Application;

template <class F>
void TForm::LoadDescription(const TFormDesc<F>& Desc, F& Form) {
  SetCaption(Desc.Caption);
  SetColor(Desc.Color);
  Font = Desc.Font;
  PixelsPerInch = Desc.PixelsPerInch;
  TextHeight = Desc.TextHeight;
  OldCreateOrder = Desc.OldCreateOrder;
  HorzScrollBarVisible = Desc.HorzScrollBarVisible;
  VertScrollBarVisible = Desc.VertScrollBarVisible;
  if (Desc.ClientWidth > 0)
    SetClientSize(Desc.ClientWidth, Desc.ClientHeight);
  else
    SetOuterSize(Desc.Width, Desc.Height);
  SetBorderStyle(Desc.BorderStyle, Desc.BorderIcons);
  SetPosition(Desc.Position, Desc.Left, Desc.Top);
  for (const TComponentDesc<F>& Component : Desc.Components) {
    std::visit(
        [&](const auto& D) {
          using D_t = std::decay_t<decltype(D)>;
          if constexpr (std::is_same_v<D_t, TPanelDesc<F>>) {
            TPanel& P = AddPanel(D.Name);
            Form.*D.Field = &P;
            P.SetBevelOuter(D.BevelOuter);
            P.SetColor(D.Color);
            P.SetBounds(D.Left, D.Top, D.Width, D.Height);
          } else if constexpr (std::is_same_v<D_t, TImageDesc<F>>) {
            TImage& I = AddImage(*(Form.*D.Parent), D.Name);
            Form.*D.Field = &I;
            I.SetBounds(D.Left, D.Top, D.Width, D.Height);
            I.SetAlign(D.Align);
            I.Transparent = D.Transparent;
            I.Enabled = D.Enabled;
            I.ShowHint = D.ShowHint;
          } else {
            TTimer& T = AddTimer(D.Name);
            Form.*D.Field = &T;
            T.SetEnabled(D.Enabled);
            T.SetInterval(D.Interval);
            T.SetOnTimer(D.OnTimer.Bind(Form));
          }
        },
        Component);
  }
  Loaded();
  if (Desc.Visible) Show();
}

template <class F>
void TApplication::CreateForm(F*& Reference) {
  auto Owned = std::make_unique<F>();
  F* Instance = Owned.get();
  Reference = Instance;
  TForm* Window;
  if constexpr (std::is_base_of_v<TForm, F>) {
    Forms_.push_back(std::move(Owned));
    Window = Instance;
  } else {
    Forms_.push_back(std::make_unique<TForm>(F::Description.Name));
    Window = Forms_.back().get();
    Carriers_.emplace_back(std::move(Owned), Window);
  }
  Window->LoadDescription(F::Description, *Instance);
  if (TNotifyEvent OnCreate = F::Description.OnCreate.Bind(*Instance)) Guard([&] { OnCreate(Instance); });
  if (MainForm == nullptr) MainForm = Window;
}
