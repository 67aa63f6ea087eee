// The program as a process holds it before its first step: the LCD module and the oscilloscope
// screen's state all zero. Tests that run the program's steps in one process start from it, so
// that no test sees what an earlier one left behind.
#pragma once

#include "screen/Scope.h"
#include "tests/support/LcdFixture.h"

inline void PowerOn() {
  ResetLcdModule();
  for (auto& Table : SpanTables)
    for (TSpan& Entry : Table) Entry = {0, 0};
  for (std::uint16_t& Sample : Samples) Sample = 0;
  CurTable = PrevTable = 0;
  ColumnIndex = 0;
  Phase = 0;
  Ch1Mark.clear();
  Ch2Mark.clear();
}
