// The trace fuzzer: arbitrary bytes as a bus trace, read line by line and replayed onto a
// headless glass (see TraceCase.h) under AddressSanitizer and UndefinedBehaviorSanitizer. A
// failed check aborts, so libFuzzer keeps the input as a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/TraceCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Fault = RunTraceCase(Data, Size);
  if (!Fault.empty()) {
    std::fprintf(stderr, "trace case failed: %s\n", Fault.c_str());
    std::abort();
  }
  return 0;
}
