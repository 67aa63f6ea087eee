// The controller chip: command and data registers, the display-memory cursor, and the
// painting of each memory byte into eight pixels of its layer's surface.
#include "display/Controller.h"

#include <cstdio>

#include "display/Unit2.h"

std::uint8_t CommandReg = 0;
std::uint32_t ParamIndex = 0;
std::uint16_t CursorAddr = 0;
TLcdGlass* Glass = nullptr;
TBusTap BusTap;

namespace {

// Paints memory byte Data at address Address, most significant bit leftmost.
void PaintByte(std::uint16_t Address, std::uint8_t Data) {
  if (Address >= MemoryBytes || Glass == nullptr) return;
  const TBytePlace Place = PlaceOf(Address);
  const TLayerMapRow& Layer = LayerMap[Place.Layer];
  Glass->PaintByte(Layer.Surface, Place.X, Place.Y, Data, Layer.OnColor);
}

}  // namespace

void TForm2::WriteCommand(std::uint8_t Code) {
  if (BusTap.Heard) BusTap.Heard(BusTap.Context, TBusCycle::Command, Code);
  CommandReg = Code;
  ParamIndex = 0;
}

void TForm2::WriteData(std::uint8_t Data) {
  if (BusTap.Heard) BusTap.Heard(BusTap.Context, TBusCycle::Data, Data);
  ++ParamIndex;
  switch (CommandReg) {
    case CSRW:
      if (ParamIndex == 1) CursorAddr = Data;
      else if (ParamIndex == 2) CursorAddr = std::uint16_t(CursorAddr + Data * 256);
      break;
    case MWRITE:
      PaintByte(CursorAddr, Data);
      ++CursorAddr;
      break;
    default:
      break;  // latched and ignored
  }
}

TControllerState SaveController() { return {CommandReg, ParamIndex, CursorAddr}; }

void RestoreController(const TControllerState& State) {
  CommandReg = State.CommandReg;
  ParamIndex = State.ParamIndex;
  CursorAddr = State.CursorAddr;
}

std::string TBusCounters::IgnoredSummary() const {
  if (Ignored == 0) return "ignored commands: none";
  std::string Text = "ignored commands: " + std::to_string(Ignored) + " (";
  const char* Separator = "";
  for (int Code = 0; Code < 256; ++Code) {
    if (IgnoredByCode[Code] == 0) continue;
    char Entry[48];
    std::snprintf(Entry, sizeof Entry, "%sC %02X x%llu", Separator, Code,
                  static_cast<unsigned long long>(IgnoredByCode[Code]));
    Text += Entry;
    Separator = ", ";
  }
  return Text + ")";
}
