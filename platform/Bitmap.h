// A picture held in memory, and the rule by which stacked pictures show through each other.
// Free of any windowing code: the window and the headless tools compose the glass alike.
#pragma once

#include <algorithm>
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
  // The pixels of row Y, left to right.
  TColor* Row(int Y) { return Pixels_.data() + std::size_t(Y) * Width_; }
  const TColor* Row(int Y) const { return Pixels_.data() + std::size_t(Y) * Width_; }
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

// The parts of a picture that changed, kept in groups of eight pixels along each row: fine
// enough that a few hundred scattered changes are composed and drawn as about that many
// groups, not as the rectangle around them.
class TChangeMap {
 public:
  static constexpr int GroupWidth = 8;

  TChangeMap() = default;
  TChangeMap(int Width, int Height);

  bool Empty() const { return !Any_; }
  // Marks the group of pixel (X, Y), which must lie inside the map.
  void Mark(int X, int Y) {
    Groups_[std::size_t(Y) * Stride_ + X / GroupWidth] = 1;
    Any_ = true;
  }
  // Marks every group that Area touches, clipped to the map.
  void Mark(const TRect& Area);
  // Adds the marks of From where they lie inside this map, and clears From.
  void Take(TChangeMap& From);
  void Clear();
  // Calls Visit(TRect) for each run of marked groups along a row, top to bottom, in pixels
  // clipped to the map's width.
  template <class F>
  void ForEachRun(F&& Visit) const {
    if (!Any_) return;
    for (int Y = 0; Y < Height_; ++Y) {
      const std::uint8_t* Row = Groups_.data() + std::size_t(Y) * Stride_;
      for (int G = 0; G < Stride_;) {
        if (!Row[G]) {
          ++G;
          continue;
        }
        const int First = G;
        while (G < Stride_ && Row[G]) ++G;
        Visit(TRect{First * GroupWidth, Y, std::min(G * GroupWidth, Width_), Y + 1});
      }
    }
  }

 private:
  int Width_ = 0, Height_ = 0, Stride_ = 0;  // Stride_: groups per row
  std::vector<std::uint8_t> Groups_;         // 1: the group changed
  bool Any_ = false;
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
