/*
 * Stands between the bytes of a CSV capture and the reader behind Pass. Feed gathers bytes in
 * Held_ and has Check judge each line that a newline ends; End does the same for a last line
 * without one. Checked_ marks where the judged lines end, and Line_ numbers the line after them,
 * so an error names the right line. Once Error_ is set, further calls pass nothing.
 */
#include "bus/CsvLines.h"

#include <algorithm>

#include "bus/Trace.h"

TCsvLines::TCsvLines(std::string Columns, bool Captions, std::uint64_t FirstLine)
    : Columns_(std::move(Columns)), Captions_(Captions), Line_(FirstLine) {}

bool TCsvLines::Feed(std::string_view Bytes, const TPass& Pass) {
  if (Stopped()) return false;
  Held_.append(Bytes);
  std::size_t Start = Checked_;
  for (std::size_t Newline; (Newline = Held_.find('\n', Start)) != std::string::npos; Start = Checked_) {
    if (!Check(Start, Newline, true)) {
      if (Start > 0) Pass(std::string_view(Held_).substr(0, Start));
      Held_.clear();
      return false;
    }
    Checked_ = Newline + 1;
    ++Line_;
  }
  // Measures only the unfinished rest after the last newline: 65536 bytes are still held, 65537
  // end the reading.
  if (Held_.size() - Checked_ > MaxCsvLine) {
    Fail("a line longer than " + std::to_string(MaxCsvLine) + " bytes");
    if (Ready_ && Checked_ > 0) Pass(std::string_view(Held_).substr(0, Checked_));
    Held_.clear();
    return false;
  }
  // Before Ready_, checked lines wait in Held_ for a further whole line, so that the first piece
  // passed here holds both.
  if (Ready_ && Checked_ > 0) {
    Pass(std::string_view(Held_).substr(0, Checked_));
    Held_.erase(0, Checked_);
    Checked_ = 0;
  }
  return true;
}

bool TCsvLines::End(const TPass& Pass) {
  if (Stopped()) return false;
  const bool Good = Checked_ == Held_.size() || Check(Checked_, Held_.size(), false);
  const std::size_t Passed = Good ? Held_.size() : Checked_;
  if (Passed > 0) Pass(std::string_view(Held_).substr(0, Passed));
  Held_.clear();
  Checked_ = 0;
  return Good;
}

bool TCsvLines::Check(std::size_t Start, std::size_t End, bool Whole) {
  std::string_view Line = std::string_view(Held_).substr(Start, End - Start);
  if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
  // Comes before the comment and blank exits below, so such a line after the first one also makes
  // Ready_ true.
  if (First_) Ready_ = Ready_ || Whole;
  // One pass: the fields, the first logic column without a level, and whether the line is blank.
  std::size_t Column = 0, Bad = std::string_view::npos, BadStart = 0, FieldStart = 0;
  bool Blank = true;
  auto Field = [&](std::size_t FieldEnd) {
    if (Bad == std::string_view::npos && Column < Columns_.size() && Columns_[Column] == 'l' &&
        (FieldEnd == FieldStart || (Line[FieldEnd - 1] != '0' && Line[FieldEnd - 1] != '1')))
      Bad = Column, BadStart = FieldStart;
  };
  for (std::size_t At = 0; At < Line.size(); ++At) {
    const char C = Line[At];
    if (C == ';') return true;  // a comment: the reader's own rules
    if (C == ',') {
      Field(At);
      ++Column;
      FieldStart = At + 1;
    }
    Blank = Blank && (C == ' ' || C == '\t');
  }
  if (Blank) return true;
  Field(Line.size());
  const bool Captions = !First_ && Captions_;
  First_ = true;
  if (Captions) return true;
  // Column was the last field's index and becomes the number of fields: "0,1" against "lll" gives
  // "2 of 3 columns". Extra columns are accepted.
  if (++Column < Columns_.size()) {
    const std::string Counted = std::to_string(Column) + " of " + std::to_string(Columns_.size()) + " columns";
    return Fail(Whole ? "the line is cut short: " + Counted : "the capture ends inside this line: " + Counted), false;
  }
  if (Bad == std::string_view::npos) return true;
  const std::string_view Text = Line.substr(BadStart, std::min(Line.find(',', BadStart), Line.size()) - BadStart);
  Fail("column " + std::to_string(Bad + 1) +
       (Text.empty() ? " is empty" : " holds '" + PrintableText(Text, 40) + "', not a level (0 or 1)"));
  return false;
}
