// Both controller profiles behind one face: fed the program's own bus traffic, the program's
// profile and the whole controller (set up for the program's map) answer every question alike,
// and the program's profile answers from its memory what it painted as the bytes arrived.
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/controller/Controller.h"
#include "core/controller/WholeController.h"
#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"
#include "tests/support/ToolPaths.h"

namespace {

constexpr TGlassLook Looks[] = {TGlassLook::Layers, TGlassLook::Panel, TGlassLook::Keyed};
constexpr std::uint8_t LayerSets[] = {TLcdController::AllLayers, 3};  // 3: --blink off

// A controller fed a recorded bus, noting who wrote each address by the cycle's number.
struct TFed {
  explicit TFed(TLcdController& Chip) : Chip(Chip) { Chip.StampWrites(&Clock); }
  void Feed(const std::vector<TBusRecorder::TTransfer>& Transfers) {
    TBusReplayer Replayer(Chip);
    for (const auto& T : Transfers) {
      ++Clock;
      Replayer.Feed(T.Cycle, T.Byte);
    }
  }
  TLcdController& Chip;
  std::uint64_t Clock = 0;
};

class ProfilesTest : public LcdTest {
 protected:
  // The program's start-up and a few frames, painted on the fixture's glass as they ran.
  void RunProgram() {
    TScopeScreen::StartScreen(FontFile);
    for (int Frame = 0; Frame < 12; ++Frame) TScopeScreen::Timer1Timer(nullptr);
    ASSERT_GT(Bus.Transfers.size(), std::size_t(MemoryBytes));  // every byte cleared, at least
  }
  // The fixture's glass composed by Look, layer 2 left out unless in Shown.
  std::vector<std::uint32_t> Painted(TGlassLook Look, std::uint8_t Shown) const {
    std::vector<std::uint32_t> Out(std::size_t(LcdWidth) * LcdHeight);
    Lcd.Compose(Out.data(), Shown & 4, Look);
    return Out;
  }
};

TEST_F(ProfilesTest, TheProgramsProfileDrawsFromMemoryWhatItPaintedAsBytesArrived) {
  RunProgram();
  for (const TGlassLook Look : {TGlassLook::Layers, TGlassLook::Keyed})
    for (const std::uint8_t Shown : LayerSets)
      EXPECT_EQ(Controller.Picture(Look, Shown), Painted(Look, Shown)) << int(Look) << " layers " << int(Shown);
  // The panel: every dot that shows in the layers' look is black.
  const std::vector<std::uint32_t> Layers = Controller.Picture(TGlassLook::Layers),
                                   Panel = Controller.Picture(TGlassLook::Panel);
  for (std::size_t I = 0; I < Layers.size(); ++I)
    ASSERT_EQ(Panel[I], Layers[I] == ToArgb(LcdBackground) ? ToArgb(LcdBackground) : ToArgb(clBlack)) << I;
}

TEST_F(ProfilesTest, BothProfilesAnswerAlikeForTheProgramsTraffic) {
  RunProgram();
  TController Program;
  TWholeController Whole;
  TFed FedProgram(Program), FedWhole(Whole);
  FedProgram.Feed(Bus.Transfers);
  FedWhole.Feed(Bus.Transfers);

  // What they obey: the program's profile cursor write and memory write alone.
  int ObeyedByProgram = 0;
  for (int Code = 0; Code < 256; ++Code) {
    ObeyedByProgram += Program.Obeyed()[Code];
    EXPECT_EQ(Whole.Obeyed()[Code], IsObeyedBy(TControllerProfile::Whole, std::uint8_t(Code)));
  }
  EXPECT_EQ(ObeyedByProgram, 2);
  EXPECT_TRUE(Program.Obeyed()[CSRW] && Program.Obeyed()[MWRITE]);

  EXPECT_EQ(Program.State(), Whole.State());
  ASSERT_EQ(Program.Width(), Whole.Width());
  ASSERT_EQ(Program.Height(), Whole.Height());
  for (const TGlassLook Look : Looks)
    for (const std::uint8_t Shown : LayerSets)
      EXPECT_EQ(Program.Picture(Look, Shown), Whole.Picture(Look, Shown)) << int(Look) << " layers " << int(Shown);
  EXPECT_EQ(Program.Picture(TGlassLook::Keyed), Controller.Picture(TGlassLook::Keyed));

  // Memory and who wrote it; the last memory byte was written by the last data cycle.
  for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address) {
    ASSERT_EQ(Program.Memory(Address), Whole.Memory(Address)) << Address;
    ASSERT_EQ(Program.WrittenBy(Address), Whole.WrittenBy(Address)) << Address;
    ASSERT_EQ(Program.Memory(Address), Controller.Memory(Address)) << Address;
  }
  std::uint64_t LastData = 0;
  for (std::size_t I = 0; I < Bus.Transfers.size(); ++I)
    if (Bus.Transfers[I].Cycle == TBusCycle::Data) LastData = I + 1;
  EXPECT_EQ(Bus.Counters.Latched, MWRITE);
  EXPECT_EQ(Program.WrittenBy(std::uint16_t(Program.State().CursorAddr - 1)), LastData);
  EXPECT_EQ(Controller.WrittenBy(0), 0u) << "without a clock nothing is noted";

  // Where dots come from and where addresses show follow the fixed map, in both.
  for (int Y = 0; Y < LcdHeight; Y += 7) {
    for (int X = 0; X < LcdWidth; X += 3) {
      TDotSource P[3], W[3];
      ASSERT_EQ(Program.DotSources(X, Y, P), 3);
      ASSERT_EQ(Whole.DotSources(X, Y, W), 3);
      for (int L = 0; L < 3; ++L) {
        const auto Address = std::uint16_t(AddressOf(std::uint8_t(L), std::uint16_t(X), std::uint16_t(Y)));
        EXPECT_EQ(P[L].Layer, L);
        EXPECT_EQ(P[L].Address, Address);
        EXPECT_EQ(W[L].Address, Address);
        EXPECT_EQ(P[L].Bit, W[L].Bit);
        EXPECT_EQ(P[L].On, W[L].On) << X << ", " << Y << " layer " << L;
        EXPECT_EQ(P[L].Block, 0) << "the fixed map has no blocks";
      }
    }
  }
  TDotSource Outside[3];
  EXPECT_EQ(Program.DotSources(LcdWidth, 0, Outside), 0);
  for (std::uint16_t Address = 0; Address < MemoryBytes; Address += 37) {
    const std::optional<TAddressPlace> P = Program.AddressPlace(Address), W = Whole.AddressPlace(Address);
    ASSERT_TRUE(P && W) << Address;
    const TBytePlace Fixed = BytePlaceOf(Address);
    EXPECT_EQ(P->Layer, Fixed.Layer);
    EXPECT_EQ(P->X, Fixed.X);
    EXPECT_EQ(P->Y, Fixed.Y);
    EXPECT_EQ(P->Width, 8);
    EXPECT_EQ(std::tuple(P->Layer, P->X, P->Y, P->Width), std::tuple(W->Layer, W->X, W->Y, W->Width));
  }
  EXPECT_FALSE(Program.AddressPlace(MemoryBytes));

  // The whole state, kept and put back into a fresh controller of the same profile.
  TLcdState State;
  Program.Save(State);
  EXPECT_EQ(State.Memory.size(), std::size_t(MemoryBytes));
  EXPECT_EQ(State.WrittenBy.size(), std::size_t(MemoryBytes));
  TController Again;
  std::uint64_t Clock = 0;
  Again.StampWrites(&Clock);
  Again.Load(State);
  EXPECT_EQ(Again.State(), Program.State());
  EXPECT_EQ(Again.Picture(TGlassLook::Keyed), Program.Picture(TGlassLook::Keyed));
  for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address)
    ASSERT_EQ(Again.WrittenBy(Address), Program.WrittenBy(Address)) << Address;
}

// A byte never written stays off the picture as it stayed off the glass: here the bottom-left
// byte of layer 0 is written with its leftmost dot off, so the window's key for that layer is
// the glass's green and the never-written rest of the surface, white, shows.
TEST(ProgramProfileTest, BytesNeverWrittenStayOffItsPictureWhileItNotesWriters) {
  THeadlessGlass Live;
  TController Chip(&Live);
  std::uint64_t Clock = 0;
  Chip.StampWrites(&Clock);
  TBusReplayer Replayer(Chip);
  const auto Write = [&](std::uint16_t Address, std::uint8_t Byte) {
    for (const auto& [Cycle, Value] : {std::pair{TBusCycle::Command, std::uint8_t(CSRW)},
                                       {TBusCycle::Data, std::uint8_t(Address & 0xFF)},
                                       {TBusCycle::Data, std::uint8_t(Address >> 8)},
                                       {TBusCycle::Command, std::uint8_t(MWRITE)},
                                       {TBusCycle::Data, Byte}}) {
      ++Clock;
      Replayer.Feed(Cycle, Value);
    }
  };
  Write(std::uint16_t(AddressOf(0, 0, LcdHeight - 1)), 0x01);
  Write(0, 0xF0);
  Write(std::uint16_t(AddressOf(1, 8, 3)), 0x3C);
  EXPECT_EQ(Chip.WrittenBy(0), 10u);
  EXPECT_EQ(Chip.WrittenBy(1), 0u);
  for (const TGlassLook Look : {TGlassLook::Layers, TGlassLook::Keyed}) {
    std::vector<std::uint32_t> Painted(std::size_t(LcdWidth) * LcdHeight);
    Live.Compose(Painted.data(), true, Look);
    EXPECT_EQ(Chip.Picture(Look), Painted) << int(Look);
  }
  EXPECT_EQ(Chip.Picture(TGlassLook::Keyed)[LcdWidth + 100], ToArgb(clWhite));
}

}  // namespace
