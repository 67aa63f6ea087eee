// A picture held in memory, and the rule by which stacked pictures show through each other.
// Free of any windowing code: the window and the headless tools compose the glass alike.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

class TBitmap {
 public:
  TBitmap(int Width, int Height, TColor Fill);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  TColor Pixel(int X, int Y) const { return Pixels_[std::size_t(Y) * Width_ + X]; }
  void SetPixel(int X, int Y, TColor Color) { Pixels_[std::size_t(Y) * Width_ + X] = Color; }
  // The colour that is see-through when the picture is drawn transparently: its bottom-left pixel.
  TColor TransparentColor() const { return Pixel(0, Height_ - 1); }

 private:
  int Width_;
  int Height_;
  std::vector<TColor> Pixels_;
};

// A rectangle of whole pixels, Right and Bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// Composes the rectangle Area of a stack of pictures drawn at 1:1 from the same top-left
// corner over Background. Pictures run bottom to top; a null one is left out. Within a
// picture, a pixel is see-through when it equals that picture's transparent colour at the
// time of the call. Out receives 0xFFRRGGBB words for Area, row by row, OutStride words apart.
void ComposeStack(const TBitmap* const* Pictures, int Count, TColor Background, TRect Area,
                  std::uint32_t* Out, int OutStride);

// The same colour as a 0xFFRRGGBB word.
constexpr std::uint32_t ToArgb(TColor Color) {
  return 0xFF000000u | std::uint32_t(GetRValue(Color)) << 16 | std::uint32_t(GetGValue(Color)) << 8 |
         GetBValue(Color);
}
