// The text renderer: proportional text from a fixed-cell bitmap font whose glyph bits run
// least significant bit first, row by row, each glyph W x H bits from code 0 on.
#include "display/Unit2.h"

std::uint8_t FontData[FontDataSize];

namespace {

constexpr std::uint16_t SpaceAdvance = 3;  // a space is never read from the font

// Bit Index of the glyph stream that starts at byte Start; bits beyond FontData read as clear.
bool StreamBit(std::size_t Start, std::uint32_t Index) {
  const std::size_t Byte = Start + Index / 8;
  return Byte < FontDataSize && (FontData[Byte] >> (Index % 8)) & 1;
}

}  // namespace

std::uint16_t TForm2::PutText(std::uint16_t X, std::uint16_t Y, std::string_view Text, std::uint8_t Layer,
                              std::uint8_t Value, bool MeasureOnly) {
  const std::uint8_t N = FontData[FontNameLengthAt];
  const std::uint8_t H = FontData[FontNameLengthAt + 1 + N];
  const std::uint8_t W = FontData[FontNameLengthAt + 2 + N];
  const std::size_t Stream = FontNameLengthAt + 4 + N;
  const std::uint32_t GlyphBits = std::uint32_t(W) * H;

  std::uint16_t Pen = X;
  bool Plotted = false;
  std::uint16_t LastX = 0, LastY = 0;
  for (const char Ch : Text) {
    const std::uint8_t Code = std::uint8_t(Ch);
    if (Code == ' ') {
      Pen += SpaceAdvance;
      continue;
    }
    std::uint16_t InkWidth = 0;
    std::uint32_t Bit = Code * GlyphBits;
    for (std::uint16_t Row = 0; Row < H; ++Row) {
      for (std::uint16_t Col = 0; Col < W; ++Col, ++Bit) {
        if (!StreamBit(Stream, Bit)) continue;
        if (Col > InkWidth) InkWidth = Col;
        if (MeasureOnly) continue;
        LastX = std::uint16_t(Pen + Col);
        LastY = std::uint16_t(Y + Row);
        PutPixel(LastX, LastY, Layer, Value, false);
        Plotted = true;
      }
    }
    Pen += InkWidth + 2;
  }
  if (Plotted) PutPixel(LastX, LastY, Layer, Value, true);
  return std::uint16_t(Pen - X);
}
