// The controller chip under the program's profile: the command decoder (Decoder.h) with the
// fixed memory map, painting each memory byte at once into eight pixels of its layer's
// surface on the glass it owns, and keeping no memory. It obeys cursor write and memory write
// and latches and ignores every other command; it answers no read. The program's window, the
// program's tools and `quorvane-snap --replay --profile program` run it; the whole controller
// (WholeController.h) is the other profile of the same decoder.
// It is a bus (core/controller/Bus.h): a driver's bytes reach it there and nowhere else.
//
// Threading: a controller and its glass are used by one thread at a time; different
// controllers, each with its own glass, run on different threads freely, sharing nothing.
#pragma once

#include <cstdint>

#include "core/controller/Decoder.h"
#include "core/glass/Glass.h"
#include "core/glass/Lcd.h"

class TController final : public TCommandDecoder<TController> {
 public:
  // Paints Glass, or nothing without one (it still follows the bus).
  explicit TController(TLcdGlass* Glass = nullptr) : Glass_(Glass) {}

  // This controller answers no read: both give 0.
  std::uint8_t ReadData() override { return 0; }
  std::uint8_t ReadStatus() override { return 0; }

  TLcdGlass* Glass() const { return Glass_; }
  void SetGlass(TLcdGlass* Glass) { Glass_ = Glass; }

  // The registers as at power-on.
  void Reset() { SetState({}); }

 private:
  friend class TCommandDecoder<TController>;
  // The decoder's hooks: only a memory byte does anything, and the cursor always moves right.
  void Latched(std::uint8_t) {}
  void Parameter(std::uint8_t, std::uint32_t, std::uint8_t) {}
  static constexpr std::uint16_t Step() { return 1; }
  // Paints memory byte Data at Address, most significant bit leftmost.
  void Store(std::uint16_t Address, std::uint8_t Data) {
    if (Address < MemoryBytes && Glass_ != nullptr) PaintMemoryByte(*Glass_, Address, Data);
  }

  TLcdGlass* Glass_;
};
