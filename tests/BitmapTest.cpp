// The layer picture: exact colours through its palette and past it, and the stacking rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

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

// More colours than the palette holds: every pixel still reads back the colour written, and the
// stack composes the same before and after the picture turns to full colours.
TEST(BitmapTest, KeepsEveryColourExactPastItsPalette) {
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
  EXPECT_TRUE(Top.SetPixelBits(16, 9, 0x81, 8, RGB(5, 5, 5), RGB(6, 6, 6)));
  for (int I = 0; I < 8; ++I) Want[9 * W + 16 + I] = I == 0 || I == 7 ? RGB(5, 5, 5) : RGB(6, 6, 6);
  Set((H - 1) * W, clBlack);  // the see-through colour changes too
  for (int I = 0; I < W * H; ++I) ASSERT_EQ(Top.Pixel(I % W, I / W), Want[I]) << I;
  EXPECT_EQ(Top.TransparentColor(), clBlack);
  EXPECT_EQ(Composed(&Top, &Bottom, Background), Expected(&Top, &Bottom, Background));
}

TEST(BitmapTest, SetPixelBitsSaysWhetherAnyPixelChanged) {
  TBitmap Picture(W, H, clWhite);
  EXPECT_FALSE(Picture.SetPixelBits(0, 0, 0x00, 8, clBlack, clWhite));
  EXPECT_TRUE(Picture.SetPixelBits(0, 0, 0x01, 8, clBlack, clWhite));
  EXPECT_EQ(Picture.Pixel(7, 0), clBlack);
  EXPECT_EQ(Picture.Pixel(6, 0), clWhite);
  EXPECT_FALSE(Picture.SetPixelBits(0, 0, 0x01, 8, clBlack, clWhite));
  // Only Count pixels are written: the eighth bit lies past them.
  EXPECT_FALSE(Picture.SetPixelBits(W - 7, 1, 0x01, 7, clBlack, clWhite));
  EXPECT_EQ(Picture.Pixel(W - 1, 1), clWhite);
}
