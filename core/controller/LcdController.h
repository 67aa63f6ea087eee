// A controller of either profile as its users see it: the bus it is, and the questions every
// user asks of it, answered alike by the program's profile (Controller.h: the fixed memory map
// of Lcd.h, 28,800 bytes) and by the whole controller (WholeController.h: 64 KiB, its
// registers). What it obeys, its whole state to keep and put back, who wrote an address,
// where a dot comes from and where an address shows, the glass's size and its picture in a
// look, and flashing. A user holds a TLcdController and forks on no profile.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/controller/Bus.h"
#include "core/controller/Commands.h"
#include "core/glass/Glass.h"
#include "core/glass/GlassLook.h"
#include "core/glass/Lcd.h"

// The decoder's registers as one value, to keep and to put back. All zero at power-on.
struct TControllerState {
  std::uint8_t CommandReg = 0;
  std::uint32_t ParamIndex = 0;
  std::uint16_t CursorAddr = 0;
  bool operator==(const TControllerState&) const = default;
};

// The whole controller's registers beyond the decoder's. As a driver sets them up for the
// program's map: a 320 x 240 glass, three graphics layers at 0, 9600 and 19200, OR. The
// program's profile has none of its own and answers as these stand.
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

// The register groups a driver sets up, each by its command (the attributes by DISP ON's or
// DISP OFF's parameter), as the power-on start of the whole controller watches them.
enum TRegisterGroup : std::uint8_t {
  SystemSetGroup,
  ScrollGroup,
  CsrFormGroup,
  CgRamAdrGroup,
  HdotScrGroup,
  OvlayGroup,
  AttributesGroup,
  RegisterGroups
};

// Under the power-on start, the groups a driver has not written yet and when the glass
// depended on them meanwhile. All zero under the other starts: nothing watched.
struct TUnsetWatch {
  std::uint8_t Unset = 0;   // bit G: group G not written yet
  std::uint64_t Clock = 0;  // bus cycles so far, counted while any group is unset
  std::uint64_t Since = 0;  // the cycle of the command whose state is not judged yet
  // For each group, the first cycle whose glass depended on it while unset, and the cycle that
  // set it after that; 0 for not yet.
  std::array<std::uint64_t, RegisterGroups> From{}, Until{};
};

// Where a dot of the glass comes from in one layer: the block that shows there and the memory
// behind the dot.
struct TDotSource {
  int Layer = 0;  // 0 to 2
  int Block = 0;  // 1 to 4; 0 under the fixed map, which has no blocks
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
  int Layer = 0, Block = 0;  // Block 0 under the fixed map
  bool Text = false;
  int X = 0, Width = 0, Y = 0;  // graphics: dots X to X + Width - 1 of glass line Y
  int Column = 0, Row = 0;      // text: the cell's column and character row
};

// What a CG RAM address holds for the character generator: a row of a character's dots.
struct TCgRamPlace {
  std::uint8_t Code = 0;  // the character
  int Row = 0;            // its row held there
};

// The whole state of a controller of either profile, to keep and to put back: the decoder's
// registers, the whole controller's own (the program's profile keeps them as they stand),
// display memory and who wrote each address (when the controller keeps that).
struct TLcdState {
  TControllerState Decoder;
  TWholeRegisters Registers;
  std::vector<std::uint8_t> Memory;
  std::vector<std::uint64_t> WrittenBy;
  TUnsetWatch Unset;  // the whole controller's power-on start
  // Bytes it holds beyond its own size.
  std::size_t HeapBytes() const { return Memory.capacity() + WrittenBy.capacity() * sizeof(std::uint64_t); }
};

// Who wrote each address of a display memory of Size bytes, for both profiles alike: with a
// clock (the number of the bus cycle being fed), every byte stored notes the clock's value for
// its address; without one nothing is noted and a stored byte costs one test more.
class TWriteStamps {
 public:
  explicit TWriteStamps(std::size_t Size) : Size_(Size) {}

  void Start(const std::uint64_t* Clock) {
    Clock_ = Clock;
    if (Clock)
      Stamps_.assign(Size_, 0);
    else
      Stamps_ = {};
  }
  bool Noting() const { return Clock_ != nullptr; }
  void Note(std::uint32_t Address) {
    if (Clock_) Stamps_[Address] = *Clock_;
  }
  // The clock's value when Address was stored last; 0 when never since the notes began.
  std::uint64_t Of(std::uint32_t Address) const { return Address < Stamps_.size() ? Stamps_[Address] : 0; }
  // Nothing written: the notes as at their start.
  void Forget() { std::fill(Stamps_.begin(), Stamps_.end(), std::uint64_t(0)); }
  void SaveTo(std::vector<std::uint64_t>& Out) const { Out = Stamps_; }
  // Notes kept by SaveTo, while noting; notes of another size (none kept) count as none.
  void LoadFrom(const std::vector<std::uint64_t>& In) {
    if (!Clock_) return;
    if (In.size() == Size_)
      Stamps_ = In;
    else
      Stamps_.assign(Size_, 0);
  }

 private:
  std::size_t Size_;
  const std::uint64_t* Clock_ = nullptr;
  std::vector<std::uint64_t> Stamps_;
};

// Whether a profile obeys each code, made once at compile time: a user looks a command up in
// its controller's row, taken once, rather than asking per byte.
using TObeyedCodes = std::array<bool, 256>;
inline constexpr std::array<TObeyedCodes, 2> ObeyedByProfile = [] {
  std::array<TObeyedCodes, 2> Table{};
  for (int Code = 0; Code < 256; ++Code)
    for (const TControllerProfile P : {TControllerProfile::Program, TControllerProfile::Whole})
      Table[int(P)][Code] = IsObeyedBy(P, std::uint8_t(Code));
  return Table;
}();

class TLcdController : public TBus {
 public:
  static constexpr std::uint8_t AllLayers = 7;

  virtual TControllerProfile Profile() const = 0;
  // The commands this controller acts on, by code.
  const TObeyedCodes& Obeyed() const { return ObeyedByProfile[int(Profile())]; }

  // Everything as at the start the controller was made for: registers, memory, the notes of
  // who wrote it (the clock stays). The glass it paints, if any, is its user's part.
  virtual void Reset() = 0;
  // The decoder's registers.
  virtual TControllerState State() const = 0;
  // The whole controller's registers; the program's profile answers as they stand at the
  // start, which its fixed map matches.
  virtual const TWholeRegisters& Registers() const = 0;

  // Display memory: DisplayMemoryBytes() bytes from address 0; 0 beyond.
  virtual std::uint32_t DisplayMemoryBytes() const = 0;
  virtual std::uint8_t Memory(std::uint16_t Address) const = 0;

  // Who wrote each address: with a Clock, every byte stored notes *Clock (the number of the
  // bus cycle being fed, from 1) for its address; without one (the start) nothing is noted
  // and a stored byte costs nothing more. Reset forgets the notes and keeps the clock.
  virtual void StampWrites(const std::uint64_t* Clock) = 0;
  // The clock's value when Address was stored last; 0 when never since the notes began.
  virtual std::uint64_t WrittenBy(std::uint16_t Address) const = 0;

  // The whole state into State (its vectors reused), and back; the glass it paints, if any,
  // is its user's part.
  virtual void Save(TLcdState& State) const = 0;
  virtual void Load(const TLcdState& State) = 0;

  // The glass: Width() x Height() dots.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Where dot (X, Y) comes from in each layer that shows there: up to three sources, layer 0
  // first; how many. None outside the glass.
  virtual int DotSources(int X, int Y, TDotSource Out[3]) const = 0;
  // Where Address shows on the glass, if anywhere.
  virtual std::optional<TAddressPlace> AddressPlace(std::uint16_t Address) const = 0;
  // The character and row whose dots Address holds in CG RAM, when the generator takes that
  // character from there under the registers as they stand; the program's profile has none.
  virtual std::optional<TCgRamPlace> CgRamPlace(std::uint16_t /*Address*/) const { return std::nullopt; }
  // The address of the first text cell on the glass (by line, then layer, then column) that
  // holds character Code, if any.
  virtual std::optional<std::uint16_t> CharacterCell(std::uint8_t /*Code*/) const { return std::nullopt; }

  // Paints the glass by Look onto Glass's three layer surfaces from memory and registers, so
  // that stacking them with the show rules of Look (ShowRuleOf) gives Picture(Look). Only the
  // layers whose bits are set in Shown take part (quorvane-snap --blink off leaves layer 2 out,
  // as the program's window hides its blinking layer).
  virtual void PaintGlass(TGlassLook Look, TLcdGlass& Glass, std::uint8_t Shown = AllLayers) const = 0;
  // The glass as a picture by Look: Width() x Height() 0xFFRRGGBB words, row by row.
  virtual std::vector<std::uint32_t> Picture(TGlassLook Look, std::uint8_t Shown = AllLayers) const = 0;
  // The picture enlarged as quorvane-snap writes it: every dot Scale x Scale (1 to 16), with
  // Grid seams a shade darker than the glass between the dots.
  std::vector<std::uint32_t> Snapshot(int Scale, bool Grid, TGlassLook Look, std::uint8_t Shown = AllLayers) const;

  // The glass's clock for flashing: from now on what flashes shows as at Seconds; nothing:
  // always in its on phase, as pictures show it. The program's profile has nothing that flashes.
  virtual void SetFlashTime(std::optional<double> /*Seconds*/) {}
  // Whether anything shown flashes now: the glass changes with the clock.
  virtual bool Flashing() const { return false; }
  // What the flash clock shows now, as a value that changes when the glass does.
  virtual std::uint8_t ShownAttributes() const { return 0; }
  // From now on the glass (its picture, its painting and where a dot comes from) shows the
  // layers as memory holds them, when All: the display on and awake, every block on, nothing
  // flashing and no cursor, whatever the registers say; otherwise as they say. The program's
  // profile always shows memory so.
  virtual void ShowMemory(bool /*All*/) {}

  // What a start that leaves registers unset has found: one warning a line, without '\n', in
  // the order the glass came to depend on the registers; none under any other start.
  virtual std::vector<std::string> Warnings() const { return {}; }

  virtual ~TLcdController() = default;
};
