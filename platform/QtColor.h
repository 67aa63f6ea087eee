// Colours between our layer and Qt, for the windowing layer's own sources only.
#pragma once

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "platform/Forms.h"

// A colour of ours as Qt's; system colours come from the application's palette.
inline QColor ToQColor(TColor Color) {
  if (Color == clBtnFace) return QApplication::palette().color(QPalette::Window);
  return QColor(GetRValue(Color), GetGValue(Color), GetBValue(Color));
}

inline TColor FromQColor(const QColor& Color) { return RGB(Color.red(), Color.green(), Color.blue()); }
