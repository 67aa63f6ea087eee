// quorvane-view live from a logic analyser: a value change dump arriving in pieces cut anywhere,
// in-process on Qt's offscreen platform and as the real program reading its standard input;
// what the status says when the stream runs, ends, stops or is refused; and the memory of a
// stream that never ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/WholeController.h"
#include "tests/support/RawCapture.h"
#include "tests/support/Rest.h"
#include "tests/support/SpinUntil.h"
#include "tests/support/ToolPaths.h"
#include "tools/viewer/Viewer.h"

namespace {

// A dump of an 8080 bus as an analyser writes it: D as an 8-bit vector, A0, WR and RD, one
// cycle every 100 ns with WR (or RD) low for 40 of them, times long enough to be cut.
constexpr const char* DumpHeader =
    "$date today $end\n$timescale 1ns $end\n$scope module lcd $end\n$var wire 8 d D $end\n"
    "$var wire 1 a A0 $end\n$var wire 1 w WR $end\n$var wire 1 r RD $end\n$upscope $end\n"
    "$enddefinitions $end\n#0\n$dumpvars b0 d 0a 1w 1r $end\n";

std::string Bits(std::uint8_t Byte) {
  std::string Text;
  for (int Bit = 7; Bit >= 0; --Bit) Text += char('0' + (Byte >> Bit & 1));
  return Text;
}

// A dump written cycle by cycle, with what a reader must take from it and when: each write and
// read, its time, and the bytes of the dump after which it is known (its strobe's end is
// sampled once the next time stamp is whole).
struct TDump {
  struct TStrobe {
    bool Read;
    TBusCycle Cycle;
    std::uint8_t Byte;
  };
  std::string Text = DumpHeader;
  std::vector<std::pair<TBusCycle, std::uint8_t>> Writes;
  std::vector<TStrobe> Strobes;  // writes and reads, in order: the cycles a viewer keeps
  std::vector<double> Seconds;   // of each strobe
  std::vector<std::size_t> KnownAt;
  std::uint64_t Reads = 0, Time = 1000;

  void Stamp(std::uint64_t At) { Text += "#" + std::to_string(At) + "\n"; }
  // A strobe: it is known once the line of its end is whole.
  void Strobe(bool Write, bool Command, std::uint8_t Byte) {
    Stamp(Time);
    Text += "b" + Bits(Byte) + " d\n" + (Command ? "1a\n" : "0a\n") + (Write ? "0w\n" : "0r\n");
    Stamp(Time + 40);
    Text += Write ? "1w\n" : "1r\n";
    KnownAt.push_back(Text.size());
    const TBusCycle Cycle = Command ? TBusCycle::Command : TBusCycle::Data;
    if (Write) Writes.emplace_back(Cycle, Byte);
    Strobes.push_back({!Write, Cycle, Byte});
    Seconds.push_back(double(Time + 40) * 1e-9);
    Reads += !Write;
    Time += 100;
  }
  void Command(std::uint8_t Byte) { Strobe(true, true, Byte); }
  void Data(std::uint8_t Byte) { Strobe(true, false, Byte); }
  // The last time stamp.
  void Finish() { Stamp(Time); }
};

// Cursor sequences anywhere on the three layers, memory writes of any length, now and then an
// ignored command and a read.
TDump RandomDump(std::size_t Writes, unsigned Seed) {
  std::mt19937 Random(Seed);
  TDump Dump;
  while (Dump.Writes.size() < Writes) {
    const unsigned Kind = Random() % 8;
    if (Kind == 0) {
      Dump.Command(std::uint8_t(0x54 + Random() % 4));    // 54 to 57: codes the controller ignores
      Dump.Strobe(false, false, std::uint8_t(Random()));  // a read
    } else {
      const std::uint16_t Address = std::uint16_t(Random() % MemoryBytes);
      Dump.Command(CSRW);
      Dump.Data(std::uint8_t(Address));
      Dump.Data(std::uint8_t(Address >> 8));
      Dump.Command(MWRITE);
      for (unsigned I = 1 + Random() % 48; I > 0; --I) Dump.Data(std::uint8_t(Random()));
    }
  }
  Dump.Finish();
  return Dump;
}

// The first Count strobes replayed through the whole controller, its glass as the viewer shows
// it by default.
std::vector<std::uint32_t> Replayed(const TDump& Dump, std::size_t Count) {
  TWholeController Chip;
  TBusReplayer Replayer(Chip);
  for (std::size_t I = 0; I < Count; ++I) {
    const TDump::TStrobe& Strobe = Dump.Strobes[I];
    const TBusCycle Read =
        Strobe.Cycle == TBusCycle::Data ? TBusCycle::StatusRead : TBusCycle::DataRead;  // A0 low: status
    Replayer.Feed(Strobe.Read ? Read : Strobe.Cycle, Strobe.Byte);
  }
  return Chip.Picture(TGlassLook::Layers);
}

// Adds what Tool says on standard error to Said until a whole line of the viewer's own (it
// starts with its name) is there, or Tool ends; two minutes at most, a hang guard.
void ReadViewerLine(QProcess& Tool, std::string& Said) {
  const auto Whole = [&Said] {
    const std::size_t At = Said.find("quorvane-view:");
    return At != std::string::npos && Said.find('\n', At) != std::string::npos;
  };
  QElapsedTimer Waited;
  Waited.start();
  while (!Whole() && Tool.state() == QProcess::Running && Waited.elapsed() < 120000) {
    Tool.waitForReadyRead(200);
    Said += Tool.readAllStandardError().toStdString();
  }
  Said += Tool.readAllStandardError().toStdString();
}

class LiveCapture : public ::testing::Test {
 protected:
  LiveCapture() { Prepare(Form, Told); }
  // A window reading standard input as Options say; what standard error would say goes to Said.
  static void Prepare(TViewerForm& Window, std::vector<std::string>& Said, const TCaptureOptions& Options = {}) {
    Window.ScreenRoom = [] { return TRect{0, 0, 1 << 15, 1 << 15}; };
    Window.LoadDescription(TViewerForm::Description);
    Window.SetSource("-");
    Window.OnCaptureEnd = [&Said](const std::string& Words) { Said.push_back(Words); };
    Window.SetCaptureOptions(Options);
  }
  void Feed(std::string_view Bytes) { Form.Feed(Bytes.data(), Bytes.size()); }

  TViewerForm Form;
  std::vector<std::string> Told;  // what standard error would say
};

}  // namespace

// The dump in uneven pieces (one byte at a time for a stretch, a cut inside a time stamp, inside
// a line and a word): after every piece the viewer has taken exactly the writes and reads whose
// strobe ended in the bytes so far, its glass is the replay of them, and the status gives the last
// one's time and that the capture is live; at the end, the stream's end in words.
TEST_F(LiveCapture, ShowsTheReplayOfTheWritesArrivedSoFar) {
  const TDump Dump = RandomDump(3000, 7);
  std::vector<std::size_t> Cuts;  // where each piece ends
  std::mt19937 Random(11);
  const std::size_t Stamp = Dump.Text.find("\n#", Dump.Text.size() / 3) + 4;  // two digits into a time stamp
  const std::size_t Slow = Dump.Text.size() / 2;                              // one byte at a time from here
  for (std::size_t At = 0; At < Dump.Text.size();) {
    At = At >= Slow && At < Slow + 600 ? At + 1 : std::min(Dump.Text.size(), At + 1 + Random() % 1500);
    Cuts.push_back(At);
  }
  Cuts.push_back(Stamp);
  std::sort(Cuts.begin(), Cuts.end());
  Cuts.erase(std::unique(Cuts.begin(), Cuts.end()), Cuts.end());

  std::size_t From = 0, Compared = 0;
  std::uint64_t Shown = ~0ull;
  for (const std::size_t To : Cuts) {
    Feed(std::string_view(Dump.Text).substr(From, To - From));
    From = To;
    const std::size_t Known =
        std::size_t(std::upper_bound(Dump.KnownAt.begin(), Dump.KnownAt.end(), To) - Dump.KnownAt.begin());
    ASSERT_EQ(Form.Total(), Known) << "after " << To << " bytes";
    ASSERT_EQ(Form.Replayed(), Known);
    if (Known == Shown) continue;
    Shown = Known;
    ++Compared;
    ASSERT_EQ(Form.Composed(), Replayed(Dump, Known)) << "after " << To << " bytes, " << Known << " writes";
    const std::string Status = Form.StatusText();
    if (Known > 0) {
      ASSERT_NE(Status.find(", " + DescribeCaptureTime(Dump.Seconds[Known - 1]) + " | live capture |"),
                std::string::npos)
          << Status;
    }
  }
  EXPECT_GT(Compared, 100u);
  EXPECT_TRUE(Told.empty());
  Form.EndOfInput();
  EXPECT_EQ(Form.Total(), Dump.Strobes.size());
  EXPECT_EQ(Form.Composed(), Replayed(Dump, Dump.Strobes.size()));
  const std::string Ended = "the capture stream ended after " + DescribeCaptureTime(double(Dump.Time) * 1e-9) + ": " +
                            std::to_string(Dump.Writes.size()) + " writes, " + std::to_string(Dump.Reads) + " reads";
  EXPECT_NE(Form.StatusText().find(" | " + Ended + " | "), std::string::npos) << Form.StatusText();
  EXPECT_EQ(Told, std::vector<std::string>{"standard input: " + Ended});
}

// What a stream that cannot be read on says: in the status, where a malformed trace line says
// it, and once for standard error; nothing after it is taken.
TEST_F(LiveCapture, SaysWhyAStreamStopsOrIsRefused) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    TCaptureOptions Options;
    std::string Status, Told;  // how the status starts; standard error's line ("" if none)
  };
  const std::string OneWrite = std::string(DumpHeader) + "#100\nb1000110 d\n1a\n0w\n#140\n1w\n#200\n";
  TCaptureOptions ByE;
  ByE.Wiring = "WR=-";
  TCaptureOptions Wired;
  Wired.Wiring = "A0=D[0]";
  TCaptureOptions Timed;
  Timed.SampleRate = 1000;
  const TCase Cases[] = {
      {"a session file",
       std::string("PK\x03\x04\x14\0\0\0", 8) + std::string(100, 'x'),
       {},
       "standard input: a sigrok session file cannot be read from a pipe: save it to a file first | 0 of 0",
       "standard input: a sigrok session file cannot be read from a pipe: save it to a file first"},
      {"a CSV without a line of samples",
       "\n\n; CSV generated by sigrok\n; nothing more\n",
       {},
       "standard input: it holds no line of captions or samples | 0 of 0",
       "standard input: it holds no line of captions or samples"},
      {"time going back",
       OneWrite + "#150\n1a\n#300\n",
       {},
       "19: the time goes back from 200 to 150 | 1 of 1 cycles, at the end",
       "standard input:19: the time goes back from 200 to 150; the capture stream stopped at t 200.0000 ns: 1 write, 0 "
       "reads"},
      {"a CSV cut mid-line: the write before it kept",
       "; Channels (10/10): D0, D1, D2, D3, D4, D5, D6, D7, A0, WR\n0,0,0,0,0,0,0,0,0,1\n0,1,1,0,0,0,1,0,1,0\n"
       "0,1,1,0,0,0,1,0,1,1\n0,0,0",
       {},
       "5: the capture ends inside this line: 3 of 10 columns | 1 of 1 cycles, at the end",
       "standard input:5: the capture ends inside this line: 3 of 10 columns; the capture stream stopped: 1 write, 0 "
       "reads"},
      {"a wiring that cannot drive a bus", OneWrite, ByE,
       "standard input: neither WR (8080 style) nor E (6800 style) is wired",
       "standard input: neither WR (8080 style) nor E (6800 style) is wired"},
      {"a trace for a capture's wiring", "C 46\nD 00\n", Wired,
       "standard input holds a bus trace, not a capture: --wiring",
       "standard input holds a bus trace, not a capture: --wiring"},
      {"a sample rate for a VCD", OneWrite, Timed, "standard input: --samplerate is for CSV and raw binary captures",
       "standard input: --samplerate is for CSV and raw binary captures"},
      {"a malformed trace line, as before",
       "\n\nC 46\nD 0G\nD 01\n",
       {},
       "4: expected exactly two hexadecimal digits: 'D 0G' | 1 of 1 cycles, at the end",
       ""},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewerForm Other;
    std::vector<std::string> Said;
    Prepare(Other, Said, Case.Options);
    for (std::size_t At = 0; At < Case.Bytes.size(); At += 3) Other.Feed(Case.Bytes.substr(At, 3));
    Other.EndOfInput();
    EXPECT_TRUE(Other.InputEnded());
    EXPECT_EQ(Other.StatusText().rfind(Case.Status, 0), 0u) << Other.StatusText();
    if (Case.Told.empty()) {
      EXPECT_TRUE(Said.empty());
    } else {
      ASSERT_EQ(Said.size(), 1u);
      EXPECT_EQ(Said[0].rfind(Case.Told, 0), 0u) << Said[0];
    }
  }
}

// A dump's strobes as samples of a 16-bit capture: D0...D7 in bits 0 to 7, A0, WR and RD in
// bits 8, 9 and 10; each strobe a sample low and a sample high.
std::vector<std::uint16_t> Samples(const TDump& Dump) {
  std::vector<std::uint16_t> Out{0x0600};  // idle: WR and RD high
  std::size_t Write = 0;
  for (std::size_t At = 0; (At = Dump.Text.find("0w\n", At)) != std::string::npos; ++At, ++Write) {
    const auto& [Cycle, Byte] = Dump.Writes[Write];
    const auto Level = std::uint16_t(Byte | (Cycle == TBusCycle::Command ? 0x100 : 0) | 0x400);
    Out.push_back(Level);
    Out.push_back(std::uint16_t(Level | 0x200));
  }
  return Out;
}

// CSV and raw binary data through a pipe, libsigrok's readers fed as the bytes come, in uneven
// pieces: at the end every write taken, the glass the replay of them, and the stream's end in
// words with the capture's time.
TEST_F(LiveCapture, ReadsCsvAndRawBinaryStreams) {
  TDump Dump;
  std::mt19937 Random(13);
  for (int Row = 0; Row < 60; ++Row) {
    const std::uint16_t Address = std::uint16_t(Random() % MemoryBytes);
    Dump.Command(CSRW);
    Dump.Data(std::uint8_t(Address));
    Dump.Data(std::uint8_t(Address >> 8));
    Dump.Command(MWRITE);
    for (int Byte = 0; Byte < 20; ++Byte) Dump.Data(std::uint8_t(Random()));
  }
  const std::vector<std::uint16_t> Levels = Samples(Dump);
  std::string Csv = "; CSV of our own\n; Samplerate: 1 MHz\nD0,D1,D2,D3,D4,D5,D6,D7,A0,WR,RD\n", Binary;
  for (const std::uint16_t Level : Levels) {
    for (int Bit = 0; Bit < 11; ++Bit) Csv += std::string(Level >> Bit & 1 ? "1" : "0") + (Bit < 10 ? "," : "\n");
    Binary += char(Level & 0xFF);
    Binary += char(Level >> 8);
  }
  const TCaptureOptions Raw = RawElevenPinOptions();
  const struct {
    const char* Name;
    const std::string& Bytes;
    TCaptureOptions Options;
  } Cases[] = {{"CSV", Csv, {}}, {"raw binary", Binary, Raw}};
  const std::string Ended = "the capture stream ended after " + DescribeCaptureTime(double(Levels.size()) / 1e6) +
                            ": " + std::to_string(Dump.Writes.size()) + " writes, 0 reads";
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TViewerForm Other;
    std::vector<std::string> Said;
    Prepare(Other, Said, Case.Options);
    for (std::size_t At = 0; At < Case.Bytes.size();) {
      const std::size_t Piece = 1 + Random() % 97;
      Other.Feed(Case.Bytes.substr(At, Piece));
      At += Piece;
    }
    EXPECT_NE(Other.StatusText().find(" | live capture | "), std::string::npos) << Other.StatusText();
    Other.EndOfInput();
    EXPECT_EQ(Other.Total(), Dump.Strobes.size());
    EXPECT_EQ(Other.Composed(), Replayed(Dump, Dump.Strobes.size()));
    EXPECT_NE(Other.StatusText().find(" | " + Ended + " | "), std::string::npos) << Other.StatusText();
    EXPECT_EQ(Said, std::vector<std::string>{"standard input: " + Ended});
  }
}

// The program itself reading a pipe, its standard input or a named pipe given as FILE, that a
// bounded writer fills slowly in uneven pieces: it says on standard error how the stream ended,
// and its window stays.
TEST(LiveCaptureProgram, SaysHowTheStreamEndedAndStays) {
  const TDump Dump = RandomDump(400, 3);
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const std::string Fifo = Dir.filePath("board.pipe").toStdString();
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // A viewer that ended early makes a write fail rather than end the test.
  struct TPipeSignalIgnored {
    TPipeSignalIgnored() { ::signal(SIGPIPE, SIG_IGN); }
    ~TPipeSignalIgnored() { ::signal(SIGPIPE, SIG_DFL); }
  } Ignored;
  for (const bool Named : {false, true}) {
    SCOPED_TRACE(Named ? "a named pipe" : "standard input");
    QProcess Tool;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Tool.setProcessEnvironment(Environment);
    Tool.start(ViewTool, {"--memory", "8", Named ? QString::fromStdString(Fifo) : "-"});
    ASSERT_TRUE(Tool.waitForStarted(30000));
    // The named pipe's writer: opened without waiting once the viewer reads it.
    int Writer = -1;
    QElapsedTimer Waited;
    Waited.start();
    while (Named && Writer < 0 && Tool.state() == QProcess::Running && Waited.elapsed() < 120000)
      if ((Writer = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) QTest::qWait(20);
    if (Named) {
      ASSERT_GE(Writer, 0) << "the viewer did not open the pipe";
      ::fcntl(Writer, F_SETFL, 0);  // blocking writes from here
    }
    std::mt19937 Random(5);
    for (std::size_t At = 0; At < Dump.Text.size() && Tool.state() == QProcess::Running;) {
      const std::size_t Piece = std::min<std::size_t>(Dump.Text.size() - At, 1 + Random() % 700);
      if (Named) {
        EXPECT_EQ(::write(Writer, Dump.Text.data() + At, Piece), ssize_t(Piece));
      } else {
        Tool.write(Dump.Text.data() + At, qint64(Piece));
        Tool.waitForBytesWritten(10000);
      }
      At += Piece;
      QTest::qWait(int(Random() % 15));
    }
    // Qt may say things of its own; the viewer's lines start with its name.
    std::string Said = Tool.readAllStandardError().toStdString();
    EXPECT_EQ(Said.find("quorvane-view:"), std::string::npos) << "spoke before the end: " << Said;
    if (Named)
      ::close(Writer);
    else
      Tool.closeWriteChannel();
    const std::string Expected = "\nquorvane-view: " + (Named ? Fifo : std::string("standard input")) +
                                 ": the capture stream ended after " + DescribeCaptureTime(double(Dump.Time) * 1e-9) +
                                 ": " + std::to_string(Dump.Writes.size()) + " writes, " + std::to_string(Dump.Reads) +
                                 " reads\n";
    Said = "\n" + Said;
    ReadViewerLine(Tool, Said);
    EXPECT_NE(Said.find(Expected), std::string::npos) << Said;
    EXPECT_TRUE(ComesToRest(Tool.processId(), ViewTool)) << "the window went at the end of the stream";
    Tool.kill();
    Tool.waitForFinished(30000);
  }
}

// The sigrok suite's own tool streaming a capture from one of its drivers (the demo device's
// eight logic channels, a pattern of its own) straight into the program: it takes every write
// that the same dump read from a file gives, and says how the stream ended.
TEST(LiveCaptureProgram, FollowsSigrokCliLive) {
  if (QStandardPaths::findExecutable("sigrok-cli").isEmpty()) GTEST_SKIP() << "no sigrok-cli";
  const QStringList Capture = {"--driver",  "demo",   "--config",   "samplerate=1m",
                               "--samples", "200000", "--channels", "D0,D1,D2,D3,D4,D5,D6,D7",
                               "-O",        "vcd"};
  const QString Wiring = "A0=D0,WR=D1";  // the demo's pattern on the data lines strobes too
  // The same dump, into a file, read as quorvane-snap --replay reads it.
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  QProcess Saved;
  Saved.setStandardOutputFile(Dir.filePath("demo.vcd"));
  Saved.start("sigrok-cli", Capture);
  ASSERT_TRUE(Saved.waitForFinished(120000));
  TCaptureOptions Options;
  Options.Wiring = Wiring.toStdString();
  const TReplayOutcome File =
      ReadBusFile(Dir.filePath("demo.vcd").toStdString(), Options, {nullptr, [](const TCapturedCycle&) {}});
  ASSERT_TRUE(File.Ok()) << File.Reason;
  ASSERT_GT(File.Counts.Writes, 1000u);

  QProcess Analyser, Tool;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  Environment.insert("QT_QPA_PLATFORM", "offscreen");
  Tool.setProcessEnvironment(Environment);
  Analyser.setStandardOutputProcess(&Tool);
  Analyser.start("sigrok-cli", Capture + QStringList{"-o", "/dev/stdout"});
  Tool.start(ViewTool, {"--wiring", Wiring, "--memory", "8", "-"});
  ASSERT_TRUE(Tool.waitForStarted(30000));
  ASSERT_TRUE(Analyser.waitForFinished(120000));
  const std::string Expected = "quorvane-view: standard input: the capture stream ended after t 200.0000 ms: " +
                               std::to_string(File.Counts.Writes) + " writes, 0 reads\n";
  std::string Said;
  ReadViewerLine(Tool, Said);
  EXPECT_NE(Said.find(Expected), std::string::npos) << Said;
  Tool.kill();
  Tool.waitForFinished(30000);
}

namespace {

// The rows of a moving pattern across the layers, one after another for ever: a cursor
// sequence and 40 bytes each, 44 strobes, each row's times after the row before.
TDump PatternRow(std::uint64_t Row) {
  TDump Dump;
  Dump.Text.clear();
  Dump.Time += Row * 44 * 100;
  const std::uint16_t Address = std::uint16_t(Row * 40 % MemoryBytes);
  Dump.Command(CSRW);
  Dump.Data(std::uint8_t(Address));
  Dump.Data(std::uint8_t(Address >> 8));
  Dump.Command(MWRITE);
  for (int Byte = 0; Byte < 40; ++Byte) Dump.Data(std::uint8_t(Row + Byte));
  return Dump;
}

// The pattern as a VCD: the header, then each row's strobes.
std::string VcdRow(std::uint64_t Row) { return (Row == 0 ? DumpHeader : "") + PatternRow(Row).Text; }

// The pattern as the sigrok suite's CSV: its comments and captions, then a line a sample.
std::string CsvRow(std::uint64_t Row) {
  std::string Text = Row == 0 ? "; CSV of our own\n; Samplerate: 24 MHz\nD0,D1,D2,D3,D4,D5,D6,D7,A0,WR,RD\n" : "";
  for (const std::uint16_t Level : Samples(PatternRow(Row)))
    for (int Bit = 0; Bit < 11; ++Bit) Text += std::string(Level >> Bit & 1 ? "1" : "0") + (Bit < 10 ? "," : "\n");
  return Text;
}

}  // namespace

// A capture that never ends, a moving pattern written as fast as the viewer takes it, at the
// smallest budget: the viewer's resident memory levels off, for a VCD and for a CSV (which
// libsigrok's reader hands on some four million samples at a time). A fixed amount of each goes
// through, however long it takes; the stream stays open to the end. Prints what it measured.
TEST(LiveCaptureProgram, HoldsItsMemoryOnAnEndlessStream) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow and quarantine say nothing of the viewer's resident memory";
#endif
  // Step: the capture's bytes between two samples of the memory; a CSV's are more for as
  // many writes, and libsigrok hands on nothing before its first 4 Mi samples (some 84 MB).
  const struct {
    const char* Name;
    std::string (*Row)(std::uint64_t);
    std::uint64_t Step;
  } Cases[] = {{"VCD", VcdRow, std::uint64_t(32) << 20}, {"CSV", CsvRow, std::uint64_t(64) << 20}};
  constexpr std::size_t Steps = 8;
  // Only a hang ends the stream early: the viewer that takes nothing for this long.
  constexpr auto Stalled = std::chrono::minutes(2);
  struct TPipeSignalIgnored {
    TPipeSignalIgnored() { ::signal(SIGPIPE, SIG_IGN); }
    ~TPipeSignalIgnored() { ::signal(SIGPIPE, SIG_DFL); }
  } Ignored;
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    int Ends[2];
    ASSERT_EQ(::pipe(Ends), 0);
    const pid_t Viewer = ::fork();
    ASSERT_GE(Viewer, 0);
    if (Viewer == 0) {
      ::dup2(Ends[0], STDIN_FILENO);
      ::close(Ends[0]);
      ::close(Ends[1]);
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::execl(ViewTool, ViewTool, "--memory", "8", "-", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(Ends[0]);
    auto Resident = [&] {
      std::ifstream Status("/proc/" + std::to_string(Viewer) + "/status");
      long KiB = -1;
      for (std::string Line; std::getline(Status, Line);) std::sscanf(Line.c_str(), "VmRSS: %ld kB", &KiB);
      return KiB;
    };
    // The writer: row after row until Steps of Step have gone into the pipe, the viewer's
    // resident memory taken each time another Step has; the pipe stays open after. It stops
    // early only when the viewer is gone (EPIPE).
    const std::uint64_t Step = Case.Step;
    std::atomic<bool> Done = false;
    std::atomic<std::uint64_t> Written = 0;
    std::vector<long> Samples;
    QElapsedTimer Clock;
    Clock.start();
    std::thread Writer([&] {
      for (std::uint64_t Row = 0; Samples.size() < Steps; ++Row) {
        const std::string Text = Case.Row(Row);
        for (std::size_t Put = 0; Put < Text.size();) {
          const ssize_t Got = ::write(Ends[1], Text.data() + Put, Text.size() - Put);
          if (Got <= 0) {
            Done = true;
            return;
          }
          Put += std::size_t(Got);
          Written += std::uint64_t(Got);
        }
        if (Written >= Step * (Samples.size() + 1)) Samples.push_back(Resident());
      }
      Done = true;
    });
    // Until the writer is through, the viewer has ended, or nothing has moved for Stalled.
    std::uint64_t Seen = 0;
    auto Moved = std::chrono::steady_clock::now();
    bool Ended = false, Stuck = false;
    while (!Done && !Ended && !Stuck) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      Ended = ::waitpid(Viewer, nullptr, WNOHANG) != 0;
      if (const std::uint64_t Now = Written; Now != Seen) {
        Seen = Now;
        Moved = std::chrono::steady_clock::now();
      } else {
        Stuck = std::chrono::steady_clock::now() - Moved > Stalled;
      }
    }
    const double Took = double(Clock.elapsed()) / 1000;
    Ended = Ended || ::waitpid(Viewer, nullptr, WNOHANG) != 0;
    if (!Ended) {
      ::kill(Viewer, SIGKILL);  // a writer still waiting in the pipe gets EPIPE
      ::waitpid(Viewer, nullptr, 0);
    }
    Writer.join();
    ::close(Ends[1]);

    std::printf("endless %s at --memory 8, resident memory after each %llu MiB read:", Case.Name,
                static_cast<unsigned long long>(Step >> 20));
    for (const long KiB : Samples) std::printf(" %ld", KiB);
    std::printf(" KiB; %.1f MB/s\n", double(Written) / 1e6 / Took);
    ASSERT_FALSE(Stuck) << "the viewer took nothing for " << Stalled.count() << " minutes";
    ASSERT_FALSE(Ended) << "the viewer ended";
    // Far more than the budget holds: some 36 bytes of VCD or 44 of CSV a write, 9 bytes kept
    // a write with its time, so the history is full (and drops its oldest) from the second
    // sample on (1.8 million writes), and libsigrok has handed on its first samples.
    ASSERT_EQ(Samples.size(), Steps);
    ASSERT_GT(Samples.front(), 0);
    // Level once the history is full: no later sample more than a little over the first two,
    // and all under a generous ceiling (Qt, the window and the 8 MiB budget).
    const long Settled = std::max(Samples[0], Samples[1]);
    const long Last = *std::max_element(Samples.begin() + 2, Samples.end());
    EXPECT_LE(Last, Settled + 4 * 1024) << "still growing";
    EXPECT_LE(Last, 160 * 1024) << "over the ceiling";
  }
}

// What the command line asks that a file cannot follow is said before any window, with status
// 2; a capture file's options reach its reader (a raw binary file read whole, a VCD file read
// as raw binary when told).
TEST(LiveCaptureProgram, RefusesBeforeAnyWindowWhatTheInputCannotFollow) {
  QTemporaryDir Dir;
  ASSERT_TRUE(Dir.isValid());
  const std::string Folder = Dir.path().toStdString();
  std::ofstream(Folder + "/a.trace") << "C 46\nD 00\n";
  std::ofstream(Folder + "/a.vcd") << DumpHeader << "#100\n";
  std::ofstream(Folder + "/a.bin", std::ios::binary) << std::string(64, '\x00');
  struct TCase {
    const char* Command;  // run by sh in the folder, "$0" the viewer
    int Status;
    std::string Err;  // the start of standard error
  };
  const TCase Cases[] = {
      {"\"$0\" --wiring A0=D8 a.trace", 2,
       "quorvane-view: a.trace holds a bus trace, not a capture: --wiring, --a0-command, --samplerate and"},
      {"\"$0\" --samplerate 1m a.vcd", 2, "quorvane-view: a.vcd: --samplerate is for CSV and raw binary captures"},
      {"\"$0\" --unit-size 2 a.bin", 2, "quorvane-view: --unit-size goes with --capture-format binary\n"},
      {"printf 'C 46\\n' | \"$0\" --capture-format binary --unit-size 2 --samplerate 1m a.vcd", 2,
       "quorvane-view: a.vcd: neither WR (8080 style) nor E (6800 style) is wired"},
      {"\"$0\" --capture-format binary --samplerate 1m a.bin", 2,
       "quorvane-view: a.bin: neither WR (8080 style) nor E (6800 style) is wired"},
      {"\"$0\" --capture-format binary --unit-size 2 --samplerate 1m "
       "--wiring D0=#0,D1=#1,D2=#2,D3=#3,D4=#4,D5=#5,D6=#6,D7=#7,A0=#8,WR=#9 a.bin",
       3, "quorvane-view: a.bin: the capture holds no write"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Command);
    QProcess Tool;
    Tool.setWorkingDirectory(Dir.path());
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("QT_QPA_PLATFORM", "offscreen");
    Tool.setProcessEnvironment(Environment);
    Tool.start("sh", {"-c", Case.Command, ViewTool});
    ASSERT_TRUE(Tool.waitForFinished(120000)) << "a window opened";
    EXPECT_EQ(Tool.exitCode(), Case.Status);
    const std::string Err = Tool.readAllStandardError().toStdString();
    EXPECT_EQ(Err.rfind(Case.Err, 0), 0u) << Err;
  }
}
