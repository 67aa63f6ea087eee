// For tests that read display memory back: the dot that a byte's bit stands for, eight dots a
// byte with the leftmost in the high bit, a layer after another (core/glass/Lcd.h).
#pragma once

#include <cstdint>

#include "core/glass/Lcd.h"

// Whether dot (X, Y) of Layer is on in Memory, laid out as the controller's display memory.
inline bool DotOn(const std::uint8_t* Memory, int Layer, int X, int Y) {
  return Memory[AddressOf(std::uint8_t(Layer), std::uint16_t(X), std::uint16_t(Y))] & (0x80 >> (X % 8));
}
