// A trace frame allocates nothing: counted by replacing the global allocation functions.
//
// The replacements use malloc and free; where the optimiser inlines them it takes a new
// expression paired with free() for a mismatch. Off for this file, before any header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
#include <atomic>
#include <cstdlib>
#include <new>

#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"

namespace {
std::atomic<long> Allocations{0};
}

void* operator new(std::size_t Size) {
  ++Allocations;
  if (void* P = std::malloc(Size ? Size : 1)) return P;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

namespace {

TEST(FrameAllocationTest, FramesAllocateNothing) {
  THeadlessGlass Lcd;
  Controller.SetGlass(&Lcd);
  ResetLcdModule();
  TForm2::InitDriver();
  for (std::uint8_t Layer = 0; Layer < 3; ++Layer) TForm2::ClearLayer(Layer);  // makes the pictures
  for (auto& Table : SpanTables)
    for (TSpan& Entry : Table) Entry = {NoRow, NoRow};
  CurTable = 0;
  PrevTable = 1;
  Phase = StartPhase;

  const long Before = Allocations;
  for (int Frame = 0; Frame < 400; ++Frame) TScopeScreen::Timer1Timer(nullptr);
  const long During = Allocations - Before;
  Controller.SetGlass(nullptr);
  EXPECT_EQ(During, 0);

  // The counter works: an allocation made here is seen.
  static int* volatile Probe;
  Probe = new int(1);
  EXPECT_GT(Allocations - Before, During);
  delete Probe;
}

}  // namespace
