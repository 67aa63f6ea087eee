// A glass without a window: three layer surfaces in memory and the panel's colour, composed
// by the same rule as the window. For the tools, the library, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/glass/Glass.h"
#include "core/glass/GlassLook.h"
#include "core/glass/Surface.h"

class THeadlessGlass : public TLcdGlass {
 public:
  // A surface whose white picture is made on its first pixel write, like an image control's.
  class TSurface final : public TPixelSurface {
   public:
    void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) override { Picture_.SetPixel(X, Y, Color); }
    void SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) override {
      Picture_.SetPixelByte(X, Y, Bits, On, Off);
    }
    const TBitmap* Picture() const { return Picture_.Picture(); }
    void Drop() { Picture_.Drop(); }

   private:
    TSurfacePicture Picture_{LcdWidth, LcdHeight};
  };

  TPixelSurface& Surface(TLayerSurface Which) override { return Surfaces[int(Which)]; }
  TColor PanelColor() const override { return Background; }
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override {
    Surfaces[int(Which)].SetPixelByte(X, Y, Bits, On, Background);
  }

  // The surface that shows a layer (0, 1 or 2).
  const TSurface& Layer(int Layer) const { return Surfaces[int(LayerMap[Layer].Surface)]; }
  // Every surface as before its first pixel write.
  void Clear() {
    for (TSurface& S : Surfaces) S.Drop();
  }

  // The picture a person sees: Image1 (unless hidden), Image2, Image3 over the background,
  // shown by Look, as 0xFFRRGGBB words, row by row.
  void Compose(std::uint32_t* Out, bool Image1Shown = true, TGlassLook Look = TGlassLook::Keyed) const {
    const TBitmap* Stack[3] = {Image1Shown ? Surfaces[0].Picture() : nullptr, Surfaces[1].Picture(),
                               Surfaces[2].Picture()};
    const TShowRule Rules[3] = {ShowRuleOf(TLayerSurface::Image1, Look), ShowRuleOf(TLayerSurface::Image2, Look),
                                ShowRuleOf(TLayerSurface::Image3, Look)};
    ComposeStack(Stack, 3, Background, {0, 0, LcdWidth, LcdHeight}, Out, LcdWidth, Rules);
  }

  // The picture quorvane-snap writes: the glass composed by Look with every pixel enlarged to Scale x
  // Scale (1 to 16) and, with Grid, seams a shade darker than the glass between them;
  // (LcdWidth * Scale) x (LcdHeight * Scale) 0xFFRRGGBB words, row by row.
  std::vector<std::uint32_t> Snapshot(int Scale, bool Grid = false, bool Image1Shown = true,
                                      TGlassLook Look = TGlassLook::Keyed) const;

  TSurface Surfaces[3];  // Image1, Image2, Image3
  TColor Background = LcdBackground;
};
