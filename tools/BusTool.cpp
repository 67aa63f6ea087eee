// quorvane-bus: the command and data bytes that the driver sends to the LCD controller during
// the start-up and N trace frames, summed up per step or listed one by one.
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/SysUtils.h"
#include "screen/Scope.h"
#include "tools/Headless.h"
#include "tools/ToolOptions.h"

namespace {

// RunStep compares the frame buffer in 8-byte words; a size that is no multiple of 8 would make
// its last copy run past the end.
static_assert(MemoryBytes % sizeof(std::uint64_t) == 0);
constexpr const char* Tool = "quorvane-bus";

constexpr const char* Help = R"(Usage: quorvane-bus [OPTION]...
Runs Quorvane's start-up and N trace frames without a window and prints the bytes that the
driver sends to the LCD controller.

By default, one line per step after a header line: clear-0 to clear-2, graticule,
caption-1 to caption-5, then frame-1 to frame-N, each with
  on      pixels turned on in the driver's frame buffer
  off     pixels turned off
  data    display-memory bytes written (data bytes after the memory-write command 42)
  cursor  cursor sequences (command 46, address low and high byte, command 42)

  --trace             print every byte in bus order instead, one per line: "C 46" for a
                      command byte, "D C9" for a data byte (hexadecimal)
  --font PATH         read the LCD font from PATH
                      (default: oscfnt10.fnt in the current directory, as the program does)
  --frames N          run N trace frames after the start-up, 0 to 100000 (default 1)
  -o, --output FILE   write to FILE (default, or "-": standard output)
  --help              show this help and exit
  --version           show the version and exit

Exit status:
  0  the traffic was written
  1  the output could not be written
  2  the command line was wrong; nothing was written
  3  the font could not be read: the program's own message ("File not found." ...) went to
     standard error, and the traffic was written as the program sends it then, the frames alone
)";

// Counts what the controller hears; with Trace set, also lists every byte there.
struct TBusListener {
  std::FILE* Trace = nullptr;
  // Data and Cursor are running totals that are not set back between steps; RunStep takes the
  // difference around each step.
  long Data = 0;
  long Cursor = 0;

  // Puts this listener on the bus tap. BusTap keeps a bare pointer to it, so the listener must
  // neither move nor go away until main empties the tap. The lambda captures nothing and gets its
  // listener back through Context.
  void Attach() {
    BusTap.Context = this;
    BusTap.Heard = [](void* Context, TBusCycle Cycle, std::uint8_t Byte) {
      auto& Self = *static_cast<TBusListener*>(Context);
      const bool Command = Cycle == TBusCycle::Command;
      if (Self.Trace) std::fprintf(Self.Trace, "%c %02X\n", Command ? 'C' : 'D', Byte);
      // A cursor sequence is counted at its opening command, and a data byte only while the
      // memory-write command is latched, which keeps address bytes out. For example C 46, D 00, D
      // 00, C 42, D FF gives Cursor 1 and Data 1.
      if (Command) Self.Cursor += Byte == CSRW;
      else Self.Data += CommandReg == MWRITE;  // the controller's latched command
    };
  }
};

// Runs Step and prints its line: pixels turned on and off, memory bytes, cursor sequences.
template <class TStep>
void RunStep(const std::string& Name, TStep Step, TBusListener& Bus, std::FILE* Summary) {
  // Static keeps 28800 bytes off the stack. Each call overwrites it, so a step must not call
  // RunStep with the same step type.
  static std::uint8_t Before[MemoryBytes];
  std::memcpy(Before, FrameBuffer, MemoryBytes);
  const long Data = Bus.Data, Cursor = Bus.Cursor;
  Step();
  // Leaves only after Step has run: a step without a name still does its work and sends its bytes,
  // but gets no line.
  if (!Summary || Name.empty()) return;
  long On = 0, Off = 0;
  for (std::size_t I = 0; I < MemoryBytes; I += sizeof(std::uint64_t)) {  // 28800 = 3600 words
    // Copied with memcpy because the byte arrays need not be aligned for 64-bit words.
    std::uint64_t Was, Is;
    std::memcpy(&Was, Before + I, sizeof Was);
    std::memcpy(&Is, FrameBuffer + I, sizeof Is);
    // A bit set now and clear before was turned on; the reverse was turned off. With Was 0x0F and
    // Is 0x3C, On grows by 2 (0x30) and Off by 2 (0x03). A pixel that changes and changes back
    // within the step counts in neither.
    On += std::popcount(Is & ~Was);
    Off += std::popcount(Was & ~Is);
  }
  std::fprintf(Summary, "%-12s %7ld %7ld %7ld %7ld\n", Name.c_str(), On, Off, Bus.Data - Data,
               Bus.Cursor - Cursor);
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    TCommonOptions Options;
    Options.Frames = 1;
    bool Trace = false;
    TOptionReader Args(Argc, Argv);
    while (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Options.Read(Args)) continue;
      if (Args.Flag("--trace")) Trace = true;
      else Args.Reject();
    }

    // Opened only once the whole command line has been accepted, because "w" empties an existing
    // file at once and a usage error must write nothing.
    std::FILE* Out = Options.ToStdout() ? stdout : std::fopen(Options.Output.c_str(), "w");
    if (!Out) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, Options.Output.c_str(), std::strerror(errno));
      return ExitOutputFailed;
    }
    TBusListener Bus;
    Bus.Trace = Trace ? Out : nullptr;
    Bus.Attach();
    std::FILE* Summary = Trace ? nullptr : Out;
    if (Summary) std::fprintf(Summary, "%-12s %7s %7s %7s %7s\n", "step", "on", "off", "data", "cursor");

    int Status = ExitOk;
    try {
      // The try block surrounds the whole loop, so an unreadable font ends the start-up at that
      // step; the frames below still run.
      for (const TStartStep& Step : StartSteps(Options.Font)) RunStep(Step.Name, Step.Run, Bus, Summary);
    } catch (const EInOutError& Error) {
      // The program shows this message and carries on from where its start-up stopped.
      std::fprintf(stderr, "%s.\n", Error.what());
      Status = ExitFontUnreadable;
    }
    for (long Frame = 1; Frame <= Options.Frames; ++Frame)
      RunStep("frame-" + std::to_string(Frame), [] { TScopeScreen::Timer1Timer(nullptr); }, Bus, Summary);
    // Empties the tap before Out is closed and Bus goes out of scope, so that no later byte
    // reaches a dead listener.
    BusTap = {};

    // Output is buffered, so a full disk may show only at the flush; ferror also catches a write
    // that failed earlier.
    bool Written = std::fflush(Out) == 0 && !std::ferror(Out);
    // fclose stands first in the condition so that the file is closed even when Written is already
    // false.
    if (Out != stdout) Written = std::fclose(Out) == 0 && Written;
    if (!Written) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool,
                   Options.ToStdout() ? "standard output" : Options.Output.c_str(), std::strerror(errno));
      return ExitOutputFailed;
    }
    // Reached only when the output was written, so a failed output takes precedence over an
    // unreadable font.
    return Status;
  });
}
