// The whole controller: the command decoder (Decoder.h) under the profile a driver writer
// expects of the chip. It keeps 64 KiB of display memory, obeys every command of the table in
// docs/controller.md (system set, sleep, display on and off with the attributes, scroll,
// cursor form and direction, character-generator address, horizontal dot scroll, overlay,
// cursor and memory reads and writes) and answers reads. It paints nothing as bytes arrive:
// its glass is drawn from memory and registers when asked for (Layers, Dark, Picture).
//
// The replay, the library and the viewer run it; the program keeps its own profile
// (Controller.h), behind the same face (LcdController.h). Threading as for every controller: one thread at a time per
// controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/Decoder.h"
#include "core/glass/Glass.h"
#include "core/glass/Lcd.h"

// How the whole controller starts: set up for the program's map (Ready), or the same with the
// display off until the first DISP ON (Cold), as a driver that forgets to turn it on sees it;
// or as a chip after power-on (PowerOn): cold, and every register group unset until a driver
// writes it. An unset register holds its ready value, so that the glass stays defined, and the
// first cycle whose glass depended on it while unset is noted (Warnings).
enum class TWholeStart : std::uint8_t { Ready, Cold, PowerOn };

class TWholeController final : public TCommandDecoder<TWholeController> {
 public:
  static constexpr std::uint32_t MemorySize = 65536;
  // The largest glass a SYSTEM SET can make: 256 bytes of 8 dots a line, 256 lines.
  static constexpr int MaxWidth = 2048, MaxHeight = 256;

  explicit TWholeController(TWholeStart Start = TWholeStart::Ready) : Memory_(MemorySize, 0) { Reset(Start); }

  TControllerProfile Profile() const override { return TControllerProfile::Whole; }
  // Everything as at the start: memory cleared, the registers set up as Start says (Reset():
  // as the start it was made or last reset with).
  void Reset(TWholeStart Start);
  void Reset() override { Reset(Start_); }

  // A data read: under MREAD the byte at the cursor, which then moves in its direction; under
  // CSRR the cursor's low byte, then its high byte, as they were at the command, then 0; 0
  // under any other command.
  std::uint8_t ReadData() override;
  // A status read: 0, never busy.
  std::uint8_t ReadStatus() override {
    Cycle();
    return 0;
  }

  const TWholeRegisters& Registers() const override { return Registers_; }
  void SetRegisters(const TWholeRegisters& Registers) { Registers_ = Registers; }
  std::uint32_t DisplayMemoryBytes() const override { return MemorySize; }
  std::uint8_t Memory(std::uint16_t Address) const override { return Memory_[Address]; }
  void SetMemory(std::uint16_t Address, std::uint8_t Byte) { Memory_[Address] = Byte; }

  void StampWrites(const std::uint64_t* Clock) override;
  std::uint64_t WrittenBy(std::uint16_t Address) const override { return Stamps_.Of(Address); }

  void Save(TLcdState& State) const override;
  void Load(const TLcdState& State) override;

  // The glass's clock for flashing: from now on the blocks and the cursor flash as the DISP ON
  // attributes say (blocks at about 2 Hz or 16 Hz, the cursor at about 2 Hz or 1 Hz), each on
  // for the first half of its period from Seconds 0; nothing: always in their on phase, as
  // pictures show them.
  void SetFlashTime(std::optional<double> Seconds) override { FlashTime_ = Seconds; }
  // Whether a shown block or the cursor flashes now: the glass changes with the clock.
  bool Flashing() const override;
  // The attributes as they show at the flash time: each field 0 (off) or 1 (on).
  std::uint8_t ShownAttributes() const override;
  // Whether attribute Attribute (0 off, 1 on, 2 and 3 flashing) of a block, or of the cursor,
  // shows at Seconds on the glass's clock.
  static bool AttributeShows(int Attribute, bool Cursor, double Seconds);
  // Whether the glass shows anything: the display on and not asleep, or memory shown whatever.
  bool Showing() const { return MemoryShown_ || (Registers_.DisplayOn && !Registers_.Asleep); }
  void ShowMemory(bool All) override { MemoryShown_ = All; }

  // Under the power-on start, a line for each register group that the glass depended on while
  // unset: "warning: HDOT SCR was never set; the glass depended on it from cycle 7 on", or
  // "warning: OVLAY was not set in time; the glass depended on it from cycle 7 until cycle 12,
  // when it was set". Cycles count every bus cycle from 1, writes and reads alike; the state a
  // command leaves is judged at the next command, or here.
  std::vector<std::string> Warnings() const override;

  // Where dot (X, Y) comes from in each layer that a block covers there: up to three sources,
  // layer 0 first; how many. None outside the glass.
  int DotSources(int X, int Y, TDotSource Out[3]) const override;
  // Where Address shows on the glass: the first block (by layer) whose shown lines hold it.
  std::optional<TAddressPlace> AddressPlace(std::uint16_t Address) const override;
  std::optional<TCgRamPlace> CgRamPlace(std::uint16_t Address) const override;
  std::optional<std::uint16_t> CharacterCell(std::uint8_t Code) const override;

  // The glass as the registers make it: (CR + 1)(FX + 1) dots wide, LF + 1 lines high.
  int Width() const override { return (Registers_.CR + 1) * (Registers_.FX + 1); }
  int Height() const override { return Registers_.LF + 1; }
  // What the layers hold at dot (X, Y) of the glass, after HDOT SCR: bit L for layer L (0 to
  // 2), flashing blocks and cursor in their on phase; 0 outside the glass.
  std::uint8_t Layers(int X, int Y) const;
  // Whether dot (X, Y) is dark, the layers combined by the overlay; nothing is dark while the
  // display is off or asleep, nor outside the glass.
  bool Dark(int X, int Y) const { return DarkOf(Layers(X, Y)) != 0; }
  // The glass as a picture by Look, drawn dot by dot from memory and registers.
  std::vector<std::uint32_t> Picture(TGlassLook Look, std::uint8_t Shown = AllLayers) const override;
  // Paints the glass by Look onto Glass's three layer surfaces (Width() x Height() each, eight
  // dots a byte): in Layers each dark dot on the surface of the layer that makes it dark, in
  // Panel every dark dot on layer 0's, in Keyed each layer's dots on its own.
  void PaintGlass(TGlassLook Look, TLcdGlass& Glass, std::uint8_t Shown = AllLayers) const override;

 private:
  friend class TCommandDecoder<TWholeController>;
  void Latched(std::uint8_t Code);
  void Parameter(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte);
  // Counts a bus cycle while the power-on start still watches a group: nothing to watch under
  // the other starts but one test that always goes the same way.
  void Cycle() {
    if (Watch_.Unset != 0) [[unlikely]]
      ++Watch_.Clock;
  }
  // The groups that the glass reads as the registers stand: none while the display is off or
  // asleep.
  std::uint8_t Depended() const;
  // Notes, into Watch, the unset groups that the state standing since Watch.Since depends on.
  void Judge(TUnsetWatch& Watch) const;
  // A command latched, and a group's parameter written, while a group is unset.
  void WatchLatch();
  void WatchParameter(std::uint8_t Code);
  void Store(std::uint16_t Address, std::uint8_t Byte) {
    Memory_[Address] = Byte;
    Stamps_.Note(Address);
  }
  std::uint16_t Step() const;

  // A block of display memory as one layer shows it at a glass line.
  struct TBlockLine {
    std::uint16_t Start;  // SAD
    int Line;             // the block's own line
    bool Text;
    int Attribute;        // 0 off, else on (flashing shows its on phase)
    bool Cursor = false;  // the cursor shows (text blocks)
  };
  bool BlockDot(const TBlockLine& Block, int X) const;
  // BlockDot told at length: where the dot comes from.
  TDotSource BlockSource(const TBlockLine& Block, int X) const;
  // The blocks that layers 0 to 2 show at glass line Y with the attributes Shown (0 or 1 a
  // field); Block 0 where a layer shows nothing.
  struct TLayerBlocks {
    TBlockLine Line[3];
    int Block[3];
  };
  TLayerBlocks BlocksAt(int Y, std::uint8_t Shown) const;
  std::uint8_t LayersWith(int X, int Y, const TLayerBlocks& Blocks) const;
  // Whether the layers' dots Bits make the glass dark, and by which layer: 0 not dark, else 1
  // plus the topmost layer that makes it dark. Always 0 while the display is off or asleep.
  int DarkOf(std::uint8_t Bits) const;

  std::vector<std::uint8_t> Memory_;
  TWholeRegisters Registers_;
  TWriteStamps Stamps_{MemorySize};
  std::optional<double> FlashTime_;
  bool MemoryShown_ = false;
  TUnsetWatch Watch_;
  TWholeStart Start_ = TWholeStart::Ready;
};
