/*
 * Turns command codes, data bytes and a controller's state into short English phrases.
 * ParameterText checks the byte against the command table, then words it by command, handing
 * display attributes and overlay bytes to AttributesText and OverlayText. SetupText and PlaceText
 * ask a live controller instead and share the mix names with OverlayText. Nothing is kept between
 * calls.
 */
#include "core/controller/CommandNames.h"

#include "core/text/Text.h"

namespace {

// Indexed by a two-bit field, so each table needs all four entries; the two differ in the last
// one.
constexpr const char* BlockAttributes[] = {"off", "on", "flashing 2 Hz", "flashing 16 Hz"};
constexpr const char* CursorAttributes[] = {"off", "on", "flashing 2 Hz", "flashing 1 Hz"};
constexpr const char* Mixes[] = {"OR", "XOR", "AND", "priority OR"};

}  // namespace

std::string CommandName(std::uint8_t Code) {
  const TCommand* Command = FindCommand(Code);
  return Command != nullptr ? std::string(Command->Name) : "command " + Hex(Code);
}

std::string AttributesText(std::uint8_t A) {
  // Shifts bind tighter than the mask: 0x54 gives cursor 0, block 1 1, blocks 2 and 4 1, block 3
  // 1, so off, on, on, on.
  return std::string("cursor ") + CursorAttributes[A & 3] + ", block 1 " + BlockAttributes[A >> 2 & 3] +
         ", blocks 2 and 4 " + BlockAttributes[A >> 4 & 3] + ", block 3 " + BlockAttributes[A >> 6 & 3];
}

std::string OverlayText(std::uint8_t B) {
  const char* Mix = Mixes[B & 3];
  // With bit 4 set the text or graphics bits are not looked at: 0x1C reads "three layers,
  // graphics, OR".
  if (B & 0x10) return std::string("three layers, graphics, ") + Mix;
  auto Kind = [&](int Bit) { return B & Bit ? "graphics" : "text"; };
  return std::string("two layers, block 1 ") + Kind(0x04) + ", block 3 " + Kind(0x08) + ", " + Mix;
}

std::string ParameterText(std::uint8_t Code, std::uint32_t Index, std::uint8_t B, std::uint16_t Pitch) {
  const TCommand* Command = FindCommand(Code);
  // Index counts from 1, so this also guards the lookup at Index - 1. MWRITE has no parameters and
  // always ends here.
  if (Command == nullptr || Index < 1 || Index > Command->ParameterCount()) return "";
  // The parameter's name, and a space before what it holds.
  const std::string Name = std::string(Command->Parameters[Index - 1]) + " ";
  switch (Code) {
    case SYSTEM_SET:
      switch (Index) {
        case 1:
          return Name + Hex(B) + ": " + (B & 1 ? "CG RAM for every code" : "built-in generator") +
                 ", CG RAM characters " + (B & 4 ? "16" : "8") + " rows";
        case 2:
          return Name + std::to_string(B & 7) + " (" + Plural((B & 7) + 1, "dot", "dots") + " wide)";
        case 3:
          return Name + std::to_string(B & 15) + " (" + Plural((B & 15) + 1, "line", "lines") + " high)";
        case 4:
          // The sum is made as an int, so 255 gives 256 rather than wrapping to 0.
          return Name + std::to_string(B) + " (" + Plural(B + 1, "byte", "bytes") + " a line)";
        case 5:
          return Name + Hex(B) + ", no effect";
        case 6:
          return Name + std::to_string(B) + " (" + Plural(B + 1, "line", "lines") + ")";
        case 7:
          return Name + Hex(B);
        default:
          // Only index 8 gets here, the check above having stopped larger ones. The whole pitch is
          // told with its high byte, not with the low byte before it.
          return Name + Hex(B) + " (AP " + std::to_string(Pitch) + ")";
      }
    case DISP_OFF:
    case DISP_ON:
      return AttributesText(B);
    case SCROLL:
      // SL1 and SL2 are line numbers, told in decimal; the others are halves of addresses, told in
      // hex.
      return Name + (Name.starts_with("SL") ? std::to_string(B) : Hex(B));
    case CSRFORM:
      if (Index == 1) return Name + std::to_string(B & 15) + " (" + Plural((B & 15) + 1, "dot", "dots") + " wide)";
      return Name + std::to_string(B & 15) + ", " + (B & 0x80 ? "block" : "underline");
    case HDOT_SCR:
      return Name + std::to_string(B & 7);
    case OVLAY:
      return OverlayText(B);
    default:
      return Name + Hex(B);  // CGRAM ADR and CSRW: an address's low and high byte
  }
}

std::string SetupText(const TLcdController& Chip) {
  const TWholeRegisters& R = Chip.Registers();
  if (R.Asleep) return "asleep";
  std::string S = std::to_string(Chip.Width()) + " x " + std::to_string(Chip.Height()) + ", ";
  if (R.Overlay & 0x10) {
    S += "3 layers graphics";
  } else {
    const bool Text1 = !(R.Overlay & 4), Text3 = !(R.Overlay & 8);
    S += "2 layers: ";
    // One kind is named when both blocks agree or block 1 reaches the last line: on 240 lines, SL1
    // = 239 hides a differing block 3, while SL1 = 119 gives "text / graphics".
    S += Text1 == Text3 || R.SL1 >= Chip.Height() - 1
             ? (Text1 ? "text" : "graphics")
             : std::string(Text1 ? "text" : "graphics") + " / " + (Text3 ? "text" : "graphics");
    S += " + graphics";
  }
  return S + ", " + Mixes[R.Overlay & 3] + ", display " + (R.DisplayOn ? "on" : "off");
}

std::string PlaceText(const TLcdController& Chip, std::uint16_t Address) {
  const std::optional<TAddressPlace> P = Chip.AddressPlace(Address);
  if (!P) return "";
  if (P->Text)
    return "layer " + std::to_string(P->Layer) + " text, column " + std::to_string(P->Column) + ", row " +
           std::to_string(P->Row);
  // The range includes its last dot, hence the - 1: X 8 and Width 8 read "x 8-15".
  return "layer " + std::to_string(P->Layer) + ", x " + std::to_string(P->X) + "-" +
         std::to_string(P->X + P->Width - 1) + ", y " + std::to_string(P->Y);
}
