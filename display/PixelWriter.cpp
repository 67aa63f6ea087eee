// The pixel writer: keeps the driver's copy of display memory and turns pixel changes into
// few bus transfers, holding a changed byte back while more pixels land in it and sending
// consecutive bytes without placing the controller's cursor again.
#include "display/Unit2.h"

std::uint8_t FrameBuffer[MemoryBytes];
std::uint16_t CurAddr = 0;
std::uint16_t PendAddr = 0;
bool FirstWrite = false;

namespace {

void SendByte(std::uint16_t Address) { TForm2::WriteData(FrameBuffer[Address]); }

void SendCursor(std::uint16_t Address) {
  TForm2::WriteCommand(CSRW);
  TForm2::WriteData(Address & 0xFF);
  TForm2::WriteData(Address >> 8);
  TForm2::WriteCommand(MWRITE);
}

}  // namespace

void TForm2::InitDriver() {
  FirstWrite = true;
  CurAddr = 0;
  PendAddr = 0;
}

// Flattened: the controller's bus routines are made inline here, as they are many and small.
[[gnu::flatten]] void TForm2::PutPixel(std::uint16_t X, std::uint16_t Y, std::uint8_t Layer, std::uint8_t Value,
                                       bool Flush) {
  if (Value > 1) return;
  const std::uint16_t Address = std::uint16_t(AddressOf(Layer, X, Y));  // 16-bit, as the driver's arithmetic wraps
  if (Address >= MemoryBytes) return;                                   // outside display memory: ignored
  CurAddr = Address;
  const std::uint8_t Mask = 0x80 >> (X % 8);
  FrameBuffer[CurAddr] = std::uint8_t((FrameBuffer[CurAddr] & ~Mask) | (Value * Mask));

  if (FirstWrite) {
    FirstWrite = false;
    SendCursor(CurAddr);
    PendAddr = CurAddr;
    return;
  }
  if (!Flush && CurAddr == PendAddr) return;
  if (!Flush && CurAddr == PendAddr + 1) {
    SendByte(PendAddr);  // the controller's cursor moves on to CurAddr by itself
    PendAddr = CurAddr;
    return;
  }
  const std::uint16_t PendingOnEntry = PendAddr;
  if (PendAddr != NoPendingByte) SendByte(PendAddr);
  SendCursor(CurAddr);
  if (Flush && CurAddr != PendingOnEntry) {
    SendByte(CurAddr);
    PendAddr = NoPendingByte;
  } else {
    PendAddr = CurAddr;  // with Flush on: the pending byte itself, sent and placed on again
  }
}

void TForm2::ClearLayer(std::uint8_t Layer) {
  for (std::uint16_t Y = 0; Y < LcdHeight; ++Y)
    for (std::uint16_t X = 0; X < LcdWidth; ++X) PutPixel(X, Y, Layer, 0, false);
  PutPixel(LcdWidth - 1, LcdHeight - 1, Layer, 0, true);
}
