// An output must not be one of the inputs.
#pragma once

#include <initializer_list>
#include <string>

#include "io/OutputFile.h"
#include "tools/commandline/OptionReader.h"

// Refuses, as a usage error before anything is written, an output that is the same file as
// one of the inputs: writing it would destroy that input.
inline void RefuseOverwritingInputs(const std::string& Output, std::initializer_list<std::string> Inputs) {
  if (Output.empty()) return;
  for (const std::string& Input : Inputs)
    if (!Input.empty() && TOutputFile::SameFile(Output, Input))
      throw EUsage("the output " + std::string(Output == "-" ? "(standard output)" : Output) + " is the input " +
                   std::string(Input == "-" ? "(standard input)" : Input) + ": the same file; nothing was written");
}
