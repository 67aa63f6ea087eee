// Status text on a form, as the viewer shows below its glass. Like Forms.h, this header names
// no Qt type.
#pragma once

#include <memory>
#include <string>

#include "platform/Forms.h"

// Text on a form that is never cut: it is broken into lines at its separators " | " (and at
// '\n') wherever its width needs, a part wider than the width between words, and a word
// wider than the width between characters.
// Its owner gives it the height that HeightFor names.
class TStatusLine : public TComponent {
 public:
  static constexpr const char* Separator = " | ";

  TStatusLine(TForm& Owner, std::string Name);
  ~TStatusLine() override;

  void SetText(const std::string& Text);
  std::string Text() const;
  // The text as shown, one line after another.
  std::string ShownText() const;
  void SetBounds(int Left, int Top, int Width, int Height);
  int Width() const;
  int Height() const;
  // The height of one line of its font, with a small margin.
  int LineHeight() const;
  // The height that Text takes at Width, every line of it shown.
  int HeightFor(const std::string& Text, int Width) const;
  // The width that Sample takes in its font, on one line.
  int TextWidth(const std::string& Sample) const;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
