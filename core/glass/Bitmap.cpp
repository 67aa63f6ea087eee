/*
 * Stores pictures as two-colour groups of eight pixels, falling back to a colour per pixel, and
 * flattens stacks of them into ARGB words. Whether Colors_ is empty tells which of the two
 * storages holds a picture. A composer first turns each picture's pairs into ready words, then
 * paints rows from them, over a rectangle or over the groups a change map has marked. Composing
 * leaves the marks standing, so whoever keeps the map must clear it, or let another map take it,
 * afterwards.
 */
#include "core/glass/Bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

// Every group starts with 0 bits and pair 0, which has Fill on both sides, so the whole picture
// reads as Fill. The groups in a row round up: 20 pixels take (20 + 7) / 8 = 3.
TBitmap::TBitmap(int Width, int Height, TColor Fill)
    : Width_(Width),
      Height_(Height),
      GroupsPerRow_((Width + GroupWidth - 1) / GroupWidth),
      Groups_(std::size_t(GroupsPerRow_) * Height, TGroup{0, 0}) {
  Pairs_[0] = {Fill, Fill};
  PairsUsed_ = 1;
}

// Tries the last pair, then the used entries in order, then appends. Entries are never replaced,
// because groups refer to them by index. On -1 LastPair_ still names a valid pair, which
// SetWholeGroup reads unchecked.
int TBitmap::PairOf(TColor On, TColor Off) {
  const TPair Wanted{On, Off};
  if (Pairs_[LastPair_] == Wanted) return LastPair_;
  for (int I = 0; I < PairsUsed_; ++I)
    if (Pairs_[I] == Wanted) return LastPair_ = I;
  if (PairsUsed_ == MaxPairs) return -1;
  Pairs_[PairsUsed_] = Wanted;
  return LastPair_ = PairsUsed_++;
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
  if (Colors_.empty()) {
    TGroup& Group = Groups_[GroupIndex(X, Y)];
    const TPair Pair = Pairs_[Group.Pair];
    const std::uint8_t Bit = BitOf(X);
    if (Color == Pair.On) {
      Group.Bits |= Bit;
      return;
    }
    if (Color == Pair.Off) {
      Group.Bits &= std::uint8_t(~Bit);
      return;
    }
    // A third colour: the pixel becomes the On side of a new pair whose Off side is the colour
    // of the rest of the group, if the rest has only one. Pixels past the right edge of a
    // narrower last group do not count.
    const int InGroup = std::min(GroupWidth, Width_ - X / GroupWidth * GroupWidth);
    // The group's real pixels but this one. In a picture 20 wide, X = 17 gives InGroup 4 and Bit
    // 0x40: 0xFF00 >> 4 keeps 0xF0 in its low byte, less 0x40 is 0xB0.
    const std::uint8_t Others = std::uint8_t(0xFF00 >> InGroup & ~Bit);
    const std::uint8_t OthersOn = Group.Bits & Others;
    if (OthersOn == 0 || OthersOn == Others || Pair.On == Pair.Off) {
      const int Index = PairOf(Color, OthersOn ? Pair.On : Pair.Off);
      if (Index >= 0) {
        // The rest becomes 0 bits whichever side it was on: in a group of 0xFF, a third colour at
        // its second pixel leaves Bits 0x40, with the old On colour now the pair's Off.
        Group = {Bit, std::uint8_t(Index)};
        return;
      }
    }
    // The rest holds two colours, or the pair table is full. The store below then serves this
    // pixel too.
    MakeColorsFull();
  }
  Colors_[std::size_t(Y) * Width_ + X] = Color;
}

void TBitmap::SetPixelBitsSlowly(int X, int Y, std::uint8_t Bits, int Count, TColor On, TColor Off) {
  // All of a group, as the controller writes: its bits and its pair are replaced at once,
  // without reading what was there. A narrower last group ends at the right edge; its bits
  // past the edge mean nothing.
  if (Colors_.empty() && X % GroupWidth == 0 && (Count == GroupWidth || X + Count == Width_)) {
    if (const int Index = PairOf(On, Off); Index >= 0) {
      Groups_[GroupIndex(X, Y)] = {Bits, std::uint8_t(Index)};
      return;
    }
  }
  // Part of a group, a full pair table or a picture already in full colours comes here. Each
  // SetPixel tests the storage anew, since one of them may convert the picture midway.
  for (int I = 0; I < Count; ++I) SetPixel(X + I, Y, Bits & (0x80 >> I) ? On : Off);
}

void TBitmap::MakeColorsFull() {
  std::vector<TColor> Colors(std::size_t(Width_) * Height_);
  for (int Y = 0; Y < Height_; ++Y)
    for (int X = 0; X < Width_; ++X) Colors[std::size_t(Y) * Width_ + X] = Pixel(X, Y);
  // Only now, since Pixel reads the groups just as long as Colors_ is empty.
  Colors_ = std::move(Colors);
  Groups_ = {};
}

TRect TBitmap::OpaqueBounds(TShowRule Rule) const {
  const bool Only = Rule.Kind == TShowRule::OnlyColor;
  const TColor Key = Only ? Rule.Color : TransparentColor();
  // One test for both rules: with Only the key colour shows, without it all colours but the key
  // do.
  auto Shows = [&](TColor Color) { return (Color == Key) == Only; };
  // Inside out at first, so that the first Add sets all four sides; if nothing is added it stays
  // empty and the result is a zero rectangle.
  TRect Bounds{Width_, Height_, 0, 0};
  auto Add = [&](int Left, int Y, int Right) {
    Bounds = {std::min(Bounds.Left, Left), std::min(Bounds.Top, Y), std::max(Bounds.Right, Right),
              std::max(Bounds.Bottom, Y + 1)};
  };
  if (!Colors_.empty()) {
    for (int Y = 0; Y < Height_; ++Y)
      for (int X = 0; X < Width_; ++X)
        if (Shows(Colors_[std::size_t(Y) * Width_ + X])) Add(X, Y, X + 1);
  } else {
    for (int Y = 0; Y < Height_; ++Y) {
      for (int X = 0; X < Width_; X += GroupWidth) {
        const unsigned Inside = 0xFF00u >> std::min(GroupWidth, Width_ - X) & 0xFF;
        const TGroup& Group = GroupAt(X, Y);
        const TPair& Pair = Pairs_[Group.Pair];
        const unsigned Opaque =
            ((Shows(Pair.On) ? Group.Bits : 0u) | (Shows(Pair.Off) ? ~unsigned(Group.Bits) : 0u)) & Inside;
        // Only the outermost showing pixels matter: Opaque 0x3C has two zeros at either end, so it
        // adds X + 2 to X + 6.
        if (Opaque) Add(X + std::countl_zero(std::uint8_t(Opaque)), Y, X + 8 - std::countr_zero(Opaque));
      }
    }
  }
  return Bounds.Empty() ? TRect{} : Bounds;
}

TStackComposer::TStackComposer(const TBitmap* const* Pictures, int Count, TColor Background, const TShowRule* Rules)
    : Background_(ToArgb(Background)) {
  std::fill(std::begin(BackgroundRow_), std::end(BackgroundRow_), Background_);
  // From the top down, so that a stack too high loses its bottom pictures. Null pictures take up
  // no layer.
  for (int I = Count - 1; I >= 0 && Used_ < MaxLayers; --I) {
    if (Pictures[I] == nullptr) continue;
    TLayer& Layer = Layers_[Used_++];
    Layer.Picture = Pictures[I];
    Layer.Only = Rules && Rules[I].Kind == TShowRule::OnlyColor;
    Layer.Key = Layer.Only ? Rules[I].Color : Pictures[I]->TransparentColor();
    auto Word = [&](TColor Color) { return (Color == Layer.Key) == Layer.Only ? ToArgb(Color) : 0; };
    // A snapshot of the pairs in use now: a pair added to the picture later would have no words
    // here.
    for (int P = 0; P < Layer.Picture->PairsUsed_; ++P) {
      Layer.Shown[P][0] = Word(Layer.Picture->Pairs_[P].Off);
      Layer.Shown[P][1] = Word(Layer.Picture->Pairs_[P].On);
      Layer.Opaque[P][0] = Layer.Shown[P][0] ? 0xFF : 0;
      Layer.Opaque[P][1] = Layer.Shown[P][1] ? 0xFF : 0;
    }
  }
}

// Area may reach past the pictures to the right and below, where the background stays, but its
// Left and Top must not be negative: they are not clipped.
void TStackComposer::Compose(TRect Area, std::uint32_t* Out, int OutStride) const {
  constexpr int G = TBitmap::GroupWidth;
  for (int Y = Area.Top; Y < Area.Bottom; ++Y) {
    // Bottom up, each layer that shows a pixel covering what lies below.
    std::uint32_t* Row = Out + std::size_t(Y - Area.Top) * OutStride;
    for (int X = 0; X < Area.Right - Area.Left; X += BackgroundWords)
      std::memcpy(Row + X, BackgroundRow_,
                  sizeof(std::uint32_t) * std::min(BackgroundWords, Area.Right - Area.Left - X));
    // Shifted so that a picture's own X indexes it. The first group may begin left of the row; its
    // mask keeps those pixels unwritten.
    std::uint32_t* Shown = Row - Area.Left;
    for (int L = Used_ - 1; L >= 0; --L) {
      const TLayer& Layer = Layers_[L];
      const TBitmap& Picture = *Layer.Picture;
      if (Y >= Picture.Height_) continue;
      const int Right = std::min(Area.Right, Picture.Width_);
      if (Area.Left >= Right) continue;
      if (Picture.Colors_.empty()) {
        const TBitmap::TGroup* Groups = Picture.Groups_.data() + std::size_t(Y) * Picture.GroupsPerRow_;
        const int FirstGroup = Area.Left / G, LastGroup = (Right - 1) / G;
        for (int Index = FirstGroup; Index <= LastGroup; ++Index) {
          // At the ends of the area, only the pixels within it.
          unsigned Inside = 0xFFu;
          // For pixels 3 to 12, group 0 keeps 0xFF >> 3 = 0x1F and group 1 keeps the low byte of
          // 0xFF00 >> 5, 0xF8. An area within one group gets both masks.
          if (Index == FirstGroup) Inside &= 0xFFu >> (Area.Left - Index * G);
          if (Index == LastGroup) Inside &= 0xFF00u >> (Right - Index * G);
          Layer.PaintGroup(Groups[Index], Inside, Shown + Index * G);
        }
      } else {
        const TColor* Colors = Picture.Colors_.data() + std::size_t(Y) * Picture.Width_;
        for (int X = Area.Left; X < Right; ++X) Layer.PaintColor(Colors[X], Shown + X);
      }
    }
  }
}

// Pixels of unmarked groups in Out are left as they were, so Out must still hold the picture
// composed before.
TRect TStackComposer::ComposeMarked(const TChangeMap& Marked, std::uint32_t* Out, int OutStride) const {
  constexpr int G = TBitmap::GroupWidth;
  if (!Marked.Any_) return {};
  TRect Around{Marked.Width_, Marked.Height_, 0, 0};
  // What a layer shows of a row: its groups, or its colours once it keeps those, and how far
  // the row reaches. Worked out once a row, so that a marked group costs only its pixels.
  struct TLayerRow {
    const TLayer* Layer;
    const TBitmap::TGroup* Groups;  // null when the picture keeps colours
    const TColor* Colors;
    int Right;
  };
  for (int Y = 0; Y < Marked.Height_; ++Y) {
    const std::uint64_t* Words = Marked.Words_.data() + std::size_t(Y) * Marked.Stride_;
    bool Any = false;
    for (int W = 0; W < Marked.Stride_ && !Any; ++W) Any = Words[W] != 0;
    if (!Any) continue;
    TLayerRow Rows[MaxLayers];
    int Count = 0;
    for (int L = Used_ - 1; L >= 0; --L) {  // bottom up
      const TBitmap& Picture = *Layers_[L].Picture;
      if (Y >= Picture.Height_) continue;
      const bool Grouped = Picture.Colors_.empty();
      Rows[Count++] = {&Layers_[L], Grouped ? Picture.Groups_.data() + std::size_t(Y) * Picture.GroupsPerRow_ : nullptr,
                       Grouped ? nullptr : Picture.Colors_.data() + std::size_t(Y) * Picture.Width_,
                       std::min(Picture.Width_, Marked.Width_)};
    }
    std::uint32_t* Row = Out + std::size_t(Y) * OutStride;
    for (int W = 0; W < Marked.Stride_; ++W) {
      // Takes the lowest set bit, the leftmost group, and clears it. Bit 3 of word 1 is group 67,
      // pixels 536 to 543.
      for (std::uint64_t Bits = Words[W]; Bits; Bits &= Bits - 1) {
        const int Index = W * TChangeMap::WordBits + std::countr_zero(Bits);
        const int Left = Index * G, Right = std::min(Left + G, Marked.Width_);
        if (Left >= Right) break;
        Around = {std::min(Around.Left, Left), std::min(Around.Top, Y), std::max(Around.Right, Right),
                  std::max(Around.Bottom, Y + 1)};
        std::uint32_t* Pixels = Row + Left;
        // Out still holds the earlier picture, which would remain wherever no layer shows a pixel
        // now.
        for (int I = 0; I < Right - Left; ++I) Pixels[I] = Background_;
        // Bottom up, each layer that shows a pixel covering what lies below.
        for (int L = 0; L < Count; ++L) {
          const TLayerRow& R = Rows[L];
          if (Left >= R.Right) continue;
          const int End = std::min(R.Right, Right);  // inside the layer and the map
          if (R.Groups)
            R.Layer->PaintGroup(R.Groups[Index], 0xFF00u >> (End - Left), Pixels);
          else
            for (int X = Left; X < End; ++X) R.Layer->PaintColor(R.Colors[X], Row + X);
        }
      }
    }
  }
  return Around.Empty() ? TRect{} : Around;
}

// Each initializer uses the ones before it, so the order of the members in the class matters. A
// width of 640 makes 80 groups and 2 words a row; a negative size makes an empty map.
TChangeMap::TChangeMap(int Width, int Height)
    : Width_(std::max(Width, 0)),
      Height_(std::max(Height, 0)),
      Groups_((Width_ + GroupWidth - 1) / GroupWidth),
      Stride_((Groups_ + WordBits - 1) / WordBits),
      Words_(std::size_t(Stride_) * Height_, 0) {}

void TChangeMap::Mark(const TRect& Area) {
  const int Left = std::max(Area.Left, 0), Right = std::min(Area.Right, Width_);
  const int Top = std::max(Area.Top, 0), Bottom = std::min(Area.Bottom, Height_);
  if (Right <= Left || Bottom <= Top) return;
  // Right is exclusive, hence the - 1: pixels 6 to 8 (Right 9) touch groups 0 and 1.
  const int First = Left / GroupWidth, Last = (Right - 1) / GroupWidth;
  for (int Y = Top; Y < Bottom; ++Y)
    for (int G = First; G <= Last; ++G)
      Words_[std::size_t(Y) * Stride_ + G / WordBits] |= std::uint64_t(1) << (G % WordBits);
  Any_ = true;
}

// Marks of From outside this map are dropped, not kept for later, as From is cleared whole.
void TChangeMap::Take(TChangeMap& From) {
  if (!From.Any_) return;
  const int Rows = std::min(Height_, From.Height_), Groups = std::min(Groups_, From.Groups_);
  // Whole words at a time; the last one keeps only the groups that both maps have.
  const int Words = (Groups + WordBits - 1) / WordBits;
  // With 40 common groups the low 40 bits. A multiple of 64 is handled apart: its remainder 0
  // would make an empty mask and lose the last word.
  const std::uint64_t LastMask = Groups % WordBits ? ~(~std::uint64_t(0) << (Groups % WordBits)) : ~std::uint64_t(0);
  std::uint64_t Taken = 0;
  for (int Y = 0; Y < Rows; ++Y) {
    const std::uint64_t* Source = From.Words_.data() + std::size_t(Y) * From.Stride_;
    std::uint64_t* Target = Words_.data() + std::size_t(Y) * Stride_;
    for (int W = 0; W < Words; ++W) {
      const std::uint64_t Bits = W == Words - 1 ? Source[W] & LastMask : Source[W];
      Target[W] |= Bits;
      Taken |= Bits;
    }
  }
  // Only if a mark really came over, so that Empty() stays true when all of them lay outside.
  if (Taken) Any_ = true;
  From.Clear();
}

void TChangeMap::Clear() {
  // Any_ false means that all words are 0, so clearing an unmarked map costs nothing.
  if (!Any_) return;
  std::fill(Words_.begin(), Words_.end(), std::uint64_t(0));
  Any_ = false;
}
