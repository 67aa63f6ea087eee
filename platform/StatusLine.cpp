/*
 * Shows text in a label after putting in the line breaks itself, measured with the label's font.
 * The unbroken text is kept beside the label, so a new width can break it afresh. Setting the text
 * and asking for a height go through the same wrapping, so an owner can learn the height for a
 * width before it sets the bounds.
 */
#include "platform/StatusLine.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <algorithm>

namespace {

constexpr int SideMargin = 4;  // pixels left and right of the text
constexpr int Leading = 6;     // pixels added to the text's height

// Line as lines no wider than Width: broken between words, and a word wider than Width (a
// "# ====..." line) between characters, so that no part of it is cut.
void BreakLong(const QFontMetrics& Metrics, const QString& Line, int Width, QStringList& Lines) {
  // An empty line passes here too, so blank lines in the text are kept.
  if (Metrics.horizontalAdvance(Line) <= Width) {
    Lines << Line;
    return;
  }
  QString Current;
  for (const QString& Word : Line.split(' ')) {
    const QString Longer = Current.isEmpty() ? Word : Current + ' ' + Word;
    if (Metrics.horizontalAdvance(Longer) <= Width) {
      Current = Longer;
      continue;
    }
    if (!Current.isEmpty()) Lines << Current;
    Current = Word;
    // Each pass takes off at least one character, so the loop ends even at a width of 1. With 10
    // pixel characters and Width 70, a word of 16 characters gives 7, 7 and a rest of 2, which the
    // next word may join.
    while (Current.size() > 1 && Metrics.horizontalAdvance(Current) > Width) {
      qsizetype Fit = 1;
      while (Fit < Current.size() && Metrics.horizontalAdvance(Current.left(Fit + 1)) <= Width) ++Fit;
      if (Fit > 1 && Current[Fit - 1].isHighSurrogate()) --Fit;  // a character in two halves stays whole
      Lines << Current.left(Fit);
      Current = Current.mid(Fit);
    }
  }
  if (!Current.isEmpty()) Lines << Current;
}

// Text with a line break wherever the next part would not fit in Width.
QString Wrapped(const QFontMetrics& Metrics, const QString& Text, int Width) {
  const QString Separator = QString::fromLatin1(TStatusLine::Separator);
  QStringList Lines;
  for (const QString& Paragraph : Text.split('\n')) {
    QString Line;
    for (const QString& Part : Paragraph.split(Separator)) {
      const QString Longer = Line.isEmpty() ? Part : Line + Separator + Part;
      // The first part is taken whatever its width, as BreakLong splits it later. With 10 pixel
      // characters and Width 120, "alpha | beta | gamma" becomes "alpha | beta" and "gamma": the
      // separator at a break is dropped.
      if (Line.isEmpty() || Metrics.horizontalAdvance(Longer) <= Width) {
        Line = Longer;
      } else {
        BreakLong(Metrics, Line, Width, Lines);
        Line = Part;
      }
    }
    BreakLong(Metrics, Line, Width, Lines);
  }
  return Lines.join('\n');
}

}  // namespace

struct TStatusLine::TImpl {
  QPointer<QLabel> Label;
  std::string Text;
  // At least 1, since a label narrower than its margins would give zero or less.
  int TextWidth() const { return std::max(1, Label->width() - 2 * SideMargin); }
};

TStatusLine::TStatusLine(TForm& Owner, std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Label = new QLabel(Owner.Widget());
  // Otherwise QLabel guesses the format, and text that looks like markup would be rendered as
  // such.
  Impl->Label->setTextFormat(Qt::PlainText);
  Impl->Label->setWordWrap(true);
  Impl->Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Impl->Label->setContentsMargins(SideMargin, Leading / 2, SideMargin, 0);
  Impl->Label->show();
}

TStatusLine::~TStatusLine() { delete Impl->Label.data(); }

QWidget* TStatusLine::Widget() const { return Impl->Label.data(); }

void TStatusLine::SetText(const std::string& Text) {
  if (Text == Impl->Text) return;
  Impl->Text = Text;
  QLabel& L = *Impl->Label;
  L.setText(Wrapped(L.fontMetrics(), QString::fromStdString(Text), Impl->TextWidth()));
}

std::string TStatusLine::Text() const { return Impl->Text; }

std::string TStatusLine::ShownText() const { return Impl->Label->text().toStdString(); }

void TStatusLine::SetBounds(int Left, int Top, int Width, int Height) {
  Impl->Label->setGeometry(Left, Top, Width, Height);
  const std::string Text = Impl->Text;
  // Cleared so that SetText does not return early on equal text. The geometry must be set before,
  // because the wrapping reads the label's width.
  Impl->Text.clear();
  SetText(Text);  // broken again for the new width
}

int TStatusLine::Width() const { return Impl->Label->width(); }
int TStatusLine::Height() const { return Impl->Label->height(); }

int TStatusLine::LineHeight() const { return Impl->Label->fontMetrics().height() + Leading; }

int TStatusLine::HeightFor(const std::string& Text, int Width) const {
  const QFontMetrics Metrics = Impl->Label->fontMetrics();
  // Must match TImpl::TextWidth, or the lines counted here would differ from those shown.
  const int Inside = std::max(1, Width - 2 * SideMargin);
  const QString Shown = Wrapped(Metrics, QString::fromStdString(Text), Inside);
  // The box is made very tall so that only the width limits the layout.
  return Metrics.boundingRect(QRect(0, 0, Inside, 1 << 20), Qt::TextWordWrap, Shown).height() + Leading;
}

int TStatusLine::TextWidth(const std::string& Sample) const {
  return Impl->Label->fontMetrics().horizontalAdvance(QString::fromStdString(Sample)) + 2 * SideMargin;
}
