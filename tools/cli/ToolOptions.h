// The options that the headless tools share (font, frames, output), with everything else a
// headless tool's command line uses.
#pragma once

#include <string>

#include "tools/cli/CaptureOptions.h"
#include "tools/commandline/FontLookup.h"
#include "tools/commandline/HelpAndVersion.h"
#include "tools/commandline/OptionReader.h"
#include "tools/commandline/OutputsNotInputs.h"

inline constexpr long MaxFrames = 100000;
inline constexpr long DefaultFrames = 1;  // one trace frame: the screen as the window first shows it

// The options both tools take.
struct TCommonOptions {
  std::string Font = DefaultFontPath();  // the current directory's, else the installed one
  long Frames = DefaultFrames;
  bool FramesGiven = false;
  bool FontGiven = false;
  std::string Output;  // empty or "-": standard output

  bool ToStdout() const { return Output.empty() || Output == "-"; }

  // Takes the current argument if it is one of these options; false if it is not.
  bool Read(TOptionReader& Args) {
    if (Args.Is("--font"))
      Font = Args.Value(), FontGiven = true;
    else if (Args.Is("--frames"))
      Frames = Args.Number(0, MaxFrames), FramesGiven = true;
    else if (Args.Is("-o") || Args.Is("--output"))
      Output = Args.Value();
    else
      return false;
    return true;
  }
};
