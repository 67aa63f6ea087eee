// The static picture: the graticule on layer 1 and the five captions on layers 0 and 2.
#include <initializer_list>
#include <string>
#include <string_view>

#include "display/Unit2.h"
#include "screen/Scope.h"

namespace {

// Plot area enclosed by the graticule's frame.
constexpr std::uint16_t FrameLeft = 0, FrameRight = 256, FrameTop = 12, FrameBottom = 228;
constexpr std::uint8_t GraticuleLayer = 1;

// The graticule is the union of these pixel sets, each tested in this order at every pixel.
using TGraticuleTest = bool (*)(int X, int Y);
constexpr TGraticuleTest GraticuleTests[] = {
    // the frame
    [](int X, int Y) { return Y == FrameTop || Y == FrameBottom || X == FrameLeft || X == FrameRight; },
    // dotted horizontal divisions: rows 24, 56, ..., 216, a dot every 4 columns
    [](int X, int Y) { return Y % 32 == 24 && X % 4 == 0; },
    // dotted vertical divisions: columns 0, 32, ..., 256, a dot every 4 rows
    [](int X, int Y) { return Y % 4 == 0 && X % 32 == 0; },
    // the centre row: with the divisions, a dot in every even column
    [](int X, int Y) { return Y == 120 && X % 4 == 2; },
    // the centre column: with the divisions, a dot in every even row
    [](int X, int Y) { return X == 128 && Y % 4 == 2; },
};

// A caption's pieces joined in order.
std::string Join(std::initializer_list<std::string_view> Pieces) {
  std::string Text;
  for (std::string_view Piece : Pieces) Text.append(Piece);
  return Text;
}

// An instrument setting as it reads on screen: two whole numbers with "." between, "10.0".
std::string Setting(int Whole, int Tenths) { return Join({std::to_string(Whole), ".", std::to_string(Tenths)}); }

}  // namespace

void TScopeScreen::DrawGraticule() {
  for (std::uint16_t Y = FrameTop; Y <= FrameBottom; ++Y)
    for (std::uint16_t X = FrameLeft; X <= FrameRight; ++X)
      for (TGraticuleTest Holds : GraticuleTests)
        if (Holds(X, Y)) TForm2::PutPixel(X, Y, GraticuleLayer, 1, false);
  TForm2::PutPixel(FrameRight, FrameBottom, GraticuleLayer, 1, true);
}

std::vector<TCaption> TScopeScreen::Captions() {
  return {
      {5, 231, 0, Join({"CH1: ", Ch1Mark, "  ", Setting(10, 0), "v/div  ", Setting(20, 0), "v"})},
      {128, 231, 0, Join({"CH2: ", Ch2Mark, "  ", Setting(10, 0), "v/div  ", Setting(20, 0), "v"})},
      {120, 3, 2, "RUN"},
      {5, 3, 0, Join({"H: ", Setting(10, 0), "s/div  ", Setting(10, 0), "s"})},
      {160, 3, 0, Join({"T: ", "CH1  ", Setting(10, 0), "v  ", "\xB0", "  ", "AUTO"})},
  };
}

void TScopeScreen::DrawCaptions() {
  for (std::size_t Index = 0; Index < CaptionCount; ++Index) DrawCaption(Index);
}

void TScopeScreen::DrawCaption(std::size_t Index) {
  const TCaption Caption = Captions()[Index];
  TForm2::PutText(Caption.X, Caption.Y, Caption.Text, Caption.Layer, 1, false);
}
