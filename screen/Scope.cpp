// The oscilloscope screen: start-up data, the static picture and the trace animation.
#include "screen/Scope.h"

#include "display/Unit2.h"
#include "io/SysUtils.h"

// Holds the state that the trace frames share and builds the start-up as a list of steps, which
// StartScreen runs in order and a caller can run one by one.
double Phase = 0;
std::uint16_t Samples[TableEntries];
TSpan SpanTables[2][TableEntries];
std::uint8_t CurTable = 0;
std::uint8_t PrevTable = 0;
std::uint16_t ColumnIndex = 0;
std::string Ch1Mark;
std::string Ch2Mark;

void TScopeScreen::StartScreen(const char* FontPath) {
  for (const TStartStep& Step : StartSteps(FontPath)) Step.Run();
}

std::vector<TStartStep> TScopeScreen::StartSteps(const std::string& FontPath) {
  std::vector<TStartStep> Steps;
  // Captures the path by value, so the step can still run after the caller's string is gone.
  Steps.push_back({"", [FontPath] { InitScreenData(FontPath.c_str()); }});
  Steps.push_back({"", TForm2::InitDriver});
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer)
    Steps.push_back({"clear-" + std::to_string(Layer), [Layer] { TForm2::ClearLayer(Layer); }});
  Steps.push_back({"graticule", DrawGraticule});
  for (std::size_t Index = 0; Index < CaptionCount; ++Index)  // DrawCaptions, a caption a step
    Steps.push_back({"caption-" + std::to_string(Index + 1), [Index] { DrawCaption(Index); }});
  Steps.push_back({"", [] { Phase = StartPhase; }});
  return Steps;
}

void TScopeScreen::InitScreenData(const char* FontPath) {
  ReadFileBlock(FontPath, FontData, FontBlockSize);
  Ch2Mark.assign(1, char(Channel2Symbol));
  Ch1Mark.assign(1, char(Channel1Symbol));
  // Left at zero, an entry would count as a lit row 0, which the first frame's EraseColumn would
  // turn off.
  for (auto& Table : SpanTables)
    for (TSpan& Entry : Table) Entry = {NoRow, NoRow};
  // The two indexes must differ: DrawColumn fills one table while comparing with the other, and
  // Timer1Timer swaps them after column 255.
  CurTable = 0;
  PrevTable = 1;
  ColumnIndex = 0;
}
