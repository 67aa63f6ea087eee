/*
 * Brings up the screen, or draws a table of the font, without a window. StartSteps only builds a
 * list: nothing reaches the driver until the caller runs the steps, in order, as later ones draw
 * with what the first ones set up. DrawCharset does its set-up and drawing at once.
 */
#include "tools/cli/Headless.h"

#include "display/Unit2.h"
#include "screen/Scope.h"

std::vector<TStartStep> StartSteps(const std::string& FontPath) {
  std::vector<TStartStep> Steps;
  // The path is captured as a copy, since the step may run after the caller's string is gone.
  Steps.push_back({"", [FontPath] { TScopeScreen::InitScreenData(FontPath.c_str()); }});
  Steps.push_back({"", TForm2::InitDriver});
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer)
    Steps.push_back({"clear-" + std::to_string(Layer), [Layer] { TForm2::ClearLayer(Layer); }});
  Steps.push_back({"graticule", TScopeScreen::DrawGraticule});
  // A caption's text holds the channel marks, which the first step sets: read it when drawing.
  const std::size_t Captions = TScopeScreen::Captions().size();
  for (std::size_t I = 0; I < Captions; ++I)
    Steps.push_back({"caption-" + std::to_string(I + 1), [I] {
                       const TCaption Caption = TScopeScreen::Captions()[I];
                       TForm2::PutText(Caption.X, Caption.Y, Caption.Text, Caption.Layer, 1, false);
                     }});
  Steps.push_back({"", [] { Phase = StartPhase; }});
  return Steps;
}

void DrawCharset(const char* FontPath) {
  TScopeScreen::InitScreenData(FontPath);
  TForm2::InitDriver();
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer) TForm2::ClearLayer(Layer);
  constexpr int Left = 8, Top = 14;              // the first cell's top-left, in pixels
  constexpr int CellWidth = 19, CellHeight = 32;  // a cell's size, in pixels
  int Cell = 0;
  auto Draw = [&](int Code) {
    // Code 0x41 is cell 33, so column 1 of row 2: x = 8 + 19 = 27, y = 14 + 64 = 78.
    TForm2::PutText(std::uint16_t(Left + Cell % 16 * CellWidth), std::uint16_t(Top + Cell / 16 * CellHeight),
                    std::string(1, char(Code)), 0, 1, false);
    ++Cell;
  };
  for (int Code = 0x20; Code <= 0x7E; ++Code) Draw(Code);
  // The loop above fills cells 0 to 94; 96 is 6 * 16, the start of row 6.
  Cell = 96;  // a row of their own
  for (int Code : {0xB0, 0xB2, 0xB4}) Draw(Code);
}
