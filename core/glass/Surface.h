// The picture of a layer surface, an image control's or a headless glass's: none until the
// first pixel write, which makes it white at the surface's size; then every pixel written.
// Free of any windowing code.
#pragma once

#include <cstdint>
#include <memory>

#include "core/glass/Bitmap.h"

class TSurfacePicture {
 public:
  TSurfacePicture(int Width, int Height) : Width_(Width), Height_(Height) {}

  // The size the picture is made at; a picture already made keeps its size.
  void SetSize(int Width, int Height) {
    Width_ = Width;
    Height_ = Height;
  }
  // The picture, or null before the first pixel write.
  const TBitmap* Picture() const { return Picture_.get(); }
  // Forgets the picture: the surface as it is before its first pixel write.
  void Drop() { Picture_.reset(); }

  // Sets one pixel, making the picture first; whether it looks different now (false outside).
  bool SetPixel(int X, int Y, TColor Color) {
    if (!Picture_) Make();
    if (X >= Picture_->Width() || Y >= Picture_->Height()) return false;
    if (Picture_->Pixel(X, Y) == Color) return false;
    Picture_->SetPixel(X, Y, Color);
    return true;
  }
  // Sets the eight pixels from (X, Y) rightwards, On where a bit of Bits is 1 (the most
  // significant leftmost) and Off where it is 0, making the picture first; how many of the
  // eight lie inside the picture.
  int SetPixelByte(int X, int Y, std::uint8_t Bits, TColor On, TColor Off) {
    if (!Picture_) Make();
    if (X >= Picture_->Width() || Y >= Picture_->Height()) return 0;
    const int Count = std::min(8, Picture_->Width() - X);
    Picture_->SetPixelBits(X, Y, Bits, Count, On, Off);
    return Count;
  }
  // SetPixelByte's usual case alone: eight pixels of a whole group of a made picture, in the
  // colours of the group painted last. False, and nothing done, otherwise.
  bool SetWholeGroup(int X, int Y, std::uint8_t Bits, TColor On, TColor Off) {
    return Picture_ && Picture_->SetWholeGroup(X, Y, Bits, On, Off);
  }

 private:
  void Make() { Picture_ = std::make_unique<TBitmap>(std::max(Width_, 1), std::max(Height_, 1), clWhite); }

  int Width_, Height_;
  std::unique_ptr<TBitmap> Picture_;
};
