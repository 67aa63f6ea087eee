#include "tools/cli/Headless.h"

#include "display/Unit2.h"
#include "screen/Scope.h"

std::vector<TStartStep> StartSteps(const std::string& FontPath) {
  std::vector<TStartStep> Steps;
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
