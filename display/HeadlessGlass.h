// A glass without a window: three layer surfaces in memory and the panel's colour, composed
// by the same rule as the window. For the tools, the tests and the benchmarks.
#pragma once

#include <memory>

#include "display/Controller.h"
#include "platform/Bitmap.h"

class THeadlessGlass : public TLcdGlass {
 public:
  // A surface whose white picture is made on its first pixel write, like an image control's.
  class TSurface final : public TPixelSurface {
   public:
    void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) override {
      if (!Picture) Picture = std::make_unique<TBitmap>(LcdWidth, LcdHeight, clWhite);
      Picture->SetPixel(X, Y, Color);
    }
    void SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) override {
      if (!Picture) Picture = std::make_unique<TBitmap>(LcdWidth, LcdHeight, clWhite);
      Picture->SetPixelBits(X, Y, Bits, 8, On, Off);
    }
    std::unique_ptr<TBitmap> Picture;
  };

  TPixelSurface& Surface(TLayerSurface Which) override { return Surfaces[int(Which)]; }
  TColor PanelColor() const override { return Background; }
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override {
    Surfaces[int(Which)].SetPixelByte(X, Y, Bits, On, Background);
  }

  // The surface that shows a layer (0, 1 or 2).
  const TSurface& Layer(int Layer) const { return Surfaces[2 - Layer]; }

  // The picture a person sees: Image1 (unless hidden), Image2, Image3 over the background.
  void Compose(std::uint32_t* Out, bool Image1Shown = true) const {
    const TBitmap* Stack[3] = {Image1Shown ? Surfaces[0].Picture.get() : nullptr,
                               Surfaces[1].Picture.get(), Surfaces[2].Picture.get()};
    ComposeStack(Stack, 3, Background, {0, 0, LcdWidth, LcdHeight}, Out, LcdWidth);
  }

  TSurface Surfaces[3];  // Image1, Image2, Image3
  TColor Background = LcdBackground;
};
