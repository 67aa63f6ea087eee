// A picture held in memory, and the rule by which stacked pictures show through each other.
// Free of any windowing code: the window and the headless tools compose the glass alike.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/glass/Graphics.h"

// A rectangle of whole pixels, Right and Bottom exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// Which pixels of a picture show when it is stacked over others: all but those of its
// see-through colour, the colour of its bottom-left pixel, as the window system draws a
// transparent picture (BottomLeftKey); or only the pixels of one colour, as the on pixels of an
// LCD layer show over the layers below it (OnlyColor).
struct TShowRule {
  enum TKind : std::uint8_t { BottomLeftKey, OnlyColor };
  TKind Kind = BottomLeftKey;
  TColor Color = 0;  // OnlyColor: the colour that shows
  bool operator==(const TShowRule&) const = default;
};

// Kept as a monochrome controller paints: in groups of eight pixels along a row, each group a
// byte of bits and the index of a pair of colours, one for its 1 bits and one for its 0 bits,
// row by row. A layer of the glass takes 19200 bytes, so a frame's scattered writes and the
// composing of rows stay in the cache. A picture whose group comes to hold three colours, or
// that meets more pairs than its table holds, keeps a full colour per pixel from then on.
class TBitmap {
 public:
  TBitmap(int Width, int Height, TColor Fill);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  TColor Pixel(int X, int Y) const {
    if (!Colors_.empty()) return Colors_[std::size_t(Y) * Width_ + X];
    const TGroup& G = GroupAt(X, Y);
    return G.Bits & BitOf(X) ? Pairs_[G.Pair].On : Pairs_[G.Pair].Off;
  }
  void SetPixel(int X, int Y, TColor Color);
  // Sets the Count (at most 8) pixels from (X, Y) rightwards from the high bits of Bits: On
  // where a bit is 1, Off where it is 0. A whole group in the colours of the group painted
  // last, as a controller paints byte after byte, is one store.
  void SetPixelBits(int X, int Y, std::uint8_t Bits, int Count, TColor On, TColor Off) {
    if (Count == GroupWidth && SetWholeGroup(X, Y, Bits, On, Off)) return;
    SetPixelBitsSlowly(X, Y, Bits, Count, On, Off);
  }
  // The store of SetPixelBits when it is one: the eight pixels from (X, Y) of a whole group
  // inside the picture, in the colours of the group painted last. False, and nothing done,
  // otherwise.
  bool SetWholeGroup(int X, int Y, std::uint8_t Bits, TColor On, TColor Off) {
    if (!Colors_.empty() || X % GroupWidth != 0 || X + GroupWidth > Width_ || Y >= Height_ ||
        !(Pairs_[LastPair_] == TPair{On, Off}))
      return false;
    Groups_[GroupIndex(X, Y)] = {Bits, std::uint8_t(LastPair_)};
    return true;
  }
  // The colour that is see-through when the picture is drawn transparently: its bottom-left pixel.
  TColor TransparentColor() const { return Pixel(0, Height_ - 1); }
  // The smallest rectangle outside which no pixel shows by Rule; empty if none does.
  TRect OpaqueBounds(TShowRule Rule = {}) const;

 private:
  friend class TStackComposer;
  struct TGroup {
    std::uint8_t Bits;  // 1: the pair's On colour, most significant bit leftmost
    std::uint8_t Pair;  // into Pairs_
  };
  struct TPair {
    TColor On, Off;
    bool operator==(const TPair&) const = default;
  };
  static constexpr int GroupWidth = 8;
  static constexpr int MaxPairs = 256;

  static std::uint8_t BitOf(int X) { return std::uint8_t(0x80 >> (X % GroupWidth)); }
  std::size_t GroupIndex(int X, int Y) const { return std::size_t(Y) * GroupsPerRow_ + X / GroupWidth; }
  const TGroup& GroupAt(int X, int Y) const { return Groups_[GroupIndex(X, Y)]; }
  // The index of the pair (On, Off), added when new; -1 when the table is full without it.
  int PairOf(TColor On, TColor Off);
  // Turns to keeping a full colour per pixel, for good.
  void MakeColorsFull();
  void SetPixelBitsSlowly(int X, int Y, std::uint8_t Bits, int Count, TColor On, TColor Off);

  int Width_;
  int Height_;
  int GroupsPerRow_;
  std::vector<TGroup> Groups_;  // row by row, while Colors_ is empty
  std::array<TPair, MaxPairs> Pairs_{};
  int PairsUsed_ = 0;
  int LastPair_ = 0;            // the pair found last: a byte's colours rarely change
  std::vector<TColor> Colors_;  // per pixel, row by row, once groups no longer do
};

// The parts of a picture that changed, kept in groups of eight pixels along each row, a bit a
// group: fine enough that a few hundred scattered changes are composed (ComposeMarked) and
// drawn as about that many groups, not as the rectangle around them, and small enough to stay
// in the cache.
class TChangeMap {
 public:
  static constexpr int GroupWidth = 8;

  TChangeMap() = default;
  TChangeMap(int Width, int Height);

  bool Empty() const { return !Any_; }
  // Marks the group of pixel (X, Y), which must lie inside the map.
  void Mark(int X, int Y) {
    const int G = X / GroupWidth;
    Words_[std::size_t(Y) * Stride_ + G / WordBits] |= std::uint64_t(1) << (G % WordBits);
    Any_ = true;
  }
  // Marks every group that Area touches, clipped to the map.
  void Mark(const TRect& Area);
  // Adds the marks of From where they lie inside this map, and clears From.
  void Take(TChangeMap& From);
  void Clear();

 private:
  static constexpr int WordBits = 64;
  friend class TStackComposer;  // reads the marks a row at a time
  int Width_ = 0, Height_ = 0;
  int Groups_ = 0;                    // groups per row
  int Stride_ = 0;                    // words per row
  std::vector<std::uint64_t> Words_;  // bit G % 64 of word G / 64 of a row: group G changed
  bool Any_ = false;
};

// The same colour as a 0xFFRRGGBB word.
constexpr std::uint32_t ToArgb(TColor Color) {
  return 0xFF000000u | std::uint32_t(GetRValue(Color)) << 16 | std::uint32_t(GetGValue(Color)) << 8 | GetBValue(Color);
}

// Composes areas of a stack of pictures drawn at 1:1 from the same top-left corner over
// Background. Pictures run bottom to top; a null one is left out. Within a picture, the pixels
// that show are those its rule lets show (Rules[I], or each picture's bottom-left key when
// Rules is null), the key taken as it was when the composer was made; the composer holds the
// pictures and must not outlive a change to them.
class TStackComposer {
 public:
  TStackComposer(const TBitmap* const* Pictures, int Count, TColor Background, const TShowRule* Rules = nullptr);
  // Out receives 0xFFRRGGBB words for Area, row by row, OutStride words apart.
  void Compose(TRect Area, std::uint32_t* Out, int OutStride) const;
  // Composes each group of eight pixels that Marked marks, clipped to the map's width, into
  // the picture at Out (its top-left pixel; rows OutStride words apart); returns the
  // rectangle around them, empty when none is marked.
  TRect ComposeMarked(const TChangeMap& Marked, std::uint32_t* Out, int OutStride) const;

 private:
  static constexpr int MaxLayers = 8;  // the top ones of a higher stack are kept
  // A picture's colour pairs as the words to show, 0 for its see-through colour, so that a
  // pixel costs one lookup a layer. A shown word has its alpha byte set and is never 0.
  struct TLayer {
    const TBitmap* Picture;
    TColor Key;  // the see-through colour, or with Only the one colour that shows
    bool Only;
    std::uint32_t Shown[TBitmap::MaxPairs][2];  // [pair][bit]
    std::uint8_t Opaque[TBitmap::MaxPairs][2];  // [pair][bit]: 0xFF where Shown is not 0

    // Writes over Pixels (the group's eight) the pixels of Group that show, of those whose bits
    // are set in Inside (most significant bit leftmost): the mask of those that show, then
    // only they are written. Most groups of a layer show nothing (off pixels over a layer
    // below), so most cost a load and a few bit operations.
    void PaintGroup(TBitmap::TGroup Group, unsigned Inside, std::uint32_t* Pixels) const {
      const std::uint8_t* Opaques = Opaque[Group.Pair];
      unsigned Shows = ((Group.Bits & Opaques[1]) | (~Group.Bits & Opaques[0] & 0xFFu)) & Inside;
      const std::uint32_t* Words = Shown[Group.Pair];
      while (Shows) {
        const int I = std::countl_zero(std::uint8_t(Shows));
        Pixels[I] = Words[(Group.Bits >> (7 - I)) & 1];
        Shows &= ~(0x80u >> I);
      }
    }
    // Writes Color over *Pixel if it shows.
    void PaintColor(TColor Color, std::uint32_t* Pixel) const {
      if ((Color == Key) == Only) *Pixel = ToArgb(Color);
    }
  };
  TLayer Layers_[MaxLayers];  // top first
  int Used_ = 0;
  std::uint32_t Background_;
  static constexpr int BackgroundWords = 320;  // a row of the glass, copied to start each row
  std::uint32_t BackgroundRow_[BackgroundWords];
};

// Composes the one rectangle Area of such a stack, with the transparent colours of now.
inline void ComposeStack(const TBitmap* const* Pictures, int Count, TColor Background, TRect Area, std::uint32_t* Out,
                         int OutStride, const TShowRule* Rules = nullptr) {
  TStackComposer(Pictures, Count, Background, Rules).Compose(Area, Out, OutStride);
}
