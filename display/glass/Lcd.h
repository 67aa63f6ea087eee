// The LCD module's facts: the glass's geometry, the display-memory map, the controller's
// commands and the colours in which each layer shows. Every other part of the system reads
// them from here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/glass/Graphics.h"

// Display geometry: 320 x 240 pixels at one bit each, three layers.
inline constexpr std::uint16_t LcdWidth = 320;
inline constexpr std::uint16_t LcdHeight = 240;
inline constexpr std::uint16_t BytesPerRow = 40;   // 320 pixels at 1 bit
inline constexpr std::uint16_t LayerBytes = 9600;  // 240 rows of 40 bytes
inline constexpr std::uint8_t LayerCount = 3;
inline constexpr std::uint16_t MemoryBytes = 28800;  // display memory: addresses 0 to 28799

// Controller commands. Every command byte is latched and starts its count of data bytes
// afresh. The program's profile obeys these two alone; any other code has no effect there,
// its data bytes only counted.
// Cursor write: the first data byte is the address's low byte (the cursor becomes it, its high
// byte 0), the second its high byte; further data bytes change nothing.
inline constexpr std::uint8_t CSRW = 0x46;
// Memory write: each data byte is stored at the cursor, which then moves on by one, modulo
// 65536; at an address of MemoryBytes or more it is stored nowhere, and the cursor moves on.
inline constexpr std::uint8_t MWRITE = 0x42;

// The rest of the whole controller's commands (display/controller/WholeController.h and
// docs/controller.md say what each does).
inline constexpr std::uint8_t SYSTEM_SET = 0x40;
inline constexpr std::uint8_t SLEEP_IN = 0x53;
inline constexpr std::uint8_t DISP_OFF = 0x58;
inline constexpr std::uint8_t DISP_ON = 0x59;
inline constexpr std::uint8_t SCROLL = 0x44;
inline constexpr std::uint8_t CSRFORM = 0x5D;
inline constexpr std::uint8_t CGRAM_ADR = 0x5C;
inline constexpr std::uint8_t CSRDIR_RIGHT = 0x4C;  // 4C to 4F: right, left, up, down
inline constexpr std::uint8_t CSRDIR_DOWN = 0x4F;
inline constexpr std::uint8_t HDOT_SCR = 0x5A;
inline constexpr std::uint8_t OVLAY = 0x5B;
inline constexpr std::uint8_t CSRR = 0x47;
inline constexpr std::uint8_t MREAD = 0x43;

// The two profiles of the one controller: the program's (cursor write and memory write with
// the fixed map, painting at once) and the whole controller (every command of the table, 64
// KiB of display memory, the glass drawn from memory and registers).
enum class TControllerProfile : std::uint8_t { Program, Whole };

// Whether the controller acts on the command Code.
constexpr bool IsObeyed(std::uint8_t Code) { return Code == CSRW || Code == MWRITE; }
// Whether the controller under Profile acts on the command Code.
constexpr bool IsObeyedBy(TControllerProfile Profile, std::uint8_t Code) {
  if (Profile == TControllerProfile::Program) return IsObeyed(Code);
  switch (Code) {
    case SYSTEM_SET: case SLEEP_IN: case DISP_OFF: case DISP_ON: case SCROLL: case CSRFORM: case CGRAM_ADR:
    case 0x4C: case 0x4D: case 0x4E: case 0x4F: case HDOT_SCR: case OVLAY: case CSRW: case CSRR: case MWRITE:
    case MREAD:
      return true;
    default:
      return false;
  }
}
// The profile's name in a few words, as the tools' summaries name it.
constexpr const char* ProfileName(TControllerProfile Profile) {
  return Profile == TControllerProfile::Program ? "the program's profile" : "the whole controller";
}
// What the controller makes of the command Code, in a few words.
constexpr const char* CommandMeaning(std::uint8_t Code) {
  return Code == CSRW ? "cursor write" : Code == MWRITE ? "memory write" : "ignored";
}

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
constexpr TBytePlace PlaceOf(std::uint16_t Address) {
  const std::uint16_t Offset = Address % LayerBytes;
  return {std::uint8_t(Address / LayerBytes), std::uint16_t(Offset % BytesPerRow * 8),
          std::uint16_t(Offset / BytesPerRow)};
}
// The display-memory address of pixel (X, Y) of Layer; its bit is 0x80 >> (X % 8).
constexpr std::uint32_t AddressOf(std::uint8_t Layer, std::uint16_t X, std::uint16_t Y) {
  return std::uint32_t(Layer) * LayerBytes + std::uint32_t(Y) * BytesPerRow + X / 8;
}
