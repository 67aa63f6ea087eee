// The LCD module as the program sees it: the driver that runs on the module's microcontroller
// (frame buffer, pixel writer, bitmap font and text) and the bus routines of its controller
// chip, the program's one controller, which paints every display-memory byte it receives into
// the layer surfaces of its glass (core/controller/Controller.h).
//
// The routines are declared on the second form, TForm2, but use nothing of that object: the
// start-up sequence calls them before Form2 exists, so they are static members. The form
// itself is never shown; the application object makes its hidden window from Description.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/controller/Bus.h"
#include "core/controller/Controller.h"
#include "core/glass/Lcd.h"
#include "display/FontFormat.h"
#include "platform/Classes.h"

template <class F>
struct TFormDesc;

// PendAddr when no byte is pending: above every display-memory address.
inline constexpr std::uint16_t NoPendingByte = 30000;

class TForm2 : public TObject {
 public:
  static const TFormDesc<TForm2> Description;

  // Pixel writer.
  static void InitDriver();
  static void PutPixel(std::uint16_t X, std::uint16_t Y, std::uint8_t Layer, std::uint8_t Value, bool Flush);
  static void ClearLayer(std::uint8_t Layer);

  // Text renderer: draws Text with its top-left at (X, Y), or only measures it; returns the
  // advance width in pixels.
  static std::uint16_t PutText(std::uint16_t X, std::uint16_t Y, std::string_view Text, std::uint8_t Layer,
                               std::uint8_t Value, bool MeasureOnly);

  // Controller bus: a byte onto the program's bus, through to its controller.
  static void WriteCommand(std::uint8_t Code);
  static void WriteData(std::uint8_t Data);
};

// The program's controller: it paints the glass of the window that shows the LCD, which sets
// it before its start-up runs (none: it follows the bus and paints nothing). Its registers
// start at power-on with the program.
extern TController Controller;
// The program's bus, in front of its controller: a listener there hears every byte the driver
// sends (TListening).
extern TBusTap<TController> DriverBus;

extern TForm2* Form2;

// Driver state: all zero when the program starts.
extern std::uint8_t FrameBuffer[MemoryBytes];
extern std::uint16_t CurAddr;   // byte written by the latest accepted PutPixel call
extern std::uint16_t PendAddr;  // byte held back, or NoPendingByte
extern bool FirstWrite;         // set until the writer has placed the controller's cursor
extern std::uint8_t FontData[FontDataSize];
