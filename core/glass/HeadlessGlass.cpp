/*
 * Builds the enlarged picture in two passes: Compose stacks the layers at glass size, then Enlarge
 * scales that buffer into a second one.
 */
#include "core/glass/HeadlessGlass.h"

#include "core/glass/Enlarge.h"

std::vector<std::uint32_t> THeadlessGlass::Snapshot(int Scale, bool Grid, bool Image1Shown, TGlassLook Look) const {
  std::vector<std::uint32_t> Composed(std::size_t(LcdWidth) * LcdHeight);
  Compose(Composed.data(), Image1Shown, Look);
  // Scale counts once per axis: 2 gives 640 x 480 words.
  std::vector<std::uint32_t> Picture(Composed.size() * std::size_t(Scale) * std::size_t(Scale));
  Enlarge(Composed.data(), LcdWidth, Scale, Grid, SeamColor(Background), {0, 0, LcdWidth * Scale, LcdHeight * Scale},
          Picture.data(), LcdWidth * Scale);
  return Picture;
}
