// Colours and pixel surfaces: the plain types that the controller emulation paints with.
// Free of any windowing code, so the driver, the tools and the fuzzers build without it.
#pragma once

#include <cstdint>

// A colour as the window system stores it: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue) {
  return TColor(Red) | TColor(Green) << 8 | TColor(Blue) << 16;
}
constexpr std::uint8_t GetRValue(TColor Color) { return Color & 0xFF; }
constexpr std::uint8_t GetGValue(TColor Color) { return (Color >> 8) & 0xFF; }
constexpr std::uint8_t GetBValue(TColor Color) { return (Color >> 16) & 0xFF; }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);

// Something with pixels that can be set one at a time, or eight along a row at once.
class TPixelSurface {
 public:
  virtual void SetPixel(std::uint16_t X, std::uint16_t Y, TColor Color) = 0;
  // Sets the eight pixels from (X, Y) rightwards, the most significant bit of Bits leftmost:
  // On where a bit is 1, Off where it is 0. The same as eight SetPixel calls.
  virtual void SetPixelByte(std::uint16_t X, std::uint16_t Y, std::uint8_t Bits, TColor On, TColor Off) {
    for (int I = 0; I < 8; ++I) SetPixel(std::uint16_t(X + I), Y, Bits & (0x80 >> I) ? On : Off);
  }

 protected:
  ~TPixelSurface() = default;
};
