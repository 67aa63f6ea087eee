/*
 * Turns one line of trace text into a bus cycle, a comment, a blank or a malformed line with its
 * reason, and turns cycles and malformed lines back into text. The splitter's cutting code passes
 * each line through ParseLine, which puts the cut's own verdict over ParseTraceLine's. Results
 * hold views into the caller's text, so they must be used or copied before that buffer changes.
 */
#include "bus/Trace.h"

#include <cstdio>

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// The value of a hexadecimal digit, or -1.
int HexValue(char C) { return HexDigitValue[std::uint8_t(C)]; }

TTraceLine Malformed(const char* Reason, std::string_view Text) {
  TTraceLine Line;
  Line.Kind = TTraceLineKind::Malformed;
  Line.Reason = Reason;
  Line.Text = Text;
  return Line;
}

// Longest part of a malformed line shown in its description, in characters.
constexpr std::size_t ShownText = 40;

}  // namespace

TTraceLine ParseTraceLine(std::string_view Text) {
  const std::string_view Given = Text;
  if (Text.ends_with('\r')) Text.remove_suffix(1);
  // One CR before the LF is already gone, so any other refuses the line, even inside a comment.
  if (Text.find('\r') != std::string_view::npos)
    return Malformed("lines end in CR alone; a trace's lines end in LF or CR LF", Given);
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  TTraceLine Line;
  if (Text.empty()) return Line;  // Blank
  if (Text.front() == '#') {
    Line.Kind = TTraceLineKind::Comment;
    Line.Comment = Text.substr(1);
    return Line;
  }
  // Clearing bit 0x20 maps 'd' (0x64) to 'D' (0x44); only the two cases of a letter can match it.
  const char Letter = char(Text.front() & ~0x20);  // upper case
  if (Letter != 'C' && Letter != 'D' && Letter != 'R' && Letter != 'S')
    return Malformed("expected 'C HH', 'D HH', 'R HH' or 'S HH'", Given);
  Text.remove_prefix(1);
  if (Text.empty() || !IsBlank(Text.front())) return Malformed("expected a space after the letter C, D, R or S", Given);
  while (IsBlank(Text.front())) Text.remove_prefix(1);  // the line ends in a non-blank
  if (Text.size() != 2) return Malformed("expected exactly two hexadecimal digits", Given);
  const int High = HexValue(Text[0]), Low = HexValue(Text[1]);
  if (High < 0 || Low < 0) return Malformed("expected exactly two hexadecimal digits", Given);
  Line.Kind = TTraceLineKind::Cycle;
  Line.Cycle = Letter == 'C'   ? TBusCycle::Command
               : Letter == 'D' ? TBusCycle::Data
               : Letter == 'R' ? TBusCycle::DataRead
                               : TBusCycle::StatusRead;
  // For "D c9" this is 12 * 16 + 9 = 201.
  Line.Byte = std::uint8_t(High * 16 + Low);
  return Line;
}

std::string TraceCycleText(TBusCycle Cycle, std::uint8_t Byte) {
  char Line[TraceCycleLength];
  FormatTraceCycle(Cycle, Byte, Line);
  // The buffer has no terminating NUL, hence the explicit length, which also drops the LF: "C 46".
  return std::string(Line, TraceCycleLength - 1);
}

std::string PrintableText(std::string_view Text, std::size_t Shown) {
  std::string Out;
  for (std::size_t I = 0; I < Text.size() && I < Shown; ++I) {
    const unsigned char C = static_cast<unsigned char>(Text[I]);
    if (C >= 0x20 && C < 0x7F && C != '\\') {
      Out += char(C);
    } else {
      // Room for a backslash, 'x', two digits and the NUL: a tab becomes \x09.
      char Escaped[5];
      std::snprintf(Escaped, sizeof Escaped, "\\x%02X", C);
      Out += Escaped;
    }
  }
  return Text.size() > Shown ? Out + "..." : Out;
}

std::string DescribeMalformed(const TTraceLine& Line) {
  std::string Text = Line.Reason ? Line.Reason : "malformed";
  std::string_view Given = Line.Text;
  while (!Given.empty() && (Given.back() == '\r' || IsBlank(Given.back()))) Given.remove_suffix(1);
  if (Given.empty()) return Text;
  // The text is cut before it is escaped, so 40 bytes can show as up to 160 characters, and the
  // dots stand outside the quotes.
  return Text + ": '" + PrintableText(Given.substr(0, ShownText)) + (Given.size() > ShownText ? "'..." : "'");
}

bool TTraceSplitter::IsComment(std::string_view Text) const {
  // Number_ is still 0 while the first line is being gathered, as Give counts a line only when it
  // is complete.
  if (Number_ == 0 && Text.starts_with(ByteOrderMark)) Text.remove_prefix(ByteOrderMark.size());
  const std::size_t First = Text.find_first_not_of(" \t");
  return First != std::string_view::npos && Text[First] == '#';
}

TTraceLine TTraceSplitter::ParseLine(std::string_view Text, TCut Cut) {
  if (Cut == TCut::Nul) return Malformed("a NUL character in the line", Text);
  const TTraceLine Line = ParseTraceLine(Text);
  // The kept part may parse as a blank or a cycle, such as "C 46" and thousands of spaces, but
  // what followed is unknown, so only a comment survives the cut.
  if (Cut == TCut::Long && Line.Kind != TTraceLineKind::Comment) {
    // A file whose lines end in CR alone is one long line: say so rather than that it is long.
    if (Line.Kind == TTraceLineKind::Malformed && Text.find('\r') != std::string_view::npos) return Line;
    return Malformed("line longer than 4096 characters", Text);
  }
  return Line;
}
