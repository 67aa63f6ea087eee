// The program's start-up without a window, and the font's table, for the headless tools.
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

// The font's characters on layer 0 of the cleared glass, as quorvane-snap --charset draws
// them: after the font is read from FontPath (EInOutError if it cannot be) and the driver
// reset, as at start-up, the characters 0x20 to 0x7E in a table of 16 columns, then the
// symbols 0xB0, 0xB2 and 0xB4 in a row of their own.
void DrawCharset(const char* FontPath);
