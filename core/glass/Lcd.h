// The LCD module's facts: the glass's geometry, the display-memory map and the colours in which
// each layer shows. Every other part of the system reads them from here; the controller's
// commands are in its command table (core/controller/Commands.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/glass/Graphics.h"

// Display geometry: 320 x 240 pixels at one bit each, three layers.
inline constexpr std::uint16_t LcdWidth = 320;
inline constexpr std::uint16_t LcdHeight = 240;
inline constexpr std::uint16_t BytesPerRow = 40;   // 320 pixels at 1 bit
inline constexpr std::uint16_t LayerBytes = 9600;  // 240 rows of 40 bytes
inline constexpr std::uint8_t LayerCount = 3;
inline constexpr std::uint16_t MemoryBytes = 28800;  // display memory: addresses 0 to 28799

// The glass: the background colour of the panel behind the layers (stored as 4319169), and
// the grey in which the graticule's layer shows; the other layers show black.
inline constexpr TColor LcdBackground = RGB(193, 231, 65);
inline constexpr TColor GreyOn = RGB(100, 100, 100);

// The three layer surfaces, bottom of the stack first: Image1 shows layer 2, Image2 layer 1,
// Image3 layer 0.
enum class TLayerSurface : std::uint8_t { Image1, Image2, Image3 };

// The fixed memory map: which surface shows a layer and in which colour its on pixels appear.
struct TLayerMapRow {
  TLayerSurface Surface;
  TColor OnColor;
};
inline constexpr TLayerMapRow LayerMap[LayerCount] = {
    {TLayerSurface::Image3, clBlack},  // layer 0, addresses 0 to 9599: trace and captions
    {TLayerSurface::Image2, GreyOn},   // layer 1, 9600 to 19199: graticule
    {TLayerSurface::Image1, clBlack},  // layer 2, 19200 to 28799: blinking caption
};

// Where a display-memory byte shows: its layer and the leftmost of its eight pixels.
struct TBytePlace {
  std::uint8_t Layer;
  std::uint16_t X, Y;
};
// The place of Address, which must be below MemoryBytes.
constexpr TBytePlace BytePlaceOf(std::uint16_t Address) {
  const std::uint16_t Offset = Address % LayerBytes;
  return {std::uint8_t(Address / LayerBytes), std::uint16_t(Offset % BytesPerRow * 8),
          std::uint16_t(Offset / BytesPerRow)};
}
// The display-memory address of pixel (X, Y) of Layer; its bit is 0x80 >> (X % 8).
constexpr std::uint32_t AddressOf(std::uint8_t Layer, std::uint16_t X, std::uint16_t Y) {
  return std::uint32_t(Layer) * LayerBytes + std::uint32_t(Y) * BytesPerRow + X / 8;
}
