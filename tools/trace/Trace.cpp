/*
 * Turns the text of a bus trace into cycles, and a cycle back into text. ParseTraceLine judges one
 * line alone and reports a bad one as a Malformed value with a reason instead of throwing. The
 * splitter's ParseLine puts its own checks, for NUL characters and for lines cut at the length
 * limit, around that.
 */
#include "tools/trace/Trace.h"

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// The value of a hexadecimal digit, or -1.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

TTraceLine Malformed(const char* Reason) {
  TTraceLine Line;
  Line.Kind = TTraceLineKind::Malformed;
  Line.Reason = Reason;
  return Line;
}

}  // namespace

TTraceLine ParseTraceLine(std::string_view Text) {
  // Taken off before the blanks, since IsBlank does not count a carriage return.
  if (Text.ends_with('\r')) Text.remove_suffix(1);
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  TTraceLine Line;
  if (Text.empty()) return Line;  // Blank
  if (Text.front() == '#') {
    Line.Kind = TTraceLineKind::Comment;
    Line.Comment = Text.substr(1);
    return Line;
  }
  const char Letter = Text.front();
  if (Letter != 'C' && Letter != 'D') return Malformed("expected 'C HH' or 'D HH'");
  Text.remove_prefix(1);
  if (Text.empty() || !IsBlank(Text.front())) return Malformed("expected a space after the letter C or D");
  while (IsBlank(Text.front())) Text.remove_prefix(1);  // the line ends in a non-blank
  if (Text.size() != 2) return Malformed("expected exactly two hexadecimal digits");
  const int High = HexValue(Text[0]), Low = HexValue(Text[1]);
  if (High < 0 || Low < 0) return Malformed("expected exactly two hexadecimal digits");
  Line.Kind = Letter == 'C' ? TTraceLineKind::Command : TTraceLineKind::Data;
  // For "C 5c", High is 5 and Low is 12, giving 5 * 16 + 12 = 92.
  Line.Byte = std::uint8_t(High * 16 + Low);
  return Line;
}

std::string TraceCycleText(TBusCycle Cycle, std::uint8_t Byte) {
  char Line[TraceCycleLength];
  FormatTraceCycle(Cycle, Byte, Line);
  return std::string(Line, TraceCycleLength - 1);
}

TTraceLine TTraceSplitter::ParseLine(std::string_view Text, bool Cut) {
  if (Text.find('\0') != std::string_view::npos) return Malformed("a NUL character in the line");
  const TTraceLine Line = ParseTraceLine(Text);
  // A cut comment still passes, as its text is not replayed; any other cut line is refused, even
  // if what is left of it parses.
  if (Cut && Line.Kind != TTraceLineKind::Comment) return Malformed("line longer than 4096 characters");
  return Line;
}
