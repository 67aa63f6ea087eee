// A timeline: a bar that shows a position within a range of positions, with ticks where
// something is marked, and that the user drags to move the position (scrubbing). Like Forms.h,
// this header names no Qt type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"

class TTimeline : public TComponent {
 public:
  static constexpr int PreferredHeight = 18;  // pixels: the bar and its ticks

  TTimeline(TForm& Owner, std::string Name);
  ~TTimeline() override;

  // The positions the bar spans, First at its left end and Last at its right end.
  void SetRange(std::uint64_t First, std::uint64_t Last);
  std::uint64_t First() const;
  std::uint64_t Last() const;
  void SetPosition(std::uint64_t Position);
  std::uint64_t Position() const;
  // Where ticks stand, as positions; drawn where they fall within the range.
  void SetTicks(std::vector<std::uint64_t> Ticks);
  const std::vector<std::uint64_t>& Ticks() const;

  void SetBounds(int Left, int Top, int Width, int Height);
  int Width() const;
  // The position that pixel X of the bar stands for, and the pixel of a position.
  std::uint64_t PositionAt(int X) const;
  int PixelOf(std::uint64_t Position) const;

  // Told the position under the pointer while a mouse button is down on the bar.
  std::function<void(std::uint64_t Position)> OnScrub;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
