// A glass that can be looked at closely: stacked pixel surfaces shown enlarged by a whole
// factor inside a one-pixel lowered bevel, with an optional pixel grid, keys and the mouse
// pointer passed on; a one-line status text; the save-file question. Like Forms.h, this
// header names no Qt type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Forms.h"

// Key codes passed to a key handler: the virtual-key numbers of the keys used here.
enum : std::uint16_t {
  VK_SPACE = 0x20,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_RIGHT = 0x27,
  VK_OEM_PLUS = 0xBB,   // "+" (and "=" on its key), main keyboard or keypad
  VK_OEM_MINUS = 0xBD,  // "-", main keyboard or keypad
};
// Letters come as their capital: 'G', 'S'.
enum TShiftFlag : unsigned { ssShift = 1, ssCtrl = 2, ssAlt = 4 };
using TShiftState = unsigned;
using TKeyEvent = std::function<void(TObject* Sender, std::uint16_t Key, TShiftState Shift)>;
// The glass pixel under the mouse pointer; X and Y are -1 when the pointer is off the glass.
using TPointerEvent = std::function<void(TObject* Sender, int X, int Y)>;

inline constexpr int MinZoom = 1;
inline constexpr int MaxZoom = 16;

class TGlassWidget;

// Surfaces stacked bottom to top and composed as a panel composes its image controls (the
// see-through rule of ComposeStack), over Background; every glass pixel is shown as a
// Zoom x Zoom square of device pixels, sharp. Changes reach the screen from the event loop
// at most about sixty times a second, and only the changed area is composed again.
class TGlassView : public TComponent {
 public:
  // A surface whose white picture of the glass's size is made on its first pixel write.
  class TSurface : public TPixelSurface {
   public:
    void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) override;
    // The picture, or null before the first pixel write.
    const TBitmap* Picture() const { return Picture_.get(); }

   private:
    friend class TGlassView;
    TGlassView* Owner = nullptr;
    std::unique_ptr<TBitmap> Picture_;
    TRect Changed_;  // pixels changed since the view last took them
  };

  TGlassView(TForm& Owner, std::string Name, int Width, int Height, int Surfaces, TColor Background);
  ~TGlassView() override;

  TSurface& Surface(int Index) { return Surfaces_[std::size_t(Index)]; }
  const TSurface& Surface(int Index) const { return Surfaces_[std::size_t(Index)]; }
  TColor Background() const { return Background_; }
  int GlassWidth() const { return Width_; }
  int GlassHeight() const { return Height_; }

  // Drops every surface's picture: the glass as it is before its first pixel.
  void Clear();
  // The glass at 1:1, as 0xFFRRGGBB words, row by row: what the surfaces show now, whether
  // or not it has reached the screen yet.
  std::vector<std::uint32_t> Composed() const;

  // Whole factor from MinZoom to MaxZoom; others are brought into that range.
  void SetZoom(int Zoom);
  int Zoom() const { return Zoom_; }
  // Seams between the glass pixels, a shade darker than the background, from zoom 2 on.
  void SetGrid(bool Grid);
  bool Grid() const { return Grid_; }
  // The whole part of the screen's density against 96 pixels per inch, at least 1: the zoom
  // at which the glass looks the size it has on an ordinary screen.
  int DensityZoom() const;

  void SetPosition(int Left, int Top);
  // The view's size with its bevel, in the form's coordinates, at the current zoom.
  int Width() const;
  int Height() const;

  TKeyEvent OnKeyDown;
  TPointerEvent OnPointer;

  QWidget* Widget() const;

 private:
  friend class TGlassWidget;
  void SurfaceChanged();
  void Invalidate(const TRect& Area);
  void TakeChanges();
  void BringToScreen();

  struct TImpl;
  std::unique_ptr<TImpl> Impl;
  std::vector<TSurface> Surfaces_;
  int Width_, Height_;
  TColor Background_;
  int Zoom_ = 1;
  bool Grid_ = false;
};

// One line of text on a form, cut short with an ellipsis where it does not fit.
class TStatusLine : public TComponent {
 public:
  TStatusLine(TForm& Owner, std::string Name);
  ~TStatusLine() override;

  void SetText(const std::string& Text);
  std::string Text() const;
  void SetBounds(int Left, int Top, int Width, int Height);
  // The height of one line of its font, with a small margin.
  int LineHeight() const;
  // The width that Sample takes in its font.
  int TextWidth(const std::string& Sample) const;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};

// Asks for the name of a file to write, with Suggested filled in; empty when cancelled.
std::string PromptSaveFileName(TForm& Owner, const std::string& Title, const std::string& Suggested,
                               const std::string& Filter);
