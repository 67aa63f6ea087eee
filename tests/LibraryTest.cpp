// libquorvane's C interface, in process, linked as users link it (the shared library): bytes
// on the bus read back as pixels, glasses that stay apart, PNG files byte for byte as
// quorvane-snap writes and compares them, and the statuses and reasons of every failure.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BootScreen.h"
#include "quorvane/quorvane.h"
#ifdef QUORVANE_LIB_SIGROK
#include <libsigrok/libsigrok.h>
#endif
#include "bus/Trace.h"
#include "quorvane/version.h"
#include "tests/support/Scratch.h"
#include "tests/support/ToolPaths.h"
#include "tests/support/ZipFile.h"

namespace fs = std::filesystem;

// Every call of umask in this process, the library's included: a library that sets it, even
// for a moment, changes the mode of files other threads make meanwhile.
std::atomic<int> UmaskCalls{0};
extern "C" mode_t umask(mode_t Mask) {
  ++UmaskCalls;
  return mode_t(::syscall(SYS_umask, Mask));
}

namespace {

// Bus cycles written as in a trace, "C46 DC9 D00": C a command, D a data byte, hex.
void Bus(qv_glass* G, const std::string& Cycles) {
  std::istringstream In(Cycles);
  for (std::string Word; In >> Word;) {
    const auto Byte = std::uint8_t(std::stoul(Word.substr(1), nullptr, 16));
    Word[0] == 'C' ? qv_command(G, Byte) : qv_data(G, Byte);
  }
}

// Writes Byte at display-memory Address.
void Poke(qv_glass* G, unsigned Address, std::uint8_t Byte) {
  qv_command(G, 0x46);
  qv_data(G, std::uint8_t(Address & 0xFF));
  qv_data(G, std::uint8_t(Address >> 8));
  qv_command(G, 0x42);
  qv_data(G, Byte);
}

// The boot-screen driver's bytes go to Target and into Trace, as its printing program prints them.
qv_glass* Target = nullptr;
std::string Trace;

std::string Slurp(const fs::path& Path) { return ReadWholeFile(Path); }

class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    Dir = Scratch.Path();
    G = qv_glass_new();
    ASSERT_NE(G, nullptr);
  }
  void TearDown() override { qv_glass_free(G); }

  std::string At(const std::string& Name) const { return (Dir / Name).string(); }
  // Runs quorvane-snap with Args (shell words) in the scratch folder; its exit status.
  int Tool(const std::string& Args) const {
    const int Raw =
        std::system(("cd '" + Dir.string() + "' && '" + SnapTool + "' " + Args + " 2>/dev/null >tool.out").c_str());
    return WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  }
  // The boot screen drawn on G through the example driver; its trace file in the folder.
  void BootScreenOnG() {
    Target = G;
    Trace.clear();
    BootScreen();
    Target = nullptr;
    std::ofstream(Dir / "boot.trace", std::ios::binary) << Trace;
  }

  TScratchFolder Scratch{"lib"};
  fs::path Dir;
  qv_glass* G = nullptr;
};

}  // namespace

extern "C" {
void command(uint8_t Byte) {
  qv_command(Target, Byte);
  Trace += TraceCycleText(TBusCycle::Command, Byte) + "\n";
}
void data(uint8_t Byte) {
  qv_data(Target, Byte);
  Trace += TraceCycleText(TBusCycle::Data, Byte) + "\n";
}
void comment(const char* Text) { Trace += std::string("# ") + Text + "\n"; }
}

// The worked example: cursor to 0x00C9 (row 5, bytes 1), A5 written: x 8-15 of row 5 on layer
// 0 read 1 0 1 0 0 1 0 1, and nothing else anywhere is on.
TEST_F(Library, WorkedExamplePaintsOneByteOfRow5) {
  Bus(G, "C46 DC9 D00 C42 DA5");
  for (int Layer = 0; Layer < 3; ++Layer)
    for (int Y = 4; Y <= 6; ++Y)
      for (int X = 0; X < 320; ++X) {
        const bool On = Layer == 0 && Y == 5 && X >= 8 && X < 16 && (0xA5 & (0x80 >> (X - 8)));
        ASSERT_EQ(qv_pixel(G, Layer, X, Y), On ? 1 : 0) << "layer " << Layer << " (" << X << ", " << Y << ")";
      }
  EXPECT_STREQ(qv_error(G), "");
}

// Each layer's byte shows on that layer alone, whatever its colour (black, grey, black); a pixel
// written off, or never written, reads 0.
TEST_F(Library, PixelReadsEachLayerInItsOwnColour) {
  const struct { int Layer, X, Y; } Cases[] = {{0, 0, 0}, {1, 160, 120}, {2, 319, 239}, {0, 319, 0}, {1, 0, 239}};
  for (const auto& Case : Cases) {
    qv_glass* Fresh = qv_glass_new();
    EXPECT_EQ(qv_pixel(Fresh, Case.Layer, Case.X, Case.Y), 0) << "never written";
    Poke(Fresh, unsigned(Case.Layer * 9600 + Case.Y * 40 + Case.X / 8), std::uint8_t(0x80 >> (Case.X % 8)));
    for (int Layer = 0; Layer < 3; ++Layer)
      EXPECT_EQ(qv_pixel(Fresh, Layer, Case.X, Case.Y), Layer == Case.Layer ? 1 : 0)
          << "byte on layer " << Case.Layer << ", read on " << Layer << " at (" << Case.X << ", " << Case.Y << ")";
    Poke(Fresh, unsigned(Case.Layer * 9600 + Case.Y * 40 + Case.X / 8), 0x00);
    EXPECT_EQ(qv_pixel(Fresh, Case.Layer, Case.X, Case.Y), 0) << "written off";
    qv_glass_free(Fresh);
  }
}

TEST_F(Library, PixelOutsideTheGlassOrLayersIsMinusOne) {
  Bus(G, "C46 D00 D00 C42 DFF");
  const struct {
    int Layer, X, Y;
  } Outside[] = {{-1, 0, 0}, {3, 0, 0}, {0, -1, 0}, {0, 320, 0}, {0, 0, -1}, {0, 0, 240}, {2, 320, 240}};
  for (const auto& Case : Outside)
    EXPECT_EQ(qv_pixel(G, Case.Layer, Case.X, Case.Y), -1) << Case.Layer << " " << Case.X << " " << Case.Y;
  EXPECT_EQ(qv_pixel(nullptr, 0, 0, 0), -1);
  EXPECT_EQ(qv_pixel(G, 0, 0, 0), 1);
}

// The controller as the header describes it: data before any command is ignored, 0x42
// without a cursor write starts at 0, a cursor write of its low byte alone clears the high
// byte, a third byte after 0x46 is ignored, the cursor wraps after 0xFFFF, and qv_pixel reads
// a layer's own dot, also under an on dot of a layer above.
TEST_F(Library, TheControllerAsTheHeaderSaysIt) {
  const struct {
    const char* Cycles;
    int Layer, X, Y, Expected;
  } Steps[] = {
      {"DFF DFF C42 D80", 0, 0, 0, 1},               // the two bytes before any command moved nothing
      {"", 0, 16, 0, 0},                             //   (had they been written, 0x80 would be at 2)
      {"C46 D80 D25 C46 D0A C42 D80", 0, 80, 0, 1},  // low byte 0x0A alone: address 10 ...
      {"", 1, 80, 0, 0},                             // ... not 0x250A on layer 1
      {"C46 D14 D00 D25 C42 D80", 0, 160, 0, 1},     // the third byte is ignored: address 20
      {"C46 DFF DFF C42 D00 D40", 0, 1, 0, 1},       // 0xFFFF paints nothing, then address 0
      {"", 0, 0, 0, 0},
      {"C46 DD8 D4A C42 D80 C46 D58 D25 C42 D80", 1, 0, 239, 1},  // layer 1's dot under ...
      {"", 0, 0, 239, 1},                                         // ... layer 0's
  };
  for (const auto& Step : Steps) {
    Bus(G, Step.Cycles);
    EXPECT_EQ(qv_pixel(G, Step.Layer, Step.X, Step.Y), Step.Expected)
        << Step.Cycles << ": layer " << Step.Layer << " (" << Step.X << ", " << Step.Y << ")";
  }
}

// The controller's registers belong to each glass: a cursor sequence half sent to one glass
// survives a whole sequence on another.
TEST_F(Library, TwoGlassesInterleavedStayIndependent) {
  qv_glass* Other = qv_glass_new();
  Bus(G, "C46 DC9");                  // G: cursor low byte only
  Bus(Other, "C46 D80 D25 C42 DFF");  // Other: 0x2580 = 9600, layer 1 (0, 0)
  Bus(G, "D00 C42 DA5");              // G: cursor high byte, then the byte at 0x00C9
  Bus(Other, "DF0");                  // Other: its cursor moved on to 9601
  EXPECT_EQ(qv_pixel(G, 0, 8, 5), 1);
  EXPECT_EQ(qv_pixel(G, 0, 9, 5), 0);
  EXPECT_EQ(qv_pixel(G, 1, 0, 0), 0);
  EXPECT_EQ(qv_pixel(Other, 1, 7, 0), 1);
  EXPECT_EQ(qv_pixel(Other, 1, 11, 0), 1);
  EXPECT_EQ(qv_pixel(Other, 1, 12, 0), 0);
  EXPECT_EQ(qv_pixel(Other, 0, 8, 5), 0);
  qv_glass_free(Other);
  Bus(G, "D5A");  // G goes on after the other glass is gone: 0x00CA
  EXPECT_EQ(qv_pixel(G, 0, 17, 5), 1);
  EXPECT_EQ(qv_pixel(G, 0, 16, 5), 0);
}

// Two threads, each with its own glass, fill a layer over and over with a cursor write before
// every byte; each glass ends with its own pattern alone. They go on until each has seen the
// other's calls come between its own many times (or for at most a few seconds, on a machine
// that runs one of them at a time), so that calls from both really were mixed.
TEST_F(Library, GlassesOnDifferentThreadsStayIndependent) {
  qv_glass* Glasses[2] = {G, qv_glass_new()};
  constexpr unsigned Bytes = 9600;    // one layer
  constexpr long WantedMixes = 1000;  // times a thread finds the other moved on between two pokes
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::atomic<long> Pokes[2] = {0, 0}, Mixes[2] = {0, 0};
  auto Fill = [&](int Which) {
    long Seen = Pokes[1 - Which];
    for (unsigned I = 0;; I = (I + 1) % Bytes) {
      Poke(Glasses[Which], unsigned(Which) * Bytes + I, Which ? 0x0F : 0xF0);
      ++Pokes[Which];
      if (const long Now = Pokes[1 - Which]; Now != Seen) {
        Seen = Now;
        ++Mixes[Which];
      }
      const bool Enough = Pokes[Which] >= Bytes && Mixes[0] >= WantedMixes && Mixes[1] >= WantedMixes;
      if (I == Bytes - 1 && (Enough || std::chrono::steady_clock::now() > Deadline)) break;
    }
  };
  std::thread First(Fill, 0), Second(Fill, 1);
  First.join();
  Second.join();
  std::printf("pokes %ld and %ld; calls mixed %ld and %ld times\n", long(Pokes[0]), long(Pokes[1]), long(Mixes[0]),
              long(Mixes[1]));
  for (int Which = 0; Which < 2; ++Which)
    for (int Y = 0; Y < 240; ++Y)
      for (int X = 0; X < 320; ++X) {
        const int Expected = (X % 8 < 4) == (Which == 0) ? 1 : 0;
        ASSERT_EQ(qv_pixel(Glasses[Which], Which, X, Y), Expected)
            << "glass " << Which << " (" << X << ", " << Y << ")";
        ASSERT_EQ(qv_pixel(Glasses[Which], 1 - Which, X, Y), 0) << "glass " << Which << " (" << X << ", " << Y << ")";
      }
  qv_glass_free(Glasses[1]);
}

// Built without libsigrok (the default), the library refuses a session file as an input it
// cannot use, and says how to get one that can; a VCD of the same bus replays.
TEST_F(Library, SessionFileWithoutLibsigrokSaysHowToGetIt) {
  BootScreenOnG();
  ASSERT_EQ(Tool("--replay boot.trace --sr boot.sr"), 0);
  ASSERT_EQ(Tool("--replay boot.trace --vcd boot.vcd"), 0);
  qv_glass* Other = qv_glass_new();
  EXPECT_EQ(qv_replay_file(Other, At("boot.vcd").c_str()), 0) << qv_error(Other);
  const int Status = qv_replay_file(G, At("boot.sr").c_str());
#ifdef QUORVANE_LIB_SIGROK
  EXPECT_EQ(Status, 0) << qv_error(G);
#else
  EXPECT_EQ(Status, 3);
  EXPECT_NE(std::string(qv_error(G)).find("-DQUORVANE_LIB_SIGROK=ON"), std::string::npos) << qv_error(G);
#endif
  qv_glass_free(Other);
  // The sigrok suite's CSV (one write, C 46), told by its content, read through libsigrok too.
  std::ofstream(At("one.csv")) << "; Channels (10/10): D0, D1, D2, D3, D4, D5, D6, D7, A0, WR\n"
                                  "0,0,0,0,0,0,0,0,0,1\n0,1,1,0,0,0,1,0,1,0\n0,1,1,0,0,0,1,0,1,1\n";
  const int Csv = qv_replay_file(G, At("one.csv").c_str());
#ifdef QUORVANE_LIB_SIGROK
  EXPECT_EQ(Csv, 0) << qv_error(G);
  // Cut mid-line: the reading stops there with the line named, as quorvane-snap names it.
  std::ofstream(At("cut.csv")) << "; Channels (10/10): D0, D1, D2, D3, D4, D5, D6, D7, A0, WR\n"
                                  "0,0,0,0,0,0,0,0,0,1\n0,1,1,0,0,0,1,0,1,0\n0,1,1,0,0,0,1,0,1,1\n0,0,0";
  EXPECT_EQ(qv_replay_file(G, At("cut.csv").c_str()), 3);
  EXPECT_EQ(std::string(qv_error(G)), At("cut.csv") + ":5: the capture ends inside this line: 3 of 10 columns");
#else
  EXPECT_EQ(Csv, 3);
  EXPECT_NE(std::string(qv_error(G))
                .find("CSV format, which this build does not read: build libquorvane with "
                      "-DQUORVANE_LIB_SIGROK=ON"),
            std::string::npos)
      << qv_error(G);
#endif
}

// Eight threads, each with a glass of its own, replay the boot screen and write it while a
// ninth call is stuck in a replay of a pipe whose writer has not started: no call waits for a
// call on another glass, and every glass ends with the same picture. Run under
// ThreadSanitizer by test.sh.
TEST_F(Library, EightGlassesOnEightThreadsShareNothing) {
  BootScreenOnG();
  ASSERT_EQ(qv_write_png(G, At("boot.png").c_str(), 1), 0) << qv_error(G);
  const std::string Fifo = At("stalled.fifo");
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  qv_glass* Stuck = qv_glass_new();
  std::atomic<int> StuckStatus = -1;
  std::thread Waiting([&] { StuckStatus = qv_replay_file(Stuck, Fifo.c_str()); });

  constexpr int Threads = 8;
  std::atomic<int> Done = 0;
  std::vector<std::thread> Workers;
  std::vector<std::string> Outcomes(Threads);
  for (int I = 0; I < Threads; ++I)
    Workers.emplace_back([&, I] {
      qv_glass* Own = qv_glass_new();
      const std::string Png = At("glass-" + std::to_string(I) + ".png");
      if (qv_replay_file(Own, At("boot.trace").c_str()) != 0)
        Outcomes[I] = qv_error(Own);
      else if (qv_write_png(Own, Png.c_str(), 2) != 0)
        Outcomes[I] = qv_error(Own);
      else if (qv_compare_png(Own, At("boot.png").c_str(), nullptr) != 0)
        Outcomes[I] = qv_error(Own);
      qv_glass_free(Own);
      ++Done;
    });
  // All eight finish while the ninth call still waits for its pipe's writer (five minutes at
  // most, a hang guard for ThreadSanitizer's eight threads on a busy machine).
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
  while (Done < Threads && std::chrono::steady_clock::now() < Deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool AllDone = Done == Threads;
  EXPECT_TRUE(AllDone) << "calls on other glasses waited for the stalled replay";
  EXPECT_EQ(StuckStatus, -1);
  // The writer comes: the ninth call ends too.
  {
    std::ofstream Writer(Fifo);
    Writer << "C 46\nD 00\nD 00\nC 42\nD FF\n";
  }
  Waiting.join();
  for (std::thread& Worker : Workers) Worker.join();
  for (int I = 0; I < Threads; ++I) EXPECT_EQ(Outcomes[I], "") << "thread " << I;
  EXPECT_EQ(StuckStatus, 0) << qv_error(Stuck);
  EXPECT_EQ(qv_pixel(Stuck, 0, 7, 0), 1);
  qv_glass_free(Stuck);
}

// The boot screen through the C calls, or its trace file replayed, gives the very bytes that
// quorvane-snap --replay writes for that trace, at 1:1 and enlarged.
TEST_F(Library, WritePngGivesTheToolsBytes) {
  BootScreenOnG();
  qv_glass* Replayed = qv_glass_new();
  ASSERT_EQ(qv_replay_file(Replayed, At("boot.trace").c_str()), 0) << qv_error(Replayed);
  for (int Scale : {1, 3, 16}) {
    const std::string K = std::to_string(Scale);
    ASSERT_EQ(Tool("--replay boot.trace --scale " + K + " -o tool.png"), 0);
    ASSERT_EQ(qv_write_png(G, At("lib.png").c_str(), Scale), 0) << qv_error(G);
    ASSERT_EQ(qv_write_png(Replayed, At("replayed.png").c_str(), Scale), 0) << qv_error(Replayed);
    const std::string Expected = Slurp(Dir / "tool.png");
    ASSERT_GT(Expected.size(), 100u);
    EXPECT_TRUE(Slurp(Dir / "lib.png") == Expected) << "scale " << Scale;
    EXPECT_TRUE(Slurp(Dir / "replayed.png") == Expected) << "scale " << Scale;
  }
  EXPECT_STREQ(qv_error(G), "");
  qv_glass_free(Replayed);
}

// Identical (no diff picture written), differing (with the tool's line and its diff picture)
// and unusable goldens.
TEST_F(Library, CompareAnswersAsTheTool) {
  BootScreenOnG();
  ASSERT_EQ(qv_write_png(G, At("golden.png").c_str(), 1), 0);
  ASSERT_EQ(qv_write_png(G, At("twice.png").c_str(), 2), 0);
  EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), nullptr), 0);
  EXPECT_STREQ(qv_error(G), "");
  EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), At("diff.png").c_str()), 0);
  EXPECT_FALSE(fs::exists(Dir / "diff.png")) << "a diff picture of identical pictures";

  Poke(G, 9600 + 40 * 100 + 20, 0xFF);  // eight grey pixels at (160, 100) to (167, 100)
  EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), At("diff.png").c_str()), 1);
  EXPECT_EQ(std::string(qv_error(G)),
            "8 pixels differ; the first at (160, 100): #646464 here, #c1e741 in " + At("golden.png"));
  std::ofstream(Dir / "boot.trace", std::ios::app) << "C 46\nD 34\nD 35\nC 42\nD FF\n";
  EXPECT_EQ(Tool("--replay boot.trace --compare golden.png --diff tool-diff.png"), 1);
  EXPECT_TRUE(Slurp(Dir / "diff.png") == Slurp(Dir / "tool-diff.png")) << "the diff picture is the tool's";

  const struct {
    const char* Golden;
    const char* Diff;
    std::string Reason;
  } Unusable[] = {
      {"none.png", nullptr, "cannot read the golden picture " + At("none.png") + ": File not found"},
      {"twice.png", nullptr, "the golden picture " + At("twice.png") + " is 640 x 480 pixels, the picture 320 x 240"},
  };
  for (const auto& Case : Unusable) {
    EXPECT_EQ(qv_compare_png(G, At(Case.Golden).c_str(), Case.Diff ? At(Case.Diff).c_str() : nullptr), 3);
    EXPECT_EQ(qv_error(G), Case.Reason);
  }
}

// When the pictures differ and the diff picture cannot be written, the verdict stays "differ"
// and the reason says the diff was not written. A diff picture that would land on the golden
// (the same name, or a link to it) or on standard output is refused before anything is
// written, as the tool refuses it.
TEST_F(Library, CompareNeverLosesTheVerdictOrTheGolden) {
  ASSERT_EQ(qv_write_png(G, At("golden.png").c_str(), 1), 0);
  const std::string Golden = Slurp(Dir / "golden.png");
  Poke(G, 40 * 100 + 20, 0x80);  // one black pixel at (160, 100)
  const std::string Verdict = "1 pixel differs; the first at (160, 100): #000000 here, #c1e741 in " + At("golden.png");
  EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), At("no-folder/diff.png").c_str()), 1);
  EXPECT_EQ(qv_error(G), Verdict + "; the diff picture was not written: cannot write " + At("no-folder/diff.png") +
                             ": No such file or directory (ENOENT)");

  fs::create_symlink("golden.png", Dir / "link.png");
  const struct {
    std::string Diff, Reason;
  } Refused[] = {
      {At("golden.png"), "qv_compare_png: the diff picture " + At("golden.png") + " is the golden picture " +
                             At("golden.png") + ": the same file; nothing was written"},
      {At("link.png"), "qv_compare_png: the diff picture " + At("link.png") + " is the golden picture " +
                           At("golden.png") + ": the same file; nothing was written"},
      {"-", "qv_compare_png: the diff picture needs a file name, not \"-\""},
  };
  for (const auto& Case : Refused) {
    EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), Case.Diff.c_str()), 2) << Case.Diff;
    EXPECT_EQ(qv_error(G), Case.Reason);
    EXPECT_TRUE(Slurp(Dir / "golden.png") == Golden) << "the golden was changed through " << Case.Diff;
    EXPECT_EQ(qv_compare_png(G, At("golden.png").c_str(), nullptr), 1) << "the golden is still the golden";
  }
  EXPECT_TRUE(fs::is_symlink(Dir / "link.png"));
}

// A picture that cannot be written leaves nothing behind and says why; so do bad arguments.
TEST_F(Library, FailuresWriteNothingAndSayWhy) {
  const struct {
    std::string Path;
    int Scale, Status;
    std::string Reason;
  } Cases[] = {
      {At("none/x.png"), 1, 1, "cannot write " + At("none/x.png") + ": No such file or directory (ENOENT)"},
      {At("x.png"), 0, 2, "qv_write_png: scale 0 is outside 1 to 16"},
      {At("x.png"), 17, 2, "qv_write_png: scale 17 is outside 1 to 16"},
      {At("x.png"), -3, 2, "qv_write_png: scale -3 is outside 1 to 16"},
      {"", 1, 2, "qv_write_png: no file named"},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(qv_write_png(G, Case.Path.c_str(), Case.Scale), Case.Status) << Case.Reason;
    EXPECT_EQ(qv_error(G), Case.Reason);
  }
  EXPECT_EQ(qv_write_png(G, nullptr, 1), 2);
  EXPECT_EQ(qv_write_png(nullptr, At("x.png").c_str(), 1), 2);
  EXPECT_EQ(qv_compare_png(G, nullptr, nullptr), 2);
  EXPECT_EQ(qv_compare_png(nullptr, At("x.png").c_str(), nullptr), 2);
  EXPECT_EQ(qv_replay_file(G, nullptr), 2);
  EXPECT_EQ(qv_replay_file(nullptr, At("x.trace").c_str()), 2);
  EXPECT_TRUE(fs::is_empty(Dir));
  // A success clears the reason; a null glass has none; nothing happens to it.
  EXPECT_EQ(qv_write_png(G, At("x.png").c_str(), 1), 0);
  EXPECT_STREQ(qv_error(G), "");
  EXPECT_STREQ(qv_error(nullptr), "");
  qv_command(nullptr, 0x46);
  qv_data(nullptr, 0);
  qv_glass_free(nullptr);
}

// A trace is fed up to its malformed line, which is named; a missing file feeds nothing.
TEST_F(Library, ReplayFileStopsAtAMalformedLine) {
  std::ofstream(Dir / "bad.trace") << "# the worked example\nC 46\nD C9\nD 00\nC 42\nD A5\nD 5G\nD FF\n";
  EXPECT_EQ(qv_replay_file(G, At("bad.trace").c_str()), 3);
  EXPECT_EQ(std::string(qv_error(G)).rfind(At("bad.trace") + ":7: ", 0), 0u) << qv_error(G);
  EXPECT_EQ(qv_pixel(G, 0, 8, 5), 1) << "the lines before it were fed";
  EXPECT_EQ(qv_pixel(G, 0, 16, 5), 0) << "nothing after it was";
  EXPECT_EQ(qv_replay_file(G, At("none.trace").c_str()), 3);
  EXPECT_EQ(std::string(qv_error(G)), "cannot read " + At("none.trace") + ": No such file or directory (ENOENT)");
}

// The system's reasons come in its English words with the error's name, whatever locale the
// host set: a host test under de_DE matches them as anywhere else.
TEST_F(Library, SystemReasonsAreTheSameInEveryLocale) {
  const struct TLocaleBack {
    std::string Before = std::setlocale(LC_ALL, nullptr);
    ~TLocaleBack() { std::setlocale(LC_ALL, Before.c_str()); }
  } Back;
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8: deps.sh test makes it";
  if (std::string(std::strerror(ENOENT)) == "No such file or directory")
    std::printf("note: libc's German messages are missing (libc-l10n): strerror stays English here\n");
  EXPECT_EQ(qv_replay_file(G, At("none.trace").c_str()), 3);
  EXPECT_EQ(std::string(qv_error(G)), "cannot read " + At("none.trace") + ": No such file or directory (ENOENT)");
  EXPECT_EQ(qv_write_png(G, At("none/x.png").c_str(), 1), 1);
  EXPECT_EQ(std::string(qv_error(G)), "cannot write " + At("none/x.png") + ": No such file or directory (ENOENT)");
  EXPECT_EQ(qv_replay_file(G, Dir.c_str()), 3);
  EXPECT_EQ(std::string(qv_error(G)), "cannot read " + Dir.string() + ": Is a directory (EISDIR)");
}

// A logic analyser's capture feeds the glass as a trace does: the worked example as a value
// change dump, its pins by their own names, or wired otherwise; a wiring that cannot drive the
// bus is refused as a bad argument and names the capture's channels.
TEST_F(Library, ReplayFileTakesACaptureToo) {
  // The data lines as one vector; A0 high for a command; a write at each rising edge of WR.
  auto Dump = [](const char* A0, const char* Wr) {
    std::string Text = std::string("$timescale 1ns $end\n$var wire 8 # D [7:0] $end\n$var wire 1 a ") + A0 +
                       " $end\n$var wire 1 w " + Wr + " $end\n$enddefinitions $end\n$dumpvars b0 # 0a 1w $end\n";
    const struct {
      int A0;
      const char* Byte;
    } Writes[] = {{1, "1000110"}, {0, "11001001"}, {0, "0"}, {1, "1000010"}, {0, "10100101"}};
    int Time = 0;
    for (const auto& W : Writes) {
      Text += "#" + std::to_string(Time += 10) + " b" + W.Byte + " # " + std::to_string(W.A0) + "a 0w\n";
      Text += "#" + std::to_string(Time += 10) + " 1w\n";
    }
    return Text;
  };
  std::ofstream(Dir / "named.vcd") << Dump("A0", "WR");
  EXPECT_EQ(qv_replay_file(G, At("named.vcd").c_str()), 0) << qv_error(G);
  EXPECT_EQ(qv_pixel(G, 0, 8, 5), 1);
  EXPECT_EQ(qv_pixel(G, 0, 9, 5), 0);

  qv_glass* Other = qv_glass_new();
  std::ofstream(Dir / "renamed.vcd") << Dump("RS", "nWR");
  EXPECT_EQ(qv_replay_file(Other, At("renamed.vcd").c_str()), 3);
  EXPECT_EQ(qv_replay_capture(Other, At("renamed.vcd").c_str(), "A0=RS,WR=nWR", 0), 0) << qv_error(Other);
  EXPECT_EQ(qv_pixel(Other, 0, 8, 5), 1);
  EXPECT_EQ(qv_replay_capture(Other, At("renamed.vcd").c_str(), "A0=RS,WR=nothing", 0), 2);
  EXPECT_NE(std::string(qv_error(Other)).find("nWR"), std::string::npos) << qv_error(Other);

  // One status for one cause: capture options for a trace are the caller's, with a wiring or
  // without; channels that do not fit the pins by name are the file's.
  std::ofstream(Dir / "good.trace") << "C 46\nD 00\nD 00\nC 42\nD FF\n";
  const struct {
    const char* File;
    const char* Wiring;
    int A0Low;
    int Status;
    const char* Error;
  } Cases[] = {
      {"good.trace", nullptr, 1, 2, "holds a bus trace, not a capture"},
      {"good.trace", "", 1, 2, "holds a bus trace, not a capture"},
      {"good.trace", "WR=#9", 0, 2, "holds a bus trace, not a capture"},
      {"good.trace", nullptr, 0, 0, ""},
      {"renamed.vcd", nullptr, 1, 3, "neither WR (8080 style) nor E (6800 style) is wired"},
      {"renamed.vcd", "A0=RS", 0, 2, "neither WR (8080 style) nor E (6800 style) is wired"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(Case.File) + " " + (Case.Wiring ? Case.Wiring : "NULL") + " " +
                 std::to_string(Case.A0Low));
    EXPECT_EQ(qv_replay_capture(Other, At(Case.File).c_str(), Case.Wiring, Case.A0Low), Case.Status);
    EXPECT_NE(std::string(qv_error(Other)).find(Case.Error), std::string::npos) << qv_error(Other);
  }
  qv_glass_free(Other);
}

// The library leaves the process's state alone. A host's umask is never set (a host thread
// creating files while glasses write PNG files always gets the mode its umask gives), no
// signal handler is installed, libsigrok's log level is as the host left it, a write into a
// closed pipe returns 1 instead of ending the host by SIGPIPE, and a named pipe is waited on,
// that wait ended by a signal the host handles. Run under ThreadSanitizer too (a build of its
// own with -DCMAKE_CXX_FLAGS=-fsanitize=thread, as test.sh runs the Library tests).

TEST_F(Library, UmaskIsNeverSetAndFilesGetItsMode) {
  UmaskCalls = 0;
  const mode_t Outer = ::umask(022);
  UmaskCalls = 0;
  constexpr int Glasses = 3, Pictures = 40;
  std::atomic<bool> Done{false};
  std::vector<std::string> Wrong;
  std::thread Host([&] {  // the host's own files, made all the while
    for (long I = 0; !Done; ++I) {
      const std::string Name = At("host-" + std::to_string(I % 50));
      const int Handle = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      struct stat Info {};
      if (Handle >= 0 && ::fstat(Handle, &Info) == 0 && (Info.st_mode & 07777) != 0644)
        Wrong.push_back(Name + " " + std::to_string(Info.st_mode & 07777));
      if (Handle >= 0) ::close(Handle);
      ::unlink(Name.c_str());
    }
  });
  std::vector<std::thread> Writers;
  std::atomic<int> Failures{0};
  for (int W = 0; W < Glasses; ++W)
    Writers.emplace_back([&, W] {
      qv_glass* Mine = qv_glass_new();
      Poke(Mine, unsigned(W), 0xFF);
      for (int I = 0; I < Pictures; ++I) {
        const std::string Name = At("glass-" + std::to_string(W) + "-" + std::to_string(I) + ".png");
        if (qv_write_png(Mine, Name.c_str(), 1) != 0) ++Failures;
        struct stat Info {};
        if (::stat(Name.c_str(), &Info) != 0 || (Info.st_mode & 07777) != 0644) ++Failures;
        ::unlink(Name.c_str());
      }
      qv_glass_free(Mine);
    });
  for (std::thread& Writer : Writers) Writer.join();
  Done = true;
  Host.join();
  EXPECT_EQ(UmaskCalls, 0) << "the library set the umask";
  EXPECT_EQ(Failures, 0);
  EXPECT_TRUE(Wrong.empty()) << Wrong.front();
  ::umask(Outer);
}

TEST_F(Library, NoSignalHandlerAndNoLogLevelIsLeftChanged) {
  BootScreenOnG();
  ASSERT_EQ(Tool("--replay boot.trace --sr boot.sr"), 0);
  ASSERT_EQ(qv_write_png(G, At("a.png").c_str(), 1), 0);
  ASSERT_EQ(qv_compare_png(G, At("a.png").c_str(), At("d.png").c_str()), 0);
#ifdef QUORVANE_LIB_SIGROK  // only a library that reads session files uses libsigrok's log
  const int Level = sr_log_loglevel_get();
  ASSERT_EQ(qv_replay_file(G, At("boot.sr").c_str()), 0) << qv_error(G);
  EXPECT_EQ(sr_log_loglevel_get(), Level);
#endif
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction Now {};
    ASSERT_EQ(::sigaction(Signal, nullptr, &Now), 0);
    EXPECT_EQ(Now.sa_handler, SIG_DFL) << strsignal(Signal);
  }
}

// With standard input or output of the test process put elsewhere for one call.
class TRedirected {
 public:
  TRedirected(int Which, int To) : Which(Which), Saved(::dup(Which)) { ::dup2(To, Which); }
  ~TRedirected() {
    ::dup2(Saved, Which);
    ::close(Saved);
  }

 private:
  int Which, Saved;
};

TEST_F(Library, AClosedPipeFailsTheWriteAndNoSignalArrives) {
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ::close(Pipe[0]);
  int Status = 0;
  {
    const TRedirected Out(STDOUT_FILENO, Pipe[1]);
    Status = qv_write_png(G, "-", 1);  // without the fix the test ends here, by SIGPIPE
  }
  ::close(Pipe[1]);
  EXPECT_EQ(Status, 1);
  EXPECT_STREQ(qv_error(G), "cannot write standard output: Broken pipe (EPIPE)");
  sigset_t Pending, Mask;
  ASSERT_EQ(::sigpending(&Pending), 0);
  EXPECT_FALSE(sigismember(&Pending, SIGPIPE)) << "a SIGPIPE left waiting";
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &Mask), 0);
  EXPECT_FALSE(sigismember(&Mask, SIGPIPE)) << "SIGPIPE left blocked";
}

// A named pipe is written once its reader comes; a signal that the host handles ends the wait
// with status 1 and nothing written.
void Noted(int) {}
TEST_F(Library, ANamedPipeIsWaitedOnUntilItsReaderOrASignal) {
  ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
  struct sigaction Handler {
  }, Outer{};
  Handler.sa_handler = Noted;  // no SA_RESTART: the signal ends a wait
  sigemptyset(&Handler.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &Handler, &Outer), 0);
  for (const bool Interrupted : {false, true}) {
    SCOPED_TRACE(Interrupted ? "interrupted" : "read");
    std::atomic<pid_t> Thread{0};
    int Status = -1;
    std::string Reason;
    std::thread Writer([&] {
      Thread = ::gettid();
      Status = qv_write_png(G, At("pipe").c_str(), 1);
      Reason = qv_error(G);
    });
    // Until the writer sleeps in the kernel's wait for the pipe's other end.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool Waiting = false;
    while (!Waiting && std::chrono::steady_clock::now() < Deadline) {
      Waiting = Thread != 0 && Slurp("/proc/self/task/" + std::to_string(Thread) + "/wchan") == "wait_for_partner";
      if (!Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Waiting);
    std::string Got;
    if (Waiting && Interrupted) {
      ::pthread_kill(Writer.native_handle(), SIGUSR1);
    } else if (Waiting) {
      const int Reader = ::open(At("pipe").c_str(), O_RDONLY);
      char Block[4096];
      for (ssize_t N; Reader >= 0 && (N = ::read(Reader, Block, sizeof Block)) > 0;) Got.append(Block, std::size_t(N));
      if (Reader >= 0) ::close(Reader);
    }
    if (!Waiting) {  // unblock it whatever happened
      const int Unblock = ::open(At("pipe").c_str(), O_RDONLY | O_NONBLOCK);
      Writer.join();
      ::close(Unblock);
    } else {
      Writer.join();
    }
    EXPECT_EQ(Status, Interrupted ? 1 : 0) << Reason;
    if (Interrupted)
      EXPECT_EQ(Reason, "cannot write " + At("pipe") + ": Interrupted system call (EINTR)");
    else
      EXPECT_TRUE(Got.starts_with("\x89PNG")) << Got.size() << " bytes";
  }
  ::sigaction(SIGUSR1, &Outer, nullptr);
  EXPECT_EQ(std::set<std::string>({"pipe"}), [&] {
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) Names.insert(Entry.path().filename().string());
    return Names;
  }());
}

// A session file on standard input is copied into $TMPDIR for libsigrok: a TMPDIR that is no
// folder is said plainly with status 3, and no exception leaves the call.
TEST_F(Library, ATemporaryFolderThatIsNoneIsSaid) {
  BootScreenOnG();
  ASSERT_EQ(Tool("--replay boot.trace --sr boot.sr"), 0);
  const char* Outer = std::getenv("TMPDIR");
  const std::string Kept = Outer ? Outer : "";
  ::setenv("TMPDIR", "/nonexistent", 1);
  const int In = ::open(At("boot.sr").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(In, 0);
  int Status = 0;
  {
    const TRedirected From(STDIN_FILENO, In);
    Status = qv_replay_file(G, "-");
  }
  ::close(In);
  Outer ? ::setenv("TMPDIR", Kept.c_str(), 1) : ::unsetenv("TMPDIR");
  EXPECT_EQ(Status, 3);
  EXPECT_STREQ(qv_error(G),
               "cannot keep a copy of standard input in the temporary folder /nonexistent (TMPDIR): No such file or "
               "directory (ENOENT)");
}

#ifdef QUORVANE_LIB_SIGROK
namespace {
std::atomic<int> HostMessages{0};
int HostLog(void* /*Data*/, int /*Level*/, const char* /*Format*/, va_list /*Args*/) {
  ++HostMessages;
  return SR_OK;
}
}  // namespace

// libsigrok's log is the process's: eight threads, each replaying session files on a glass of
// its own, each get their own file's reason (a reason that libsigrok logs, one it returns, one
// of libzip's, a wiring's) or success, as one thread alone gets it; the host's log callback,
// its data and its level are as the host set them, none of libsigrok's messages reaches it,
// and nothing is printed when the host left libsigrok's own printing in place.
TEST_F(Library, SessionFilesOnEightThreadsEachGetTheirOwnReason) {
  // One write, C 46: D0 to D7 in bits 0 to 7, A0 in bit 8, WR in bit 9, two bytes a sample.
  std::string Samples;
  for (const unsigned Sample : {0x0200u, 0x0146u, 0x0346u}) Samples += {char(Sample & 0xFF), char(Sample >> 8)};
  std::string Metadata =
      "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=10\n"
      "samplerate=1 MHz\ntotal analog=0\nunitsize=2\n";
  for (int Probe = 1; Probe <= 10; ++Probe)
    Metadata += "probe" + std::to_string(Probe) + "=" +
                (Probe <= 8   ? "D" + std::to_string(Probe - 1)
                 : Probe == 9 ? "A0"
                              : "WR") +
                "\n";
  auto Zip = [&](const std::string& Name, const std::vector<std::pair<std::string, std::string>>& Members) {
    ASSERT_EQ(WriteZip(At(Name), Members), "");
  };
  Zip("good.sr", {{"version", "2"}, {"metadata", Metadata}, {"logic-1-1", Samples}});
  Zip("version9.sr", {{"version", "9"}, {"metadata", Metadata}, {"logic-1-1", Samples}});
  Zip("noversion.sr", {{"metadata", Metadata}, {"logic-1-1", Samples}});
  Zip("nodevice.sr", {{"version", "2"}, {"metadata", "[global]\nsigrok version=0.5.2\n"}});
  std::ofstream(Dir / "cut.sr", std::ios::binary) << Slurp(Dir / "good.sr").substr(0, 40);
  const struct {
    const char* File;
    const char* Wiring;
  } Files[] = {{"good.sr", nullptr},     {"version9.sr", nullptr}, {"noversion.sr", nullptr},
               {"nodevice.sr", nullptr}, {"cut.sr", nullptr},      {"good.sr", "WR=nothing"}};
  auto Replay = [&](qv_glass* Glass, std::size_t Index) {
    const std::string Path = At(Files[Index].File);
    const int Status = Files[Index].Wiring ? qv_replay_capture(Glass, Path.c_str(), Files[Index].Wiring, 0)
                                           : qv_replay_file(Glass, Path.c_str());
    return std::to_string(Status) + " " + qv_error(Glass);
  };
  // Each file's outcome, one at a time: success once, and a different reason for each other.
  std::vector<std::string> Alone;
  for (std::size_t Index = 0; Index < std::size(Files); ++Index) Alone.push_back(Replay(G, Index));
  EXPECT_EQ(Alone[0], "0 ");
  EXPECT_EQ(std::set<std::string>(Alone.begin(), Alone.end()).size(), std::size(Files))
      << ::testing::PrintToString(Alone);

  constexpr int Threads = 8, Rounds = 30;
  for (const bool HostCallback : {true, false}) {
    SCOPED_TRACE(HostCallback ? "the host's log callback" : "libsigrok's own printing");
    int HostData = 0;
    if (HostCallback) {
      ASSERT_EQ(sr_log_callback_set(HostLog, &HostData), SR_OK);
    }
    const int Level = HostCallback ? SR_LOG_INFO : sr_log_loglevel_get();
    sr_log_loglevel_set(Level);
    sr_log_callback Before = nullptr;
    void* BeforeData = nullptr;
    sr_log_callback_get(&Before, &BeforeData);
    HostMessages = 0;
    fs::path Printed = Dir / "stderr";
    const int Err = ::open(Printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(Err, 0);
    std::vector<std::string> Wrong[Threads];
    {
      std::optional<TRedirected> Quiet;  // (a sanitizer's report in the first round shows)
      if (!HostCallback) Quiet.emplace(STDERR_FILENO, Err);
      std::vector<std::thread> Workers;
      for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&, T] {
          qv_glass* Mine = qv_glass_new();
          for (int Round = 0; Round < Rounds; ++Round) {
            const std::size_t Index = std::size_t(T + Round) % std::size(Files);
            if (std::string Got = Replay(Mine, Index); Got != Alone[Index])
              Wrong[T].push_back(std::string(Files[Index].File) + ": " + Got);
          }
          qv_glass_free(Mine);
        });
      for (std::thread& Worker : Workers) Worker.join();
    }
    ::close(Err);
    for (const std::vector<std::string>& Mistakes : Wrong)
      EXPECT_TRUE(Mistakes.empty()) << Mistakes.size() << " wrong, the first: " << Mistakes.front();
    sr_log_callback Callback = nullptr;
    void* Data = nullptr;
    sr_log_callback_get(&Callback, &Data);
    EXPECT_EQ(Callback, Before);
    EXPECT_EQ(Data, BeforeData);
    EXPECT_EQ(HostMessages, 0);
    if (HostCallback) sr_log_callback_set_default();
    EXPECT_EQ(sr_log_loglevel_get(), Level);
    EXPECT_EQ(Slurp(Printed), "");
  }
}
#endif

// A driver that reads back: the read-modify-write of a pixel, the cursor read, the status.
TEST_F(Library, ReadsGiveMemoryAndCursorBack) {
  Poke(G, 9600 + 40 * 100 + 20, 0xA0);  // grey at (160, 100) and (162, 100)
  Bus(G, "C46 D34 D35 C43");            // 9600 + 4020 = 13620 = 0x3534
  const int Byte = qv_read(G);
  EXPECT_EQ(Byte, 0xA0);
  Bus(G, "C46 D34 D35 C42");
  qv_data(G, std::uint8_t(Byte | 0x08));  // (164, 100) on as well
  for (int X = 160; X < 168; ++X) EXPECT_EQ(qv_pixel(G, 1, X, 100), X == 160 || X == 162 || X == 164) << X;
  Bus(G, "C47");
  EXPECT_EQ(qv_read(G), 0x35);
  EXPECT_EQ(qv_read(G), 0x35);
  EXPECT_EQ(qv_read(G), 0);
  EXPECT_EQ(qv_status(G), 0);
  EXPECT_EQ(qv_read(nullptr), -1);
  EXPECT_EQ(qv_status(nullptr), -1);
}

// The glass as the driver sets it up: its size, which dots are dark (the overlay, the display
// off), cold starts, and the two looks of its pictures.
TEST_F(Library, DarkSizeLookAndColdStart) {
  EXPECT_EQ(qv_width(G), QV_WIDTH);
  EXPECT_EQ(qv_height(G), QV_HEIGHT);
  Poke(G, 0, 0xC0);     // layer 0: (0, 0) and (1, 0)
  Poke(G, 9600, 0x60);  // layer 1: (1, 0) and (2, 0)
  EXPECT_EQ(qv_dark(G, 0, 0), 1);
  EXPECT_EQ(qv_dark(G, 1, 0), 1);
  EXPECT_EQ(qv_dark(G, 3, 0), 0);
  Bus(G, "C5B D1D");  // XOR: where both are on, not dark
  EXPECT_EQ(qv_dark(G, 1, 0), 0);
  EXPECT_EQ(qv_pixel(G, 0, 1, 0), 1) << "qv_pixel is what the layer holds";
  std::vector<std::uint8_t> Rgb(QV_WIDTH * QV_HEIGHT * 3);
  ASSERT_EQ(qv_copy_picture(G, Rgb.data(), Rgb.size()), QV_OK);
  auto Dot = [&](int X, int Y) {
    const std::uint8_t* P = &Rgb[(std::size_t(Y) * QV_WIDTH + X) * 3];
    return P[0] << 16 | P[1] << 8 | P[2];
  };
  EXPECT_EQ(Dot(0, 0), 0x000000);
  EXPECT_EQ(Dot(1, 0), 0xC1E741);
  EXPECT_EQ(Dot(2, 0), 0x646464);
  ASSERT_EQ(qv_set_look(G, QV_LOOK_PANEL), QV_OK);
  ASSERT_EQ(qv_copy_picture(G, Rgb.data(), Rgb.size()), QV_OK);
  EXPECT_EQ(Dot(2, 0), 0x000000);
  // The picture copied is the one written.
  ASSERT_EQ(qv_write_png(G, At("panel.png").c_str(), 1), QV_OK);
  std::ofstream(Dir / "xor.trace") << "C 46\nD 00\nD 00\nC 42\nD C0\nC 46\nD 80\nD 25\nC 42\nD 60\nC 5B\nD 1D\n";
  EXPECT_EQ(Tool("--replay xor.trace --look panel -o tool.png"), 0);
  EXPECT_TRUE(Slurp(Dir / "panel.png") == Slurp(Dir / "tool.png"));

  Bus(G, "C58");  // display off: nothing dark, what the layers hold unchanged
  EXPECT_EQ(qv_dark(G, 0, 0), 0);
  EXPECT_EQ(qv_pixel(G, 0, 0, 0), 1);

  // A driver that forgets DISP ON sees a blank glass when started cold.
  ASSERT_EQ(qv_glass_reset(G, QV_COLD), QV_OK);
  Poke(G, 0, 0x80);
  EXPECT_EQ(qv_dark(G, 0, 0), 0);
  Bus(G, "C59 D54");
  EXPECT_EQ(qv_dark(G, 0, 0), 1);
  ASSERT_EQ(qv_glass_reset(G, QV_READY), QV_OK);
  EXPECT_EQ(qv_pixel(G, 0, 0, 0), 0) << "memory cleared";
  EXPECT_EQ(qv_dark(G, 0, 0), 0);

  // As after power-on: the same driver, which sets up nothing but turns the display on, is
  // told what its glass depended on; a status read counts as a cycle too. Ready: no word.
  ASSERT_EQ(qv_glass_reset(G, QV_POWER_ON), QV_OK);
  EXPECT_STREQ(qv_warnings(G), "");
  EXPECT_EQ(qv_status(G), 0);
  Bus(G, "C59 D54 C5A D00 C5B D1C");
  EXPECT_STREQ(qv_warnings(G),
               "warning: SYSTEM SET was never set; the glass depended on it from cycle 2 on\n"
               "warning: SCROLL was never set; the glass depended on it from cycle 2 on\n"
               "warning: HDOT SCR was not set in time; the glass depended on it from cycle 2 until cycle 5, when it "
               "was set\n"
               "warning: OVLAY was not set in time; the glass depended on it from cycle 2 until cycle 7, when it was "
               "set\n");
  ASSERT_EQ(qv_glass_reset(G, QV_READY), QV_OK);
  Bus(G, "C59 D54");
  EXPECT_STREQ(qv_warnings(G), "");
  EXPECT_STREQ(qv_warnings(nullptr), "");
  ASSERT_EQ(qv_glass_reset(G, QV_READY), QV_OK);

  // Another size: 240 x 128.
  Bus(G, "C40 D30 D87 D07 D1D D23 D7F D1E D00");
  EXPECT_EQ(qv_width(G), 240);
  EXPECT_EQ(qv_height(G), 128);
  EXPECT_EQ(qv_dark(G, 239, 127), 0);
  EXPECT_EQ(qv_dark(G, 240, 0), -1);
  EXPECT_EQ(std::string(qv_error(G)), "qv_dark: (240, 0) is outside the 240 x 128 glass");
  EXPECT_EQ(qv_pixel(G, 0, 0, 128), -1);
  EXPECT_EQ(qv_copy_picture(G, Rgb.data(), 240 * 128 * 3 - 1), QV_BAD_ARGUMENT);
  EXPECT_EQ(std::string(qv_error(G)), "qv_copy_picture: the picture takes 92160 bytes, the buffer holds 92159");
  EXPECT_EQ(qv_copy_picture(G, Rgb.data(), 240 * 128 * 3), QV_OK);
  EXPECT_STREQ(qv_error(G), "");
}

// A call that can fail sets the reason when it fails and clears it when it succeeds; a call
// that cannot fail leaves it, whichever order a caller's arguments are evaluated in; bad
// choices are refused.
TEST_F(Library, ErrorIsKeptUntilACallThatCanFailSucceeds) {
  const struct {
    const char* Call;
    std::function<int()> Fail;
    std::function<int()> Succeed;
  } Cases[] = {
      {"qv_set_look", [&] { return qv_set_look(G, 7); }, [&] { return qv_set_look(G, QV_LOOK_LAYERS); }},
      {"qv_glass_reset", [&] { return qv_glass_reset(G, 3); }, [&] { return qv_glass_reset(G, QV_READY); }},
      {"qv_replay_capture", [&] { return qv_replay_capture(G, "", nullptr, 0); },
       [&] { return qv_replay_file(G, At("empty.trace").c_str()); }},
      {"qv_copy_picture", [&] { return qv_copy_picture(G, nullptr, 0); },
       [&] {
         std::vector<std::uint8_t> Rgb(QV_WIDTH * QV_HEIGHT * 3);
         return qv_copy_picture(G, Rgb.data(), Rgb.size());
       }},
      {"qv_pixel", [&] { return qv_pixel(G, 3, 0, 0) + 3; }, [&] { return qv_pixel(G, 0, 0, 0); }},
      {"qv_dark", [&] { return qv_dark(G, -1, 0) + 3; }, [&] { return qv_dark(G, 0, 0); }},
  };
  std::ofstream(Dir / "empty.trace") << "# nothing\n";
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Call);
    EXPECT_EQ(Case.Fail(), QV_BAD_ARGUMENT);
    const std::string Reason = qv_error(G);
    EXPECT_EQ(Reason.rfind(std::string(Case.Call) + ": ", 0), 0u) << Reason;
    // The calls that cannot fail, as a printf beside qv_error would make them.
    qv_command(G, 0x46);
    qv_data(G, 0);
    qv_data(G, 0);
    qv_command(G, 0x43);
    EXPECT_EQ(qv_read(G), 0);
    EXPECT_EQ(qv_status(G), 0);
    EXPECT_EQ(qv_width(G), QV_WIDTH);
    EXPECT_EQ(qv_height(G), QV_HEIGHT);
    EXPECT_EQ(qv_peek(G, 0), 0);
    EXPECT_EQ(qv_cursor(G), 1);
    EXPECT_EQ(qv_error(G), Reason);
    EXPECT_EQ(Case.Succeed(), QV_OK);
    EXPECT_STREQ(qv_error(G), "");
  }
  EXPECT_EQ(qv_set_look(nullptr, QV_LOOK_PANEL), QV_BAD_ARGUMENT);
  EXPECT_EQ(qv_glass_reset(nullptr, QV_READY), QV_BAD_ARGUMENT);
  EXPECT_EQ(qv_width(nullptr), -1);
  EXPECT_EQ(qv_dark(nullptr, 0, 0), -1);
  EXPECT_EQ(qv_peek(nullptr, 0), -1);
  EXPECT_EQ(qv_cursor(nullptr), -1);
}

// Peeking changes nothing a driver could see: the cursor stays, and a read after it gives
// what it would have given; the cursor wraps at 65536 and memory is read at every address.
TEST_F(Library, PeekAndCursorLookWithoutDisturbing) {
  Poke(G, 0xFFFF, 0x5A);
  Poke(G, 0, 0xC3);
  Bus(G, "C46 DFF DFF C43");
  EXPECT_EQ(qv_cursor(G), 0xFFFF);
  EXPECT_EQ(qv_peek(G, 0xFFFF), 0x5A);
  EXPECT_EQ(qv_peek(G, 0), 0xC3);
  EXPECT_EQ(qv_cursor(G), 0xFFFF);
  EXPECT_EQ(qv_read(G), 0x5A);
  EXPECT_EQ(qv_cursor(G), 0) << "the read moved the cursor on, round the top of memory";
  EXPECT_EQ(qv_read(G), 0xC3);
  EXPECT_EQ(qv_peek(G, 1), 0);
}

// A trace's reads replay: when one differs from the board's, every cycle is still fed and the
// status says so.
TEST_F(Library, ReplayedReadsThatDifferAreNamed) {
  std::ofstream(Dir / "reads.trace") << "C 46\nD 00\nD 00\nC 42\nD 81\nC 46\nD 00\nD 00\nC 43\nR 81\nR 01\n";
  EXPECT_EQ(qv_replay_file(G, At("reads.trace").c_str()), QV_DIFFERS);
  EXPECT_EQ(std::string(qv_error(G)),
            At("reads.trace") + ":11: the board read 01, the controller gives 00 (1 of 2 reads differ)");
  EXPECT_EQ(qv_pixel(G, 0, 0, 0), 1);
  std::ofstream(Dir / "right.trace") << "C 46\nD 00\nD 00\nC 43\nR 81\n";
  EXPECT_EQ(qv_replay_file(G, At("right.trace").c_str()), QV_OK);
}

TEST(LibraryVersion, IsTheProjects) {
  EXPECT_STREQ(qv_version(), QUORVANE_VERSION);
  EXPECT_STREQ(QV_VERSION_STRING, QUORVANE_VERSION);
  EXPECT_EQ(std::to_string(QV_VERSION_MAJOR) + "." + std::to_string(QV_VERSION_MINOR) + "." +
                std::to_string(QV_VERSION_PATCH),
            QUORVANE_VERSION);
}
