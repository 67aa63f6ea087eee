// For the window tests run at several densities (tests/WindowTests.cmake): the device-pixel
// ratio the windows must have, the screen's density (QT_FONT_DPI over 96) and the factor set
// by hand (QT_SCALE_FACTOR, or one QT_SCREEN_SCALE_FACTORS for the one screen) each rounded to
// a whole number: 1.25 to 1, 1.5 and 1.75 to 2.
#pragma once

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <string>

inline int ExpectedDeviceRatio() {
  const auto Factor = [](const char* Name, double Unit) {
    const std::string Text = qEnvironmentVariable(Name, "").toStdString();
    const double Value = Text.empty() ? 1 : std::stod(Text.substr(Text.rfind('=') + 1)) / Unit;
    return std::max(1L, std::lround(Value + 1e-9));
  };
  return int(Factor("QT_FONT_DPI", 96) * Factor("QT_SCALE_FACTOR", 1) * Factor("QT_SCREEN_SCALE_FACTORS", 1));
}
