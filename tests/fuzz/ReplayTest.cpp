// The fuzzers' inputs as unit tests: every seed and every crash a fuzzer ever found
// (tests/fuzz/regressions, tests/fuzz/bdf-regressions, tests/fuzz/trace-regressions,
// tests/fuzz/capture-regressions) runs through the same checks in every build, sanitized or
// not.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "tests/fuzz/BdfCase.h"
#include "tests/fuzz/CaptureCase.h"
#include "tests/fuzz/FontCase.h"
#include "tests/fuzz/TraceCase.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Slurp(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), {}};
}

// The inputs in a directory; the README that explains a directory is none.
std::vector<fs::path> Inputs(const char* Directory) {
  std::vector<fs::path> Paths;
  for (const auto& Entry : fs::directory_iterator(fs::path(FUZZ_DIR) / Directory))
    if (Entry.is_regular_file() && Entry.path().filename() != "README.md") Paths.push_back(Entry.path());
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

void Replay(const char* Directory) {
  for (const fs::path& Path : Inputs(Directory)) {
    const std::vector<std::uint8_t> Bytes = Slurp(Path);
    EXPECT_EQ(RunFontCase(ParseFontCase(Bytes.data(), Bytes.size())), "") << Path.filename();
  }
}

TEST(FontFuzzReplay, SeedCorpusPasses) {
  ASSERT_GE(Inputs("corpus").size(), 30u) << "the seed corpus is missing";
  Replay("corpus");
}

// A regressions folder without a case checks nothing: skipped, so that the count says so.
#define SKIP_WITHOUT_CASES(Directory) \
  if (Inputs(Directory).empty()) GTEST_SKIP() << "no case in " << Directory << " yet"

TEST(FontFuzzReplay, EveryFoundCrashStaysFixed) {
  SKIP_WITHOUT_CASES("regressions");
  Replay("regressions");
}

TEST(FontFuzzReplay, CaseBytesRoundTrip) {
  const TFontCase Case{true, 0x1234, 0xBEEF, 7, 2, {1, 2, 3}, std::string("A\0B", 3)};
  const std::vector<std::uint8_t> Bytes = EncodeFontCase(Case);
  const TFontCase Back = ParseFontCase(Bytes.data(), Bytes.size());
  EXPECT_EQ(Back.MeasureOnly, true);
  EXPECT_EQ(Back.X, 0x1234);
  EXPECT_EQ(Back.Y, 0xBEEF);
  EXPECT_EQ(Back.Layer, 7);
  EXPECT_EQ(Back.Value, 2);
  EXPECT_EQ(Back.Font, Case.Font);
  EXPECT_EQ(Back.Text, Case.Text);

  // A case that ends inside its font has no text; one that ends in the header has neither.
  const TFontCase Cut = ParseFontCase(Bytes.data(), 10);
  EXPECT_EQ(Cut.Font, std::vector<std::uint8_t>{1});
  EXPECT_EQ(Cut.Text, "");
  const TFontCase Short = ParseFontCase(Bytes.data(), 4);
  EXPECT_EQ(Short.Y, 0xEF);
  EXPECT_TRUE(Short.Font.empty());
}

// The checks catch a glass that lags behind the frame buffer in either direction.
TEST(FontFuzzReplay, ChecksSeeAGlassThatDisagreesWithTheFrameBuffer) {
  const std::vector<std::uint8_t> Bytes = Slurp(fs::path(FUZZ_DIR) / "corpus" / "real-caption-1");
  ASSERT_FALSE(Bytes.empty());
  const TFontCase Case = ParseFontCase(Bytes.data(), Bytes.size());
  EXPECT_EQ(RunFontCase(Case), "");
  // A byte changed behind the writer's back: never sent, so the glass shows it off.
  EXPECT_NE(RunFontCase(Case, [] { FrameBuffer[LayerBytes + 5] = 0x10; }), "");
  // A sent byte changed afterwards (not the pending one).
  EXPECT_NE(RunFontCase(Case,
                        [] {
                          for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address)
                            if (FrameBuffer[Address] != 0 && Address != PendAddr) {
                              FrameBuffer[Address] ^= 0x01;
                              return;
                            }
                        }),
            "");
  EXPECT_EQ(RunFontCase(Case), "") << "a tampered case must not spoil the next one";
}

void ReplayBdf(const char* Directory) {
  for (const fs::path& Path : Inputs(Directory)) {
    const std::vector<std::uint8_t> Bytes = Slurp(Path);
    EXPECT_EQ(RunBdfCase(Bytes.data(), Bytes.size()), "") << Path.filename();
  }
}

TEST(BdfFuzzReplay, SeedsAndOurFontPass) {
  ASSERT_GE(Inputs("bdf-corpus").size(), 9u) << "the seed corpus is missing";
  ReplayBdf("bdf-corpus");
  const std::vector<std::uint8_t> Ours = Slurp(FONT_BDF);
  ASSERT_FALSE(Ours.empty());
  EXPECT_EQ(RunBdfCase(Ours.data(), Ours.size()), "");
}

TEST(BdfFuzzReplay, EveryFoundCrashStaysFixed) {
  SKIP_WITHOUT_CASES("bdf-regressions");
  ReplayBdf("bdf-regressions");
}

// Refusals name a line of the text, even for an empty text (line 1) or one cut short.
TEST(BdfFuzzReplay, EmptyAndCutTextsAreRefusedOnALineOfTheirOwn) {
  EXPECT_EQ(RunBdfCase(nullptr, 0), "");
  const std::string Cut = "STARTFONT 2.1\nFONTBOUNDINGBOX 4 6 0 -1\nSTARTCHAR A\nENCODING 65";
  EXPECT_EQ(RunBdfCase(reinterpret_cast<const std::uint8_t*>(Cut.data()), Cut.size()), "");
}

void ReplayTraces(const char* Directory) {
  for (const fs::path& Path : Inputs(Directory)) {
    const std::vector<std::uint8_t> Bytes = Slurp(Path);
    EXPECT_EQ(RunTraceCase(Bytes.data(), Bytes.size()), "") << Path.filename();
  }
}

TEST(TraceFuzzReplay, SeedCorpusPasses) {
  ASSERT_GE(Inputs("trace-corpus").size(), 13u) << "the seed corpus is missing";
  ReplayTraces("trace-corpus");
  EXPECT_EQ(RunTraceCase(nullptr, 0), "");
}

TEST(TraceFuzzReplay, EveryFoundCrashStaysFixed) {
  SKIP_WITHOUT_CASES("trace-regressions");
  ReplayTraces("trace-regressions");
}

// The checks see a glass, or a controller, that parts from the model of display memory: on
// the worked example, which paints row 5, columns 8 to 15 of layer 0 as 10100101.
TEST(TraceFuzzReplay, ChecksSeeAGlassOrControllerThatDisagreesWithTheModel) {
  const std::vector<std::uint8_t> Bytes = Slurp(fs::path(FUZZ_DIR) / "trace-corpus" / "worked-example");
  ASSERT_FALSE(Bytes.empty());
  EXPECT_EQ(RunTraceCase(Bytes.data(), Bytes.size()), "");
  const struct {
    const char* What;
    void (*Tamper)(THeadlessGlass& Lcd, TController& Chip);
    const char* Fault;  // a part of the message
  } Cases[] = {
      {"an on pixel off",
       [](THeadlessGlass& Lcd, TController&) { Lcd.Surface(TLayerSurface::Image3).SetPixel(8, 5, LcdBackground); },
       "pixel (8, 5) of layer 0 does not show byte 201"},
      {"an off pixel in the on colour of another layer",
       [](THeadlessGlass& Lcd, TController&) { Lcd.Surface(TLayerSurface::Image3).SetPixel(9, 5, GreyOn); },
       "pixel (9, 5)"},
      {"a byte never written painted",
       [](THeadlessGlass& Lcd, TController&) { Lcd.Surface(TLayerSurface::Image3).SetPixel(0, 0, LcdBackground); },
       "byte 0, never written"},
      {"a picture on a layer never written",
       [](THeadlessGlass& Lcd, TController&) { Lcd.Surface(TLayerSurface::Image1).SetPixel(0, 0, clWhite); },
       "layer 2 has a picture"},
      {"the layer's picture gone",
       [](THeadlessGlass& Lcd, TController&) { Lcd.Surfaces[int(TLayerSurface::Image3)].Drop(); },
       "layer 0 has bytes written, but no picture"},
      {"the cursor moved", [](THeadlessGlass&, TController& Chip) { ++Chip.CursorAddr; },
       "cursor 203; the model 66, 1, 202"},
  };
  for (const auto& Case : Cases) {
    const std::string Fault = RunTraceCase(Bytes.data(), Bytes.size(), Case.Tamper);
    EXPECT_NE(Fault.find(Case.Fault), std::string::npos) << Case.What << ": " << Fault;
  }
  EXPECT_EQ(RunTraceCase(Bytes.data(), Bytes.size()), "") << "a tampered case must not spoil the next one";
}

TEST(CaptureFuzzReplay, SeedCorpusPasses) {
  ASSERT_GE(Inputs("capture-corpus").size(), 9u) << "the seed corpus is missing";
  for (const fs::path& Path : Inputs("capture-corpus")) {
    const std::vector<std::uint8_t> Bytes = Slurp(Path);
    EXPECT_EQ(RunCaptureCase(Bytes.data(), Bytes.size()), "") << Path.filename();
  }
  EXPECT_EQ(RunCaptureCase(nullptr, 0), "");
}

// Each input here once ran out of memory or time, or was read wrong with status 0: it passes
// the checks and is refused, for a cause of its own rather than for holding no write.
TEST(CaptureFuzzReplay, EveryFoundCrashStaysFixed) {
  ASSERT_GE(Inputs("capture-regressions").size(), 8u);
  for (const fs::path& Path : Inputs("capture-regressions")) {
    const std::vector<std::uint8_t> Bytes = Slurp(Path);
    std::string Reason;
    EXPECT_EQ(RunCaptureCase(Bytes.data(), Bytes.size(), &Reason), "") << Path.filename();
    EXPECT_TRUE(Reason.starts_with("FILE:")) << Path.filename() << ": " << Reason;
    EXPECT_FALSE(Reason.starts_with("FILE: the capture holds no write")) << Path.filename() << ": " << Reason;
  }
}

}  // namespace
