// The program's start-up without a window, for the headless tools.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One step of the start-up sequence. Steps that send nothing to the controller have no name.
struct TStartStep {
  std::string Name;
  std::function<void()> Run;
};

// TScopeScreen::StartScreen cut into its steps, in its order, so that the bus traffic can be
// told apart per step: the screen data with the font read from FontPath (which raises
// EInOutError if it cannot be read), the driver reset, "clear-0" to "clear-2", "graticule",
// "caption-1" to "caption-5", and the trace phase. Running them all does what StartScreen does.
std::vector<TStartStep> StartSteps(const std::string& FontPath);
