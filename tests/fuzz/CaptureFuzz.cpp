// The capture fuzzer: arbitrary bytes as a bus file, a value change dump, a sigrok session file
// or a trace, read as every reader reads it, decoded and replayed onto a headless glass (see
// CaptureCase.h) under AddressSanitizer and UndefinedBehaviorSanitizer, with limits on memory
// and time (tests/fuzz/CMakeLists.txt). A failed check aborts, so libFuzzer keeps the input as
// a crash.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/CaptureCase.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Fault = RunCaptureCase(Data, Size);
  if (!Fault.empty()) {
    std::fprintf(stderr, "capture case failed: %s\n", Fault.c_str());
    std::abort();
  }
  return 0;
}
