/*
 * Turns paint calls back into display-memory bytes stamped with their cycle, and replays the
 * stamped ones onto another glass.
 */
#include "core/glass/MemoryGlass.h"

void TMemoryGlass::PaintByte(TLayerSurface Which, std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor /*On*/) {
  // Keeps the address below MemoryBytes; Store checks no bounds.
  if (X >= LcdWidth || Y >= LcdHeight) return;
  Store(AddressOf(LayerOf(Which), X, Y), Bits);
}

void TMemoryGlass::TLayerBits::SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) {
  if (X >= LcdWidth || Y >= LcdHeight) return;
  const std::uint32_t Address = AddressOf(Layer_, X, Y);
  const std::uint8_t Bit = std::uint8_t(0x80 >> (X % 8));
  const std::uint8_t Old = Owner_.Contents_.Bytes[Address];
  // Any colour but the on colour clears the bit; the other seven stay.
  Owner_.Store(Address, Color == LayerMap[Layer_].OnColor ? Old | Bit : Old & ~Bit);
}

void TMemoryGlass::PaintOnto(TLcdGlass& Target) const {
  // Bytes stored without a clock carry stamp 0 and are skipped.
  for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address)
    if (Written(Address)) PaintMemoryByte(Target, Address, Contents_.Bytes[Address]);
}
