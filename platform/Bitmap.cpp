#include "platform/Bitmap.h"

#include <algorithm>

TBitmap::TBitmap(int Width, int Height, TColor Fill)
    : Width_(Width), Height_(Height), Pixels_(std::size_t(Width) * Height, Fill) {}

void ComposeStack(const TBitmap* const* Pictures, int Count, TColor Background, TRect Area,
                  std::uint32_t* Out, int OutStride) {
  // At most a handful of layers: keep each one's key, and walk them top down per pixel.
  constexpr int MaxLayers = 8;
  const TBitmap* Layers[MaxLayers];
  TColor Keys[MaxLayers];
  int Used = 0;
  for (int I = Count - 1; I >= 0 && Used < MaxLayers; --I) {
    if (Pictures[I] == nullptr) continue;
    Layers[Used] = Pictures[I];
    Keys[Used] = Pictures[I]->TransparentColor();
    ++Used;
  }
  const std::uint32_t BackgroundArgb = ToArgb(Background);
  for (int Y = Area.Top; Y < Area.Bottom; ++Y) {
    std::uint32_t* Row = Out + std::size_t(Y - Area.Top) * OutStride;
    // This row of each picture that reaches it, and how far it reaches.
    const TColor* Rows[MaxLayers];
    int Widths[MaxLayers];
    for (int L = 0; L < Used; ++L) {
      const bool Reaches = Y < Layers[L]->Height();
      Rows[L] = Reaches ? Layers[L]->Row(Y) : nullptr;
      Widths[L] = Reaches ? Layers[L]->Width() : 0;
    }
    for (int X = Area.Left; X < Area.Right; ++X) {
      std::uint32_t Shown = BackgroundArgb;
      for (int L = 0; L < Used; ++L) {
        if (X >= Widths[L]) continue;
        const TColor Pixel = Rows[L][X];
        if (Pixel != Keys[L]) {
          Shown = ToArgb(Pixel);
          break;
        }
      }
      Row[X - Area.Left] = Shown;
    }
  }
}

TChangeMap::TChangeMap(int Width, int Height)
    : Width_(std::max(Width, 0)),
      Height_(std::max(Height, 0)),
      Stride_((Width_ + GroupWidth - 1) / GroupWidth),
      Groups_(std::size_t(Stride_) * Height_, 0) {}

void TChangeMap::Mark(const TRect& Area) {
  const int Left = std::max(Area.Left, 0), Right = std::min(Area.Right, Width_);
  const int Top = std::max(Area.Top, 0), Bottom = std::min(Area.Bottom, Height_);
  if (Right <= Left || Bottom <= Top) return;
  for (int Y = Top; Y < Bottom; ++Y)
    std::fill_n(Groups_.begin() + std::ptrdiff_t(Y) * Stride_ + Left / GroupWidth,
                (Right - 1) / GroupWidth - Left / GroupWidth + 1, std::uint8_t(1));
  Any_ = true;
}

void TChangeMap::Take(TChangeMap& From) {
  if (!From.Any_) return;
  const int Rows = std::min(Height_, From.Height_), Groups = std::min(Stride_, From.Stride_);
  for (int Y = 0; Y < Rows; ++Y)
    for (int G = 0; G < Groups; ++G)
      if (From.Groups_[std::size_t(Y) * From.Stride_ + G]) {
        Groups_[std::size_t(Y) * Stride_ + G] = 1;
        Any_ = true;
      }
  From.Clear();
}

void TChangeMap::Clear() {
  if (!Any_) return;
  std::fill(Groups_.begin(), Groups_.end(), std::uint8_t(0));
  Any_ = false;
}
