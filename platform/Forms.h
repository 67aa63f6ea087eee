// Our small windowing layer: application object, forms loaded from compiled-in form
// descriptions, panel, image control, timer. Built on Qt Widgets, but this header names no
// Qt type, so code that only declares forms or calls their static routines needs no Qt.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphics.h"

class QWidget;
class QObject;

class TObject {
 public:
  virtual ~TObject() = default;
};

// An event handler; Sender is the component that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// System colours, resolved from the desktop's palette when used.
constexpr TColor clSystemColor = 0xFF000000u;
constexpr TColor clBtnFace = clSystemColor | 15;

enum TBevelCut { bvNone, bvLowered, bvRaised };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TBorderIcon : unsigned { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = unsigned;
enum TPosition { poDesigned, poScreenCenter };
enum TAlign { alNone, alClient };

class TForm;
class TPanel;

// Something owned by a form; destroyed with it.
class TComponent : public TObject {
 public:
  explicit TComponent(std::string Name) : Name(std::move(Name)) {}
  const std::string Name;
};

// A child window that draws a bevel and fills its inside with its colour; its image controls
// are stacked on it.
class TPanel : public TComponent {
 public:
  TPanel(TForm& Owner, std::string Name);
  ~TPanel() override;

  TColor Color() const { return Color_; }
  void SetColor(TColor Color);
  void SetBounds(int Left, int Top, int Width, int Height);
  void SetBevelOuter(TBevelCut Bevel);
  int BevelWidth() const;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  TColor Color_ = clBtnFace;
};

// An image control on a panel: a picture made white at the control's size on the first pixel
// write, then changed one pixel at a time; drawn with its bottom-left pixel as see-through colour.
class TImage : public TComponent, public TPixelSurface {
 public:
  TImage(TPanel& Parent, std::string Name);

  void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) override;
  bool Visible() const { return Visible_; }
  void SetVisible(bool Visible);
  void SetBounds(int Left, int Top, int Width, int Height);
  void SetAlign(TAlign Align);
  int Width() const { return Width_; }
  int Height() const { return Height_; }
  // The picture, or null before the first pixel write.
  const TBitmap* Picture() const { return Picture_.get(); }

 private:
  TPanel& Parent_;
  std::unique_ptr<TBitmap> Picture_;
  bool Visible_ = true;
  int Left_ = 0, Top_ = 0, Width_ = 0, Height_ = 0;
};

// Calls OnTimer through the event loop each time Interval milliseconds have passed, from the
// moment both are set and the timer is enabled.
class TTimer : public TComponent {
 public:
  TTimer(TForm& Owner, std::string Name);
  ~TTimer() override;

  void SetInterval(unsigned Milliseconds);
  void SetEnabled(bool Enabled);
  void SetOnTimer(TNotifyEvent Handler);
  unsigned Interval() const { return Interval_; }
  bool Enabled() const { return Enabled_; }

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

// Form descriptions: the settings of a form and its components, in creation order.
template <class F>
struct TPanelDesc {
  TPanel* F::*Field;
  const char* Name;
  int Left, Top, Width, Height;
  TBevelCut BevelOuter;
  TColor Color;
};
template <class F>
struct TImageDesc {
  TImage* F::*Field;
  const char* Name;
  TPanel* F::*Parent;
  int Left, Top, Width, Height;
  TAlign Align;
  bool Transparent, Enabled, ShowHint;
};
template <class F>
struct TTimerDesc {
  TTimer* F::*Field;
  const char* Name;
  unsigned Interval;
  bool Enabled;
  TEventRef<F> OnTimer;
};
template <class F>
using TComponentDesc = std::variant<TPanelDesc<F>, TImageDesc<F>, TTimerDesc<F>>;

template <class F>
struct TFormDesc {
  const char* Name;
  const char* Caption;
  int Left, Top;
  int Width, Height;              // outer size; used when ClientWidth is 0
  int ClientWidth, ClientHeight;  // client area
  TBorderStyle BorderStyle;
  TBorderIcons BorderIcons;
  TPosition Position;
  bool HorzScrollBarVisible, VertScrollBarVisible;
  TColor Color;
  TFontDesc Font;
  int PixelsPerInch, TextHeight;
  bool OldCreateOrder;
  bool Visible;
  TEventRef<F> OnCreate;
  std::vector<TComponentDesc<F>> Components;
};

// A top-level window.
class TForm : public TComponent {
 public:
  explicit TForm(std::string Name);
  ~TForm() override;

  void SetCaption(const std::string& Caption);
  void SetClientSize(int Width, int Height);
  void SetBorderStyle(TBorderStyle Style, TBorderIcons Icons);
  void SetPosition(TPosition Position, int Left, int Top);
  void SetColor(TColor Color);
  void SetDoubleBuffered(bool DoubleBuffered);
  bool DoubleBuffered() const { return DoubleBuffered_; }
  void Show();
  void Close();
  bool Visible() const;

  QWidget* Widget() const;

  // Creates the components of a description in its order and applies the form's settings.
  template <class F>
  void LoadDescription(const TFormDesc<F>& Desc);

 protected:
  TPanel& AddPanel(const char* Name);
  TImage& AddImage(TPanel& Parent, const char* Name);
  TTimer& AddTimer(const char* Name);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<std::unique_ptr<TComponent>> Components_;
  bool DoubleBuffered_ = false;
};

// The one application object: creates forms, runs the event loop, reports errors that
// escape event handlers.
class TApplication : public TComponent {
 public:
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

  void Initialize();
  // Creates a form: stores it in Reference, loads F::Description, runs its OnCreate handler.
  // The first form created becomes the main form.
  template <class F>
  void CreateForm(F*& Reference);
  // Shows the main form and runs the event loop until it is closed; returns the exit status.
  int Run();

  // Shows E's message with a full stop in a modal error box titled with Title.
  void ShowException(const std::exception& E);
  // Runs Handler, reporting any error that escapes it; the program then carries on.
  void Guard(const std::function<void()>& Handler);

  std::string Title;
  TForm* MainForm = nullptr;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<std::unique_ptr<TForm>> Forms_;
};

extern TApplication* Application;

template <class F>
void TForm::LoadDescription(const TFormDesc<F>& Desc) {
  F& Form = static_cast<F&>(*this);
  SetCaption(Desc.Caption);
  SetColor(Desc.Color);
  SetBorderStyle(Desc.BorderStyle, Desc.BorderIcons);
  if (Desc.ClientWidth > 0) SetClientSize(Desc.ClientWidth, Desc.ClientHeight);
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
}

template <class F>
void TApplication::CreateForm(F*& Reference) {
  auto Owned = std::make_unique<F>();
  F* Instance = Owned.get();
  Forms_.push_back(std::move(Owned));
  Reference = Instance;
  Instance->LoadDescription(F::Description);
  if (TNotifyEvent OnCreate = F::Description.OnCreate.Bind(*Instance))
    Guard([&] { OnCreate(Instance); });
  if (MainForm == nullptr) MainForm = Instance;
}
