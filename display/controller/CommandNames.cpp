/*
 * Turns the controller's command codes, parameter bytes, registers and memory addresses into short
 * English texts. The wording sits in fixed tables, reached by a search for the code or by a small
 * field cut out of a byte. ParameterText explains one data byte at a time and passes attribute and
 * overlay bytes on to their own functions, while SetupText and PlaceText ask a TWholeController
 * for its present state. The controller is only read here. An empty string from ParameterText or
 * PlaceText means there is nothing to say.
 */
#include "display/controller/CommandNames.h"

#include <cstdio>

namespace {

struct TCommandRow {
  std::uint8_t Code;
  const char* Name;
};
// The names of the command table.
constexpr TCommandRow Commands[] = {
    {SYSTEM_SET, "SYSTEM SET"}, {SLEEP_IN, "SLEEP IN"},     {DISP_OFF, "DISP OFF"},      {DISP_ON, "DISP ON"},
    {SCROLL, "SCROLL"},         {CSRFORM, "CSRFORM"},       {CGRAM_ADR, "CGRAM ADR"},    {0x4C, "CSRDIR right"},
    {0x4D, "CSRDIR left"},      {0x4E, "CSRDIR up"},        {0x4F, "CSRDIR down"},       {HDOT_SCR, "HDOT SCR"},
    {OVLAY, "OVLAY"},           {CSRW, "CSRW"},             {CSRR, "CSRR"},              {MWRITE, "MWRITE"},
    {MREAD, "MREAD"},
};
// Indexed by a two-bit attribute field, so the order must follow the field's values 0 to 3.
constexpr const char* BlockAttributes[] = {"off", "on", "flashing 2 Hz", "flashing 16 Hz"};
constexpr const char* CursorAttributes[] = {"off", "on", "flashing 2 Hz", "flashing 1 Hz"};
constexpr const char* Mixes[] = {"OR", "XOR", "AND", "priority OR"};
constexpr const char* ScrollParameters[] = {"SAD1 low", "SAD1 high", "SL1",       "SAD2 low",  "SAD2 high",
                                            "SL2",      "SAD3 low",  "SAD3 high", "SAD4 low",  "SAD4 high"};

std::string Hex(std::uint8_t Byte) {
  // Two digits and the closing zero need three chars, as a byte prints at most as FF.
  char Text[4];
  std::snprintf(Text, sizeof Text, "%02X", Byte);
  return Text;
}

// "1 dot", "8 dots".
std::string Count(int N, const char* One, const char* Many) { return std::to_string(N) + " " + (N == 1 ? One : Many); }

}  // namespace

std::string CommandName(std::uint8_t Code) {
  for (const TCommandRow& Row : Commands)
    if (Row.Code == Code) return Row.Name;
  return "command " + Hex(Code);
}

// Searches the table CommandName uses, so it is false exactly for the codes that get the "command
// XX" fallback there.
bool IsNamedCommand(std::uint8_t Code) {
  for (const TCommandRow& Row : Commands)
    if (Row.Code == Code) return true;
  return false;
}

std::string AttributesText(std::uint8_t A) {
  // Shifts bind tighter than &, so each term is one two-bit field, lowest pair first: 0x54 gives
  // cursor 0 (off) and 1 (on) for the three block fields.
  return std::string("cursor ") + CursorAttributes[A & 3] + ", block 1 " + BlockAttributes[A >> 2 & 3] +
         ", blocks 2 and 4 " + BlockAttributes[A >> 4 & 3] + ", block 3 " + BlockAttributes[A >> 6 & 3];
}

std::string OverlayText(std::uint8_t B) {
  const char* Mix = Mixes[B & 3];
  // With three layers bits 0x04 and 0x08 are not consulted: 0x1C gives "three layers, graphics,
  // OR".
  if (B & 0x10) return std::string("three layers, graphics, ") + Mix;
  auto Kind = [&](int Bit) { return B & Bit ? "graphics" : "text"; };
  return std::string("two layers, block 1 ") + Kind(0x04) + ", block 3 " + Kind(0x08) + ", " + Mix;
}

// Index counts the command's data bytes from 1. Pitch matters only for the eighth SYSTEM_SET byte,
// where the whole AP is printed beside its high byte.
std::string ParameterText(std::uint8_t Code, std::uint32_t Index, std::uint8_t B, std::uint16_t Pitch) {
  switch (Code) {
    case SYSTEM_SET:
      switch (Index) {
        case 1:
          return "P1 " + Hex(B) + ": " + (B & 1 ? "CG RAM for every code" : "built-in generator") +
                 ", CG RAM characters " + (B & 4 ? "16" : "8") + " rows";
        // The field holds the size less one, as do FY, C/R, L/F and CRX below: 0x87 gives "FX 7 (8
        // dots wide)".
        case 2: return "FX " + std::to_string(B & 7) + " (" + Count((B & 7) + 1, "dot", "dots") + " wide)";
        case 3: return "FY " + std::to_string(B & 15) + " (" + Count((B & 15) + 1, "line", "lines") + " high)";
        case 4: return "C/R " + std::to_string(B) + " (" + Count(B + 1, "byte", "bytes") + " a line)";
        case 5: return "P5 " + Hex(B) + ", no effect";
        case 6: return "L/F " + std::to_string(B) + " (" + Count(B + 1, "line", "lines") + ")";
        case 7: return "AP low " + Hex(B);
        case 8: return "AP high " + Hex(B) + " (AP " + std::to_string(Pitch) + ")";
        default: return "";
      }
    case DISP_OFF:
    case DISP_ON: return Index == 1 ? AttributesText(B) : "";
    case SCROLL: {
      if (Index < 1 || Index > 10) return "";
      const std::string What = ScrollParameters[Index - 1];
      // Line counts read best in decimal, address halves in hexadecimal: 0xF0 shows as "SL1 240"
      // but as "SAD1 low F0".
      return What + " " + (What.starts_with("SL") ? std::to_string(B) : Hex(B));
    }
    case CSRFORM:
      if (Index == 1) return "CRX " + std::to_string(B & 15) + " (" + Count((B & 15) + 1, "dot", "dots") + " wide)";
      if (Index == 2) return "CRY " + std::to_string(B & 15) + ", " + (B & 0x80 ? "block" : "underline");
      return "";
    case CGRAM_ADR: return Index <= 2 ? std::string("SAG ") + (Index == 1 ? "low " : "high ") + Hex(B) : "";
    case HDOT_SCR: return Index == 1 ? "D " + std::to_string(B & 7) : "";
    case OVLAY: return Index == 1 ? OverlayText(B) : "";
    case CSRW:
      if (Index == 1) return "cursor low " + Hex(B);
      if (Index == 2) return "cursor high " + Hex(B);
      return "";
    default: return "";
  }
}

std::string SetupText(const TWholeController& Chip) {
  const TWholeRegisters& R = Chip.Registers();
  if (R.Asleep) return "asleep";
  std::string S = std::to_string(Chip.Width()) + " x " + std::to_string(Chip.Height()) + ", ";
  if (R.Overlay & 0x10) {
    S += "3 layers graphics";
  } else {
    // A set bit means graphics, so the text flags are the bits inverted.
    const bool Text1 = !(R.Overlay & 4), Text3 = !(R.Overlay & 8);
    S += "2 layers: ";
    // Block 1 runs through line SL1, so from Height() - 1 on it fills the glass and block 3 never
    // shows. Then, or when both blocks are of one kind, a single word is enough.
    S += Text1 == Text3 || R.SL1 >= Chip.Height() - 1 ? (Text1 ? "text" : "graphics")
                                                      : std::string(Text1 ? "text" : "graphics") + " / " + (Text3 ? "text" : "graphics");
    S += " + graphics";
  }
  return S + ", " + Mixes[R.Overlay & 3] + ", display " + (R.DisplayOn ? "on" : "off");
}

std::string PlaceText(const TWholeController& Chip, std::uint16_t Address) {
  const std::optional<TAddressPlace> P = Chip.PlaceOf(Address);
  if (!P) return "";
  if (P->Text)
    return "layer " + std::to_string(P->Layer) + " text, column " + std::to_string(P->Column) + ", row " +
           std::to_string(P->Row);
  // The range includes its last dot: X 8 with Width 8 reads "x 8-15".
  return "layer " + std::to_string(P->Layer) + ", x " + std::to_string(P->X) + "-" + std::to_string(P->X + P->Width - 1) +
         ", y " + std::to_string(P->Y);
}
