// The glass a controller paints: three layer surfaces and the panel behind them.
#pragma once

#include <cstdint>

#include "core/glass/Graphics.h"
#include "core/glass/Lcd.h"

class TLcdGlass {
 public:
  virtual TPixelSurface& Surface(TLayerSurface Which) = 0;
  virtual TColor PanelColor() const = 0;  // the background colour, read for every off pixel
  // Paints a memory byte: the eight pixels from (X, Y) rightwards on a layer's surface, On
  // where a bit is 1, the panel's colour of now where it is 0. A glass that knows its
  // surfaces does this in one call rather than three.
  virtual void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) {
    Surface(Which).SetPixelByte(X, Y, Bits, On, PanelColor());
  }

 protected:
  ~TLcdGlass() = default;
};

// Paints display-memory byte Bits at Address (below MemoryBytes) onto Glass as the fixed map
// places it: eight pixels of its layer's surface, most significant bit leftmost.
inline void PaintMemoryByte(TLcdGlass& Glass, std::uint16_t Address, std::uint8_t Bits) {
  const TBytePlace Place = BytePlaceOf(Address);
  const TLayerMapRow& Layer = LayerMap[Place.Layer];
  Glass.PaintByte(Layer.Surface, Place.X, Place.Y, Bits, Layer.OnColor);
}
