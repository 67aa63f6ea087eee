// What each cycle of the history did, told in words, as the controller emulation takes it:
// its registers are read after each cycle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/viewer/History.h"

struct TDecodedCycle {
  std::uint64_t Number;  // from 1
  TStoredCycle Cycle;
  std::string Meaning;   // "cursor low byte", "memory write -> layer 0, x 8-15, y 5", ...
};

class TCycleMeanings {
 public:
  // The cycles at indexes From to To of History (First() <= From <= To <= End()).
  std::vector<TDecodedCycle> Decode(const TTraceHistory& History, std::uint64_t From, std::uint64_t To);

 private:
  // Left where the last decoding ended, to carry on from there when the next starts later.
  TBusMachine Machine;
};

// The place a display-memory address shows at: "layer 1, x 16, y 5", or "address 30000, past
// the layers".
std::string DescribeAddress(std::uint16_t Address);
