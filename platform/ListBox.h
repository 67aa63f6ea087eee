// A list box: lines of text in a fixed-pitch font, one of them highlighted, a click on a line
// told by its index. The owner gives it only the lines it shows. Like Forms.h, this header
// names no Qt type.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"

class TListBox : public TComponent {
 public:
  TListBox(TForm& Owner, std::string Name);
  ~TListBox() override;

  void SetItems(std::vector<std::string> Items);
  const std::vector<std::string>& Items() const;
  // The highlighted line, or -1 for none.
  void SetItemIndex(int Index);
  int ItemIndex() const;

  void SetBounds(int Left, int Top, int Width, int Height);
  void SetVisible(bool Visible);
  bool Visible() const;
  int Height() const;
  // Pixels a line takes, and the width Sample takes.
  int ItemHeight() const;
  int TextWidth(const std::string& Sample) const;
  // How many whole lines its height shows.
  int VisibleLines() const { return std::max(1, Height() / ItemHeight()); }

  // Told the index of the line clicked.
  std::function<void(int Index)> OnClick;

  QWidget* Widget() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
