// The whole controller: the command decoder (Decoder.h) under the profile a driver writer
// expects of the chip. It keeps 64 KiB of display memory, obeys every command of the table in
// docs/controller.md (system set, sleep, display on and off with the attributes, scroll,
// cursor form and direction, character-generator address, horizontal dot scroll, overlay,
// cursor and memory reads and writes) and answers reads. It paints nothing as bytes arrive:
// its glass is drawn from memory and registers when asked for (Layers, Dark, Picture).
//
// The replay, the library and the viewer run it; the program keeps its own profile
// (Controller.h). Threading as for every controller: one thread at a time per controller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/Decoder.h"
#include "core/glass/Glass.h"
#include "core/glass/Lcd.h"

// How a glass drawn from the whole controller looks in a picture.
enum class TWholeLook : std::uint8_t {
  Layers,  // a dark dot in the colour of the topmost layer that makes it dark; the rest green
  Panel,   // the monochrome panel: dark dots black, the rest green
  Keyed,   // as the program's window composes its layers: each see-through in the colour of
           // its bottom-left dot (0, height - 1), a layer's dot black (grey for layer 1) or green
};

// How the whole controller starts: set up for the program's map (Ready), or the same with the
// display off until the first DISP ON (Cold), as a driver that forgets to turn it on sees it.
enum class TWholeStart : std::uint8_t { Ready, Cold };

// The whole controller's registers beyond the decoder's. As a driver sets them up for the
// program's map: a 320 x 240 glass, three graphics layers at 0, 9600 and 19200, OR.
struct TWholeRegisters {
  // SYSTEM SET
  std::uint8_t Mode = 0x30;  // P1: bit 0 M0 (CG RAM for every code), bit 2 M2 (16-row characters)
  std::uint8_t FX = 7;       // a character cell is FX + 1 dots wide
  std::uint8_t FY = 7;       // and FY + 1 lines high
  std::uint8_t CR = 39;      // a line is CR + 1 bytes or characters
  std::uint8_t LF = 239;     // the glass has LF + 1 lines
  std::uint16_t AP = 40;     // address pitch: from one line (or character row) to the next
  // SCROLL
  std::uint16_t SAD[4] = {0, 9600, 19200, 0};  // the start addresses of blocks 1 to 4
  std::uint8_t SL1 = 239, SL2 = 239;           // the last line of blocks 1 and 2
  // CSRFORM
  std::uint8_t CRX = 4;     // the cursor is CRX + 1 dots wide
  std::uint8_t CRY = 6;     // its underline row, or the last row of its block
  bool BlockCursor = true;  // CM
  // CGRAM ADR
  std::uint16_t SAG = 0;
  // CSRDIR: 0 right, 1 left, 2 up, 3 down
  std::uint8_t Direction = 0;
  // HDOT SCR
  std::uint8_t HDot = 0;
  // OVLAY: bits 1-0 MX (0 OR, 1 XOR, 2 AND, 3 priority OR), bit 2 DM1, bit 3 DM2, bit 4 OV
  std::uint8_t Overlay = 0x1C;
  // DISP ON / OFF: whether the display is on, and its attributes (bits 1-0 the cursor, 3-2
  // block 1, 5-4 blocks 2 and 4, 7-6 block 3: 0 off, 1 on, 2 and 3 flashing)
  bool DisplayOn = true;
  std::uint8_t Attributes = 0x54;
  // SLEEP IN, until the next SYSTEM SET
  bool Asleep = false;
  // Reads: the cursor as CSRR found it, and the reads since the command
  std::uint16_t CursorRead = 0;
  std::uint32_t ReadIndex = 0;

  bool operator==(const TWholeRegisters&) const = default;
};

// Where a dot of the glass comes from in one layer: the block that shows there and the memory
// behind the dot.
struct TDotSource {
  int Layer = 0;  // 0 to 2
  int Block = 0;  // 1 to 4
  bool Text = false;
  bool On = false;            // the dot as the block draws it (flashing in its on phase, cursor included)
  std::uint16_t Address = 0;  // graphics: the byte; text: the character code
  int Bit = 0;                // graphics: the bit of the byte (7 leftmost)
  // Text: where the character's dots come from, and for CG RAM the byte of its row.
  enum TGenerator : std::uint8_t { NoGlyph, BuiltIn, CgRam } Generator = NoGlyph;
  std::uint16_t RowAddress = 0;
  int Row = 0;          // the dot's row in its cell
  bool Cursor = false;  // the cursor's form covers the dot
};

// Where a display-memory address shows on the glass: the layer and block, and for graphics
// the dots x to x + width - 1 of line y, for text the cell at column and row.
struct TAddressPlace {
  int Layer = 0, Block = 0;
  bool Text = false;
  int X = 0, Width = 0, Y = 0;  // graphics: dots X to X + Width - 1 of glass line Y
  int Column = 0, Row = 0;      // text: the cell's column and character row
};

// The whole state of a whole controller, to keep and to put back: the decoder's registers,
// its own, display memory and who wrote each address (when it keeps that).
struct TWholeState {
  TControllerState Decoder;
  TWholeRegisters Registers;
  std::vector<std::uint8_t> Memory;
  std::vector<std::uint64_t> WrittenBy;
  // Bytes it holds beyond its own size.
  std::size_t HeapBytes() const { return Memory.capacity() + WrittenBy.capacity() * sizeof(std::uint64_t); }
};

class TWholeController final : public TCommandDecoder<TWholeController> {
 public:
  static constexpr std::uint32_t MemorySize = 65536;
  // The largest glass a SYSTEM SET can make: 256 bytes of 8 dots a line, 256 lines.
  static constexpr int MaxWidth = 2048, MaxHeight = 256;

  explicit TWholeController(TWholeStart Start = TWholeStart::Ready) : Memory_(MemorySize, 0) { Reset(Start); }

  // Everything as at the start: memory cleared, the registers set up as Start says.
  void Reset(TWholeStart Start = TWholeStart::Ready);

  // A data read: under MREAD the byte at the cursor, which then moves in its direction; under
  // CSRR the cursor's low byte, then its high byte, as they were at the command, then 0; 0
  // under any other command.
  std::uint8_t ReadData() override;
  // A status read: 0, never busy.
  std::uint8_t ReadStatus() override { return 0; }

  const TWholeRegisters& Registers() const { return Registers_; }
  void SetRegisters(const TWholeRegisters& Registers) { Registers_ = Registers; }
  std::uint8_t Memory(std::uint16_t Address) const { return Memory_[Address]; }
  void SetMemory(std::uint16_t Address, std::uint8_t Byte) { Memory_[Address] = Byte; }

  // Who wrote each address: with a Clock, every byte stored notes *Clock (the number of the
  // bus cycle being fed) for its address; without one (the start) nothing is noted and a
  // stored byte costs nothing more. Reset forgets the notes and keeps the clock.
  void StampWrites(const std::uint64_t* Clock);
  // The clock's value when Address was stored last; 0 when never since the notes began.
  std::uint64_t WrittenBy(std::uint16_t Address) const { return WrittenBy_.empty() ? 0 : WrittenBy_[Address]; }

  // The whole state into State (its vectors reused), and back.
  void Save(TWholeState& State) const;
  void Load(const TWholeState& State);

  // The glass's clock for flashing: from now on the blocks and the cursor flash as the DISP ON
  // attributes say (blocks at about 2 Hz or 16 Hz, the cursor at about 2 Hz or 1 Hz), each on
  // for the first half of its period from Seconds 0; nothing: always in their on phase, as
  // pictures show them.
  void SetFlashTime(std::optional<double> Seconds) { FlashTime_ = Seconds; }
  // Whether a shown block or the cursor flashes now: the glass changes with the clock.
  bool Flashing() const;
  // The attributes as they show at the flash time: each field 0 (off) or 1 (on).
  std::uint8_t ShownAttributes() const;
  // Whether attribute Attribute (0 off, 1 on, 2 and 3 flashing) of a block, or of the cursor,
  // shows at Seconds on the glass's clock.
  static bool AttributeShows(int Attribute, bool Cursor, double Seconds);
  // Whether the glass shows anything: the display on and not asleep.
  bool Showing() const { return Registers_.DisplayOn && !Registers_.Asleep; }

  // Where dot (X, Y) comes from in each layer that a block covers there: up to three sources,
  // layer 0 first; how many. None outside the glass.
  int DotSources(int X, int Y, TDotSource Out[3]) const;
  // Where Address shows on the glass: the first block (by layer) whose shown lines hold it.
  std::optional<TAddressPlace> PlaceOf(std::uint16_t Address) const;

  // The glass as the registers make it: (CR + 1)(FX + 1) dots wide, LF + 1 lines high.
  int Width() const { return (Registers_.CR + 1) * (Registers_.FX + 1); }
  int Height() const { return Registers_.LF + 1; }
  // What the layers hold at dot (X, Y) of the glass, after HDOT SCR: bit L for layer L (0 to
  // 2), flashing blocks and cursor in their on phase; 0 outside the glass.
  std::uint8_t Layers(int X, int Y) const;
  // Whether dot (X, Y) is dark, the layers combined by the overlay; nothing is dark while the
  // display is off or asleep, nor outside the glass.
  bool Dark(int X, int Y) const { return DarkOf(Layers(X, Y)) != 0; }
  // The glass as a picture by Look: Width() x Height() 0xFFRRGGBB words, row by row. Only the
  // layers whose bits are set in Shown take part (quorvane-snap --blink off leaves layer 2 out,
  // as the program's window hides its blinking layer).
  std::vector<std::uint32_t> Picture(TWholeLook Look, std::uint8_t Shown = AllLayers) const;
  // The picture enlarged as quorvane-snap writes it: every dot Scale x Scale (1 to 16), with
  // Grid seams a shade darker than the glass between the dots.
  std::vector<std::uint32_t> Snapshot(int Scale, bool Grid, TWholeLook Look, std::uint8_t Shown = AllLayers) const;
  static constexpr std::uint8_t AllLayers = 7;
  // Paints the glass by Look onto Glass's three layer surfaces (Width() x Height() each, eight
  // dots a byte), so that stacking them as the program's window does gives Picture(Look):
  // Layers and Panel for surfaces that show only their on colour, Keyed for surfaces keyed by
  // their bottom-left dot.
  void PaintGlass(TWholeLook Look, TLcdGlass& Glass, std::uint8_t Shown = AllLayers) const;

 private:
  friend class TCommandDecoder<TWholeController>;
  void Latched(std::uint8_t Code);
  void Parameter(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte);
  void Store(std::uint16_t Address, std::uint8_t Byte) {
    Memory_[Address] = Byte;
    if (Clock_) WrittenBy_[Address] = *Clock_;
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
  const std::uint64_t* Clock_ = nullptr;
  std::vector<std::uint64_t> WrittenBy_;  // with a clock: who wrote each address
  std::optional<double> FlashTime_;
};
