// quorvane-snap: the LCD glass as a PNG picture, after the start-up and N trace frames, composed
// as the window shows it. Needs no display.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "display/HeadlessGlass.h"
#include "platform/Golden.h"
#include "platform/Png.h"
#include "platform/SysUtils.h"
#include "screen/Scope.h"
#include "tools/trace/Replayer.h"
#include "tools/cli/FontCheck.h"
#include "tools/cli/Headless.h"
#include "tools/cli/Progress.h"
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
  --replay FILE       instead of the oscilloscope screen, feed the bus trace in FILE ("-":
                      standard input) into the controller on a fresh glass; one line per
                      bus cycle, "C 46" a command byte, "D C9" a data byte, as quorvane-bus
                      --trace prints them, "#" comments and blank lines; reads no font,
                      takes no --frames; prints a line on the ignored commands (all but
                      46 and 42) on standard error. The layers show as a real panel
                      shows them: an on pixel in its layer's colour, the topmost on
                      pixel winning; off pixels and pixels never written let the layers
                      below show through
  --keyed             with --replay, compose the layers as the program's window does
                      instead: each layer see-through in the colour of its bottom-left
                      pixel (0, 239), which the program's own screen never turns on
  --compare GOLDEN    compare the picture with the PNG picture GOLDEN instead of writing it;
                      prints "identical" or how many pixels differ and the first of them
  --diff FILE         with --compare, also write a PNG picture to FILE with the differing
                      pixels in red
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
     left as it was; with --compare: the picture differs from GOLDEN
  2  the command line was wrong; nothing was written
  3  the font could not be read: "FONT: " and the program's own message ("File not
     found." ...) went to standard error, and the picture was written as the program shows
     the glass then, the trace alone (with --compare, that picture was compared);
     or with --replay: the trace could not be read or has a malformed line, named on
     standard error as FILE:LINE: reason; nothing was written or compared;
     or with --compare: GOLDEN is missing, unreadable or of another size, or the --diff
     picture could not be written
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

// Feeds the trace in Path into the controller; false, with the reason on standard error, if it
// could not be read to its end. Prints the ignored commands' line.
bool ReplayTrace(const std::string& Path) {
  TTraceReplayer Replayer;
  const std::string Stop = ReplayTraceFile(Path, Replayer);
  if (!Stop.empty()) {
    std::fprintf(stderr, "%s: %s\n", Tool, Stop.c_str());
    return false;
  }
  std::fprintf(stderr, "%s: %s\n", Tool, Replayer.Summary().c_str());
  return true;
}

// The picture goes out whole or not at all; false, with the reason on standard error, if not.
bool WritePicture(const std::vector<std::uint32_t>& Picture, int Width, int Height, const std::string& Path) {
  std::string Why;
  if (WritePngFile(Picture.data(), Width, Height, Width, Path, Why)) return true;
  std::fprintf(stderr, "%s: %s\n", Tool, Why.c_str());
  return false;
}

// Compares the picture with the golden one, prints the verdict and writes the diff picture
// when asked for; the exit status: 0 identical, 1 differs, 3 not compared.
int Compare(const std::vector<std::uint32_t>& Picture, int Width, int Height, const std::string& Golden,
            const std::string& DiffPath) {
  const TGoldenVerdict Verdict = CompareWithGolden(Picture.data(), Width, Height, Golden, DiffPath);
  if (Verdict.Status == TGoldenVerdict::Unusable) {
    std::fprintf(stderr, "%s: %s\n", Tool, Verdict.Reason.c_str());
    return ExitBadInput;
  }
  std::puts(VerdictLine(Verdict, Golden).c_str());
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
    std::string Replay, Golden, DiffPath;
    TOptionReader Args(Argc, Argv);
    while (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Options.Read(Args)) continue;
      if (Args.Is("--blink")) {
        const std::string State = Args.Value();
        if (State != "on" && State != "off") throw EUsage("--blink takes on or off, not '" + State + "'");
        Image1Shown = State == "on";
      } else if (Args.Is("--scale")) {
        Scale = Args.Number(1, 16);
      } else if (Args.Flag("--grid")) {
        Grid = true;
      } else if (Args.Flag("--charset")) {
        Charset = true;
      } else if (Args.Flag("--keyed")) {
        Keyed = true;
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
    if (Charset || !Replay.empty()) Options.Frames = 0;
    const std::string Font = Replay.empty() ? Options.Font : "";
    for (const std::string& Out : {Golden.empty() ? (Options.ToStdout() ? "-" : Options.Output) : "", DiffPath})
      RefuseOverwritingInputs(Out, {Replay, Golden, Font});
    if (Golden.empty() && Options.ToStdout() && isatty(STDOUT_FILENO))
      throw EUsage("standard output is a terminal; name a file with -o or redirect the output");

    THeadlessGlass Lcd;
    Glass = &Lcd;
    int Status = ExitOk;
    try {
      if (!Replay.empty()) {
        if (!ReplayTrace(Replay)) {
          Glass = nullptr;
          return ExitBadInput;
        }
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

    Glass = nullptr;
    const int Width = LcdWidth * int(Scale), Height = LcdHeight * int(Scale);
    // A user's bytes show as a panel shows them; the program's own screen as its window does.
    const TGlassLook Look = Replay.empty() || Keyed ? TGlassLook::Window : TGlassLook::Panel;
    const std::vector<std::uint32_t> Picture = Lcd.Snapshot(int(Scale), Grid, Image1Shown, Look);
    if (!Golden.empty()) {
      const int Compared = Compare(Picture, Width, Height, Golden, DiffPath);
      return Status != ExitOk ? Status : Compared;
    }
    return WritePicture(Picture, Width, Height, Options.Output) ? Status : ExitFailed;
  });
}
