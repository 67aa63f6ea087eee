// A composed glass enlarged for a close look: every pixel as a Zoom x Zoom square, sharp, and
// optionally thin seams between the pixels. The window's panel, the viewer and quorvane-snap
// all enlarge with this.
#pragma once

#include <cstdint>

#include "core/glass/Bitmap.h"

// The seams: the glass's colour, a shade darker.
constexpr std::uint32_t SeamColor(TColor Glass) {
  return ToArgb(RGB(std::uint8_t(GetRValue(Glass) * 7 / 8), std::uint8_t(GetGValue(Glass) * 7 / 8),
                    std::uint8_t(GetBValue(Glass) * 7 / 8)));
}

// Writes the part Area of the enlarged picture (in its own pixels, which must lie inside it)
// to Out, row by row, OutStride words apart. Source is the picture at 1:1, SourceStride words a
// row. With Grid, the first row and the first column of every enlarged pixel but those at the
// picture's top and left edge are Seam.
void Enlarge(const std::uint32_t* Source, int SourceStride, int Zoom, bool Grid, std::uint32_t Seam, TRect Area,
             std::uint32_t* Out, int OutStride);
