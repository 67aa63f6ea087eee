/*
 * Keeps the state of the whole controller and draws its glass from it. Latched and Parameter turn
 * command codes and their data bytes into register values, and ReadData answers from memory or
 * from the saved cursor. Drawing runs the other way: BlockDot finds one dot of one block, Layers
 * gathers the dots of all layers into bits, DarkOf combines those under the overlay mode, and
 * Picture colours them for Snapshot to enlarge. The drawing methods are const and work everything
 * out afresh from Memory_ and the registers, so a register change shows in the next picture.
 */
#include "display/controller/WholeController.h"

#include "display/controller/BuiltInFont.h"
#include "display/glass/Bitmap.h"
#include "display/glass/Enlarge.h"

namespace {

// Sets the low or the high byte of Word.
void SetLow(std::uint16_t& Word, std::uint8_t Byte) { Word = std::uint16_t((Word & 0xFF00) | Byte); }
// The other half stays as it was, so between its two parameter bytes an address register mixes the
// new low byte with the old high one.
void SetHigh(std::uint16_t& Word, std::uint8_t Byte) { Word = std::uint16_t((Word & 0x00FF) | Byte << 8); }

// Any other attribute value, the flashing ones included, is drawn as steadily on.
constexpr int AttributeOff = 0;

}  // namespace

void TWholeController::Reset(TWholeStart Start) {
  SetState({});
  std::fill(Memory_.begin(), Memory_.end(), std::uint8_t(0));
  Registers_ = {};
  // Must follow the clearing of Registers_, which would overwrite it.
  Registers_.DisplayOn = Start == TWholeStart::Ready;
}

void TWholeController::Latched(std::uint8_t Code) {
  TWholeRegisters& R = Registers_;
  // Makes the reads after a new CSRR start again at the low byte.
  R.ReadIndex = 0;
  switch (Code) {
    case SLEEP_IN: R.Asleep = true; break;
    case DISP_OFF: R.DisplayOn = false; break;
    // Leaves Asleep alone: a sleeping controller stays blank until the first SYSTEM_SET parameter
    // arrives.
    case DISP_ON: R.DisplayOn = true; break;
    // Gives 0 to 3 for right, left, up and down, the numbering Step relies on.
    case 0x4C: case 0x4D: case 0x4E: case 0x4F: R.Direction = std::uint8_t(Code - CSRDIR_RIGHT); break;
    // Copied once, so both reads return halves of the same address.
    case CSRR: R.CursorRead = CursorAddr; break;
    default: break;
  }
}

void TWholeController::Parameter(std::uint8_t Code, std::uint32_t Index, std::uint8_t Byte) {
  TWholeRegisters& R = Registers_;
  switch (Code) {
    case SYSTEM_SET:
      switch (Index) {
        case 1: R.Mode = Byte; R.Asleep = false; break;
        // The mask keeps cells at 1 to 8 dots wide, so the shift by 7 - Dx in BlockDot cannot go
        // negative.
        case 2: R.FX = Byte & 7; break;
        case 3: R.FY = Byte & 15; break;
        case 4: R.CR = Byte; break;
        case 6: R.LF = Byte; break;
        case 7: SetLow(R.AP, Byte); break;
        case 8: SetHigh(R.AP, Byte); break;
        default: break;  // P5 (TC/R) has no effect here; past P8 nothing
      }
      break;
    case DISP_OFF:
    case DISP_ON:
      if (Index == 1) R.Attributes = Byte;
      break;
    case SCROLL:
      switch (Index) {
        case 1: SetLow(R.SAD[0], Byte); break;
        case 2: SetHigh(R.SAD[0], Byte); break;
        case 3: R.SL1 = Byte; break;
        case 4: SetLow(R.SAD[1], Byte); break;
        case 5: SetHigh(R.SAD[1], Byte); break;
        case 6: R.SL2 = Byte; break;
        case 7: SetLow(R.SAD[2], Byte); break;
        case 8: SetHigh(R.SAD[2], Byte); break;
        case 9: SetLow(R.SAD[3], Byte); break;
        case 10: SetHigh(R.SAD[3], Byte); break;
        default: break;
      }
      break;
    case CSRFORM:
      if (Index == 1) R.CRX = Byte & 15;
      if (Index == 2) {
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

// The signed move of the cursor as a 16-bit number, to be added modulo 65536. With AP 40, up is
// 65496, and 100 + 65496 wraps to 60, one row back.
std::uint16_t TWholeController::Step() const {
  switch (Registers_.Direction) {
    case 0: return 1;
    case 1: return 0xFFFF;
    case 2: return std::uint16_t(-Registers_.AP);
    default: return Registers_.AP;
  }
}

std::uint8_t TWholeController::ReadData() {
  TWholeRegisters& R = Registers_;
  if (CommandReg == MREAD) {
    const std::uint8_t Byte = Memory_[CursorAddr];
    CursorAddr = std::uint16_t(CursorAddr + Step());
    return Byte;
  }
  if (CommandReg == CSRR) {
    // Low byte first, then high; further reads give 0.
    const std::uint32_t Index = R.ReadIndex++;
    return Index == 0 ? std::uint8_t(R.CursorRead & 0xFF) : Index == 1 ? std::uint8_t(R.CursorRead >> 8) : 0;
  }
  return 0;
}

bool TWholeController::BlockDot(const TBlockLine& Block, int X) const {
  const TWholeRegisters& R = Registers_;
  if (Block.Attribute == AttributeOff) return false;
  const int CellWidth = R.FX + 1;
  const int Column = X / CellWidth, Dx = X % CellWidth;
  if (!Block.Text) {
    const std::uint16_t Address = std::uint16_t(Block.Start + Block.Line * R.AP + Column);
    return Memory_[Address] >> (7 - Dx) & 1;
  }
  const int CellHeight = R.FY + 1;
  const int Dy = Block.Line % CellHeight;
  const std::uint16_t Address = std::uint16_t(Block.Start + Block.Line / CellHeight * R.AP + Column);
  const std::uint8_t Code = Memory_[Address];
  bool Dot = false;
  // Codes 0x80 to 0x9F come from CG RAM even when Mode selects the built-in font.
  if ((R.Mode & 1) || (Code >= 0x80 && Code <= 0x9F)) {
    const int CharacterRows = R.Mode & 4 ? 16 : 8;
    // Cell lines below the character's 8 or 16 rows stay blank.
    if (Dy < CharacterRows) Dot = Memory_[std::uint16_t(R.SAG + Code * CharacterRows + Dy)] >> (7 - Dx) & 1;
  } else {
    Dot = BuiltInFont::Dot(Code, Dx, Dy);
  }
  // The cursor forces dots on over the character and does not invert them. It covers dots 0 to
  // CRX, on rows 0 to CRY as a block or on row CRY alone as an underline.
  if ((R.Attributes & 3) != AttributeOff && Address == CursorAddr && Dx <= R.CRX &&
      (R.BlockCursor ? Dy <= R.CRY : Dy == R.CRY))
    Dot = true;
  return Dot;
}

// Bit L of the result is layer L's dot, before any mixing; outside the glass it is 0.
std::uint8_t TWholeController::Layers(int X, int Y) const {
  const TWholeRegisters& R = Registers_;
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0;
  const int Dot = X + R.HDot;
  const bool ThreeLayers = (R.Overlay & 0x10) != 0;
  const int Block1 = R.Attributes >> 2 & 3, Block24 = R.Attributes >> 4 & 3, Block3 = R.Attributes >> 6 & 3;
  std::uint8_t Bits = 0;
  // Layer 0: block 1, then (two layers) block 3 below it.
  if (Y <= R.SL1) {
    // SL1 is the block's last line, not its length: 239 covers 240 lines. With three layers
    // nothing follows below it.
    if (BlockDot({R.SAD[0], Y, !ThreeLayers && !(R.Overlay & 4), Block1}, Dot)) Bits |= 1;
  } else if (!ThreeLayers) {
    if (BlockDot({R.SAD[2], Y - R.SL1 - 1, !(R.Overlay & 8), Block3}, Dot)) Bits |= 1;
  }
  // Layer 1: block 2, then (two layers) block 4 below it, with block 2's attribute.
  if (Y <= R.SL2) {
    if (BlockDot({R.SAD[1], Y, false, Block24}, Dot)) Bits |= 2;
  } else if (!ThreeLayers) {
    if (BlockDot({R.SAD[3], Y - R.SL2 - 1, false, Block24}, Dot)) Bits |= 2;
  }
  // Layer 2: with three layers, block 3.
  if (ThreeLayers && BlockDot({R.SAD[2], Y, false, Block3}, Dot)) Bits |= 4;
  return Bits;
}

// Returns which layer darkens the dot, as its number plus one, or 0 for none.
int TWholeController::DarkOf(std::uint8_t Bits) const {
  const TWholeRegisters& R = Registers_;
  if (!R.DisplayOn || R.Asleep) return 0;
  const bool L0 = Bits & 1, L1 = Bits & 2, L2 = Bits & 4;
  bool Upper = false;  // layers 0 and 1 combined
  switch (R.Overlay & 3) {
    case 1: Upper = L0 != L1; break;
    case 2: Upper = L0 && L1; break;
    default: Upper = L0 || L1; break;  // OR, priority OR
  }
  // Layer 0 wins where both are on. Under XOR two set dots cancel and layer 2 can show through:
  // bits 7 give 3, bits 3 give 0.
  if (Upper) return L0 ? 1 : 2;
  return L2 ? 3 : 0;
}

// Shown is a mask of layers, bit L for layer L; a masked layer counts as all off.
std::vector<std::uint32_t> TWholeController::Picture(TWholeLook Look, std::uint8_t Shown) const {
  const int W = Width(), H = Height();
  std::vector<std::uint32_t> Out(std::size_t(W) * H);
  const std::uint32_t Green = ToArgb(LcdBackground), Black = ToArgb(clBlack), Grey = ToArgb(GreyOn);
  const bool Showing = Registers_.DisplayOn && !Registers_.Asleep;
  // Keyed: each layer's colour at the bottom-left dot is its see-through colour.
  const std::uint32_t OnWords[3] = {Black, Grey, Black};
  std::uint32_t Keys[3] = {};
  if (Look == TWholeLook::Keyed) {
    const std::uint8_t Corner = Showing ? Layers(0, H - 1) & Shown : 0;
    // If the corner dot is on, the layer's on dots become see-through and its off dots paint green
    // over the layers beneath.
    for (int L = 0; L < 3; ++L) Keys[L] = Corner >> L & 1 ? OnWords[L] : Green;
  }
  for (int Y = 0; Y < H; ++Y) {
    std::uint32_t* Row = Out.data() + std::size_t(Y) * W;
    for (int X = 0; X < W; ++X) {
      const std::uint8_t Bits = Layers(X, Y) & Shown;
      std::uint32_t Word = Green;
      if (Look == TWholeLook::Keyed) {
        // Layer 0 is painted last and ends on top. This look ignores the overlay mode and does not
        // use DarkOf, hence its own test of Showing.
        for (int L = 2; L >= 0; --L) {  // bottom up
          const std::uint32_t Shown = Showing && (Bits >> L & 1) ? OnWords[L] : Green;
          if (Shown != Keys[L]) Word = Shown;
        }
      } else if (const int By = DarkOf(Bits)) {
        // Only layer 1 can be grey, and the Panel look shows it black too.
        Word = Look == TWholeLook::Panel || By != 2 ? Black : Grey;
      }
      Row[X] = Word;
    }
  }
  return Out;
}

std::vector<std::uint32_t> TWholeController::Snapshot(int Scale, bool Grid, TWholeLook Look, std::uint8_t Shown) const {
  const std::vector<std::uint32_t> Composed = Picture(Look, Shown);
  const int W = Width() * Scale, H = Height() * Scale;
  // One word per enlarged dot: a 320 x 240 picture at Scale 2 needs 640 x 480.
  std::vector<std::uint32_t> Out(std::size_t(W) * H);
  Enlarge(Composed.data(), Width(), Scale, Grid, SeamColor(LcdBackground), {0, 0, W, H}, Out.data(), W);
  return Out;
}
