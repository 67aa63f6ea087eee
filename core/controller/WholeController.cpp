/*
 * Emulates an LCD controller whose command registers turn display memory into glass dots. Latched
 * and Parameter fill Registers_; the drawing code only reads them, so a register change shows at
 * the next query. For a glass line, BlocksAt picks the memory block each layer shows, Locate turns
 * a dot into an address and a bit, BlockDot reads it, LayersWith gathers one bit per layer and
 * DarkOf merges those bits by the overlay mode. AddressPlace, CgRamPlace and CharacterCell go the
 * other way, from memory or a character code to a place. Alongside, Watch_ records which register
 * groups the picture used before they were set.
 */
#include "core/controller/WholeController.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/controller/BuiltInFont.h"
#include "core/glass/Bitmap.h"

namespace {

// Sets the low or the high byte of Word.
void SetLow(std::uint16_t& Word, std::uint8_t Byte) { Word = std::uint16_t((Word & 0xFF00) | Byte); }
void SetHigh(std::uint16_t& Word, std::uint8_t Byte) { Word = std::uint16_t((Word & 0x00FF) | Byte << 8); }

constexpr int AttributeOff = 0;

}  // namespace

// Clears decoder state, memory, write stamps and registers alike for each kind of start. Only
// Ready begins with the display on, and only PowerOn marks every register group as unset, so
// Warnings stays empty after the other starts.
void TWholeController::Reset(TWholeStart Start) {
  Start_ = Start;
  SetState({});
  std::fill(Memory_.begin(), Memory_.end(), std::uint8_t(0));
  Stamps_.Forget();
  Registers_ = {};
  Registers_.DisplayOn = Start == TWholeStart::Ready;
  Watch_ = {};
  if (Start == TWholeStart::PowerOn) Watch_.Unset = (1 << RegisterGroups) - 1;
}

namespace {

// Each group as the command table names it, and whether the name is plural.
struct TGroupName {
  std::string_view Name;
  bool Plural = false;
};
// Warnings indexes this table by group number, so its order has to follow TRegisterGroup.
constexpr TGroupName GroupNames[RegisterGroups] = {
    {CommandRow(SYSTEM_SET).Name}, {CommandRow(SCROLL).Name}, {CommandRow(CSRFORM).Name},  {CommandRow(CGRAM_ADR).Name},
    {CommandRow(HDOT_SCR).Name},   {CommandRow(OVLAY).Name},  {"DISP ON attributes", true}};

// The group whose registers the parameters of command Code set; RegisterGroups for none.
constexpr TRegisterGroup GroupOf(std::uint8_t Code) {
  switch (Code) {
    case SYSTEM_SET:
      return SystemSetGroup;
    case SCROLL:
      return ScrollGroup;
    case CSRFORM:
      return CsrFormGroup;
    case CGRAM_ADR:
      return CgRamAdrGroup;
    case HDOT_SCR:
      return HdotScrGroup;
    case OVLAY:
      return OvlayGroup;
    // Both display commands take the attribute byte as their parameter, so either one sets this
    // group.
    case DISP_ON:
    case DISP_OFF:
      return AttributesGroup;
    default:
      return RegisterGroups;
  }
}

}  // namespace

// Returns a bit mask of the groups that the present picture relies on, by TRegisterGroup number. A
// dark or sleeping display relies on none, which lets a program set registers in any order before
// it switches on. The character generator address and the cursor form count only while text can
// show.
std::uint8_t TWholeController::Depended() const {
  const TWholeRegisters& R = Registers_;
  if (!R.DisplayOn || R.Asleep) return 0;
  std::uint8_t Groups =
      1 << SystemSetGroup | 1 << ScrollGroup | 1 << HdotScrGroup | 1 << OvlayGroup | 1 << AttributesGroup;
  // Text shows on layer 0 alone, with two layers: block 1, and block 3 below it.
  const bool TwoLayers = (R.Overlay & 0x10) == 0;
  const bool Block1Text = !(R.Overlay & 4) && (R.Attributes >> 2 & 3) != 0;
  // Block 3 begins at line SL1 + 1, so it needs SL1 below LF to have a line at all: SL1 = 199 with
  // LF = 199 leaves it none.
  const bool Block3Text = !(R.Overlay & 8) && (R.Attributes >> 6 & 3) != 0 && R.SL1 < R.LF;
  if (TwoLayers && (Block1Text || Block3Text)) {
    Groups |= 1 << CgRamAdrGroup;
    if ((R.Attributes & 3) != 0) Groups |= 1 << CsrFormGroup;
  }
  return Groups;
}

// Gives each unset group that the picture depends on a starting cycle, once. From[G] == 0 means no
// dependence was seen yet, so a later call keeps the first cycle found.
void TWholeController::Judge(TUnsetWatch& Watch) const {
  const std::uint8_t Hit = Depended() & Watch.Unset;
  for (int G = 0; G < RegisterGroups; ++G)
    if ((Hit >> G & 1) && Watch.From[G] == 0) Watch.From[G] = Watch.Since;
}

// Runs before the new command changes anything, so Judge sees the registers as the previous
// command and its parameters left them. That state is dated from Since, the cycle of the previous
// latch, and Since then moves on to the present one.
void TWholeController::WatchLatch() {
  Judge(Watch_);
  Watch_.Since = Watch_.Clock;
}

// The first parameter counts as setting the whole group. Until is filled only if a dependence was
// already recorded; a group set before that gives no warning. So DISP_ON followed at once by its
// parameter is not reported for the attributes, since no latch comes between to judge it.
void TWholeController::WatchParameter(std::uint8_t Code) {
  const TRegisterGroup G = GroupOf(Code);
  if (G == RegisterGroups || !(Watch_.Unset >> G & 1)) return;
  Watch_.Unset = std::uint8_t(Watch_.Unset & ~(1 << G));
  if (Watch_.From[G] != 0) Watch_.Until[G] = Watch_.Clock;
}

std::vector<std::string> TWholeController::Warnings() const {
  // The last command's state has not been judged yet, as that happens at the next latch. Judging a
  // copy includes it and leaves Watch_ as it was, so asking for warnings does not alter later
  // ones.
  TUnsetWatch Watch = Watch_;
  Judge(Watch);
  std::vector<int> Found;
  for (int G = 0; G < RegisterGroups; ++G)
    if (Watch.From[G] != 0) Found.push_back(G);
  // Earliest dependence first; the stable sort keeps groups with the same cycle in group order.
  std::stable_sort(Found.begin(), Found.end(), [&](int A, int B) { return Watch.From[A] < Watch.From[B]; });
  std::vector<std::string> Lines;
  for (const int G : Found) {
    const TGroupName& N = GroupNames[G];
    const std::string Was = N.Plural ? " were" : " was";
    const std::string From = "; the glass depended on " + std::string(N.Plural ? "them" : "it") + " from cycle " +
                             std::to_string(Watch.From[G]);
    Lines.push_back("warning: " + std::string(N.Name) + Was +
                    (Watch.Until[G] == 0
                         ? " never set" + From + " on"
                         : " not set in time" + From + " until cycle " + std::to_string(Watch.Until[G]) + ", when " +
                               (N.Plural ? "they were" : "it was") + " set"));
  }
  return Lines;
}

// Carries out what a command does by its code alone; commands that need parameters wait for
// Parameter. Resetting ReadIndex for every code makes the next CSRR read begin with the low byte.
void TWholeController::Latched(std::uint8_t Code) {
  TWholeRegisters& R = Registers_;
  if (Watch_.Unset != 0) [[unlikely]]
    WatchLatch();
  R.ReadIndex = 0;
  switch (Code) {
    case SLEEP_IN:
      R.Asleep = true;
      break;
    case DISP_OFF:
      R.DisplayOn = false;
      break;
    case DISP_ON:
      R.DisplayOn = true;
      break;
    case CSRDIR_RIGHT:
    case CSRDIR_LEFT:
    case CSRDIR_UP:
    case CSRDIR_DOWN:
      // Relies on the four codes being consecutive as right, left, up, down, giving the 0 to 3
      // that Step expects.
      R.Direction = std::uint8_t(Code - CSRDIR_RIGHT);
      break;
    case CSRR:
      // A copy is taken at the latch, so the two bytes read later belong to the same address.
      R.CursorRead = CursorAddr;
      break;
    default:
      break;
  }
}

// Index counts a command's parameters from 1. Each byte takes effect as it arrives, so a 16-bit
// address holds one new and one old half between its two parameters. Parameters past the last
// known one are ignored.
void TWholeController::Parameter(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte) {
  TWholeRegisters& R = Registers_;
  if (Watch_.Unset != 0 && Index == 1) [[unlikely]]
    WatchParameter(Code);
  switch (Code) {
    case SYSTEM_SET:
      switch (Index) {
        case 1:
          R.Mode = Byte;
          // Sleep ends with the first SYSTEM_SET parameter, not when the command itself is
          // latched.
          R.Asleep = false;
          break;
        case 2:
          // FX and FY hold the cell size less one, so 7 means 8 dots; the mask keeps a cell within
          // the 8 bits of one memory byte.
          R.FX = Byte & 7;
          break;
        case 3:
          R.FY = Byte & 15;
          break;
        case 4:
          R.CR = Byte;
          break;
        case 6:
          R.LF = Byte;
          break;
        case 7:
          SetLow(R.AP, Byte);
          break;
        case 8:
          SetHigh(R.AP, Byte);
          break;
        default:
          break;  // P5 (TC/R) has no effect here; past P8 nothing
      }
      break;
    case DISP_OFF:
    case DISP_ON:
      if (Index == 1) R.Attributes = Byte;
      break;
    case SCROLL:
      switch (Index) {
        case 1:
          SetLow(R.SAD[0], Byte);
          break;
        case 2:
          SetHigh(R.SAD[0], Byte);
          break;
        case 3:
          R.SL1 = Byte;
          break;
        case 4:
          SetLow(R.SAD[1], Byte);
          break;
        case 5:
          SetHigh(R.SAD[1], Byte);
          break;
        case 6:
          R.SL2 = Byte;
          break;
        case 7:
          SetLow(R.SAD[2], Byte);
          break;
        case 8:
          SetHigh(R.SAD[2], Byte);
          break;
        case 9:
          SetLow(R.SAD[3], Byte);
          break;
        case 10:
          SetHigh(R.SAD[3], Byte);
          break;
        default:
          break;
      }
      break;
    case CSRFORM:
      if (Index == 1) R.CRX = Byte & 15;
      if (Index == 2) {
        // Bit 7 chooses a block cursor, the low four bits its last row; without bit 7 that row
        // alone is drawn.
        R.CRY = Byte & 15;
        R.BlockCursor = (Byte & 0x80) != 0;
      }
      break;
    case CGRAM_ADR:
      if (Index == 1) SetLow(R.SAG, Byte);
      if (Index == 2) SetHigh(R.SAG, Byte);
      break;
    case HDOT_SCR:
      if (Index == 1) R.HDot = Byte & 7;
      break;
    case OVLAY:
      if (Index == 1) R.Overlay = Byte & 0x1F;
      break;
    default:
      break;  // no parameters, or a command this controller does not know: latched and ignored
  }
}

// The step is added modulo 65536, so 0xFFFF moves back by one, and with AP = 40 the upward step
// 65496 moves back by 40.
std::uint16_t TWholeController::Step() const {
  switch (Registers_.Direction) {
    case 0:
      return 1;
    case 1:
      return 0xFFFF;
    case 2:
      return std::uint16_t(-Registers_.AP);
    default:
      return Registers_.AP;
  }
}

// A read passes its bus cycle first, then answers by the latched command. MREAD returns the byte
// under the cursor and then moves the cursor by Step. CSRR gives the low byte, the high byte, then
// zeros; any other command reads as 0.
std::uint8_t TWholeController::ReadData() {
  TWholeRegisters& R = Registers_;
  Cycle();
  if (CommandReg == MREAD) {
    const std::uint8_t Byte = Memory_[CursorAddr];
    CursorAddr = std::uint16_t(CursorAddr + Step());
    return Byte;
  }
  if (CommandReg == CSRR) {
    const std::uint32_t Index = R.ReadIndex++;
    return Index == 0 ? std::uint8_t(R.CursorRead & 0xFF) : Index == 1 ? std::uint8_t(R.CursorRead >> 8) : 0;
  }
  return 0;
}

namespace {

// Where a block's dot X of its line lies in memory: the graphics byte or the character code.
struct TBlockAddress {
  std::uint16_t Address;
  int Dx, Dy;  // the dot in its cell (graphics: Dx alone)
};
inline TBlockAddress Locate(const TWholeRegisters& R, std::uint16_t Start, int Line, bool Text, int X) {
  const int CellWidth = R.FX + 1;
  const int Column = X / CellWidth, Dx = X % CellWidth;
  if (!Text) return {std::uint16_t(Start + Line * R.AP + Column), Dx, 0};
  const int CellHeight = R.FY + 1;
  return {std::uint16_t(Start + Line / CellHeight * R.AP + Column), Dx, Line % CellHeight};
}
// The rows of a CG RAM character: 8, or 16 with M2.
inline int CharacterRows(const TWholeRegisters& R) { return R.Mode & 4 ? 16 : 8; }
// Whether a character code is drawn from CG RAM rather than the built-in generator.
inline bool FromCgRam(const TWholeRegisters& R, std::uint8_t Code) {
  // Bit 0 of Mode sends every code to CG RAM; without it only these 32 codes go there.
  return (R.Mode & 1) || (Code >= 0x80 && Code <= 0x9F);
}
// Whether the cursor's form covers dot (Dx, Dy) of its cell.
inline bool CursorCovers(const TWholeRegisters& R, int Dx, int Dy) {
  return Dx <= R.CRX && (R.BlockCursor ? Dy <= R.CRY : Dy == R.CRY);
}

}  // namespace

// X is a dot of the block's line, with the horizontal scroll already added. An off block is dark
// in no dot, its cursor included, and graphics blocks return before the cursor is considered.
bool TWholeController::BlockDot(const TBlockLine& Block, int X) const {
  const TWholeRegisters& R = Registers_;
  if (Block.Attribute == AttributeOff) return false;
  const TBlockAddress At = Locate(R, Block.Start, Block.Line, Block.Text, X);
  if (!Block.Text) return Memory_[At.Address] >> (7 - At.Dx) & 1;
  const std::uint8_t Code = Memory_[At.Address];
  bool Dot = false;
  if (FromCgRam(R, Code)) {
    const int Rows = CharacterRows(R);
    // With SAG = 0x4000 and 8 rows, row 3 of code 0x80 lies at 0x4403. Bit 7 is the leftmost dot.
    // Cell rows below the character's own 8 or 16 stay blank instead of running into the next
    // character.
    if (At.Dy < Rows) Dot = Memory_[std::uint16_t(R.SAG + Code * Rows + At.Dy)] >> (7 - At.Dx) & 1;
  } else {
    Dot = BuiltInFont::Dot(Code, At.Dx, At.Dy);
  }
  // The cursor turns dots on and never inverts them. It is matched by address, so it appears in
  // every text cell that shows CursorAddr.
  if (Block.Cursor && At.Address == CursorAddr && CursorCovers(R, At.Dx, At.Dy)) Dot = true;
  return Dot;
}

// Explains the dot that BlockDot computes, using the same Locate, FromCgRam and cursor tests; a
// change to the rules there has to be made here too. The origin is filled in even when the dot is
// off.
TDotSource TWholeController::BlockSource(const TBlockLine& Block, int X) const {
  const TWholeRegisters& R = Registers_;
  const TBlockAddress At = Locate(R, Block.Start, Block.Line, Block.Text, X);
  TDotSource S;
  S.Text = Block.Text;
  S.Address = At.Address;
  S.On = BlockDot(Block, X);
  if (!Block.Text) {
    S.Bit = 7 - At.Dx;
    return S;
  }
  S.Row = At.Dy;
  const std::uint8_t Code = Memory_[At.Address];
  if (FromCgRam(R, Code)) {
    const int Rows = CharacterRows(R);
    if (At.Dy < Rows) {
      S.Generator = TDotSource::CgRam;
      S.RowAddress = std::uint16_t(R.SAG + Code * Rows + At.Dy);
      S.Bit = 7 - At.Dx;
    }
  } else if (Code >= BuiltInFont::First && Code <= BuiltInFont::Last) {
    S.Generator = TDotSource::BuiltIn;
  }
  // BlockDot leaves early for an off block, so that test has to be repeated here to keep the
  // cursor from being reported on one.
  S.Cursor =
      Block.Cursor && Block.Attribute != AttributeOff && At.Address == CursorAddr && CursorCovers(R, At.Dx, At.Dy);
  return S;
}

TWholeController::TLayerBlocks TWholeController::BlocksAt(int Y, std::uint8_t Shown) const {
  const TWholeRegisters& R = Registers_;
  const bool ThreeLayers = (R.Overlay & 0x10) != 0;
  const int Block1 = Shown >> 2 & 3, Block24 = Shown >> 4 & 3, Block3 = Shown >> 6 & 3;
  // Block numbers start at 0, which callers take as no block on that layer; such a Line must not
  // be used.
  TLayerBlocks B{};
  const bool Cursor = (Shown & 3) != AttributeOff;
  // Layer 0: block 1, then (two layers) block 3 below it.
  if (Y <= R.SL1)
    B.Line[0] = {R.SAD[0], Y, !ThreeLayers && !(R.Overlay & 4), Block1, Cursor}, B.Block[0] = 1;
  else if (!ThreeLayers)
    B.Line[0] = {R.SAD[2], Y - R.SL1 - 1, !(R.Overlay & 8), Block3, Cursor}, B.Block[0] = 3;
  // Layer 1: block 2, then (two layers) block 4 below it, with block 2's attribute.
  if (Y <= R.SL2)
    B.Line[1] = {R.SAD[1], Y, false, Block24}, B.Block[1] = 2;
  else if (!ThreeLayers)
    B.Line[1] = {R.SAD[3], Y - R.SL2 - 1, false, Block24}, B.Block[1] = 4;
  // Layer 2: with three layers, block 3.
  if (ThreeLayers) B.Line[2] = {R.SAD[2], Y, false, Block3}, B.Block[2] = 3;
  return B;
}

std::uint8_t TWholeController::LayersWith(int X, int Y, const TLayerBlocks& Blocks) const {
  (void)Y;
  // Scrolling shifts the picture left: with HDot = 3, glass dot 0 shows the block's dot 3. Blocks
  // must have been made for the same glass line, since Y itself is not used.
  const int Dot = X + Registers_.HDot;
  std::uint8_t Bits = 0;
  for (int L = 0; L < 3; ++L)
    if (Blocks.Block[L] != 0 && BlockDot(Blocks.Line[L], Dot)) Bits |= std::uint8_t(1 << L);
  return Bits;
}

std::uint8_t TWholeController::Layers(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  return LayersWith(X, Y, BlocksAt(Y, ShownAttributes()));
}

// Packs the entries at the front of Out, lowest layer number first, and returns how many there
// are. Layers without a block are skipped, while a block that is off still gets an entry. Outside
// the glass, Out is left untouched.
int TWholeController::DotSources(int X, int Y, TDotSource Out[3]) const {
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  const TLayerBlocks Blocks = BlocksAt(Y, ShownAttributes());
  int Count = 0;
  for (int L = 0; L < 3; ++L) {
    if (Blocks.Block[L] == 0) continue;
    TDotSource S = BlockSource(Blocks.Line[L], X + Registers_.HDot);
    S.Layer = L;
    S.Block = Blocks.Block[L];
    Out[Count++] = S;
  }
  return Count;
}

// Reverses Locate: it walks the glass from the top in stretches where no layer changes block, and
// returns the first place that shows the address. AP = 0 is turned away first, as it would divide
// by zero below.
std::optional<TAddressPlace> TWholeController::AddressPlace(std::uint16_t Address) const {
  const TWholeRegisters& R = Registers_;
  if (R.AP == 0) return std::nullopt;
  const int CellWidth = R.FX + 1, CellHeight = R.FY + 1;
  // Each layer's blocks from the first line they show on.
  for (int Y = 0; Y < Height();) {
    // The attributes passed do not matter here, because only the blocks' start, line and kind are
    // used; blocks switched off are therefore found too.
    const TLayerBlocks Blocks = BlocksAt(Y, 0xFF);
    // The lines to the next change of block: up to SL1 + 1, SL2 + 1 or the end.
    int Next = Height();
    // On 200 lines with SL1 = 99 and SL2 = 49, the stretches start at 0, 50 and 100. Only edges
    // beyond Y count, so Next always moves forward and the loop ends.
    for (const int Edge : {R.SL1 + 1, R.SL2 + 1})
      if (Edge > Y && Edge < Next) Next = Edge;
    for (int L = 0; L < 3; ++L) {
      if (Blocks.Block[L] == 0) continue;
      const TBlockLine& B = Blocks.Line[L];
      // An address below the block's start wraps to a large offset, whose line normally falls
      // outside the stretch.
      const int Offset = std::uint16_t(Address - B.Start);
      const int Line = Offset / R.AP, Column = Offset % R.AP;
      // Bytes between the last shown column CR and the next line's start are in memory but not on
      // the glass.
      if (Column > R.CR) continue;
      TAddressPlace P{L, Blocks.Block[L], B.Text};
      if (!B.Text) {
        const int GlassY = Y + Line - B.Line;  // B.Line is the block's line at glass line Y
        if (Line < B.Line || GlassY >= Next) continue;
        P.X = Column * CellWidth - R.HDot;
        P.Width = std::min(CellWidth, 8);
        P.Y = GlassY;
        return P;
      }
      const int FirstRow = B.Line / CellHeight, LastRow = (B.Line + Next - 1 - Y) / CellHeight;
      if (Line < FirstRow || Line > LastRow) continue;
      P.Column = Column;
      P.Row = Line;
      // This is the top of the cell, which may lie above Y when the stretch begins in the middle
      // of a text row. P.X can likewise be negative, such as -3 for column 0 with HDot = 3.
      P.Y = Y + Line * CellHeight - B.Line;
      P.X = Column * CellWidth - R.HDot;
      P.Width = CellWidth;
      return P;
    }
    Y = Next;
  }
  return std::nullopt;
}

// Reverses the CG RAM address in BlockDot: with SAG = 0x4000 and 8 rows, 0x4403 is offset 1027, so
// code 128, row 3. The range test comes before the cast, which would otherwise fold larger codes
// back into 0 to 255.
std::optional<TCgRamPlace> TWholeController::CgRamPlace(std::uint16_t Address) const {
  const TWholeRegisters& R = Registers_;
  const int Rows = CharacterRows(R), Offset = std::uint16_t(Address - R.SAG), Code = Offset / Rows;
  if (Code > 0xFF || !FromCgRam(R, std::uint8_t(Code))) return std::nullopt;
  return TCgRamPlace{std::uint8_t(Code), Offset % Rows};
}

// Returns the address of the first cell holding Code, from the top line down and left to right,
// whether or not its block is switched on.
std::optional<std::uint16_t> TWholeController::CharacterCell(std::uint8_t Code) const {
  const TWholeRegisters& R = Registers_;
  // Each text block's cells at the line that starts their row (or the block's first line).
  for (int Y = 0; Y < Height(); ++Y) {
    const TLayerBlocks Blocks = BlocksAt(Y, 0xFF);
    for (int L = 0; L < 3; ++L) {
      const TBlockLine& B = Blocks.Line[L];
      if (Blocks.Block[L] == 0 || !B.Text || B.Line % (R.FY + 1) != 0) continue;
      for (int Column = 0; Column <= R.CR; ++Column) {
        // Multiplying by the cell width gives the column's first dot, which Locate divides back
        // into the same column.
        const std::uint16_t Address = Locate(R, B.Start, B.Line, true, Column * (R.FX + 1)).Address;
        if (Memory_[Address] == Code) return Address;
      }
    }
  }
  return std::nullopt;
}

void TWholeController::StampWrites(const std::uint64_t* Clock) { Stamps_.Start(Clock); }

// Save and Load must carry the same fields. Start_, FlashTime_ and MemoryShown_ are not among
// them, so loading a state leaves those as they are.
void TWholeController::Save(TLcdState& State) const {
  State.Decoder = this->State();
  State.Registers = Registers_;
  State.Memory = Memory_;
  Stamps_.SaveTo(State.WrittenBy);
  State.Unset = Watch_;
}

void TWholeController::Load(const TLcdState& State) {
  SetState(State.Decoder);
  Registers_ = State.Registers;
  Memory_ = State.Memory;
  Stamps_.LoadFrom(State.WrittenBy);
  Watch_ = State.Unset;
}

bool TWholeController::AttributeShows(int Attribute, bool Cursor, double Seconds) {
  if (Attribute == AttributeOff) return false;
  if (Attribute == 1) return true;
  // Flashing: blocks at about 2 Hz (10) or 16 Hz (11), the cursor at about 2 Hz (10) or 1 Hz
  // (11); on for the first half of each period.
  const double Hertz = Attribute == 2 ? 2 : Cursor ? 1 : 16;
  // At 2 Hz, 0.3 seconds gives phase 0.6, which is dark, and 0.5 seconds gives 1.0, a new period
  // that is lit again.
  const double Phase = Seconds * Hertz;
  return Phase - std::floor(Phase) < 0.5;
}

bool TWholeController::Flashing() const {
  if (!Showing() || MemoryShown_) return false;
  const std::uint8_t A = Registers_.Attributes;
  // Values 2 and 3 are the flashing ones. The fields alone decide, even if the block concerned has
  // no line on the glass.
  for (int Field = 0; Field < 4; ++Field)
    if ((A >> (2 * Field) & 3) >= 2) return true;
  return false;
}

std::uint8_t TWholeController::ShownAttributes() const {
  if (MemoryShown_) return 0x54;  // every block on, the cursor off
  const std::uint8_t A = Registers_.Attributes;
  if (!FlashTime_) return A;  // every field that is not off shows
  std::uint8_t Shown = 0;
  for (int Field = 0; Field < 4; ++Field)
    if (AttributeShows(A >> (2 * Field) & 3, Field == 0, *FlashTime_)) Shown |= std::uint8_t(1 << (2 * Field));
  // Lit fields become a plain 1, since the drawing code only asks whether a field is zero.
  return Shown;
}

// Returns 0 for a light dot, otherwise one more than the number of the layer that darkens it,
// which callers use to choose a colour or surface.
int TWholeController::DarkOf(std::uint8_t Bits) const {
  const TWholeRegisters& R = Registers_;
  if (!Showing()) return 0;
  const bool L0 = Bits & 1, L1 = Bits & 2, L2 = Bits & 4;
  bool Upper = false;  // layers 0 and 1 combined
  switch (R.Overlay & 3) {
    case 1:
      Upper = L0 != L1;
      break;
    case 2:
      Upper = L0 && L1;
      break;
    default:
      Upper = L0 || L1;
      break;  // OR, priority OR
  }
  // Layer 0 takes precedence when both upper layers are on. Layer 2 is always ORed in: in mode 1,
  // bits 0 and 1 together cancel out and leave the dot to layer 2.
  if (Upper) return L0 ? 1 : 2;
  return L2 ? 3 : 0;
}

std::vector<std::uint32_t> TWholeController::Picture(TGlassLook Look, std::uint8_t Shown) const {
  const int W = Width(), H = Height();
  std::vector<std::uint32_t> Out(std::size_t(W) * H);
  const std::uint32_t Green = ToArgb(LcdBackground), Black = ToArgb(clBlack), Grey = ToArgb(GreyOn);
  const bool Showing = this->Showing();
  const std::uint8_t Attributes = ShownAttributes();
  // Keyed: each layer's colour at the bottom-left dot is its see-through colour.
  const std::uint32_t OnWords[3] = {Black, Grey, Black};
  std::uint32_t Keys[3] = {};
  if (Look == TGlassLook::Keyed) {
    const std::uint8_t Corner = Showing ? LayersWith(0, H - 1, BlocksAt(H - 1, Attributes)) & Shown : 0;
    // If layer 0 is on in the corner, its key is black: its lit dots let lower layers through, and
    // its unlit dots cover them in green.
    for (int L = 0; L < 3; ++L) Keys[L] = Corner >> L & 1 ? OnWords[L] : Green;
  }
  for (int Y = 0; Y < H; ++Y) {
    std::uint32_t* Row = Out.data() + std::size_t(Y) * W;
    const TLayerBlocks Blocks = BlocksAt(Y, Attributes);
    for (int X = 0; X < W; ++X) {
      const std::uint8_t Bits = LayersWith(X, Y, Blocks) & Shown;
      std::uint32_t Word = Green;
      if (Look == TGlassLook::Keyed) {
        // Layer 0 is drawn last and so covers the others. This look ignores the overlay mode.
        for (int L = 2; L >= 0; --L) {  // bottom up
          const std::uint32_t LayerWord = Showing && (Bits >> L & 1) ? OnWords[L] : Green;
          if (LayerWord != Keys[L]) Word = LayerWord;
        }
      } else if (const int By = DarkOf(Bits)) {
        Word = Look == TGlassLook::Panel || By != 2 ? Black : Grey;
      }
      Row[X] = Word;
    }
  }
  return Out;
}

// Draws the same looks as Picture, but packs eight dots into a byte per surface with the leftmost
// in bit 7. When the width is not a multiple of 8, the unused low bits of the last byte stay 0.
void TWholeController::PaintGlass(TGlassLook Look, TLcdGlass& Glass, std::uint8_t Shown) const {
  const int W = Width(), H = Height();
  const std::uint8_t Attributes = ShownAttributes();
  const bool Showing = this->Showing();
  for (int Y = 0; Y < H; ++Y) {
    const TLayerBlocks Blocks = BlocksAt(Y, Attributes);
    for (int X = 0; X < W; X += 8) {
      std::uint8_t Bytes[3] = {};
      for (int Dx = 0; Dx < 8 && X + Dx < W; ++Dx) {
        const std::uint8_t Bits = Showing ? LayersWith(X + Dx, Y, Blocks) & Shown : 0;
        const std::uint8_t Mask = std::uint8_t(0x80 >> Dx);
        if (Look == TGlassLook::Keyed) {
          for (int L = 0; L < 3; ++L)
            if (Bits >> L & 1) Bytes[L] |= Mask;
        } else if (const int By = DarkOf(Bits)) {
          Bytes[Look == TGlassLook::Panel ? 0 : By - 1] |= Mask;  // the panel: every dark dot black
        }
      }
      // All three surfaces get their byte, zeros included, so a layer that has gone dark-free is
      // passed on as well.
      for (int L = 0; L < 3; ++L)
        Glass.PaintByte(LayerMap[L].Surface, std::uint16_t(X), std::uint16_t(Y), Bytes[L], LayerMap[L].OnColor);
    }
  }
}
