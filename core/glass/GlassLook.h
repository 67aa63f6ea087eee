// How a glass looks in a picture: one look for the glass, both controllers, the window, the
// tools, the viewer and the library.
#pragma once

#include <cstdint>

#include "core/glass/Bitmap.h"
#include "core/glass/Lcd.h"

enum class TGlassLook : std::uint8_t {
  // As a real LCD shows its layers: an on dot opaque in its layer's colour (black, grey for
  // layer 1), every other dot (off, or never written) see-through; the topmost on dot wins.
  Layers,
  // The monochrome panel: every dark dot black, the rest the glass's green.
  Panel,
  // As the program's window draws its image controls: each layer see-through in the colour of
  // its bottom-left dot (0, height - 1), which the program's screen never turns on; a layer's
  // dot black (grey for layer 1) or green. The program's own screen looks the same as Layers.
  Keyed,
};

// The layer that a surface shows.
constexpr std::uint8_t LayerOf(TLayerSurface Which) {
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer)
    if (LayerMap[Layer].Surface == Which) return Layer;
  return 0;
}

// Which pixels of a surface's picture show, by Look: a controller paints its glass for Look
// (TLcdController::PaintGlass) so that its surfaces stacked by these rules give its picture.
constexpr TShowRule ShowRuleOf(TLayerSurface Which, TGlassLook Look) {
  if (Look == TGlassLook::Keyed) return {};
  if (Look == TGlassLook::Panel) return {TShowRule::OnlyColor, clBlack};
  return {TShowRule::OnlyColor, LayerMap[LayerOf(Which)].OnColor};
}
