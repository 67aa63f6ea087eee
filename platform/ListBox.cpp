// The list box, painted by hand: a line per item, the highlighted one in the selection colours.
#include "platform/ListBox.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace {
constexpr int Padding = 4;  // pixels before the text, and around the whole list
}

// Keeps no list of its own: painting and clicks read Owner, which deletes this widget in its
// destructor, so the reference stays valid.
class TListBoxWidget : public QWidget {
 public:
  TListBoxWidget(TListBox& Owner, QWidget* Parent) : QWidget(Parent), Owner(Owner) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override {
    const int Index = (int(Event->position().y()) - Padding) / Owner.ItemHeight();
    // Drops a click below the last line; calling an unset OnClick would throw.
    if (Index >= 0 && Index < int(Owner.Items().size()) && Owner.OnClick)
      Application->Guard([&] { Owner.OnClick(Index); });
  }

 private:
  TListBox& Owner;
};

struct TListBox::TImpl {
  // The form's widget is the Qt parent and deletes its children; QPointer then turns null, so the
  // destructor's delete does nothing instead of freeing twice.
  QPointer<TListBoxWidget> Widget;
  std::vector<std::string> Items;
  int Index = -1;
};

TListBox::TListBox(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Widget = new TListBoxWidget(*this, Owner.Widget());
  Impl->Widget->show();
}

TListBox::~TListBox() { delete Impl->Widget.data(); }

QWidget* TListBox::Widget() const { return Impl->Widget.data(); }

void TListBox::SetItems(std::vector<std::string> Items) {
  if (Items == Impl->Items) return;
  Impl->Items = std::move(Items);
  Impl->Widget->update();
}

const std::vector<std::string>& TListBox::Items() const { return Impl->Items; }

void TListBox::SetItemIndex(int Index) {
  if (Index == Impl->Index) return;
  Impl->Index = Index;
  Impl->Widget->update();
}

int TListBox::ItemIndex() const { return Impl->Index; }

void TListBox::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Widget->setGeometry(Left, Top, Width, Height);
}

void TListBox::SetVisible(bool Visible) { Impl->Widget->setVisible(Visible); }

// isHidden tells whether this widget itself was hidden, so the answer holds even while the form is
// not on the screen.
bool TListBox::Visible() const { return !Impl->Widget->isHidden(); }

int TListBox::Height() const { return std::max(0, Impl->Widget->height() - 2 * Padding); }

int TListBox::ItemHeight() const { return Impl->Widget->fontMetrics().height() + 1; }

int TListBox::TextWidth(const std::string& Sample) const {
  return Impl->Widget->fontMetrics().horizontalAdvance(QString::fromStdString(Sample)) + 2 * Padding + 2;
}

void TListBoxWidget::paintEvent(QPaintEvent* /*Event*/) {
  QPainter Painter(this);
  const QPalette& P = palette();
  Painter.fillRect(rect(), P.color(QPalette::Base));
  const int Line = Owner.ItemHeight();
  const int Ascent = fontMetrics().ascent();
  for (int I = 0; I < int(Owner.Items().size()); ++I) {
    const QRect Row(0, Padding + I * Line, width(), Line);
    const bool Selected = I == Owner.ItemIndex();
    if (Selected) Painter.fillRect(Row, P.color(QPalette::Highlight));
    Painter.setPen(P.color(Selected ? QPalette::HighlightedText : QPalette::Text));
    // drawText takes the baseline, not the top, hence the ascent.
    Painter.drawText(Padding, Row.top() + Ascent, QString::fromStdString(Owner.Items()[std::size_t(I)]));
  }
  Painter.setPen(P.color(QPalette::Mid));
  // Drawn last, over the row fills. A one pixel pen reaches one pixel past the rectangle's width
  // and height, so it is shrunk to stay inside.
  Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
