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
  if (Held_.size() - Checked_ > MaxCsvLine) {
    Fail("a line longer than " + std::to_string(MaxCsvLine) + " bytes");
    if (Ready_ && Checked_ > 0) Pass(std::string_view(Held_).substr(0, Checked_));
    Held_.clear();
    return false;
  }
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
  if (First_) Ready_ = Ready_ || Whole;
  if (Line.find_first_not_of(" \t") == std::string_view::npos || Line.find(';') != std::string_view::npos)
    return true;  // a blank line or a comment: the reader's own rules
  const bool Captions = !First_ && Captions_;
  First_ = true;
  if (Captions) return true;
  const std::size_t Fields = std::size_t(std::count(Line.begin(), Line.end(), ',')) + 1;
  if (Fields < Columns_.size()) {
    const std::string Counted = std::to_string(Fields) + " of " + std::to_string(Columns_.size()) + " columns";
    return Fail(Whole ? "the line is cut short: " + Counted : "the capture ends inside this line: " + Counted), false;
  }
  for (std::size_t Column = 0, At = 0; Column < Columns_.size(); ++Column) {
    const std::size_t Comma = std::min(Line.find(',', At), Line.size());
    const std::string_view Field = Line.substr(At, Comma - At);
    At = Comma + 1;
    if (Columns_[Column] != 'l') continue;
    if (Field.empty()) return Fail("column " + std::to_string(Column + 1) + " is empty"), false;
    if (Field.back() != '0' && Field.back() != '1')
      return Fail("column " + std::to_string(Column + 1) + " holds '" + PrintableText(Field, 40) +
                  "', not a level (0 or 1)"),
             false;
  }
  return true;
}
