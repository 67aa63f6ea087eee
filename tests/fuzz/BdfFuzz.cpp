// The BDF fuzzer: arbitrary bytes as a BDF file for the font converter (see BdfCase.h), run
// under AddressSanitizer and UndefinedBehaviorSanitizer. A failed check aborts, so libFuzzer
// keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/BdfCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Fault = RunBdfCase(Data, Size);
  if (!Fault.empty()) {
    std::fprintf(stderr, "BDF case failed: %s\n", Fault.c_str());
    std::abort();
  }
  return 0;
}
