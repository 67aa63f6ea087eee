#include "tools/cli/Charset.h"

#include "display/Unit2.h"
#include "screen/Scope.h"

void DrawCharset(const char* FontPath) {
  // The start-up up to the cleared layers.
  for (const TStartStep& Step : TScopeScreen::StartSteps(FontPath)) {
    if (Step.Name == "graticule") break;
    Step.Run();
  }
  constexpr int Left = 8, Top = 14;               // the first cell's top-left, in pixels
  constexpr int CellWidth = 19, CellHeight = 32;  // a cell's size, in pixels
  int Cell = 0;
  auto Draw = [&](int Code) {
    TForm2::PutText(std::uint16_t(Left + Cell % 16 * CellWidth), std::uint16_t(Top + Cell / 16 * CellHeight),
                    std::string(1, char(Code)), 0, 1, false);
    ++Cell;
  };
  for (int Code = 0x20; Code <= 0x7E; ++Code) Draw(Code);
  Cell = 96;  // a row of their own
  for (int Code : SymbolCodes) Draw(Code);
}
