// The layer picture: exact colours in its groups of eight and past them, the stacking rule, and
// the map of changed groups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/glass/Bitmap.h"

namespace {

constexpr int W = 40, H = 10;

// The stacking rule pixel by pixel, from what each picture reads back.
std::vector<std::uint32_t> Expected(const TBitmap* Top, const TBitmap* Bottom, TColor Background) {
  std::vector<std::uint32_t> Out;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      std::uint32_t Shown = ToArgb(Background);
      if (Bottom->Pixel(X, Y) != Bottom->TransparentColor()) Shown = ToArgb(Bottom->Pixel(X, Y));
      if (Top->Pixel(X, Y) != Top->TransparentColor()) Shown = ToArgb(Top->Pixel(X, Y));
      Out.push_back(Shown);
    }
  return Out;
}

std::vector<std::uint32_t> Composed(const TBitmap* Top, const TBitmap* Bottom, TColor Background) {
  std::vector<std::uint32_t> Out(W * H);
  const TBitmap* Stack[2] = {Bottom, Top};
  ComposeStack(Stack, 2, Background, {0, 0, W, H}, Out.data(), W);
  return Out;
}

}  // namespace

// More colours than the groups hold: every pixel still reads back the colour written, and the
// stack composes the same before and after the picture turns to full colours.
TEST(BitmapTest, KeepsEveryColourExactPastItsPairs) {
  const TColor Panel = RGB(10, 200, 30), Background = RGB(1, 2, 3);
  TBitmap Top(W, H, clWhite), Bottom(W, H, Panel);
  std::vector<TColor> Want(W * H, clWhite);
  auto Set = [&](int I, TColor Color) {
    Top.SetPixel(I % W, I / W, Color);
    Want[I] = Color;
  };
  for (int I = 0; I < 200; ++I) Set(I, RGB(std::uint8_t(I), 0, 9));
  Bottom.SetPixelBits(8, 3, 0xA5, 8, clBlack, Panel);
  EXPECT_EQ(Composed(&Top, &Bottom, Background), Expected(&Top, &Bottom, Background));

  for (int I = 200; I < 330; ++I) Set(I, RGB(std::uint8_t(I), 1, 9));  // past 256 colours
  Top.SetPixelBits(16, 9, 0x81, 8, RGB(5, 5, 5), RGB(6, 6, 6));
  for (int I = 0; I < 8; ++I) Want[9 * W + 16 + I] = I == 0 || I == 7 ? RGB(5, 5, 5) : RGB(6, 6, 6);
  Set((H - 1) * W, clBlack);  // the see-through colour changes too
  for (int I = 0; I < W * H; ++I) ASSERT_EQ(Top.Pixel(I % W, I / W), Want[I]) << I;
  EXPECT_EQ(Top.TransparentColor(), clBlack);
  EXPECT_EQ(Composed(&Top, &Bottom, Background), Expected(&Top, &Bottom, Background));
}

// Two pictures in pairs of colours, composed over areas that start and end inside groups, as
// the viewer composes them: pixel for pixel the stacking rule, and nothing outside the area.
TEST(BitmapTest, ComposesAnyAreaByTheStackingRule) {
  const TColor Panel = RGB(10, 200, 30), Background = RGB(1, 2, 3);
  TBitmap Top(W, H, Panel), Bottom(W, H, Panel);
  for (int Y = 0; Y < H; ++Y) {
    Top.SetPixelBits(8 * (Y % 5), Y, std::uint8_t(0x3C >> Y % 3), 8, clBlack, Panel);
    Bottom.SetPixelBits(8 * ((Y + 2) % 5), Y, 0xF0, 8, RGB(100, 100, 100), Panel);
  }
  Top.SetPixel(3, 4, clWhite);  // a group of one colour takes a new pair
  const std::vector<std::uint32_t> Want = Expected(&Top, &Bottom, Background);
  const TBitmap* Stack[2] = {&Bottom, &Top};
  for (const TRect& Area : {TRect{0, 0, W, H}, TRect{3, 1, 37, 9}, TRect{9, 0, 10, H}, TRect{15, 2, 17, 5}}) {
    std::vector<std::uint32_t> Out(W * H, 0);
    ComposeStack(Stack, 2, Background, Area, Out.data() + Area.Top * W + Area.Left, W);
    int Wrong = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        const bool Inside = X >= Area.Left && X < Area.Right && Y >= Area.Top && Y < Area.Bottom;
        Wrong += Out[Y * W + X] != (Inside ? Want[Y * W + X] : 0u);
      }
    EXPECT_EQ(Wrong, 0) << "area " << Area.Left << "," << Area.Top << " to " << Area.Right << "," << Area.Bottom;
  }
}

// Only Count pixels are written: the bits past them change nothing.
TEST(BitmapTest, SetPixelBitsWritesCountPixels) {
  TBitmap Picture(W, H, clWhite);
  Picture.SetPixelBits(0, 0, 0x01, 8, clBlack, clWhite);
  EXPECT_EQ(Picture.Pixel(7, 0), clBlack);
  EXPECT_EQ(Picture.Pixel(6, 0), clWhite);
  Picture.SetPixelBits(W - 7, 1, 0x03, 7, clBlack, RGB(1, 1, 1));  // the last bit lies past them
  EXPECT_EQ(Picture.Pixel(W - 1, 1), clBlack);
  EXPECT_EQ(Picture.Pixel(W - 2, 1), RGB(1, 1, 1));
  EXPECT_EQ(Picture.Pixel(W - 8, 1), clWhite);
}

// Random writes against a plain array of colours, on a picture whose width is not a whole
// number of groups. In the first run no group ever holds three colours, so the picture keeps
// to pairs of colours and takes new ones; in the second one a write brings a third colour into
// a group, which turns the picture to full colours, and bytes land across groups. Every pixel
// reads back as the model says.
TEST(BitmapTest, FollowsAPlainArrayOfColoursThroughEveryKindOfWrite) {
  constexpr int Width = 21, Height = 5;
  const TColor Colors[] = {clWhite, clBlack, RGB(100, 100, 100), RGB(193, 231, 65)};
  std::mt19937 Random(7);
  auto Pick = [&] { return Colors[Random() % 4]; };
  for (const bool ThirdColour : {false, true}) {
    TBitmap Picture(Width, Height, clWhite);
    std::vector<TColor> Model(Width * Height, clWhite);
    for (int Step = 0; Step < 3000; ++Step) {
      const int X = int(Random() % Width), Y = int(Random() % Height);
      TColor* Row = &Model[Y * Width];
      if (ThirdColour && Step == 1500) {
        Picture.SetPixelBits(8, Y, 0xA0, 8, clBlack, clWhite);
        std::fill(Row + 8, Row + 16, clWhite);
        Row[8] = Row[10] = clBlack;
        Picture.SetPixel(9, Y, RGB(1, 2, 3));
        Row[9] = RGB(1, 2, 3);
      } else if (Random() % 2) {
        // A byte on a group (in the second run anywhere, across two groups), or, every third
        // time, a group's own colours again, often as another pair.
        const bool Again = Random() % 3 == 0;
        const int At = Again || !ThirdColour ? X / 8 * 8 : X;
        const int Count = std::min(8, Width - At);
        auto Bits = std::uint8_t(Random());
        TColor On = Pick(), Off = Pick();
        if (Again) {
          const TColor* Group = Row + At;
          const TColor* Other = std::find_if(Group, Group + Count, [&](TColor C) { return C != Group[0]; });
          const bool Two = Other != Group + Count;
          if (Two && std::any_of(Other, Group + Count, [&](TColor C) { return C != Group[0] && C != *Other; })) {
            continue;  // three colours: no pair gives them
          }
          On = Group[0];
          Off = Two ? *Other : Off;
          Bits = 0;
          for (int I = 0; I < Count; ++I)
            if (Group[I] == On) Bits |= std::uint8_t(0x80 >> I);
        }
        for (int I = 0; I < Count; ++I) Row[At + I] = Bits & (0x80 >> I) ? On : Off;
        Picture.SetPixelBits(At, Y, Bits, Count, On, Off);
      } else {  // a colour that the pixel's group holds, or any if it holds one only
        const TColor* Group = Row + X / 8 * 8;
        const TColor* End = Row + std::min(X / 8 * 8 + 8, Width);
        const TColor* Other = std::find_if(Group, End, [&](TColor C) { return C != Row[X]; });
        const TColor Color = Other == End ? Pick() : Random() % 2 ? Row[X] : *Other;
        Picture.SetPixel(X, Y, Color);
        Row[X] = Color;
      }
      if (Step % 100 == 0) {
        for (int I = 0; I < Width * Height; ++I) ASSERT_EQ(Picture.Pixel(I % Width, I / Width), Model[I]) << Step;
      }
    }
    for (int I = 0; I < Width * Height; ++I) {
      ASSERT_EQ(Picture.Pixel(I % Width, I / Width), Model[I]);
    }
  }
}

// Marked groups, in a map wider than the pictures and across its word boundary, are composed
// by the stacking rule, pixel for pixel, and nothing else is written; a narrower picture, one
// in full colours and the map's narrower last group are clipped. Taking one map into another
// keeps only what lies inside the taker.
TEST(ChangeMapTest, ComposesEveryMarkedGroupAndNothingElse) {
  const TColor Panel = RGB(10, 200, 30), Background = RGB(1, 2, 3);
  TBitmap Top(W, H, Panel), Bottom(W - 3, H, Panel);
  for (int Y = 0; Y < H; ++Y) {
    Top.SetPixelBits(8 * (Y % 5), Y, std::uint8_t(0x3C >> Y % 3), 8, clBlack, Panel);
    Bottom.SetPixelBits(8 * ((Y + 2) % 5), Y, 0xF0, std::min(8, W - 3 - 8 * ((Y + 2) % 5)), RGB(100, 100, 100), Panel);
  }
  TBitmap Colours(W, H, Panel);  // past its pairs: full colours
  for (int I = 0; I < 300; ++I) Colours.SetPixel(I % W, I / W % H, I % 7 ? Panel : RGB(std::uint8_t(I), 7, 7));
  const TBitmap* Stack[3] = {&Bottom, &Colours, &Top};
  const TStackComposer Composer(Stack, 3, Background);

  constexpr int MapWidth = 1003;  // 126 groups a row, two words, the last group three pixels
  std::vector<std::uint32_t> Want(std::size_t(MapWidth) * H);
  Composer.Compose({0, 0, MapWidth, H}, Want.data(), MapWidth);
  TChangeMap Map(MapWidth, H);
  Map.Mark(0, 0);
  Map.Mark(8, 0);
  Map.Mark(33, 3);   // the last group of Bottom is narrower
  Map.Mark(511, 1);  // groups 63 and 64 meet at the word boundary
  Map.Mark(512, 1);
  Map.Mark(TRect{990, 2, 1200, 4});
  std::vector<std::uint32_t> Out(Want.size(), 0);
  const TRect Around = Composer.ComposeMarked(Map, Out.data(), MapWidth);
  EXPECT_EQ((std::vector<int>{Around.Left, Around.Top, Around.Right, Around.Bottom}),
            (std::vector<int>{0, 0, MapWidth, 4}));
  auto Marked = [](int X, int Y) {
    return (Y == 0 && X < 16) || (Y == 3 && X >= 32 && X < 40) || (Y == 1 && X >= 504 && X < 520) ||
           ((Y == 2 || Y == 3) && X >= 984);
  };
  int Wrong = 0;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < MapWidth; ++X)
      Wrong += Out[std::size_t(Y) * MapWidth + X] != (Marked(X, Y) ? Want[std::size_t(Y) * MapWidth + X] : 0u);
  EXPECT_EQ(Wrong, 0);

  TChangeMap Narrow(100, 2);
  Narrow.Take(Map);
  EXPECT_TRUE(Map.Empty());
  std::fill(Out.begin(), Out.end(), 0u);
  const TRect Taken = Composer.ComposeMarked(Narrow, Out.data(), MapWidth);
  EXPECT_EQ((std::vector<int>{Taken.Left, Taken.Top, Taken.Right, Taken.Bottom}), (std::vector<int>{0, 0, 16, 1}));
  EXPECT_EQ(std::count(Out.begin(), Out.end(), 0u), std::ptrdiff_t(Out.size() - 16));
  EXPECT_TRUE(Composer.ComposeMarked(TChangeMap(100, 2), Out.data(), MapWidth).Empty());
}

// The area outside which a picture is all see-through, in groups of eight and in full colours,
// as the see-through colour changes with the bottom-left pixel.
TEST(BitmapTest, OpaqueBoundsHoldEveryPixelThatIsNotSeeThrough) {
  TBitmap Picture(W - 3, H, clWhite);  // a narrower last group
  EXPECT_TRUE(Picture.OpaqueBounds().Empty());
  auto Bounds = [&] {
    const TRect R = Picture.OpaqueBounds();
    return std::vector<int>{R.Left, R.Top, R.Right, R.Bottom};
  };
  Picture.SetPixelBits(8, 2, 0x30, 8, clBlack, clWhite);  // pixels 10 and 11
  EXPECT_EQ(Bounds(), (std::vector<int>{10, 2, 12, 3}));
  Picture.SetPixel(W - 4, 7, RGB(9, 9, 9));  // the last pixel of the narrower group
  EXPECT_EQ(Bounds(), (std::vector<int>{10, 2, W - 3, 8}));
  Picture.SetPixel(0, H - 1, clBlack);  // black is see-through now, white is not
  EXPECT_EQ(Bounds(), (std::vector<int>{0, 0, W - 3, H}));
  Picture.SetPixel(12, 2, RGB(1, 2, 3));  // a third colour in a group: full colours from here on
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W - 3; ++X) Picture.SetPixel(X, Y, clBlack);
  Picture.SetPixel(5, 9, RGB(1, 1, 1));
  EXPECT_EQ(Bounds(), (std::vector<int>{5, 9, 6, 10}));
}
