// The LCD module: the driver that runs on its microcontroller (frame buffer, pixel writer,
// bitmap font and text) and the emulation of its controller chip, which paints every
// display-memory byte it receives into the layer surfaces of the glass.
//
// The routines are declared on the second form, TForm2, but use nothing of that object: the
// start-up sequence calls them before Form2 exists, so they are static members.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/Forms.h"
#include "platform/Graphics.h"

// Display geometry: 320 x 240 pixels at one bit each, three layers.
inline constexpr std::uint16_t LcdWidth = 320;
inline constexpr std::uint16_t LcdHeight = 240;
inline constexpr std::uint16_t BytesPerRow = 40;   // 320 pixels at 1 bit
inline constexpr std::uint16_t LayerBytes = 9600;  // 240 rows of 40 bytes
inline constexpr std::uint8_t LayerCount = 3;
inline constexpr std::uint16_t MemoryBytes = 28800;  // display memory: addresses 0 to 28799

// Controller commands.
inline constexpr std::uint8_t CSRW = 0x46;    // cursor write: address low byte, then high byte
inline constexpr std::uint8_t MWRITE = 0x42;  // memory write: each data byte stored at the cursor

// PendAddr when no byte is pending: above every display-memory address.
inline constexpr std::uint16_t NoPendingByte = 30000;

inline constexpr std::size_t FontDataSize = 8192;
inline constexpr std::size_t FontBlockSize = 2038;  // the font loader reads at most this much
inline constexpr const char* FontFileName = "oscfnt10.fnt";

// The glass: the background colour of the panel behind the layers (stored as 4319169), and
// the grey in which the graticule's layer shows; the other layers show black.
inline constexpr TColor LcdBackground = RGB(193, 231, 65);
inline constexpr TColor GreyOn = RGB(100, 100, 100);

class TForm2 : public TForm {
 public:
  TForm2();
  static const TFormDesc<TForm2> Description;

  // Pixel writer.
  static void InitDriver();
  static void PutPixel(std::uint16_t X, std::uint16_t Y, std::uint8_t Layer, std::uint8_t Value,
                       bool Flush);
  static void ClearLayer(std::uint8_t Layer);

  // Text renderer: draws Text with its top-left at (X, Y), or only measures it; returns the
  // advance width in pixels.
  static std::uint16_t PutText(std::uint16_t X, std::uint16_t Y, std::string_view Text,
                               std::uint8_t Layer, std::uint8_t Value, bool MeasureOnly);

  // Controller bus.
  static void WriteCommand(std::uint8_t Code);
  static void WriteData(std::uint8_t Data);
};

extern TForm2* Form2;

// Driver state: all zero when the program starts.
extern std::uint8_t FrameBuffer[MemoryBytes];
extern std::uint16_t CurAddr;   // byte written by the latest accepted PutPixel call
extern std::uint16_t PendAddr;  // byte held back, or NoPendingByte
extern bool FirstWrite;         // set until the writer has placed the controller's cursor
extern std::uint8_t FontData[FontDataSize];

// Controller state: all zero when the program starts.
extern std::uint8_t CommandReg;   // the command code written last
extern std::uint32_t ParamIndex;  // data bytes since that command
extern std::uint16_t CursorAddr;  // where the next memory byte goes; wraps modulo 65536

// The glass the controller paints: the window that carries the LCD, or a headless stand-in.
// Layer 0 is shown on Image3, layer 1 on Image2, layer 2 on Image1.
enum class TLayerSurface : std::uint8_t { Image1, Image2, Image3 };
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
// Set by the window that shows the LCD before its start-up runs. Without a glass the
// controller still follows the bus but paints nothing.
extern TLcdGlass* Glass;

// A listener on the controller bus: hears every command and data byte, in order.
enum class TBusCycle : std::uint8_t { Command, Data };
struct TBusTap {
  void (*Heard)(void* Context, TBusCycle Cycle, std::uint8_t Byte) = nullptr;
  void* Context = nullptr;
};
extern TBusTap BusTap;
