/*
 * Enlarges by walking the output's pixels and dividing each position by Zoom, which must be at
 * least 1, to find its source pixel.
 */
#include "core/glass/Enlarge.h"

#include <algorithm>

void Enlarge(const std::uint32_t* Source, int SourceStride, int Zoom, bool Grid, std::uint32_t Seam, TRect Area,
             std::uint32_t* Out, int OutStride) {
  for (int Y = Area.Top; Y < Area.Bottom; ++Y) {
    std::uint32_t* Row = Out + std::size_t(Y - Area.Top) * OutStride - Area.Left;
    if (Grid && Y > 0 && Y % Zoom == 0) {
      std::fill(Row + Area.Left, Row + Area.Right, Seam);
      continue;
    }
    const std::uint32_t* From = Source + std::size_t(Y / Zoom) * SourceStride;
    // With Zoom 4 and Grid, X 4 is seam and X 5 to 7 show source pixel 1.
    for (int X = Area.Left; X < Area.Right; ++X) Row[X] = Grid && X > 0 && X % Zoom == 0 ? Seam : From[X / Zoom];
  }
}
