// Captures and waveforms through the tools, run as a user runs them: the program's bus and the
// example's trace written as VCD and session files and replayed to the same picture, and the
// tools' answers to captures they cannot use.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "tests/support/ToolPaths.h"
#include "tests/support/ToolRun.h"

namespace {

class CaptureToolTest : public TToolScratch {
 protected:
  // The summary line of a capture's replay that quorvane-snap prints for a waveform of ours.
  static std::string CaptureLine(long Writes) {
    return "quorvane-snap: ignored commands: none; capture: " + std::to_string(Writes) +
           " writes taken, 0 reads taken, 1 strobe ignored with CS high\n";
  }
};

// The program's start-up and 314 frames, as a trace, as a VCD and as a session file from
// quorvane-bus, and the trace converted by quorvane-snap --vcd and --sr: every one replays to
// the very picture of the trace.
TEST_F(CaptureToolTest, ProgramsBusRoundTripsToTheSamePicture) {
  const std::string Frames = " --frames 314 --font '" + std::string(FontFile) + "'";
  ASSERT_EQ(Run(BusTool, "--trace -o bus.trace" + Frames).Status, 0);
  ASSERT_EQ(Run(BusTool, "--vcd -o bus.vcd" + Frames).Status, 0);
  ASSERT_EQ(Run(BusTool, "--sr --write-ns 250 -o bus.sr" + Frames).Status, 0);
  ASSERT_EQ(Run(SnapTool, "--replay bus.trace --vcd converted.vcd").Status, 0);
  ASSERT_EQ(Run(SnapTool, "--replay bus.trace --sr converted.sr").Status, 0);
  ASSERT_EQ(Run(SnapTool, "--replay bus.trace -o trace.png").Status, 0);
  const TRun Counted = Shell("grep -c '^[CD]' bus.trace");
  ASSERT_EQ(Counted.Status, 0);
  const long Writes = std::stol(Counted.Out);
  ASSERT_GT(Writes, 400000);
  for (const char* Input : {"bus.vcd", "bus.sr", "converted.vcd", "converted.sr", "- < bus.vcd", "- < converted.sr"}) {
    SCOPED_TRACE(Input);
    const TRun Replayed = Run(SnapTool, std::string("--replay ") + Input + " -o capture.png");
    EXPECT_EQ(Replayed.Status, 0);
    EXPECT_EQ(Replayed.Err, CaptureLine(Writes));
    EXPECT_EQ(Shell("cmp trace.png capture.png").Status, 0);
  }
  // The bus's waveform has no RD (the program reads nothing); drawn again as quorvane-snap
  // draws a replay's, it is its trace's.
  ASSERT_EQ(Run(SnapTool, "--replay bus.vcd --vcd again.vcd").Status, 0);
  EXPECT_EQ(Shell("cmp again.vcd converted.vcd").Status, 0) << "the bus and its trace give one waveform";
}

// The example driver's trace, converted to a waveform, replays to the example's golden picture.
TEST_F(CaptureToolTest, ExampleRoundTripsToItsGoldenPicture) {
  ASSERT_EQ(Shell(std::string("'") + BootScreenTool + "' > boot.trace").Status, 0);
  for (const char* Format : {"--vcd", "--sr"}) {
    SCOPED_TRACE(Format);
    ASSERT_EQ(Run(SnapTool, std::string("--replay boot.trace ") + Format + " boot.capture").Status, 0);
    const TRun Compared = Run(SnapTool, std::string("--replay boot.capture --compare '") + BootGolden + "'");
    EXPECT_EQ(Compared.Status, 0) << Compared.Err;
    EXPECT_EQ(Compared.Out, "identical\n");
    EXPECT_NE(Compared.Err.find("ignored commands: none; capture: "), std::string::npos) << Compared.Err;
  }
}

// A trace with reads, one of them differing, drawn as a VCD and a session file (each read an
// RD strobe with the byte the board read) replays to the same picture and the same verdicts:
// the reads performed and compared, the first differing one named by its time.
TEST_F(CaptureToolTest, ReadsRoundTripThroughWaveforms) {
  Put("reads.trace",
      "C 46\nD 00\nD 00\nC 42\nD 81\nD 7E\nC 46\nD 00\nD 00\nC 43\nR 81\nR 55\nS 00\n"
      "C 4F\nC 46\nD 28\nD 00\nC 42\nD FF\n");
  const TRun Trace = Run(SnapTool, "--replay reads.trace -o trace.png");
  ASSERT_EQ(Trace.Status, 0) << Trace.Err;
  EXPECT_EQ(Trace.Err,
            "quorvane-snap: ignored commands: none; 3 reads, 1 differing\n"
            "quorvane-snap: reads.trace:12: the board read 55, the controller gives 7E (1 of 3 reads differ)\n");
  for (const char* Format : {"--vcd", "--sr"}) {
    SCOPED_TRACE(Format);
    ASSERT_EQ(Run(SnapTool, std::string("--replay reads.trace ") + Format + " reads.capture").Status, 0);
    const TRun Replayed = Run(SnapTool, "--replay reads.capture -o capture.png");
    EXPECT_EQ(Replayed.Status, 0);
    EXPECT_EQ(Replayed.Err,
              "quorvane-snap: ignored commands: none; 3 reads, 1 differing; capture: 16 writes taken, 3 reads taken, 1 "
              "strobe ignored with CS high\n"
              "quorvane-snap: reads.capture: t 1.2500 us: the board read 55, the controller gives 7E (1 of 3 reads "
              "differ)\n");
    EXPECT_EQ(Shell("cmp trace.png capture.png").Status, 0);
    EXPECT_EQ(Run(SnapTool, "--replay reads.capture --strict-reads -o capture.png").Status, 1);
    // A0 read the other way round: R 81 and R 55 become status reads (00), S 00 a data read (00).
    const TRun Flipped = Run(SnapTool, "--replay reads.capture --a0-command low -o flipped.png");
    EXPECT_NE(Flipped.Err.find("3 reads, 2 differing"), std::string::npos) << Flipped.Err;
  }
}

// --strict-reads judges the reads whatever the replay writes: a picture, a comparison or a
// waveform, each still written; the run fails on a differing read alone.
TEST_F(CaptureToolTest, StrictReadsGateEveryOutput) {
  const std::string Writes = "C 46\nD 00\nD 00\nC 42\nD F0\nD 0F\nC 46\nD 00\nD 00\nC 43\n";
  Put("right.trace", Writes + "R F0\nR 0F\nS 00\n");
  Put("wrong.trace", Writes + "R F0\nR 0E\nS 00\n");
  ASSERT_EQ(Run(SnapTool, "--replay right.trace -o golden.png").Status, 0);
  const struct {
    const char* Output;
    const char* Written;  // the file the run leaves, if any
  } Outputs[] = {{"-o out.png", "out.png"},
                 {"--compare golden.png", nullptr},
                 {"--vcd out.vcd", "out.vcd"},
                 {"--sr out.sr", "out.sr"}};
  for (const auto& Output : Outputs)
    for (const bool Wrong : {false, true}) {
      const std::string Args =
          std::string("--replay ") + (Wrong ? "wrong" : "right") + ".trace --strict-reads " + Output.Output;
      SCOPED_TRACE(Args);
      const TRun Result = Run(SnapTool, Args);
      EXPECT_EQ(Result.Status, Wrong ? 1 : 0);
      EXPECT_EQ(Result.Err.find("wrong.trace:12: the board read 0E, the controller gives 0F") != std::string::npos,
                Wrong)
          << Result.Err;
      if (Output.Written) {
        EXPECT_EQ(Files().count(Output.Written), 1u);
      }
      Shell("rm -f out.png out.vcd out.sr");
    }
  // A golden picture that cannot be used compares nothing: 3 before the reads' 1, either profile.
  for (const char* Profile : {"whole", "program"}) {
    SCOPED_TRACE(Profile);
    EXPECT_EQ(
        Run(SnapTool, std::string("--replay wrong.trace --strict-reads --compare missing.png --profile ") + Profile)
            .Status,
        3);
  }
}

// A waveform is the bus itself. --profile chooses the controller that answers its reads, as
// for a picture, and leaves the waveform as it is; what only shows on the glass is refused.
TEST_F(CaptureToolTest, WaveformTakesTheProfileAndRefusesPictureOptions) {
  Put("reads.trace", "C 46\nD 00\nD 00\nC 42\nD 81\nC 46\nD 00\nD 00\nC 43\nR 81\n");
  ASSERT_EQ(Run(SnapTool, "--replay reads.trace --vcd whole.vcd").Status, 0);
  const TRun Program = Run(SnapTool, "--replay reads.trace --profile program --strict-reads --vcd program.vcd");
  EXPECT_EQ(Program.Status, 1);
  EXPECT_EQ(Program.Err,
            "quorvane-snap: ignored commands: 1 (C 43 x1) by the program's profile; 1 read, 1 differing\n"
            "quorvane-snap: reads.trace:10: the board read 81, the controller gives 00 (1 of 1 read differs)\n");
  EXPECT_EQ(Shell("cmp whole.vcd program.vcd").Status, 0) << "the profile answers reads; the bus is the same";
  for (const char* Picture : {"--cold", "--look panel", "--look layers", "--keyed", "--scale 2", "--scale 2 --grid",
                              "--blink off", "--blink on"})
    for (const char* Waveform : {"--vcd out.vcd", "--sr out.sr"}) {
      const std::string Args = std::string("--replay reads.trace ") + Waveform + " " + Picture;
      SCOPED_TRACE(Args);
      const TRun Result = Run(SnapTool, Args);
      EXPECT_EQ(Result.Status, 2);
      EXPECT_EQ(Result.Err,
                "quorvane-snap: --vcd and --sr write no picture; leave out --cold, --look, --keyed, --scale, --grid "
                "and --blink\nTry 'quorvane-snap --help'.\n");
      EXPECT_EQ(Files().count("out.vcd") + Files().count("out.sr"), 0u);
    }
}

// Captures the tools cannot use: a wiring that drives no bus is a usage error naming the
// capture's channels, before any output; a capture without a write or that cannot be read is
// bad input; the waveform options go with a replay.
TEST_F(CaptureToolTest, UnusableCapturesAndOptions) {
  ASSERT_EQ(Shell(std::string("'") + BootScreenTool + "' > boot.trace").Status, 0);
  ASSERT_EQ(Run(SnapTool, "--replay boot.trace --vcd boot.vcd").Status, 0);
  Put("idle.vcd",
      "$timescale 1us $end\n$var wire 8 # D $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n"
      "$enddefinitions $end\n#0\nb0 #\n0a\n1w\n#1\n0w\n");
  Put("broken.sr", std::string("PK\x03\x04", 4) + "not a zip at all");
  Put("cut.csv",
      "; Channels (10/10): D0, D1, D2, D3, D4, D5, D6, D7, A0, WR\n0,0,0,0,0,0,0,0,0,1\n0,1,1,0,0,0,1,0,1,0\n"
      "0,1,1,0,0,0,1,0,1,1\n0,0,0");
  const struct {
    const char* Args;
    int Status;
    const char* Err;
  } Cases[] = {
      {"--replay boot.vcd --wiring WR=nWR -o out.png", 2,
       "quorvane-snap: boot.vcd: no channel 'nWR' in the capture; the capture's channels: #0 D0, #1 D1, #2 D2, #3 "
       "D3, #4 D4, #5 D5, #6 D6, #7 D7, #8 A0, #9 WR, #10 CS, #11 RD\nTry 'quorvane-snap --help'.\n"},
      {"--replay boot.vcd --wiring E=#9 --vcd out.vcd", 2, "both WR (8080 style) and E (6800 style) are wired"},
      {"--replay boot.trace --wiring WR=#9 -o out.png", 2, "boot.trace holds a bus trace, not a capture"},
      {"--replay idle.vcd -o out.png", 3,
       "quorvane-snap: idle.vcd: the capture holds no write (0 writes taken, 0 reads taken, 0 strobes ignored "
       "with CS high)\n"},
      {"--replay broken.sr -o out.png", 3,
       "quorvane-snap: broken.sr: not a capture that libsigrok reads: a broken zip: Not a zip archive\n"},
      {"--replay - --sr out.sr < broken.sr", 3, "quorvane-snap: standard input: not a capture that libsigrok reads"},
      {"--replay cut.csv -o out.png", 3,
       "quorvane-snap: cut.csv:5: the capture ends inside this line: 3 of 10 columns\n"},
      {"--vcd out.vcd", 2, "--vcd and --sr go with --replay"},
      {"--replay boot.vcd --vcd out.vcd --write-ns 99", 2, "--write-ns takes an even number"},
      {"--replay boot.vcd --a0-command middle -o out.png", 2, "--a0-command takes high or low, not 'middle'"},
      {"--replay boot.vcd --vcd boot.vcd", 2, "the output boot.vcd is the input boot.vcd"},
      {"--replay boot.vcd --capture-format text -o out.png", 2, "--capture-format takes auto, csv or binary"},
      {"--replay boot.vcd --samplerate fast -o out.png", 2, "--samplerate takes a rate from 1 Hz to 100 GHz"},
      {"--replay boot.vcd --samplerate 1m -o out.png", 2, "--samplerate is for CSV and raw binary captures"},
      {"--replay boot.vcd --unit-size 2 -o out.png", 2, "--unit-size goes with --capture-format binary"},
      {"--samplerate 1m -o out.png", 2, "--capture-format, --samplerate and --unit-size go with --replay"},
      {"--replay boot.trace --capture-format binary --unit-size 2 -o out.png", 2,
       "neither WR (8080 style) nor E (6800 style) is wired; the capture's channels: #0 0, #1 1"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_NE(Result.Err.find(Case.Err), std::string::npos) << Result.Err;
    EXPECT_EQ(Files().count("out.png") + Files().count("out.vcd") + Files().count("out.sr"), 0u);
  }
  const TRun Bad = Run(BusTool, std::string("--trace --vcd --font '") + FontFile + "'");
  EXPECT_EQ(Bad.Status, 2);
  EXPECT_NE(Bad.Err.find("one output at a time: --trace, --vcd or --sr"), std::string::npos) << Bad.Err;
#ifdef QUORVANE_VIEW_TOOL_BUILT
  // The viewer refuses the same wiring before it opens any window.
  const TRun View = Run(ViewTool, "--wiring WR=nWR boot.vcd");
  EXPECT_EQ(View.Status, 2);
  EXPECT_NE(View.Err.find("boot.vcd: no channel 'nWR' in the capture; the capture's channels: #0 D0"),
            std::string::npos)
      << View.Err;
  EXPECT_EQ(Run(ViewTool, "idle.vcd").Status, 3);
#endif
}

// What the readers take from hostile captures through the tools: a waveform at the longest
// write time streams into its zip within a memory limit far below its samples; a byte-order
// mark and white space before a dump's first keyword, through a pipe and in the viewer; a
// scoped name in --wiring; a dump's bytes escaped on standard error.
TEST_F(CaptureToolTest, HostileCapturesThroughTheTools) {
  // 200 writes of 999998 ns: a million samples a write, 400 MB of samples, written with a
  // peak resident memory far below that (the first process this test runs: the peak of its
  // children is its).
  std::string Trace;
  for (int Write = 0; Write < 100; ++Write) Trace += "C 46\nD 00\n";
  Put("short.trace", Trace);
  const TRun Long = Run(SnapTool, "--replay short.trace --sr long.sr --write-ns 999998");
  EXPECT_EQ(Long.Status, 0) << Long.Err;
  rusage Children{};
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &Children), 0);
  EXPECT_LT(Children.ru_maxrss, 200 * 1024) << "KiB at the peak";
  const TRun Back = Run(SnapTool, "--replay long.sr -o long.png");
  EXPECT_EQ(Back.Status, 0);
  EXPECT_EQ(Back.Err, CaptureLine(200));

  const std::string Dump =
      "$scope module tb $end\n$scope module mcu $end\n$var wire 1 m WR $end\n$upscope $end\n"
      "$scope module lcd $end\n$var wire 1 w WR $end\n$var wire 8 d D [7:0] $end\n$var wire 1 a A0 $end\n"
      "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0 b0 d 0a 1w 1m\n#10 b1000110 d 1a 0w\n#20 1w\n";
  Put("scoped.vcd", "\xEF\xBB\xBF" + std::string(100000, ' ') + "\n\n" + Dump);
  Put("escaped.vcd",
      "$var wire 8 d D $end\n$var wire 1 a A0 $end\n$var wire 1 w WR $end\n$enddefinitions $end\n"
      "#0\n\x1B]0;title\x07\n");
  const struct {
    const char* Args;
    int Status;
    const char* Err;
  } Cases[] = {
      {"--replay - -o out.png < scoped.vcd", 2,
       "quorvane-snap: standard input: the pin name WR is ambiguous: #0 tb.mcu.WR and #1 tb.lcd.WR have it; "
       "choose one with WR=#0 or WR=tb.mcu.WR; the capture's channels: #0 tb.mcu.WR, #1 tb.lcd.WR, #2 D[0],"},
      {"--replay - --wiring WR=tb.lcd.WR -o out.png < scoped.vcd", 0,
       "quorvane-snap: ignored commands: none; capture: 1 write taken"},
      {"--replay escaped.vcd -o out.png", 3,
       "quorvane-snap: escaped.vcd:6: expected #TIME or a value change, not '\\x1B]0;title\\x07'\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(SnapTool, Case.Args);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_NE(Result.Err.find(Case.Err), std::string::npos) << Result.Err;
  }
#ifdef QUORVANE_VIEW_TOOL_BUILT
  // The viewer tells the dump as quorvane-snap does, white space and mark before it or not.
  const TRun View = Run(ViewTool, "scoped.vcd");
  EXPECT_EQ(View.Status, 2);
  EXPECT_NE(View.Err.find("scoped.vcd: the pin name WR is ambiguous"), std::string::npos) << View.Err;
#endif
}

}  // namespace
