/*
 * Stores a picture as palette indices until a 257th colour arrives, then as full colours, and lays
 * several such pictures over a background into ARGB words. Pixel writes look colours up in the
 * palette first, and the switch to full colours is one-way. Composing reads through row readers,
 * so it works alike on both forms. Change maps travel separately: areas are marked, one map takes
 * over another's marks, and clearing readies it for the next round.
 */
#include "platform/Bitmap.h"

#include <algorithm>

TBitmap::TBitmap(int Width, int Height, TColor Fill)
    : Width_(Width), Height_(Height), Indices_(std::size_t(Width) * Height, std::uint8_t(0)) {
  // Entry 0 must be Fill, because every index starts at 0.
  Palette_[0] = Fill;
  Used_ = 1;
}

// The caller keeps X + Count within the row, as nothing is clipped here. Bits 0xA0 with Count 4
// gives On, Off, On, Off.
bool TBitmap::SetPixelBits(int X, int Y, std::uint8_t Bits, int Count, TColor On, TColor Off) {
  const int OnIndex = Colors_.empty() ? IndexOf(On) : -1;
  const int OffIndex = Colors_.empty() ? IndexOf(Off) : -1;
  // Reached with full colours, or when the palette cannot take both; SetPixel then converts the
  // picture if a colour it writes has no index.
  if (OnIndex < 0 || OffIndex < 0) {
    bool Changed = false;
    for (int I = 0; I < Count; ++I) {
      const TColor Color = Bits & (0x80 >> I) ? On : Off;
      Changed |= Pixel(X + I, Y) != Color;
      SetPixel(X + I, Y, Color);
    }
    return Changed;
  }
  // Written whether or not they differ: a test per pixel would cost more than it saves.
  std::uint8_t* Row = Indices_.data() + std::size_t(Y) * Width_ + X;
  bool Changed = false;
  for (int I = 0; I < Count; ++I) {
    const std::uint8_t Index = std::uint8_t(Bits & (0x80 >> I) ? OnIndex : OffIndex);
    // Comparing indices is enough, since IndexOf never enters a colour twice.
    Changed |= Row[I] != Index;
    Row[I] = Index;
  }
  return Changed;
}

void TBitmap::MakeColorsFull() {
  Colors_.resize(Indices_.size());
  for (std::size_t I = 0; I < Indices_.size(); ++I) Colors_[I] = Palette_[Indices_[I]];
  Indices_ = {};
}

void ComposeStack(const TBitmap* const* Pictures, int Count, TColor Background, TRect Area,
                  std::uint32_t* Out, int OutStride) {
  // At most a handful of layers: keep each one's key, and walk them top down per pixel.
  constexpr int MaxLayers = 8;
  const TBitmap* Layers[MaxLayers];
  TColor Keys[MaxLayers];
  int Used = 0;
  // Filled from the top picture down, so with more than eight non-null ones the lowest are
  // dropped.
  for (int I = Count - 1; I >= 0 && Used < MaxLayers; --I) {
    if (Pictures[I] == nullptr) continue;
    Layers[Used] = Pictures[I];
    Keys[Used] = Pictures[I]->TransparentColor();
    ++Used;
  }
  const std::uint32_t BackgroundArgb = ToArgb(Background);
  for (int Y = Area.Top; Y < Area.Bottom; ++Y) {
    std::uint32_t* Row = Out + std::size_t(Y - Area.Top) * OutStride;
    // This row of each picture that reaches it, and how far it reaches.
    TBitmap::TRowReader Rows[MaxLayers];
    int Widths[MaxLayers];
    for (int L = 0; L < Used; ++L) {
      // Only the far edges are tested, so Area must not start at negative coordinates.
      const bool Reaches = Y < Layers[L]->Height();
      if (Reaches) Rows[L] = Layers[L]->ReadRow(Y);
      Widths[L] = Reaches ? Layers[L]->Width() : 0;
    }
    for (int X = Area.Left; X < Area.Right; ++X) {
      std::uint32_t Shown = BackgroundArgb;
      for (int L = 0; L < Used; ++L) {
        if (X >= Widths[L]) continue;
        const TColor Pixel = Rows[L][X];
        if (Pixel != Keys[L]) {
          Shown = ToArgb(Pixel);
          break;
        }
      }
      Row[X - Area.Left] = Shown;
    }
  }
}

// Rounds up to whole groups: a width of 20 gives (20 + 7) / 8 = 3.
TChangeMap::TChangeMap(int Width, int Height)
    : Width_(std::max(Width, 0)),
      Height_(std::max(Height, 0)),
      Stride_((Width_ + GroupWidth - 1) / GroupWidth),
      Groups_(std::size_t(Stride_) * Height_, 0) {}

void TChangeMap::Mark(const TRect& Area) {
  const int Left = std::max(Area.Left, 0), Right = std::min(Area.Right, Width_);
  const int Top = std::max(Area.Top, 0), Bottom = std::min(Area.Bottom, Height_);
  if (Right <= Left || Bottom <= Top) return;
  // Right is exclusive, hence Right - 1: pixels 5 to 17 exclusive mark groups 0 to 2.
  for (int Y = Top; Y < Bottom; ++Y)
    std::fill_n(Groups_.begin() + std::ptrdiff_t(Y) * Stride_ + Left / GroupWidth,
                (Right - 1) / GroupWidth - Left / GroupWidth + 1, std::uint8_t(1));
  Any_ = true;
}

void TChangeMap::Take(TChangeMap& From) {
  if (!From.Any_) return;
  const int Rows = std::min(Height_, From.Height_), Groups = std::min(Stride_, From.Stride_);
  // Whole rows at a time, with no test per group: a repaint takes every image's map.
  std::uint8_t Taken = 0;
  for (int Y = 0; Y < Rows; ++Y) {
    const std::uint8_t* Source = From.Groups_.data() + std::size_t(Y) * From.Stride_;
    std::uint8_t* Target = Groups_.data() + std::size_t(Y) * Stride_;
    for (int G = 0; G < Groups; ++G) {
      Target[G] |= Source[G];
      Taken |= Source[G];
    }
  }
  if (Taken) Any_ = true;
  // Marks beyond this map's rows or groups are dropped here, not kept for later.
  From.Clear();
}

void TChangeMap::Clear() {
  // Any_ false means every group is already 0, so the fill can be skipped.
  if (!Any_) return;
  std::fill(Groups_.begin(), Groups_.end(), std::uint8_t(0));
  Any_ = false;
}
