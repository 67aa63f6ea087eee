// The controller chip: its registers, the glass it paints, a listener on its bus, and the
// counts of what crosses the bus. The bus routines themselves, WriteCommand and WriteData,
// are the second form's (display/Unit2.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "display/Lcd.h"

// Controller state: all zero at power-on.
extern std::uint8_t CommandReg;   // the command code written last
extern std::uint32_t ParamIndex;  // data bytes since that command
extern std::uint16_t CursorAddr;  // where the next memory byte goes; wraps modulo 65536

// The controller's registers as one value, to keep and to put back.
struct TControllerState {
  std::uint8_t CommandReg = 0;
  std::uint32_t ParamIndex = 0;
  std::uint16_t CursorAddr = 0;
  bool operator==(const TControllerState&) const = default;
};
TControllerState SaveController();
void RestoreController(const TControllerState& State);
// The registers as at power-on.
inline void ResetController() { RestoreController({}); }

class TLcdGlass;
// Runs Body with State's registers in the controller and Painted (or none) as the glass it
// paints; afterwards State holds the registers as Body left them, and the registers and the
// glass from before are back. For code that keeps a controller of its own beside another's
// (the library's glasses, the viewer's history); one thread at a time.
template <class F>
void WithController(TControllerState& State, TLcdGlass* Painted, F&& Body);

// The glass the controller paints: three layer surfaces and the panel behind them.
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

template <class F>
void WithController(TControllerState& State, TLcdGlass* Painted, F&& Body) {
  // Put back however Body ends, an exception included.
  struct TPutBack {
    TControllerState& State;
    const TControllerState Outer = SaveController();
    TLcdGlass* const OuterGlass = Glass;
    ~TPutBack() {
      State = SaveController();
      RestoreController(Outer);
      Glass = OuterGlass;
    }
  } PutBack{State};
  RestoreController(State);
  Glass = Painted;
  Body();
}

// A listener on the controller bus: hears every command and data byte, in order.
enum class TBusCycle : std::uint8_t { Command, Data };
struct TBusTap {
  void (*Heard)(void* Context, TBusCycle Cycle, std::uint8_t Byte) = nullptr;
  void* Context = nullptr;
};
extern TBusTap BusTap;

// What has crossed the bus, counted as the controller takes it.
struct TBusCounters {
  std::uint64_t Cycles = 0;           // command and data bytes
  std::uint64_t MemoryBytes = 0;      // data bytes under MWRITE: display bytes written
  std::uint64_t CursorSequences = 0;  // CSRW commands
  std::uint64_t Ignored = 0;          // commands the controller does not act on
  std::array<std::uint64_t, 256> IgnoredByCode{};
  bool AnyCommand = false;
  std::uint8_t Latched = 0;  // the command written last, valid once AnyCommand

  void Count(TBusCycle Cycle, std::uint8_t Byte) {
    ++Cycles;
    if (Cycle == TBusCycle::Data) {
      MemoryBytes += Latched == MWRITE;
      return;
    }
    AnyCommand = true;
    Latched = Byte;
    CursorSequences += Byte == CSRW;
    if (!IsObeyed(Byte)) {
      ++Ignored;
      ++IgnoredByCode[Byte];
    }
  }

  // One line for standard error, without '\n': "ignored commands: none", or e.g.
  // "ignored commands: 5 (C 40 x1, C 5C x4)", codes in ascending order.
  std::string IgnoredSummary() const;
};
