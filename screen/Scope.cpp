// The oscilloscope screen: start-up data, the static picture and the trace animation.
#include "screen/Scope.h"

#include "display/Unit2.h"
#include "io/SysUtils.h"

double Phase = 0;
std::uint16_t Samples[TableEntries];
TSpan SpanTables[2][TableEntries];
std::uint8_t CurTable = 0;
std::uint8_t PrevTable = 0;
std::uint16_t ColumnIndex = 0;
std::string Ch1Mark;
std::string Ch2Mark;

void TScopeScreen::StartScreen(const char* FontPath) {
  InitScreenData(FontPath);
  TForm2::InitDriver();
  for (std::uint8_t Layer = 0; Layer < LayerCount; ++Layer) TForm2::ClearLayer(Layer);
  DrawGraticule();
  DrawCaptions();
  Phase = StartPhase;
}

void TScopeScreen::InitScreenData(const char* FontPath) {
  ReadFileBlock(FontPath, FontData, FontBlockSize);
  Ch2Mark.assign(1, char(0xB2));
  Ch1Mark.assign(1, char(0xB4));
  for (auto& Table : SpanTables)
    for (TSpan& Entry : Table) Entry = {NoRow, NoRow};
  CurTable = 0;
  PrevTable = 1;
  ColumnIndex = 0;
}
