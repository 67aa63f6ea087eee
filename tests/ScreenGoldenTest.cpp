// Golden pictures of the program's own screen, so that a change to a glyph of the font or to a
// drawing routine shows: the program's start-up and trace frames run in process, with the font
// the build makes, and every byte its driver puts on the bus goes through a bus tap into a glass
// of libquorvane, which compares itself with the picture kept in tests/golden.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <string>

#include "core/controller/Controller.h"
#include "io/SysUtils.h"
#include "quorvane/quorvane.h"
#include "screen/Scope.h"
#include "tests/support/PowerOn.h"
#include "tests/support/ToolPaths.h"
#include "tools/cli/Charset.h"

namespace {

// A glass of the library listening on the program's bus from the start, on a program just
// powered on.
class ScreenGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    PowerOn();
    Lcd = qv_glass_new();
    ASSERT_NE(Lcd, nullptr);
    Forward.Glass = Lcd;
    DriverBus.Listen(&Forward);
  }
  void TearDown() override {
    DriverBus.Listen(nullptr);
    qv_glass_free(Lcd);
  }

  // Passes every byte of the program's bus on to a glass of the library.
  struct TForward final : TBusListener {
    qv_glass* Glass = nullptr;
    void Heard(TBusCycle Cycle, std::uint8_t Byte) override {
      if (Cycle == TBusCycle::Command)
        qv_command(Glass, Byte);
      else if (Cycle == TBusCycle::Data)
        qv_data(Glass, Byte);
    }
  } Forward;
  static void Frames(int Count) {
    for (int I = 0; I < Count; ++I) TScopeScreen::Timer1Timer(nullptr);
  }
  // Compares the glass with tests/golden/NAME; on a difference the diff picture goes into the
  // test's working folder as NAME-diff.png. With QUORVANE_UPDATE_GOLDENS=1 in the environment
  // it writes the glass as the new golden picture instead.
  void ExpectGolden(const std::string& Name) const {
    const std::string Golden = std::string(GoldenDir) + "/" + Name;
    if (const char* Update = std::getenv("QUORVANE_UPDATE_GOLDENS"); Update && std::string(Update) == "1") {
      EXPECT_EQ(qv_write_png(Lcd, Golden.c_str(), 1), 0) << qv_error(Lcd);
      std::printf("renewed %s: look at it before committing it\n", Golden.c_str());
      return;
    }
    if (qv_compare_png(Lcd, Golden.c_str(), nullptr) == 0) return;
    const std::string Verdict = qv_error(Lcd);
    const std::string Diff = Name.substr(0, Name.size() - 4) + "-diff.png";
    qv_compare_png(Lcd, Golden.c_str(), Diff.c_str());
    ADD_FAILURE() << Verdict << " (diff picture: " << Diff << ")";
  }

  qv_glass* Lcd = nullptr;
};

}  // namespace

// The screen after the start-up, after the first frame, and at frame 150, where the trace is
// flat.
TEST_F(ScreenGolden, StartUpAndFrames) {
  TScopeScreen::StartScreen(FontFile);
  ExpectGolden("screen-frame0.png");
  Frames(1);
  ExpectGolden("screen-frame1.png");
  Frames(149);
  ExpectGolden("screen-frame150.png");
}

// Every character of the font in its cell, as quorvane-snap --charset draws it.
TEST_F(ScreenGolden, CharacterTable) {
  DrawCharset(FontFile);
  ExpectGolden("charset.png");
}

// Without a font the start-up stops at reading it, and the frames draw the trace alone.
TEST_F(ScreenGolden, FailurePathWithoutAFont) {
  EXPECT_THROW(TScopeScreen::StartScreen("no-such-folder/oscfnt10.fnt"), EInOutError);
  Frames(40);
  ExpectGolden("no-font-frame40.png");
}
