// quorvane-view: a bus trace replayed onto the LCD glass in a window, to watch and to step
// through; from a file, or live from standard input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "io/SysUtils.h"
#include "platform/Forms.h"
#include "tools/cli/ReplayChoice.h"
#include "tools/cli/ToolOptions.h"
#include "tools/viewer/Viewer.h"

namespace {

// Stands before the colon in each message this code writes to standard error, and is also handed
// to RunTool and to the help and version answer.
constexpr const char* Tool = "quorvane-view";
// The upper end of what --rate accepts. The lower end is 1, so 0, which the window takes as "no
// limit", can only come from leaving the option out.
constexpr long MaxRate = 100000000;               // cycles per second
// main multiplies the number by TTraceHistory::MiB to get bytes: the largest, 65536 MiB, is
// 68719476736 bytes, which needs a 64-bit size_t. Raising the maximum means checking that product
// again.
constexpr long MinMemory = 8, MaxMemory = 65536;  // MiB of history
// A whole-number division: a DefaultBudget that is no multiple of a mebibyte would be rounded down
// here, and the window would get the smaller budget.
constexpr long DefaultMemory = long(TTraceHistory::DefaultBudget / TTraceHistory::MiB);

// A raw string, ended by the first closing parenthesis with a double quote right after it, so the
// text must not contain that pair. The limits and defaults in it (1 to 16, 100000000, 8 to 65536,
// 224) are typed by hand and not built from the constants: change both together.
constexpr const char* Help = R"(Usage: quorvane-view [OPTION]... [FILE | -]
Replays a bus trace (the lines "C HH" and "D HH" that quorvane-bus --trace prints, "R HH"
and "S HH" reads with the byte the board read) through Quorvane's controller emulation onto
the LCD glass in a window, to watch, step through in both directions and debug. The whole
controller obeys it (every command of docs/controller.md), as quorvane-snap --replay does:
the glass takes the size its SYSTEM SET gives, and flashing blocks and cursor flash. With
"-", or without FILE, the trace is read from standard input as it arrives:
  ./my-firmware-sim | quorvane-view -
A file (or standard input redirected from one) may also hold a logic analyser's capture of
the parallel bus, told by its content: a VCD value change dump, a sigrok session file (.sr)
or the sigrok suite's CSV; or raw binary logic data, when --capture-format binary says so.
It is read whole at the start, its cycles are the writes and reads taken, and the status
line gives the capture's time of the cycle replayed last.
A capture may also arrive through a pipe, live from a logic analyser, and shows as it
streams (a VCD and raw binary data at once, a CSV some four million samples at a time):
  sigrok-cli -d fx2lafw --config samplerate=24m --continuous -O vcd -o /dev/stdout |
    quorvane-view --wiring A0=D8,WR=D9,CS=D10 -
The status line then says "live capture", and when the stream stops, after how long and
with how many writes and reads (standard error says it too). A session file on a pipe is
refused: save it to a file first.

  --scale K           show every LCD pixel K times as large, 1 to 16 (default 1), on top
                      of the screen's density: on a 200 % screen, --scale 3 shows every
                      LCD pixel as 6 x 6 screen pixels; never more than the screen has
                      room for
  --rate N            play N cycles per second, 1 to 100000000 (default: every cycle as
                      soon as it is there)
  --memory MIB        keep at most MIB mebibytes of history, 8 to 65536 (default: 224,
                      with the window about 256 in all), a capture's writes and their
                      times included;
                      the oldest cycles and "#" lines go first, and Home then goes to the
                      oldest cycle kept
  --profile whole|program
                      the controller that obeys the bus: the whole controller (default),
                      or the program's profile, which obeys only 46 and 42 with the fixed
                      map (the pictures made before the whole controller)
  --cold              start the whole controller with the display off until the first
                      DISP ON (59); otherwise it starts set up for the program's map
  --power-on          start the whole controller as after power-on: cold, and every
                      register group unset until the trace writes it; the status line
                      warns of each one the glass depended on while unset, from which
                      cycle (as quorvane-snap --replay --power-on does)
  --look layers|panel a dark dot in the colour of the topmost layer that makes it dark,
                      layer 1 grey, the others black (layers, the default); or every dark
                      dot black, as the monochrome panel shows it (panel); L toggles them
  --keyed             show the layers as the program's window does, each see-through in
                      the colour of its bottom-left pixel, rather than as a panel shows
                      them
  --wiring PIN=CHANNEL[,PIN=CHANNEL...]
  --a0-command high|low
                      with a capture, from a file or a pipe: how its channels are wired
                      to the bus, as for quorvane-snap --replay (see quorvane-snap --help)
  --capture-format auto|csv|binary
  --samplerate RATE
  --unit-size BYTES   with a capture: read it as CSV or raw binary logic data, at RATE
                      samples a second, BYTES bytes a sample, as for quorvane-snap
                      --replay
  -h, --help          show this help and exit
  -V, --version       show the version and exit

Keys:
  Space               play or pause
  Right, Left         one cycle further, one cycle back (pauses)
  Shift+Right         on to the next "#" line: quorvane-bus marks each step and frame so
  Shift+Left          back to the previous "#" line
  Ctrl+G              go to a cycle number; to a trace line, L and its number ("L5176":
                      just after the cycle on that line, as quorvane-snap --replay names a
                      read that differs by FILE:5176); or to the next "#" line holding a text
  R, Shift+R          on to the next read that differs from the board's, back to the
                      previous one (pauses)
  Home                the oldest cycle kept: a fresh glass, no cycle replayed (pauses)
  End                 everything read so far
  P, or a click       on the glass: go to just after the cycle that drew the pixel under
                      the pointer (pauses): the latest of the cycles that wrote its bytes,
                      for a text dot its character and its CG RAM row; the pixel and its
                      byte or character cell are outlined
  L                   the look: layers or panel (not with --keyed)
  M                   the layers as memory holds them, whatever the display's state (off,
                      asleep, blocks off or flashing), as a driver drawing between DISP OFF
                      and DISP ON has them; the status says so; M again: as the registers
                      make the glass. Ctrl+S saves the glass as the registers make it
  B                   the bus pane beside the glass on or off: the decoded cycles around
                      the position, every command and parameter named: "SCROLL SAD2 high
                      25", "CSRDIR down", "MREAD 5A", a read that differs from the
                      board's; a click on a line goes there. Widening the window widens
                      the pane, and the status shows its selected line whole
  +, -                play ten times faster or slower, each undoing the other (from
                      2000: 20000, 200, 20 ...; above 100000000 all at once, and -
                      from there 20000000)
  Ctrl++, Ctrl+-      zoom in, zoom out
  G                   pixel grid on or off
  Ctrl+S              save the glass as PNG, the picture quorvane-snap --replay writes with
                      the same options (1:1, whatever the zoom, flashing in its on phase);
                      to a regular file or a new name only, never over the trace or capture
                      read: a named pipe, a device or a folder is refused in a message box
  Ctrl+Q, Ctrl+W      close the window
A drag on the timeline below the glass moves the position; its ticks are the "#" lines.

The status shows the cycles replayed and read, the oldest cycle kept once older ones went,
the controller's set-up ("320 x 240, 3 layers graphics, OR, display on"), the last command,
the cursor's address and where it shows (a CG RAM address: the character and row it holds,
and where that character shows), the reads and how many differ from the board's, the
ignored commands, the last "#" line passed, the zoom and the rate; and for the pixel under
the mouse pointer, per layer, the block, whether it is on, its address and bit (for a text
dot the character's address and its CG RAM row, or the built-in generator), and the cycles
that last wrote them with the "#" line before each. A malformed line (of a trace, or of a VCD
arriving through a pipe) stops the reading there; the status then starts with "LINE: reason",
or with what a capture arriving through a pipe cannot follow (a wiring, with its channels).
The window stays open at the end of the input.

Exit status:
  0  the window was closed
  2  the command line was wrong, or a capture file's wiring cannot drive a bus (its
     channels are listed); no window was opened
  3  FILE (or standard input) could not be read, or is a capture file that cannot be read
     or holds no write; no window was opened
)";

// The kind of the regular file open as Descriptor, told by the bytes from where it stands
// (standard input may have been read partly before it came to us): the bytes that the
// reading then takes, by the one detection the tools' reading uses. Nothing when they cannot
// be read.
std::optional<TBusFileKind> KindFromHere(int Descriptor) {
  // Moving by 0 from the current place only reports the offset. If a shell script has already
  // taken 100 bytes of its redirected input, Here is 100 and the detection looks at the bytes from
  // there, not at the start of the file.
  const off_t Here = ::lseek(Descriptor, 0, SEEK_CUR);
  // ReadCapture does not take this as a failure: it leaves the file to the window's own reading.
  if (Here < 0) return std::nullopt;
  return DetectBusFileAt(Descriptor, Here);
}

// Reads the capture in the regular file open as Descriptor whole into Writes, a history of its
// writes and reads within Budget bytes replayed under Setup, before any window; leaves Writes
// empty when the file holds a trace.
// False, with the reason on standard error, for a capture that cannot be read or holds no write.
bool ReadCapture(int Descriptor, const std::string& Source, const TCaptureOptions& Capture, std::size_t Budget,
                 const TMachineSetup& Setup, std::optional<TTraceHistory>& Writes) {
  // A CSV or raw binary capture as the options say, else as its bytes tell.
  const auto Kind = Capture.Format == TCaptureFormat::Detect ? KindFromHere(Descriptor)
                    : Capture.Format == TCaptureFormat::Csv  ? TBusFileKind::Csv
                                                             : TBusFileKind::Binary;
  // Only Detect can end here, since a format named by an option sets Kind without looking at the
  // bytes. True with Writes still empty sends main on to Listen with the same descriptor.
  if (!Kind) return true;
  // A trace is not read here, however long it is: the window takes it through Listen, line by
  // line, so it shows while it is being read.
  if (*Kind == TBusFileKind::Trace) {
    // Options that only make sense for a capture are refused for a trace before a window opens.
    // The "-" is replaced by words, because the source's name goes into the message.
    if (std::string Misfit = OptionsMisfit(Source == "-" ? "standard input" : Source, *Kind, Capture); !Misfit.empty())
      throw EUsage(Misfit);
    return true;
  }
  // From here on Writes has a value, and that alone tells main that the input was a capture. It is
  // made with the budget and set-up before the first cycle arrives, as the callback below adds
  // cycles straight into it.
  Writes.emplace(Budget, Setup);
  // Were the file to hold a trace after all (changed meanwhile), its first line stops the reading.
  const TReplayOutcome Outcome =
      ReadBusFile(Source, Capture,
                  {[](const TTraceLine&) { return false; },
                   [&](const TCapturedCycle& Cycle) { Writes->Add(Cycle.Cycle, Cycle.Byte, Cycle.Seconds); }});
  // Has to come before the general test below: wiring that cannot drive a bus is a mistake on the
  // command line, so it leaves as EUsage (status 2 in the help) and not as unreadable input
  // (status 3). The reason travels in the exception and is not printed here.
  if (Outcome.Status == TReplayOutcome::BadWiring) throw EUsage(Outcome.Reason);
  if (!Outcome.Ok()) std::fprintf(stderr, "%s: %s\n", Tool, Outcome.Reason.c_str());
  // On false, Writes may already hold the cycles read before the failure; main returns at once and
  // does not use them.
  return Outcome.Ok();
}

}  // namespace

// The body runs inside RunTool so that an EUsage thrown while checking the options or in
// ReadCapture passes through one place. The order is: options, source, a capture file read whole,
// and only then the window, so that bad input ends the program before any window is made.
int main(int Argc, char** Argv) {
  return RunTool(Tool, [&]() -> int {
    long Scale = 1;
    long Rate = 0;
    long Memory = DefaultMemory;
    bool Keyed = false;
    TReplayChoice Choice;
    // Empty means that no source has been named yet. The loop relies on this: with "a.txt b.txt"
    // the second name finds Source set, matches no branch and is rejected.
    std::string Source;
    TCaptureOptions Capture;
    TOptionReader Args(Argc, Argv);
    // The order of the branches matters at the end: a lone "-" has to be matched before the test
    // for a leading dash, which would otherwise keep it from being a source.
    while (Args.Next()) {
      // Answered as soon as it is met, so arguments after --help are not looked at.
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Args.Is("--scale"))
        Scale = Args.Number(TPanel::MinZoom, TPanel::MaxZoom);
      else if (Args.Is("--rate"))
        Rate = Args.Number(1, MaxRate);
      else if (Args.Is("--memory"))
        Memory = Args.Number(MinMemory, MaxMemory);
      else if (Args.Flag("--keyed"))
        Keyed = true;
      else if (ReadReplayChoice(Args, Choice))
        continue;
      else if (ReadCaptureOption(Args, Capture) || ReadCaptureFormatOption(Args, Capture))
        continue;
      else if (Args.Is("-") && Source.empty())
        Source = "-";
      else if (!Args.Current().starts_with('-') && Source.empty())
        Source = std::string(Args.Current());
      else
        Args.Reject();
    }
    if (Source.empty()) Source = "-";
    // These checks wait until the loop is done, because options may come in any order: --keyed,
    // for one, may stand before or after the replay options it is checked against.
    CheckCaptureFormat(Capture);
    CheckReplayChoice(Choice, Keyed);
    // Made once and used twice, for the history that ReadCapture fills and for the window's
    // controller, so that both replay under the same set-up.
    const TMachineSetup Setup{Choice.Profile, Choice.Start()};

    // Opened without waiting, so that a named pipe without a writer yet opens at once and the
    // window says it waits for input; a source that cannot be read is named before any window.
    const bool Stdin = Source == "-";
    // A failed open is not tested here: its -1 goes on to InputError, which judges both kinds of
    // source. Standard input is taken as it was given, without these flags.
    int Descriptor = Stdin ? STDIN_FILENO : ::open(Source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat Info {};
    // Zero means the source can be read; anything else is a system error number for the message
    // below. The call must stay ahead of the S_ISREG test, which relies on Info.
    const int Error = InputError(Stdin, Descriptor, Info);
    if (Error) {
      std::fprintf(stderr, "%s: cannot read %s: %s\n", Tool, Stdin ? "standard input" : Source.c_str(),
                   SystemErrorText(Error).c_str());
      return ExitBadInput;
    }
    // The conversion comes before the multiplication, so the product is computed as size_t. The
    // default of 224 gives 234881024 bytes.
    const std::size_t Budget = std::size_t(Memory) * TTraceHistory::MiB;
    std::optional<TTraceHistory> Writes;
    // Only a regular file has an end to read to and an offset to ask for, so pipes skip
    // ReadCapture and go to Listen. Standard input redirected from a file counts as regular and is
    // read here too.
    if (S_ISREG(Info.st_mode) && !ReadCapture(Descriptor, Source, Capture, Budget, Setup, Writes)) return ExitBadInput;
    // Once the capture is in Writes the descriptor has no further use. With Writes empty it must
    // stay open, as Listen reads from it; standard input was not opened here and is left alone.
    if (Writes && !Stdin) ::close(Descriptor);

    // App is a local of the lambda, so it lives until Run below has returned.
    TApplication App(Argc, Argv);
    Application->Initialize();
    // Gives ViewerForm its value: the calls below that go through the pointer must follow it.
    Application->CreateForm(ViewerForm);
    ViewerForm->SetMemoryBudget(Budget);
    // Has to come before LoadCapture or Listen, since setting the controller starts the history
    // afresh and would drop cycles already taken.
    ViewerForm->SetController(Setup);
    ViewerForm->SetSource(Source);
    ViewerForm->SetZoom(int(Scale));
    ViewerForm->SetRate(Rate);
    // Keyed is tested first and so wins over Panel; Layers is what remains when neither was asked
    // for.
    ViewerForm->SetGlassLook(Keyed ? TGlassLook::Keyed : Choice.Panel ? TGlassLook::Panel : TGlassLook::Layers);
    // A stream's capture: its end, or why it stopped, on standard error too.
    ViewerForm->OnCaptureEnd = [](const std::string& Words) { std::fprintf(stderr, "%s: %s\n", Tool, Words.c_str()); };
    // Matters to a capture that arrives through Listen; for one read whole, ReadBusFile has
    // already been given the same options.
    ViewerForm->SetCaptureOptions(Capture);
    // The history is moved, not copied, as it may be as large as the whole budget. Trace files,
    // pipes and files whose kind could not be told take the other branch.
    if (Writes)
      ViewerForm->LoadCapture(std::move(*Writes));
    else
      ViewerForm->Listen(Descriptor);
    // Listen reads on the event loop, so a trace or a live stream comes in while this runs.
    return Application->Run();
  });
}
