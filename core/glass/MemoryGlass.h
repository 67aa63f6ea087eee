// A glass that keeps display memory instead of pictures: for every display-memory byte its
// value and the number of the bus cycle that wrote it last. Painting onto it costs a store;
// what it holds paints any other glass exactly as the controller would have painted it.
#pragma once

#include <array>
#include <cstdint>

#include "core/glass/Glass.h"
#include "core/glass/GlassLook.h"
#include "core/glass/Lcd.h"

class TMemoryGlass final : public TLcdGlass {
 public:
  // Display memory as the glass saw it written.
  struct TContents {
    std::array<std::uint8_t, MemoryBytes> Bytes{};
    std::array<std::uint64_t, MemoryBytes> WrittenBy{};  // cycle number from 1; 0: never written
  };

  // Where the number of the cycle being fed is read, at each byte written: a replayer's
  // count of cycles, which counts a cycle before the controller takes it. Null stamps 0.
  void SetClock(const std::uint64_t* CyclesFed) { Clock_ = CyclesFed; }

  // Records the byte that (X, Y) of the surface stands for; the colours say nothing here.
  void PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On) override;
  // Each pixel as a bit of its byte: on where it is the layer's on colour.
  TPixelSurface& Surface(TLayerSurface Which) override { return Surfaces_[int(Which)]; }
  TColor PanelColor() const override { return LcdBackground; }

  const TContents& Contents() const { return Contents_; }
  void SetContents(const TContents& Contents) { Contents_ = Contents; }
  // Nothing written: display memory as at power-on.
  void Clear() { Contents_ = {}; }
  bool Written(std::uint16_t Address) const { return Contents_.WrittenBy[Address] != 0; }
  std::uint8_t Byte(std::uint16_t Address) const { return Contents_.Bytes[Address]; }
  std::uint64_t WrittenBy(std::uint16_t Address) const { return Contents_.WrittenBy[Address]; }

  // Paints every byte ever written onto Target as the controller paints it: its layer's on
  // colour for the 1 bits, Target's panel colour for the 0 bits. Bytes never written are left.
  void PaintOnto(TLcdGlass& Target) const;

 private:
  class TLayerBits final : public TPixelSurface {
   public:
    TLayerBits(TMemoryGlass& Owner, std::uint8_t Layer) : Owner_(Owner), Layer_(Layer) {}
    void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) override;

   private:
    TMemoryGlass& Owner_;
    std::uint8_t Layer_;
  };
  void Store(std::uint32_t Address, std::uint8_t Bits) {
    Contents_.Bytes[Address] = Bits;
    Contents_.WrittenBy[Address] = Clock_ ? *Clock_ : 0;
  }
  TContents Contents_;
  const std::uint64_t* Clock_ = nullptr;
  TLayerBits Surfaces_[LayerCount] = {{*this, LayerOf(TLayerSurface::Image1)},
                                      {*this, LayerOf(TLayerSurface::Image2)},
                                      {*this, LayerOf(TLayerSurface::Image3)}};
};
