// The controller chip: command and data registers, the display-memory cursor, and the
// painting of each memory byte into eight pixels of its layer's surface.
#include "display/Unit2.h"

std::uint8_t CommandReg = 0;
std::uint32_t ParamIndex = 0;
std::uint16_t CursorAddr = 0;
TLcdGlass* Glass = nullptr;
TBusTap BusTap;

namespace {

// The fixed memory map: which surface shows a layer and in which colour its on pixels appear.
struct TLayerMapRow {
  TLayerSurface Surface;
  TColor OnColor;
};
constexpr TLayerMapRow LayerMap[LayerCount] = {
    {TLayerSurface::Image3, clBlack},  // layer 0, addresses 0 to 9599: trace and captions
    {TLayerSurface::Image2, GreyOn},   // layer 1, 9600 to 19199: graticule
    {TLayerSurface::Image1, clBlack},  // layer 2, 19200 to 28799: blinking caption
};

// Paints memory byte Data at address Address, most significant bit leftmost.
void PaintByte(std::uint16_t Address, std::uint8_t Data) {
  if (Address >= MemoryBytes || Glass == nullptr) return;
  const TLayerMapRow& Layer = LayerMap[Address / LayerBytes];
  const std::uint16_t Offset = Address % LayerBytes;
  const std::uint16_t Row = Offset / BytesPerRow;
  const std::uint16_t Column = (Offset % BytesPerRow) * 8;
  Glass->PaintByte(Layer.Surface, Column, Row, Data, Layer.OnColor);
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
