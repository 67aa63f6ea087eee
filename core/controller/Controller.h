// The controller chip under the program's profile: the command decoder (Decoder.h) with the
// fixed memory map (Lcd.h). It keeps the 28,800 bytes of display memory and paints each memory
// byte at once into eight pixels of its layer's surface on the glass it is given (the
// program's window depends on that). It obeys cursor write and memory write and latches and
// ignores every other command; it answers no read. The program's window, the program's tools
// and `quorvane-snap --replay --profile program` run it; the whole controller
// (WholeController.h) is the other profile of the same decoder, behind the same face
// (LcdController.h).
// It is a bus (core/controller/Bus.h): a driver's bytes reach it there and nowhere else.
//
// Threading: a controller and its glass are used by one thread at a time; different
// controllers, each with its own glass, run on different threads freely, sharing nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/controller/Decoder.h"
#include "core/glass/Glass.h"
#include "core/glass/Lcd.h"

class TController final : public TCommandDecoder<TController> {
 public:
  // Paints Glass, or nothing without one (it still follows the bus and keeps its memory).
  explicit TController(TLcdGlass* Glass = nullptr) : Glass_(Glass) {}

  // This controller answers no read: both give 0.
  std::uint8_t ReadData() override { return 0; }
  std::uint8_t ReadStatus() override { return 0; }

  TLcdGlass* Glass() const { return Glass_; }
  void SetGlass(TLcdGlass* Glass) { Glass_ = Glass; }

  TControllerProfile Profile() const override { return TControllerProfile::Program; }
  // The registers as at power-on, memory cleared, no byte written.
  void Reset() override;

  const TWholeRegisters& Registers() const override { return FixedMap; }
  std::uint32_t DisplayMemoryBytes() const override { return MemoryBytes; }
  std::uint8_t Memory(std::uint16_t Address) const override { return Address < MemoryBytes ? Memory_[Address] : 0; }
  void StampWrites(const std::uint64_t* Clock) override;
  std::uint64_t WrittenBy(std::uint16_t Address) const override { return Stamps_.Of(Address); }
  void Save(TLcdState& State) const override;
  void Load(const TLcdState& State) override;

  // The fixed map's glass, whatever a whole controller's registers would say.
  int Width() const override { return LcdWidth; }
  int Height() const override { return LcdHeight; }
  // One graphics source in each layer, layer 0 first, none outside the glass; no block.
  int DotSources(int X, int Y, TDotSource Out[3]) const override;
  // Below MemoryBytes: its eight dots of its layer, as BytePlaceOf says; nowhere beyond.
  std::optional<TAddressPlace> AddressPlace(std::uint16_t Address) const override;

  // Paints every byte of memory onto Glass as it painted them when they arrived: in Keyed and
  // Layers, its layer's on colour for the 1 bits, in Panel black; Glass's panel colour for the
  // 0 bits. While it notes who wrote each address, only the bytes written are painted (a byte
  // never written leaves the surface as it was, as it did when the bytes arrived).
  void PaintGlass(TGlassLook Look, TLcdGlass& Glass, std::uint8_t Shown = AllLayers) const override;
  // The picture of a glass in memory painted so (THeadlessGlass::Compose by Look).
  std::vector<std::uint32_t> Picture(TGlassLook Look, std::uint8_t Shown = AllLayers) const override;

 private:
  friend class TCommandDecoder<TController>;
  // The decoder's hooks: only a memory byte does anything, and the cursor always moves right.
  void Latched(std::uint8_t) {}
  void Cycle() {}
  void Parameter(std::uint8_t, std::uint32_t, std::uint8_t) {}
  static constexpr std::uint16_t Step() { return 1; }
  // Keeps memory byte Data at Address and paints it, most significant bit leftmost.
  void Store(std::uint16_t Address, std::uint8_t Data) {
    if (Address >= MemoryBytes) return;
    Memory_[Address] = Data;
    Stamps_.Note(Address);
    if (Glass_ != nullptr) PaintMemoryByte(*Glass_, Address, Data);
  }

  static constexpr TWholeRegisters FixedMap{};

  TLcdGlass* Glass_;
  std::array<std::uint8_t, MemoryBytes> Memory_{};
  TWriteStamps Stamps_{MemoryBytes};
};
