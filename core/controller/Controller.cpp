/*
 * Resets, saves and restores the fixed-map controller, and answers from its display memory where
 * dots come from and what the glass looks like. Reset and Load change memory without painting the
 * attached glass, so the caller must repaint it. Write notes are restored only if StampWrites was
 * given a clock before Load.
 */
#include "core/controller/Controller.h"

#include <algorithm>

#include "core/glass/HeadlessGlass.h"

void TController::Reset() {
  SetState({});
  Memory_.fill(0);
  Stamps_.Forget();
}

// Starting again with a clock clears earlier notes; a null clock drops them.
void TController::StampWrites(const std::uint64_t* Clock) { Stamps_.Start(Clock); }

void TController::Save(TLcdState& State) const {
  State.Decoder = this->State();
  State.Registers = {};
  State.Memory.assign(Memory_.begin(), Memory_.end());
  Stamps_.SaveTo(State.WrittenBy);
}

void TController::Load(const TLcdState& State) {
  SetState(State.Decoder);
  // Cleared first because the saved memory may be shorter; a longer one is cut at MemoryBytes.
  Memory_.fill(0);
  std::copy_n(State.Memory.begin(), std::min<std::size_t>(State.Memory.size(), MemoryBytes), Memory_.begin());
  Stamps_.LoadFrom(State.WrittenBy);
}

int TController::DotSources(int X, int Y, TDotSource Out[3]) const {
  if (X < 0 || Y < 0 || X >= LcdWidth || Y >= LcdHeight) return 0;
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer) {
    const auto Address = std::uint16_t(AddressOf(Layer, std::uint16_t(X), std::uint16_t(Y)));
    TDotSource& S = Out[Layer];
    S = {};
    S.Layer = Layer;
    S.Address = Address;
    // Bit 7 is the leftmost dot: X = 10 is the third dot of its byte, bit 5.
    S.Bit = 7 - X % 8;
    S.On = Memory_[Address] >> S.Bit & 1;
  }
  return LayerCount;
}

std::optional<TAddressPlace> TController::AddressPlace(std::uint16_t Address) const {
  if (Address >= MemoryBytes) return std::nullopt;
  const TBytePlace P = BytePlaceOf(Address);
  TAddressPlace Place;
  Place.Layer = P.Layer;
  Place.X = P.X;
  Place.Width = 8;
  Place.Y = P.Y;
  return Place;
}

void TController::PaintGlass(TGlassLook Look, TLcdGlass& Glass, std::uint8_t Shown) const {
  for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address) {
    // Stamp 0 means never written, so a byte written as 0 is still painted.
    if (Stamps_.Noting() && Stamps_.Of(Address) == 0) continue;
    const TBytePlace Place = BytePlaceOf(Address);
    // Bit N of Shown stands for layer N: 3 leaves out layer 2.
    if (!(Shown >> Place.Layer & 1)) continue;
    const TLayerMapRow& Layer = LayerMap[Place.Layer];
    Glass.PaintByte(Layer.Surface, Place.X, Place.Y, Memory_[Address],
                    Look == TGlassLook::Panel ? clBlack : Layer.OnColor);
  }
}

std::vector<std::uint32_t> TController::Picture(TGlassLook Look, std::uint8_t Shown) const {
  THeadlessGlass Glass;
  PaintGlass(Look, Glass, Shown);
  std::vector<std::uint32_t> Out(std::size_t(LcdWidth) * LcdHeight);
  Glass.Compose(Out.data(), true, Look);
  return Out;
}
