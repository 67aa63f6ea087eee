#include "platform/StatusLine.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <algorithm>

struct TStatusLine::TImpl {
  QPointer<QLabel> Label;
  std::string Text;
};

TStatusLine::TStatusLine(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Label = new QLabel(Owner.Widget());
  Impl->Label->setTextFormat(Qt::PlainText);
  Impl->Label->setContentsMargins(4, 0, 4, 0);
  Impl->Label->show();
}

TStatusLine::~TStatusLine() { delete Impl->Label.data(); }

QWidget* TStatusLine::Widget() const { return Impl->Label.data(); }

void TStatusLine::SetText(const std::string& Text) {
  if (Text == Impl->Text) return;
  Impl->Text = Text;
  QLabel& L = *Impl->Label;
  const QString Full = QString::fromStdString(Text);
  L.setToolTip(Full);
  L.setText(L.fontMetrics().elidedText(Full, Qt::ElideRight, std::max(0, L.contentsRect().width())));
}

std::string TStatusLine::Text() const { return Impl->Text; }

void TStatusLine::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Label->setGeometry(Left, Top, Width, Height);
  const std::string Text = Impl->Text;
  Impl->Text.clear();
  SetText(Text);  // cut to the new width
}

int TStatusLine::LineHeight() const { return Impl->Label->fontMetrics().height() + 6; }

int TStatusLine::TextWidth(const std::string& Sample) const {
  return Impl->Label->fontMetrics().horizontalAdvance(QString::fromStdString(Sample)) + 8;
}
