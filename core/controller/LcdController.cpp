/*
 * Enlarges whichever picture the profile's own Picture composes, so both profiles share one path;
 * at Scale 2 a 320 x 240 glass gives 640 x 480 words.
 */
#include "core/controller/LcdController.h"

#include "core/glass/Enlarge.h"

std::vector<std::uint32_t> TLcdController::Snapshot(int Scale, bool Grid, TGlassLook Look, std::uint8_t Shown) const {
  const std::vector<std::uint32_t> Composed = Picture(Look, Shown);
  const int W = Width() * Scale, H = Height() * Scale;
  std::vector<std::uint32_t> Out(std::size_t(W) * H);
  Enlarge(Composed.data(), Width(), Scale, Grid, SeamColor(LcdBackground), {0, 0, W, H}, Out.data(), W);
  return Out;
}
