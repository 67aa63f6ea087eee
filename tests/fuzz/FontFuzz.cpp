// The font fuzzer: arbitrary bytes as a font file and a PutText call (see FontCase.h for the
// layout), run under AddressSanitizer and UndefinedBehaviorSanitizer. A failed check aborts,
// so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/FontCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Fault = RunFontCase(ParseFontCase(Data, Size));
  if (!Fault.empty()) {
    std::fprintf(stderr, "font case failed: %s\n", Fault.c_str());
    std::abort();
  }
  return 0;
}
