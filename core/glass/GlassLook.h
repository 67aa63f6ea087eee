// How the glass shows its three layers, for the pictures composed from them.
#pragma once

#include <cstdint>

#include "core/glass/Bitmap.h"
#include "core/glass/Lcd.h"

// Window: as the program's window draws its image controls, each see-through in the colour of
// its bottom-left pixel (0, 239), which the program's screen never turns on. Panel: as a real
// LCD shows them, an on pixel opaque in its layer's colour and every other pixel (off, or
// never written) see-through; the topmost on pixel wins. The program's own screen looks the
// same either way.
enum class TGlassLook : std::uint8_t { Window, Panel };

// The layer that a surface shows.
constexpr std::uint8_t LayerOf(TLayerSurface Which) {
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer)
    if (LayerMap[Layer].Surface == Which) return Layer;
  return 0;
}

// Which pixels of a surface's picture show, by Look.
constexpr TShowRule ShowRuleOf(TLayerSurface Which, TGlassLook Look) {
  if (Look == TGlassLook::Window) return {};
  return {TShowRule::OnlyColor, LayerMap[LayerOf(Which)].OnColor};
}
