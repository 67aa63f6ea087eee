// The controller chip: its command and data registers, its display-memory cursor, and the
// painting of each memory byte into eight pixels of its layer's surface on the glass it owns.
// It is a bus (display/controller/Bus.h): a driver's bytes reach it there and nowhere else.
//
// Threading: a controller and its glass are used by one thread at a time; different
// controllers, each with its own glass, run on different threads freely, sharing nothing.
#pragma once

#include <cstdint>

#include "display/controller/Bus.h"
#include "display/glass/Glass.h"
#include "display/glass/Lcd.h"

// The controller's registers as one value, to keep and to put back. All zero at power-on.
struct TControllerState {
  std::uint8_t CommandReg = 0;
  std::uint32_t ParamIndex = 0;
  std::uint16_t CursorAddr = 0;
  bool operator==(const TControllerState&) const = default;
};

class TController final : public TBus {
 public:
  // Paints Glass, or nothing without one (it still follows the bus).
  explicit TController(TLcdGlass* Glass = nullptr) : Glass_(Glass) {}

  // A write to the command register: latched; its data bytes are counted afresh.
  void Command(std::uint8_t Code) override {
    CommandReg = Code;
    ParamIndex = 0;
  }
  // A write to the data register: a parameter of the latched command, or a memory byte.
  void Data(std::uint8_t Byte) override {
    ++ParamIndex;
    switch (CommandReg) {
      case CSRW:
        if (ParamIndex == 1)
          CursorAddr = Byte;
        else if (ParamIndex == 2)
          CursorAddr = std::uint16_t(CursorAddr + Byte * 256);
        break;
      case MWRITE:
        Paint(CursorAddr, Byte);
        ++CursorAddr;
        break;
      default:
        break;  // latched and ignored
    }
  }
  // This controller answers no read: both give 0.
  std::uint8_t ReadData() override { return 0; }
  std::uint8_t ReadStatus() override { return 0; }

  TLcdGlass* Glass() const { return Glass_; }
  void SetGlass(TLcdGlass* Glass) { Glass_ = Glass; }

  TControllerState State() const { return {CommandReg, ParamIndex, CursorAddr}; }
  void SetState(const TControllerState& State) {
    CommandReg = State.CommandReg;
    ParamIndex = State.ParamIndex;
    CursorAddr = State.CursorAddr;
  }
  // The registers as at power-on.
  void Reset() { SetState({}); }

  // The registers.
  std::uint8_t CommandReg = 0;   // the command code written last
  std::uint32_t ParamIndex = 0;  // data bytes since that command
  std::uint16_t CursorAddr = 0;  // where the next memory byte goes; wraps modulo 65536

 private:
  // Paints memory byte Data at Address, most significant bit leftmost.
  void Paint(std::uint16_t Address, std::uint8_t Data) {
    if (Address < MemoryBytes && Glass_ != nullptr) PaintMemoryByte(*Glass_, Address, Data);
  }

  TLcdGlass* Glass_;
};
