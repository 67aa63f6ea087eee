// A zip written by our own streaming zip writer (bus/Waveform.h), for tests that make session
// files of their own.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bus/Waveform.h"
#include "io/OutputFile.h"

// Writes a zip of Members (name, bytes) at Path; "" or why it could not.
inline std::string WriteZip(const std::string& Path, const std::vector<std::pair<std::string, std::string>>& Members) {
  TOutputFile Out(Path);
  if (!Out.Open()) return Out.Reason();
  TZipStream Zip(Out);
  for (const auto& [Member, Bytes] : Members) {
    Zip.Begin(Member);
    Zip.Add(Bytes);
  }
  std::string Why;
  if (!Zip.Finish(Why)) return Why;
  return Out.Commit() ? "" : Out.Reason();
}
