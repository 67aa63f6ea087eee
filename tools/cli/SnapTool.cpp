// quorvane-snap: the LCD glass as a PNG picture, after the start-up and N trace frames, composed
// as the window shows it. Needs no display.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/Controller.h"
#include "core/controller/WholeController.h"
#include "core/glass/Enlarge.h"
#include "core/glass/HeadlessGlass.h"
#include "io/Golden.h"
#include "io/Png.h"
#include "io/SysUtils.h"
#include "screen/Scope.h"
#include "tools/cli/CaptureOptions.h"
#include "tools/cli/Charset.h"
#include "tools/cli/FontCheck.h"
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
                      program's map unless --cold or --power-on.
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
  --power-on          with --replay: start the whole controller as after power-on: cold,
                      and every register group (SYSTEM SET, SCROLL, CSRFORM, CGRAM ADR,
                      HDOT SCR, OVLAY, the DISP ON attributes) unset until the trace
                      writes it; a warning on standard error names each one the glass
                      depended on while unset, and the first cycle it did (the picture
                      shows it with its value of the program's map; the status is kept)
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

// How the glass becomes a picture: --blink, --scale, --grid and --keyed, with --look of the
// replay's choice. A waveform draws none of it.
struct TPictureOptions {
  bool Image1Shown = true;
  long Scale = 1;
  bool Grid = false;
  bool Keyed = false;
  bool Given = false;  // any of --blink, --scale, --grid, --keyed

  // Takes the current argument if it is one of these options; false if it is not.
  bool Read(TOptionReader& Args) {
    if (Args.Is("--blink"))
      Image1Shown = Args.OneOf({"on", "off"}) == 0;
    else if (Args.Is("--scale"))
      Scale = Args.Number(1, 16);
    else if (Args.Flag("--grid"))
      Grid = true;
    else if (Args.Flag("--keyed"))
      Keyed = true;
    else
      return false;
    Given = true;
    return true;
  }
};

// A waveform of the bus that a replay sends.
struct TWaveformOut {
  std::string Path;
  TWaveformFormat Format = TWaveformFormat::Vcd;
  long WriteNs = DefaultWriteNs;
};

// Everything the command line says: what to run, and where its output goes.
struct TSnapOptions {
  TCommonOptions Common;
  TPictureOptions Picture;
  bool Charset = false;
  std::string Replay;  // empty: the program's screen
  TReplayChoice Choice;
  bool StrictReads = false;
  TCaptureOptions Capture;
  TWaveformOut Waveform;  // with a path: the replay's bus as a waveform, no picture
  bool WriteNsGiven = false;
  std::string Golden, DiffPath;
};

// The options that go with --replay and --compare, checked against the rest.
void CheckReplayAndCompare(const TSnapOptions& Options) {
  if (!Options.Replay.empty()) {
    if (Options.Charset) throw EUsage("--replay and --charset exclude each other");
    if (Options.Common.FramesGiven) throw EUsage("--replay takes no --frames");
    if (Options.Common.FontGiven) throw EUsage("--replay reads no font");
  }
  if (!Options.DiffPath.empty() && Options.Golden.empty()) throw EUsage("--diff needs --compare");
  if (Options.DiffPath == "-") throw EUsage("--diff needs a file name; standard output carries the verdict");
  if (!Options.Golden.empty() && !Options.Common.Output.empty())
    throw EUsage("--compare writes no picture; leave out -o");
}

// The options that go with a capture and a waveform, checked against the rest. A waveform is
// the bus itself: what only shows on the glass (--cold's display off, the look) means nothing
// there, while --profile chooses the controller that answers the reads --strict-reads judges.
void CheckCaptureAndWaveform(const TSnapOptions& Options) {
  const TWaveformOut& Waveform = Options.Waveform;
  if (!Options.Capture.IsDefault() && Options.Replay.empty())
    throw EUsage("--wiring, --a0-command, --capture-format, --samplerate and --unit-size go with --replay");
  CheckCaptureFormat(Options.Capture);
  if (Options.WriteNsGiven && Waveform.Path.empty()) throw EUsage("--write-ns goes with --vcd or --sr");
  if (Waveform.Path.empty()) return;
  if (Options.Replay.empty()) throw EUsage("--vcd and --sr go with --replay");
  if (!Options.Common.Output.empty() || !Options.Golden.empty())
    throw EUsage("--vcd and --sr write no picture; leave out -o and --compare");
  if (Options.Picture.Given || Options.Choice.Cold || Options.Choice.LookGiven)
    throw EUsage("--vcd and --sr write no picture; leave out --cold, --look, --keyed, --scale, --grid and --blink");
  if (Waveform.Format == TWaveformFormat::SigrokSession && Waveform.Path == "-" && isatty(STDOUT_FILENO))
    throw EUsage("standard output is a terminal; name a file for --sr or redirect the output");
}

// Reads and checks the command line into Options; the exit status when it was answered at
// once (--help, --version), nothing when there is something to run.
std::optional<int> ReadOptions(int Argc, char** Argv, TSnapOptions& Options) {
  TCommonOptions& Common = Options.Common;
  TOptionReader Args(Argc, Argv);
  while (Args.Next()) {
    if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return Status;
    if (Common.Read(Args) || ReadCaptureOption(Args, Options.Capture) ||
        ReadCaptureFormatOption(Args, Options.Capture) || Options.Picture.Read(Args) ||
        ReadReplayChoice(Args, Options.Choice))
      continue;
    if (Args.Is("--vcd") || Args.Is("--sr")) {
      if (!Options.Waveform.Path.empty()) throw EUsage("one waveform at a time: --vcd or --sr");
      Options.Waveform.Format = Args.Is("--vcd") ? TWaveformFormat::Vcd : TWaveformFormat::SigrokSession;
      Options.Waveform.Path = Args.Value();
    } else if (Args.Is("--write-ns")) {
      Options.Waveform.WriteNs = ReadWriteNs(Args);
      Options.WriteNsGiven = true;
    } else if (Args.Flag("--charset")) {
      Options.Charset = true;
    } else if (Args.Flag("--strict-reads")) {
      Options.StrictReads = true;
    } else if (Args.Is("--replay")) {
      Options.Replay = Args.Value();
    } else if (Args.Is("--compare")) {
      Options.Golden = Args.Value();
    } else if (Args.Is("--diff")) {
      Options.DiffPath = Args.Value();
    } else {
      Args.Reject();
    }
  }
  const std::string& Replay = Options.Replay;
  if (Options.Picture.Grid && Options.Picture.Scale < 2) throw EUsage("--grid needs --scale 2 or more");
  if (Options.Charset && Common.FramesGiven && Common.Frames != 0) throw EUsage("--charset takes no --frames");
  CheckReplayAndCompare(Options);
  if (Options.Picture.Keyed && Replay.empty())
    throw EUsage("--keyed goes with --replay; the program's screen is always keyed");
  if (Options.Choice.PowerOn && Replay.empty()) throw EUsage("--power-on goes with --replay");
  if (Options.Choice.Given && Replay.empty()) throw EUsage("--profile, --cold and --look go with --replay");
  CheckReplayChoice(Options.Choice, Options.Picture.Keyed);
  if (Options.StrictReads && Replay.empty()) throw EUsage("--strict-reads goes with --replay");
  CheckCaptureAndWaveform(Options);
  if (Options.Charset || !Replay.empty()) Common.Frames = 0;
  const std::string Font = Replay.empty() ? Common.Font : "";
  const bool PictureOut = Options.Golden.empty() && Options.Waveform.Path.empty();
  for (const std::string& Out :
       {PictureOut ? (Common.ToStdout() ? "-" : Common.Output) : "", Options.DiffPath, Options.Waveform.Path})
    RefuseOverwritingInputs(Out, {Replay, Options.Golden, Font});
  if (PictureOut && Common.ToStdout() && isatty(STDOUT_FILENO))
    throw EUsage("standard output is a terminal; name a file with -o or redirect the output");
  return std::nullopt;
}

// A picture of the glass, Width x Height pixels.
struct TPicture {
  std::vector<std::uint32_t> Pixels;
  int Width = 0, Height = 0;
};

// The picture goes out whole or not at all; false, with the reason on standard error, if not.
bool WritePicture(const TPicture& Picture, const std::string& Path) {
  std::string Why;
  if (WritePngFile(Picture.Pixels.data(), Picture.Width, Picture.Height, Picture.Width, Path, Why)) return true;
  std::fprintf(stderr, "%s: %s\n", Tool, Why.c_str());
  return false;
}

// Compares the picture with the golden one, prints the verdict and writes the diff picture
// when asked for and they differ; the exit status: 0 identical, 1 differs (whether or not the
// diff picture could be written: standard error says when not), 3 not compared.
int Compare(const TPicture& Picture, const std::string& Golden, const std::string& DiffPath) {
  const TGoldenVerdict Verdict =
      CompareWithGolden(Picture.Pixels.data(), Picture.Width, Picture.Height, Golden, DiffPath);
  if (Verdict.Status == TGoldenVerdict::Unusable) {
    std::fprintf(stderr, "%s: %s\n", Tool, Verdict.Reason.c_str());
    return ExitBadInput;
  }
  std::puts(VerdictLine(Verdict, Golden).c_str());
  if (!Verdict.DiffNotWritten.empty()) std::fprintf(stderr, "%s: %s\n", Tool, Verdict.DiffNotWritten.c_str());
  return Verdict.Status == TGoldenVerdict::Identical ? ExitOk : ExitFailed;
}

// The controller a replay drives, as --profile, --cold and --power-on choose it: the whole controller or
// the program's profile, each asked for its glass alike. It notes who wrote each address, by
// the replay's count of cycles, so that a byte never written stays off its glass as it would
// have stayed off the program's window.
class TReplayController {
 public:
  explicit TReplayController(const TReplayChoice& Choice)
      : Choice_(Choice),
        Chip_(Choice.Profile == TControllerProfile::Whole
                  ? std::unique_ptr<TLcdController>(std::make_unique<TWholeController>(Choice.Start()))
                  : std::make_unique<TController>()),
        Replayer_(*Chip_) {
    Chip_->StampWrites(&Replayer_.Counters().Cycles);
  }
  TReplayController(const TReplayController&) = delete;
  TReplayController& operator=(const TReplayController&) = delete;

  // Feeds the trace or capture of Options onto the controller, the reason on standard error
  // if it could not be read to its end; a wiring that cannot drive a bus is a usage error.
  // Prints the ignored commands' line, and a warning on the first read that differed. Board,
  // when given, hears each cycle as the board made it, before it is fed. The exit status of
  // the replay: 3 not read to its end, 1 a read differed under --strict-reads, else 0.
  int Replay(const TSnapOptions& Options, TBusListener* Board = nullptr) {
    Replayer_.Listen(Board);
    const TReplayOutcome Outcome = ReplayFile(Options.Replay, Options.Capture, Replayer_);
    if (Outcome.Status == TReplayOutcome::BadWiring) throw EUsage(Outcome.Reason);
    if (!Outcome.Ok()) {
      std::fprintf(stderr, "%s: %s\n", Tool, Outcome.Reason.c_str());
      return ExitBadInput;
    }
    std::fprintf(stderr, "%s: %s\n", Tool, ReplaySummary(Outcome, Replayer_).c_str());
    for (const std::string& Warning : Chip_->Warnings()) std::fprintf(stderr, "%s: %s\n", Tool, Warning.c_str());
    if (Replayer_.ReadsDiffering() == 0) return ExitOk;
    std::fprintf(stderr, "%s: %s\n", Tool, Replayer_.ReadWarning(Options.Replay).c_str());
    return Options.StrictReads ? ExitFailed : ExitOk;
  }

  // The glass as the options compose it: a user's bytes as a panel shows them, unless keyed.
  TPicture Picture(const TPictureOptions& Options) const {
    const int Scale = int(Options.Scale);
    const TGlassLook Look = Options.Keyed ? TGlassLook::Keyed : Choice_.Panel ? TGlassLook::Panel : TGlassLook::Layers;
    return {Chip_->Snapshot(Scale, Options.Grid, Look, Options.Image1Shown ? TLcdController::AllLayers : 3),
            Chip_->Width() * Scale, Chip_->Height() * Scale};
  }

 private:
  TReplayChoice Choice_;
  std::unique_ptr<TLcdController> Chip_;
  TBusReplayer Replayer_;
};

// The picture to -o, or compared with --compare; the exit status. Status is the run's so far:
// a picture that cannot be written fails (1) whatever it is; a comparison gives the graver of
// the two, an input that cannot be used (3) before a difference (1).
int Deliver(const TPicture& Picture, const TSnapOptions& Options, int Status) {
  if (!Options.Golden.empty()) return std::max(Status, Compare(Picture, Options.Golden, Options.DiffPath));
  return WritePicture(Picture, Options.Common.Output) ? Status : ExitFailed;
}

// The program's screen: its start-up (or the font's characters) and frames, as its window
// shows the glass.
int SnapScreen(const TSnapOptions& Options) {
  const TCommonOptions& Common = Options.Common;
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  struct TUnglass {
    ~TUnglass() { Controller.SetGlass(nullptr); }  // also when something throws
  } Unglass;
  int Status = ExitOk;
  try {
    if (Options.Charset)
      DrawCharset(Common.Font.c_str());
    else
      TScopeScreen::StartScreen(Common.Font.c_str());
    WarnIfNotOurFont(Common.Font);
  } catch (const EInOutError& Error) {
    // The program shows this message and carries on from where its start-up stopped.
    ReportUnreadableFont(Common.Font, Error);
    Status = ExitBadInput;
  }
  {
    TProgress Progress(Tool, Common.Frames);
    for (long Frame = 1; Frame <= Common.Frames; ++Frame) {
      TScopeScreen::Timer1Timer(nullptr);
      Progress.At(Frame);
    }
  }
  Controller.SetGlass(nullptr);
  const int Scale = int(Options.Picture.Scale);
  const TPicture Picture{Lcd.Snapshot(Scale, Options.Picture.Grid, Options.Picture.Image1Shown, TGlassLook::Keyed),
                         LcdWidth * Scale, LcdHeight * Scale};
  return Deliver(Picture, Options, Status);
}

// A replay's glass as a picture.
int ReplayToPicture(const TSnapOptions& Options) {
  TReplayController Chip(Options.Choice);
  const int Status = Chip.Replay(Options);
  if (Status == ExitBadInput) return Status;
  return Deliver(Chip.Picture(Options.Picture), Options, Status);
}

// A replay's bus as a waveform, as the board drove it (a read with the byte the board read);
// the controller still answers the reads, which are judged as for a picture.
int ReplayToWaveform(const TSnapOptions& Options) {
  const TWaveformOut& Out = Options.Waveform;
  TOutputFile File(Out.Path);
  if (!File.Open()) {
    File.SayCannotWrite(Tool, File.Reason());
    return ExitFailed;
  }
  TWaveformWriter Writer(Out.Format, Out.WriteNs, File, /*DrawsReads=*/true);
  TReplayController Chip(Options.Choice);
  TWaveformListener Drawing(Writer);
  const int Status = Chip.Replay(Options, &Drawing);
  if (Status == ExitBadInput) return Status;
  std::string Why;
  if (!Writer.Finish(Why)) {
    File.SayCannotWrite(Tool, Why);
    return ExitFailed;
  }
  return File.CommitOrSay(Tool) ? Status : ExitFailed;
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    TSnapOptions Options;
    if (const auto Answered = ReadOptions(Argc, Argv, Options)) return *Answered;
    if (!Options.Waveform.Path.empty()) return ReplayToWaveform(Options);
    if (!Options.Replay.empty()) return ReplayToPicture(Options);
    return SnapScreen(Options);
  });
}
