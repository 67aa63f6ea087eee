// A line of status text on a form, as the viewer shows below its glass. Like Forms.h, this
// header names no Qt type.
#pragma once

#include <memory>
#include <string>

#include "platform/Forms.h"

// One line of text on a form, cut short with an ellipsis where it does not fit.
class TStatusLine : public TComponent {
 public:
  TStatusLine(TForm& Owner, std::string Name);
  ~TStatusLine() override;

  void SetText(const std::string& Text);
  std::string Text() const;
  void SetBounds(int Left, int Top, int Width, int Height);
  // The height of one line of its font, with a small margin.
  int LineHeight() const;
  // The width that Sample takes in its font.
  int TextWidth(const std::string& Sample) const;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
