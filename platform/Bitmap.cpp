#include "platform/Bitmap.h"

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
    for (int X = Area.Left; X < Area.Right; ++X) {
      std::uint32_t Shown = BackgroundArgb;
      for (int L = 0; L < Used; ++L) {
        const TBitmap& Picture = *Layers[L];
        if (X >= Picture.Width() || Y >= Picture.Height()) continue;
        const TColor Pixel = Picture.Pixel(X, Y);
        if (Pixel != Keys[L]) {
          Shown = ToArgb(Pixel);
          break;
        }
      }
      Row[X - Area.Left] = Shown;
    }
  }
}
