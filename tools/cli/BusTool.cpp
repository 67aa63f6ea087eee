// quorvane-bus: the command and data bytes that the driver sends to the LCD controller during
// the start-up and N trace frames, summed up per step or listed one by one.
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>

#include "bus/Recorder.h"
#include "bus/Replayer.h"
#include "bus/Trace.h"
#include "bus/Waveform.h"
#include "io/OutputFile.h"
#include "io/SysUtils.h"
#include "screen/Scope.h"
#include "tools/cli/Charset.h"
#include "tools/cli/FontCheck.h"
#include "tools/cli/Progress.h"
#include "tools/cli/ToolOptions.h"

namespace {

// Lets RunStep compare the frame buffer in whole 8-byte words, with no remainder to treat apart.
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
                      command byte, "D C9" for a data byte (hexadecimal), each step
                      headed by a comment line with its name ("# frame-1")
  --vcd               write the bus instead as a VCD waveform (value change dump), as a
                      logic analyser would capture it: the wires D0...D7 (the byte), A0
                      (high for a command), WR (the write strobe, active low), CS
                      (chip select, active low) and RD (the read strobe, active low;
                      the program never reads, so it stays high) of an 8080-style bus,
                      1 ns time scale.
                      The bus idles for one write time; each write then takes
                      --write-ns: CS low, A0 and D0...D7 set and WR low for the first
                      half, WR high (the controller takes the byte) for the second. One
                      more WR strobe with CS high closes it: the controller ignores it,
                      and analysers' parallel decoders, which show a word at the next
                      clock edge, show the last write. For the analysers' viewers
                      (PulseView, GTKWave) and sigrok-cli; quorvane-snap --replay reads
                      it back
  --sr                the same as a sigrok session file (.sr: a zip of "metadata" and
                      "logic-1-N" samples, at least two a write, deflated into it as
                      they come: memory stays the same however long the bus runs), for
                      PulseView and sigrok-cli; standard output must not be a terminal
  --write-ns N        the waveform's time per write in nanoseconds, an even number from 2
                      to 1000000 (default 100: 10 million writes a second)
  --font PATH         read the LCD font from PATH
                      (default: oscfnt10.fnt in the current directory, as the program
                      does; when it holds none, the installed font,
                      share/quorvane/oscfnt10.fnt beside the tool's bin/)
  --frames N          run N trace frames after the start-up, 0 to 100000 (default 1)
  -o, --output FILE   write to FILE (default, or "-": standard output); FILE is replaced
                      only by a complete output
  -h, --help          show this help and exit
  -V, --version       show the version and exit

A run longer than a second shows its progress on standard error if that is a terminal.

Exit status:
  0  the traffic was written
  1  the output could not be written: the reason went to standard error, and FILE was
     left as it was
  2  the command line was wrong; nothing was written
  3  the font could not be read: "FONT: " and the program's own message ("File not
     found." ...; where that is a number, the reason in words first: "is a directory
     (I/O error 21).") went to standard error, and the traffic was written as the
     program sends it then, the frames alone
)";

// Runs Step and prints its line: pixels turned on and off, memory bytes, cursor sequences.
template <class TStep>
void RunStep(const std::string& Name, TStep Step, TBusRecorder& Bus, TOutputFile* Summary) {
  // Static because of its size; the picture before the step is kept here until the step has run,
  // so calls with the same step type must not nest.
  static std::uint8_t Before[MemoryBytes];
  std::memcpy(Before, FrameBuffer, MemoryBytes);
  // The recorder's counters run on through all steps, so each line prints the difference from
  // these starting values.
  const std::uint64_t Data = Bus.Counters.MemoryWrites, Cursor = Bus.Counters.CursorSequences;
  // Written before Step so that the mark stands above the bytes it names.
  if (Bus.Trace && !Name.empty()) Bus.Trace->Printf("# %s\n", Name.c_str());  // a mark to step to
  Step();
  // Traces and waveforms pass no Summary and stop here; the step itself has already run and been
  // heard.
  if (!Summary || Name.empty()) return;
  long On = 0, Off = 0;
  for (std::size_t I = 0; I < MemoryBytes; I += sizeof(std::uint64_t)) {  // 28800 = 3600 words
    // Copying through memcpy avoids reading byte arrays as 64-bit words, which may be misaligned.
    std::uint64_t Was, Is;
    std::memcpy(&Was, Before + I, sizeof Was);
    std::memcpy(&Is, FrameBuffer + I, sizeof Is);
    // Compares only the states before and after the step. With Was 0x01 and Is 0x07, On grows by 2
    // and Off by 0; a pixel turned on and off again within the step is not seen.
    On += std::popcount(Is & ~Was);
    Off += std::popcount(Was & ~Is);
  }
  Summary->Printf("%-12s %7ld %7ld %7llu %7llu\n", Name.c_str(), On, Off,
                  static_cast<unsigned long long>(Bus.Counters.MemoryWrites - Data),
                  static_cast<unsigned long long>(Bus.Counters.CursorSequences - Cursor));
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    TCommonOptions Options;
    // WriteNs starts from a default, so its value cannot tell whether --write-ns was given;
    // WriteNsGiven can.
    bool Trace = false, WriteNsGiven = false;
    // Waveform holds just the last format named, so --vcd with --sr would go unnoticed without
    // this count. The same option given twice also counts as two.
    int Outputs = 0;  // --trace, --vcd and --sr given
    std::optional<TWaveformFormat> Waveform;
    long WriteNs = DefaultWriteNs;
    TOptionReader Args(Argc, Argv);
    while (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Options.Read(Args)) continue;
      if (Args.Flag("--trace"))
        Trace = true, ++Outputs;
      else if (Args.Flag("--vcd"))
        Waveform = TWaveformFormat::Vcd, ++Outputs;
      else if (Args.Flag("--sr"))
        Waveform = TWaveformFormat::SigrokSession, ++Outputs;
      else if (Args.Is("--write-ns"))
        WriteNs = ReadWriteNs(Args), WriteNsGiven = true;
      else
        Args.Reject();
    }
    // These checks wait until all arguments are read, so the order of the options does not matter:
    // --write-ns may stand before --vcd.
    if (Outputs > 1) throw EUsage("one output at a time: --trace, --vcd or --sr");
    if (WriteNsGiven && !Waveform) throw EUsage("--write-ns goes with --vcd or --sr");
    // An empty Waveform compares unequal to any format, so this needs no separate test for one.
    if (Waveform == TWaveformFormat::SigrokSession && Options.ToStdout() && isatty(STDOUT_FILENO))
      throw EUsage("standard output is a terminal; name a file with -o or redirect the output");

    // Stands before anything is opened for writing, so that an output naming the font file cannot
    // cost the user the font.
    RefuseOverwritingInputs(Options.ToStdout() ? "-" : Options.Output, {Options.Font});
    // The font is read first, before the output is made: it sends nothing to the controller.
    const std::vector<TStartStep> Steps = TScopeScreen::StartSteps(Options.Font);
    int Status = ExitOk;
    try {
      // The first step reads the font. It runs directly rather than through RunStep, so it gets no
      // summary line and no mark in a trace.
      Steps.front().Run();
      WarnIfNotOurFont(Options.Font);
    } catch (const EInOutError& Error) {
      // The program shows this message and carries on from where its start-up stopped.
      ReportUnreadableFont(Options.Font, Error);
      // Kept for later rather than returned: the output is still made, but the rest of the
      // start-up is left out below.
      Status = ExitBadInput;
    }

    TOutputFile Out(Options.Output);
    // A failed open skips the whole run and falls through to CommitOrSay, which settles the exit
    // status.
    if (Out.Open()) {
      // The order of these declarations matters: the listener refers to the writer and the writer
      // to Out, and locals are destroyed in reverse, so each goes before what it uses.
      std::optional<TWaveformWriter> Drawn;
      std::optional<TWaveformListener> Drawing;
      // The inner emplace builds the writer and returns a reference to it, which the listener is
      // built on. For a trace or a summary both stay empty.
      if (Waveform) Drawing.emplace(Drawn.emplace(*Waveform, WriteNs, Out));
      TBusRecorder Bus(Controller.Obeyed());  // counts what the controller hears; lists it, or draws it, when asked
      Bus.Trace = Trace ? &Out : nullptr;
      // Only the recorder listens to the driver's bus directly; the drawing is hung behind it, so
      // counting and drawing share one connection.
      Bus.Next = Drawing ? &*Drawing : nullptr;
      // Held in an optional so that the listening can be ended by hand before the writer is
      // finished, rather than at the end of the block.
      std::optional<TListening<TController>> Listening(std::in_place, DriverBus, Bus);
      TOutputFile* Summary = Trace || Waveform ? nullptr : &Out;
      if (Summary) Summary->Printf("%-12s %7s %7s %7s %7s\n", "step", "on", "off", "data", "cursor");
      // Begins at the second step, as the first has read the font above. After an unreadable font
      // none of these run, and the output holds the frames alone.
      if (Status == ExitOk)
        for (auto Step = Steps.begin() + 1; Step != Steps.end(); ++Step) RunStep(Step->Name, Step->Run, Bus, Summary);
      TProgress Progress(Tool, Options.Frames);
      // Frames are numbered from 1, and with --frames 0 the loop does not run, leaving just the
      // start-up.
      for (long Frame = 1; Frame <= Options.Frames; ++Frame) {
        // Calls the timer's handler directly, so the frames follow each other without waiting for
        // a timer.
        RunStep(
            "frame-" + std::to_string(Frame), [] { TScopeScreen::Timer1Timer(nullptr); }, Bus, Summary);
        Progress.At(Frame);
      }
      // Ends the listening before Finish, so that no cycle can reach the waveform while it is
      // being closed or afterwards.
      Listening.reset();
      std::string Why;
      // A waveform is complete only after Finish. If that fails, the return skips the commit, so
      // an unfinished waveform does not replace FILE.
      if (Drawn && !Drawn->Finish(Why)) {
        Out.SayCannotWrite(Tool, Why);
        return ExitFailed;
      }
    }
    // An output that cannot be committed outranks an unreadable font: Status is returned only once
    // the output stands.
    if (!Out.CommitOrSay(Tool)) return ExitFailed;
    return Status;
  });
}
