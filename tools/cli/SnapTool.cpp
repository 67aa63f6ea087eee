// quorvane-snap: the LCD glass as a PNG picture, after the start-up and N trace frames, composed
// as the window shows it. Needs no display.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "display/controller/WholeController.h"
#include "display/glass/Enlarge.h"
#include "display/glass/HeadlessGlass.h"
#include "io/Golden.h"
#include "io/Png.h"
#include "io/SysUtils.h"
#include "screen/Scope.h"
#include "bus/Replayer.h"
#include "tools/cli/CaptureOptions.h"
#include "tools/cli/FontCheck.h"
#include "tools/cli/Headless.h"
#include "tools/cli/Progress.h"
#include "tools/cli/ReplayChoice.h"
#include "tools/cli/ToolOptions.h"

namespace {

constexpr const char* Tool = "quorvane-snap";

constexpr const char* Help = R"(Usage: quorvane-snap [OPTION]...
Runs Quorvane's start-up and N trace frames without a window and writes the LCD glass,
composed as the window shows it, as a PNG picture.

  --font PATH         read the LCD font from PATH
                      (default: oscfnt10.fnt in the current directory, as the program
                      does; when it holds none, the installed font,
                      share/quorvane/oscfnt10.fnt beside the tool's bin/)
  --frames N          draw N trace frames after the start-up, 0 to 100000 (default 1)
  --blink on|off      whether the blinking layer ("RUN") is shown (default on; the window
                      starts with it shown and toggles it every 200 ms)
  --charset           instead of the oscilloscope screen, draw the font's characters 0x20
                      to 0x7E, 16 to a row, then the symbols 0xB0, 0xB2 and 0xB4, black
                      on the cleared glass (for checking a font); takes no --frames
  --replay FILE       instead of the oscilloscope screen, feed the bus in FILE ("-":
                      standard input) into the controller on a fresh glass; reads no
                      font, takes no --frames. FILE is told by its content: a bus trace,
                      one line per bus cycle, "C 46" a command byte, "D C9" a data byte,
                      as quorvane-bus --trace prints them, "R 5A" a data read and "S 00"
                      a status read with the byte the board read, "#" comments and blank
                      lines;
                      or a logic analyser's capture of the parallel bus: a value change
                      dump (VCD; a byte-order mark and white space of any length may
                      stand before its first keyword), a sigrok session file (.sr,
                      its metadata checked before libsigrok reads it) or the sigrok
                      suite's CSV (starting with a ";" comment or a digit; read by
                      libsigrok), or raw binary logic data with --capture-format binary.
                      A capture's writes and reads are the trace's C, D, R and S lines.
                      The whole controller obeys them (every command of
                      docs/controller.md, 64 KiB of display memory), set up for the
                      program's map unless --cold.
                      Prints a line on the ignored commands on standard error, naming the
                      profile when one was ignored, the reads performed and how many of
                      them differ from what the board read, for a capture also the writes
                      and reads taken and the strobes ignored because CS was high
  --profile whole|program
                      with --replay: the controller that obeys the bus and answers its
                      reads (with --vcd and --sr too): the whole controller (default), or
                      the program's profile, which obeys only 46 and 42 with the fixed map
                      (the pictures made before the whole controller) and answers 00
  --cold              with --replay: start the whole controller with the display off
                      until the first DISP ON (59), as a driver that forgets to turn it
                      on sees it; otherwise it starts set up for the program's map
  --strict-reads      with --replay: exit with status 1 when a read (a trace's "R HH" or
                      "S HH", or a capture's) differs from what the controller gives (the
                      picture or waveform is still written); without it the first such
                      read is only named on standard error
  --look layers|panel with --replay: a dark dot in the colour of the topmost layer that
                      makes it dark, layer 1 grey, the others black (layers, the
                      default); or every dark dot black, as the monochrome panel shows
                      it (panel)
  --wiring PIN=CHANNEL[,PIN=CHANNEL...]
                      with a capture: the channel each pin of the bus was captured on.
                      PIN is D0...D7, A0, WR, RD, CS, E or RW (D=NAME puts D0...D7 on
                      the bits NAME[0]...NAME[7] of a vector; PIN=- leaves a pin
                      unwired); CHANNEL is a channel's name, its scoped name in a VCD
                      (tb.lcd.WR) or #N, its index from 0. A pin not named takes the
                      channel of its own name, case aside; a name that more than one
                      channel has (case aside, or in different scopes) is ambiguous and
                      wires nothing: the message lists the channels' scoped names.
                      WR wired: 8080 style, a write at each rising edge of WR, a read at
                      each rising edge of RD; E wired: 6800 style, a write at each falling
                      edge of E while RW is low, a read while RW is high. CS, when wired,
                      must be low. The byte is D0...D7 on the last sample with the strobe
                      still active: for a read, the byte the board read. A read with A0 on
                      the command side is a data read, on the data side a status read; the
                      controller performs each and compares, as for "R HH" and "S HH"
  --a0-command high|low
                      with a capture: the level of A0 that marks a command byte and a
                      data read (default high: A0 low marks a data byte and a status read)
  --capture-format auto|csv|binary
                      with --replay: how FILE is read: told by its content (auto, the
                      default), as CSV whatever its first bytes, or as raw binary logic
                      data, --unit-size bytes a sample with channel N (named N, "#N"
                      in --wiring) in bit N % 8 of byte N / 8, as sigrok-cli -O binary
                      writes it. A CSV's columns are logic channels but for a time
                      column first and a trigger column last; its channels take the
                      header's captions, or the names of its "; Channels" comment where
                      the captions are sigrok's units ("logic")
  --samplerate RATE   with a CSV or raw binary capture: its samples a second, 1 Hz to
                      100 GHz (24000000, 24m, 24 MHz); a CSV's "; Samplerate" comment
                      gives it otherwise; without either the capture has no time
  --unit-size N       with --capture-format binary: bytes a sample, 1 to 512 (default 1)
  --vcd FILE          with --replay: write the bus as a VCD waveform to FILE instead of a
                      picture: the wires D0...D7, A0, WR, CS and RD of an 8080-style bus,
                      at --write-ns a cycle, each read ("R HH" with A0 high, "S HH" with
                      A0 low) an RD strobe with the byte the board read, and one closing
                      WR strobe with CS high that the controller ignores (analysers'
                      parallel decoders show a word at the next clock edge). The reads
                      are still performed and compared; what only the glass shows (--cold,
                      --look, --keyed, --scale, --grid, --blink) is refused
  --sr FILE           the same as a sigrok session file, its samples deflated into it as
                      they come: memory stays the same however long the bus runs
  --write-ns N        the waveform's time per write in nanoseconds, an even number from 2
                      to 1000000 (default 100); WR is low for the first half of it
  --keyed             with --replay, compose the layers as the program's window does
                      instead: each layer see-through in the colour of its bottom-left
                      pixel (0, 239), which the program's own screen never turns on
  --compare GOLDEN    compare the picture with the PNG picture GOLDEN instead of writing it;
                      prints "identical" or how many pixels differ and the first of them
  --diff FILE         with --compare, when the pictures differ, also write a PNG picture
                      to FILE with the differing pixels in red (none when identical)
  --scale K           enlarge every LCD pixel to K x K picture pixels, 1 to 16 (default 1)
  --grid              thin lines between the LCD pixels, a shade darker than the glass;
                      needs --scale 2 or more
  -o, --output FILE   write the PNG to FILE (default, or "-": standard output, which
                      must not be a terminal); FILE is replaced only by a complete picture
  -h, --help          show this help and exit
  -V, --version       show the version and exit

A run longer than a second shows its progress on standard error if that is a terminal.

Exit status:
  0  the picture was written; with --compare: it is identical to GOLDEN
  1  the picture could not be written: the reason went to standard error, and FILE was
     left as it was; with --compare: the picture differs from GOLDEN (and if the --diff
     picture could not be written, standard error says so); with --strict-reads: a read
     in the trace differed from the controller's (named on standard error; the picture
     or waveform was written, or the picture compared, all the same)
  2  the command line was wrong, or a capture's wiring cannot drive a bus (a pin wired
     twice, a channel it does not have, a name that more than one channel has, a data
     line or A0 not wired, neither or both of WR and E): the capture's channels are
     listed; or --samplerate given for a VCD or session file, which state their own time;
     nothing was written
  3  the font could not be read: "FONT: " and the program's own message ("File not
     found." ...; where that is a number, the reason in words first: "is a directory
     (I/O error 21).") went to standard error, and the picture was written as the
     program shows the glass then, the trace alone (with --compare, that picture was
     compared);
     or with --replay: the trace could not be read or has a malformed line, named on
     standard error as FILE:LINE: reason, or the capture cannot be read (the reason
     went to standard error: for a VCD, FILE:LINE: and, say, a keyword the reader does
     not know or a declaration without its $end; for a session file, metadata out of
     bounds or samples that do not fit its unit size and channels; for a CSV, comment
     lines past 64 KiB or more than 4096 columns; for CSV and raw binary, what libsigrok's
     reader says) or holds no write;
     bytes from the file are shown as \xHH; nothing was written or compared;
     or with --compare: GOLDEN is missing, unreadable or of another size
)";

// The options that go with --replay and --compare, checked against the rest.
void CheckReplayAndCompare(const TCommonOptions& Options, bool Charset, const std::string& Replay,
                           const std::string& Golden, const std::string& DiffPath) {
  if (!Replay.empty()) {
    if (Charset) throw EUsage("--replay and --charset exclude each other");
    if (Options.FramesGiven) throw EUsage("--replay takes no --frames");
    if (Options.FontGiven) throw EUsage("--replay reads no font");
  }
  if (!DiffPath.empty() && Golden.empty()) throw EUsage("--diff needs --compare");
  if (DiffPath == "-") throw EUsage("--diff needs a file name; standard output carries the verdict");
  if (!Golden.empty() && !Options.Output.empty()) throw EUsage("--compare writes no picture; leave out -o");
}

// How a replay went: read to its end (Done), with reads where the board read another byte
// than the controller gives (ReadsDiffer), or not to its end (Unreadable).
enum class TReplayed { Done, ReadsDiffer, Unreadable };

// Feeds the trace or capture in Path onto Bus (a controller under Profile), the reason on
// standard error if it could not be read to its end; a wiring that cannot drive a bus is a
// usage error. Prints the ignored commands' line, and a warning on the first read that
// differed. Reads, when given, hears each read before it is performed.
TReplayed ReplayBus(const std::string& Path, const TCaptureOptions& Capture, TBus& Bus, TControllerProfile Profile,
                    const TReadTake& Reads = nullptr) {
  TTraceReplayer Replayer(Bus, Profile);
  const TReplayOutcome Outcome = ReplayFile(Path, Capture, Replayer, Reads);
  if (Outcome.Status == TReplayOutcome::BadWiring) throw EUsage(Outcome.Reason);
  if (!Outcome.Ok()) {
    std::fprintf(stderr, "%s: %s\n", Tool, Outcome.Reason.c_str());
    return TReplayed::Unreadable;
  }
  std::fprintf(stderr, "%s: %s\n", Tool, ReplaySummary(Outcome, Replayer).c_str());
  if (Replayer.ReadsDiffering() == 0) return TReplayed::Done;
  std::fprintf(stderr, "%s: %s\n", Tool, Replayer.ReadWarning(Path).c_str());
  return TReplayed::ReadsDiffer;
}

void CheckReplayChoice(const TReplayChoice& Choice, const std::string& Replay, bool Keyed) {
  if (Choice.Given && Replay.empty()) throw EUsage("--profile, --cold and --look go with --replay");
  CheckReplayChoice(Choice, Keyed);
}

// The program's profile in the panel's look: every dot that is not the glass's green (nor a
// seam) black.
void BlackenDarkDots(std::vector<std::uint32_t>& Picture, std::uint32_t Seam) {
  const std::uint32_t Green = ToArgb(LcdBackground), Black = ToArgb(clBlack);
  for (std::uint32_t& Word : Picture)
    if (Word != Green && Word != Seam) Word = Black;
}

// A waveform of the bus that a replay sends.
struct TWaveformOut {
  std::string Path;
  TWaveformFormat Format = TWaveformFormat::Vcd;
  long WriteNs = DefaultWriteNs;
};

// Replays Path while writing its bus as a waveform to Out.Path, the reads answered by the
// controller under Profile; the exit status, with StrictReads 1 when a read differed, as for a
// picture.
int ReplayToWaveform(const std::string& Path, const TCaptureOptions& Capture, const TWaveformOut& Out,
                     TControllerProfile Profile, bool StrictReads) {
  TOutputFile File(Out.Path);
  if (!File.Open()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, File.Name().c_str(), File.Reason().c_str());
    return ExitFailed;
  }
  TWaveformWriter Writer(Out.Format, Out.WriteNs, File, /*DrawsReads=*/true);
  TWholeController Whole;
  TController Program;  // the program's profile, with no glass to paint
  TBusTap<TBus> Tap(Profile == TControllerProfile::Whole ? static_cast<TBus&>(Whole) : Program);
  TWaveformListener Drawing(Writer);
  Tap.Listen(&Drawing);
  const auto DrawRead = [&](const TCapturedRead& Read) { Writer.Read(Read.Status, Read.Byte); };
  const TReplayed Replayed = ReplayBus(Path, Capture, Tap, Profile, DrawRead);
  if (Replayed == TReplayed::Unreadable) return ExitBadInput;
  std::string Why;
  if (!Writer.Finish(Why)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, File.Name().c_str(), Why.c_str());
    return ExitFailed;
  }
  if (!File.Commit()) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, File.Name().c_str(), File.Reason().c_str());
    return ExitFailed;
  }
  return Replayed == TReplayed::ReadsDiffer && StrictReads ? ExitFailed : ExitOk;
}

// The options that go with a capture and a waveform, checked against the rest. A waveform is
// the bus itself: what only shows on the glass (--cold's display off, the picture's options)
// means nothing there, while --profile chooses the controller that answers the reads.
void CheckCaptureAndWaveform(const TCommonOptions& Options, const std::string& Replay, const TCaptureOptions& Capture,
                             const TWaveformOut& Waveform, bool WriteNsGiven, const std::string& Golden,
                             bool GlassOptionsGiven) {
  if (!Capture.IsDefault() && Replay.empty())
    throw EUsage("--wiring, --a0-command, --capture-format, --samplerate and --unit-size go with --replay");
  CheckCaptureFormat(Capture);
  if (WriteNsGiven && Waveform.Path.empty()) throw EUsage("--write-ns goes with --vcd or --sr");
  if (Waveform.Path.empty()) return;
  if (Replay.empty()) throw EUsage("--vcd and --sr go with --replay");
  if (!Options.Output.empty() || !Golden.empty()) throw EUsage("--vcd and --sr write no picture; leave out -o and --compare");
  if (GlassOptionsGiven)
    throw EUsage("--vcd and --sr write no picture; leave out --cold, --look, --keyed, --scale, --grid and --blink");
  if (Waveform.Format == TWaveformFormat::SigrokSession && Waveform.Path == "-" && isatty(STDOUT_FILENO))
    throw EUsage("standard output is a terminal; name a file for --sr or redirect the output");
}

// The picture goes out whole or not at all; false, with the reason on standard error, if not.
bool WritePicture(const std::vector<std::uint32_t>& Picture, int Width, int Height, const std::string& Path) {
  std::string Why;
  if (WritePngFile(Picture.data(), Width, Height, Width, Path, Why)) return true;
  std::fprintf(stderr, "%s: %s\n", Tool, Why.c_str());
  return false;
}

// Compares the picture with the golden one, prints the verdict and writes the diff picture
// when asked for and they differ; the exit status: 0 identical, 1 differs (whether or not the
// diff picture could be written: standard error says when not), 3 not compared.
int Compare(const std::vector<std::uint32_t>& Picture, int Width, int Height, const std::string& Golden,
            const std::string& DiffPath) {
  const TGoldenVerdict Verdict = CompareWithGolden(Picture.data(), Width, Height, Golden, DiffPath);
  if (Verdict.Status == TGoldenVerdict::Unusable) {
    std::fprintf(stderr, "%s: %s\n", Tool, Verdict.Reason.c_str());
    return ExitBadInput;
  }
  std::puts(VerdictLine(Verdict, Golden).c_str());
  if (!Verdict.DiffNotWritten.empty()) std::fprintf(stderr, "%s: %s\n", Tool, Verdict.DiffNotWritten.c_str());
  return Verdict.Status == TGoldenVerdict::Identical ? ExitOk : ExitFailed;
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    TCommonOptions Options;
    bool Image1Shown = true;
    long Scale = 1;
    bool Grid = false;
    bool Charset = false;
    bool Keyed = false;
    TReplayChoice Choice;
    bool StrictReads = false;
    std::string Replay, Golden, DiffPath;
    TCaptureOptions Capture;
    TWaveformOut Waveform;
    bool WriteNsGiven = false;
    bool PictureGiven = false;  // any of --blink, --scale, --grid, --keyed
    TOptionReader Args(Argc, Argv);
    while (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Options.Read(Args) || ReadCaptureOption(Args, Capture) || ReadCaptureFormatOption(Args, Capture)) continue;
      if (Args.Is("--vcd") || Args.Is("--sr")) {
        if (!Waveform.Path.empty()) throw EUsage("one waveform at a time: --vcd or --sr");
        Waveform.Format = Args.Is("--vcd") ? TWaveformFormat::Vcd : TWaveformFormat::SigrokSession;
        Waveform.Path = Args.Value();
      } else if (Args.Is("--write-ns")) {
        Waveform.WriteNs = ReadWriteNs(Args);
        WriteNsGiven = true;
      } else if (Args.Is("--blink")) {
        Image1Shown = Args.OneOf({"on", "off"}) == 0;
        PictureGiven = true;
      } else if (Args.Is("--scale")) {
        Scale = Args.Number(1, 16);
        PictureGiven = true;
      } else if (Args.Flag("--grid")) {
        Grid = PictureGiven = true;
      } else if (Args.Flag("--charset")) {
        Charset = true;
      } else if (Args.Flag("--keyed")) {
        Keyed = PictureGiven = true;
      } else if (ReadReplayChoice(Args, Choice)) {
        continue;
      } else if (Args.Flag("--strict-reads")) {
        StrictReads = true;
      } else if (Args.Is("--replay")) {
        Replay = Args.Value();
      } else if (Args.Is("--compare")) {
        Golden = Args.Value();
      } else if (Args.Is("--diff")) {
        DiffPath = Args.Value();
      } else {
        Args.Reject();
      }
    }
    if (Grid && Scale < 2) throw EUsage("--grid needs --scale 2 or more");
    if (Charset && Options.FramesGiven && Options.Frames != 0) throw EUsage("--charset takes no --frames");
    CheckReplayAndCompare(Options, Charset, Replay, Golden, DiffPath);
    if (Keyed && Replay.empty()) throw EUsage("--keyed goes with --replay; the program's screen is always keyed");
    CheckReplayChoice(Choice, Replay, Keyed);
    if (StrictReads && Replay.empty()) throw EUsage("--strict-reads goes with --replay");
    CheckCaptureAndWaveform(Options, Replay, Capture, Waveform, WriteNsGiven, Golden,
                            PictureGiven || Choice.Cold || Choice.LookGiven);
    if (Charset || !Replay.empty()) Options.Frames = 0;
    const std::string Font = Replay.empty() ? Options.Font : "";
    const bool PictureOut = Golden.empty() && Waveform.Path.empty();
    for (const std::string& Out : {PictureOut ? (Options.ToStdout() ? "-" : Options.Output) : "", DiffPath, Waveform.Path})
      RefuseOverwritingInputs(Out, {Replay, Golden, Font});
    if (PictureOut && Options.ToStdout() && isatty(STDOUT_FILENO))
      throw EUsage("standard output is a terminal; name a file with -o or redirect the output");

    if (!Waveform.Path.empty()) return ReplayToWaveform(Replay, Capture, Waveform, Choice.Profile, StrictReads);
    if (!Replay.empty() && Choice.Profile == TControllerProfile::Whole) {
      // The whole controller draws its glass from its memory and registers.
      TWholeController Whole(Choice.Cold ? TWholeStart::Cold : TWholeStart::Ready);
      const TReplayed Replayed = ReplayBus(Replay, Capture, Whole, TControllerProfile::Whole);
      if (Replayed == TReplayed::Unreadable) return ExitBadInput;
      const int Status = Replayed == TReplayed::ReadsDiffer && StrictReads ? ExitFailed : ExitOk;
      const TWholeLook Look = Keyed ? TWholeLook::Keyed : Choice.Panel ? TWholeLook::Panel : TWholeLook::Layers;
      const int Width = Whole.Width() * int(Scale), Height = Whole.Height() * int(Scale);
      const std::vector<std::uint32_t> Picture = Whole.Snapshot(int(Scale), Grid, Look, Image1Shown ? TWholeController::AllLayers : 3);
      if (!Golden.empty()) {
        const int Compared = Compare(Picture, Width, Height, Golden, DiffPath);
        return Compared != ExitOk ? Compared : Status;
      }
      return WritePicture(Picture, Width, Height, Options.Output) ? Status : ExitFailed;
    }
    THeadlessGlass Lcd;
    // A replay drives a controller of its own; the program's screen drives the program's.
    TController Chip(&Lcd);
    Controller.SetGlass(&Lcd);
    struct TUnglass {
      ~TUnglass() { Controller.SetGlass(nullptr); }  // also when a capture's wiring turns out a usage error
    } Unglass;
    int Status = ExitOk;
    try {
      if (!Replay.empty()) {
        const TReplayed Replayed = ReplayBus(Replay, Capture, Chip, TControllerProfile::Program);
        if (Replayed == TReplayed::Unreadable) return ExitBadInput;
        if (Replayed == TReplayed::ReadsDiffer && StrictReads) Status = ExitFailed;
      } else {
        if (Charset)
          DrawCharset(Options.Font.c_str());
        else
          TScopeScreen::StartScreen(Options.Font.c_str());
        WarnIfNotOurFont(Options.Font);
      }
    } catch (const EInOutError& Error) {
      // The program shows this message and carries on from where its start-up stopped.
      ReportUnreadableFont(Options.Font, Error);
      Status = ExitBadInput;
    }
    {
      TProgress Progress(Tool, Options.Frames);
      for (long Frame = 1; Frame <= Options.Frames; ++Frame) {
        TScopeScreen::Timer1Timer(nullptr);
        Progress.At(Frame);
      }
    }

    Controller.SetGlass(nullptr);
    const int Width = LcdWidth * int(Scale), Height = LcdHeight * int(Scale);
    // A user's bytes show as a panel shows them; the program's own screen as its window does.
    const TGlassLook Look = Replay.empty() || Keyed ? TGlassLook::Window : TGlassLook::Panel;
    std::vector<std::uint32_t> Picture = Lcd.Snapshot(int(Scale), Grid, Image1Shown, Look);
    if (Choice.Panel) BlackenDarkDots(Picture, Grid ? SeamColor(LcdBackground) : ToArgb(LcdBackground));
    if (!Golden.empty()) {
      const int Compared = Compare(Picture, Width, Height, Golden, DiffPath);
      return Status != ExitOk ? Status : Compared;
    }
    return WritePicture(Picture, Width, Height, Options.Output) ? Status : ExitFailed;
  });
}
