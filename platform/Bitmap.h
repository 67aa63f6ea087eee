// A picture held in memory, and the rule by which stacked pictures show through each other.
// Free of any windowing code: the window and the headless tools compose the glass alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"

// The pixels are kept one byte each, an index into the picture's own palette of the colours
// it has held: a layer picture holds only a handful of colours, and a quarter of the memory
// keeps the scattered writes of a frame in the cache. A picture that meets more colours than
// the palette holds keeps a full colour per pixel from then on.
class TBitmap {
 public:
  TBitmap(int Width, int Height, TColor Fill);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  TColor Pixel(int X, int Y) const { return ReadRow(Y)[X]; }
  void SetPixel(int X, int Y, TColor Color) {
    const std::size_t At = std::size_t(Y) * Width_ + X;
    if (Colors_.empty()) {
      const int Index = IndexOf(Color);
      if (Index >= 0) {
        Indices_[At] = std::uint8_t(Index);
        return;
      }
      MakeColorsFull();
    }
    Colors_[At] = Color;
  }
  // Sets the Count (at most 8) pixels from (X, Y) rightwards from the high bits of Bits: On
  // where a bit is 1, Off where it is 0. Says whether any of them changed.
  bool SetPixelBits(int X, int Y, std::uint8_t Bits, int Count, TColor On, TColor Off);

  // The pixels of row Y, read left to right.
  class TRowReader {
   public:
    TColor operator[](int X) const { return Colors_ ? Colors_[X] : Palette_[Indices_[X]]; }

   private:
    friend class TBitmap;
    const std::uint8_t* Indices_ = nullptr;
    const TColor* Palette_ = nullptr;
    const TColor* Colors_ = nullptr;  // set when the picture keeps full colours
  };
  TRowReader ReadRow(int Y) const {
    TRowReader Reader;
    const std::size_t At = std::size_t(Y) * Width_;
    if (Colors_.empty()) {
      Reader.Indices_ = Indices_.data() + At;
      Reader.Palette_ = Palette_.data();
    } else {
      Reader.Colors_ = Colors_.data() + At;
    }
    return Reader;
  }
  // The colour that is see-through when the picture is drawn transparently: its bottom-left pixel.
  TColor TransparentColor() const { return Pixel(0, Height_ - 1); }

 private:
  static constexpr int PaletteSize = 256;
  // The palette index of Color, added when new; -1 when the palette is full without it.
  int IndexOf(TColor Color) {
    for (int I = 0; I < Used_; ++I)
      if (Palette_[I] == Color) return I;
    if (Used_ == PaletteSize) return -1;
    Palette_[Used_] = Color;
    return Used_++;
  }
  // Turns to keeping a full colour per pixel, for good.
  void MakeColorsFull();

  int Width_;
  int Height_;
  std::vector<std::uint8_t> Indices_;  // per pixel, into Palette_, while Colors_ is empty
  std::array<TColor, PaletteSize> Palette_{};
  int Used_ = 0;                       // palette entries in use
  std::vector<TColor> Colors_;         // per pixel, once the palette has run out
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
