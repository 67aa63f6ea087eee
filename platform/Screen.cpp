#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// A frame not known yet (the window not shown, or no window manager seen so far) is taken to
// be this wide at the sides and bottom and this tall at the top, in pixels.
constexpr int GuessedSide = 8, GuessedTop = 40;
}  // namespace

TRect AvailableClientArea(const TForm& Form) {
  const QWidget& W = *Form.Widget();
  const QScreen* Screen = W.screen() ? W.screen() : QGuiApplication::primaryScreen();
  if (!Screen) return {0, 0, 1 << 15, 1 << 15};
  const QRect Room = Screen->availableGeometry();
  const QRect Frame = W.frameGeometry(), Client = W.geometry();
  const int Left = std::max(GuessedSide, Client.left() - Frame.left());
  const int Top = std::max(GuessedTop, Client.top() - Frame.top());
  const int Right = std::max(GuessedSide, Frame.right() - Client.right());
  const int Bottom = std::max(GuessedSide, Frame.bottom() - Client.bottom());
  return {Room.left() + Left, Room.top() + Top, Room.left() + Left + std::max(1, Room.width() - Left - Right),
          Room.top() + Top + std::max(1, Room.height() - Top - Bottom)};
}
