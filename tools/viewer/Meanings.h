// What each cycle of the history did, told in words, as the controller emulation takes it:
// its registers are read around each cycle, and the words for commands and parameters are the
// controller's own (core/controller/CommandNames.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/viewer/History.h"

struct TDecodedCycle {
  std::uint64_t Number;  // from 1
  TStoredCycle Cycle;
  std::string Meaning;   // "SCROLL SAD2 high 25", "MWRITE -> address 9640 (layer 1, x 0-7, y 1)", ...
  bool Differs = false;  // a read where the board read another byte than the controller gives
};

class TCycleMeanings {
 public:
  // The cycles at indexes From to To of History (First() <= From <= To <= End()), replayed
  // under the history's setup.
  std::vector<TDecodedCycle> Decode(const TTraceHistory& History, std::uint64_t From, std::uint64_t To);

 private:
  // Left where the last decoding ended, to carry on from there when the next starts later.
  // under the setup of the history last decoded.
  std::unique_ptr<TBusMachine> Machine;
};

// Where a display-memory address shows under the machine's controller: "address 25A8 (layer
// 1, x 0-7, y 1)", "address 2400 (CG RAM, character 80 row 0, shown at address 0003, layer 0
// text, column 3, row 0)", "address 7530, shown nowhere".
std::string DescribeAddress(const TBusMachine& Machine, std::uint16_t Address);
