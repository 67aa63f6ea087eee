// Reading a VCD capture, ours against libsigrok's: the same file decoded into bus writes by our
// streaming reader, or by libsigrok's VCD input module (which makes a sample of every time
// unit) through the same decoder. Prints the writes taken, the time and the peak memory of
// this process; run it once per reader, so that each peak is its own.
//
//   capture_bench FILE.vcd ours|libsigrok [--wiring TEXT]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bus/Replayer.h"
#include "bus/SigrokSession.h"

int main(int Argc, char** Argv) {
  if (Argc < 3 || (std::strcmp(Argv[2], "ours") != 0 && std::strcmp(Argv[2], "libsigrok") != 0)) {
    std::fprintf(stderr, "usage: capture_bench FILE.vcd ours|libsigrok [--wiring TEXT]\n");
    return 2;
  }
  TCaptureOptions Options;
  if (Argc == 5 && std::strcmp(Argv[3], "--wiring") == 0) Options.Wiring = Argv[4];
  std::uint64_t Writes = 0;
  const TCycleTake Count = [&](const TCapturedCycle& Cycle) { Writes += IsWrite(Cycle.Cycle); };
  const auto Start = std::chrono::steady_clock::now();
  std::string Error;
  if (std::strcmp(Argv[2], "ours") == 0)
    Error = ReadBusFile(Argv[1], Options, {[](const TTraceLine&) { return true; }, Count}).Reason;
  else
    Error = ReadWithSigrokInput(Argv[1], "vcd", Options, Count).Error;
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  std::printf("%-10s %10llu writes %9.3f s %9.1f MiB peak resident\n", Argv[2], static_cast<unsigned long long>(Writes),
              Seconds, double(Usage.ru_maxrss) / 1024.0);
  if (!Error.empty()) std::fprintf(stderr, "stopped: %s\n", Error.c_str());
  return Error.empty() ? 0 : 1;
}
