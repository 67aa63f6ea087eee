/*
 * Turns trace text into bus cycles and feeds them to the controller. ReplayTraceFile opens the
 * input and draws lines from TTraceReader, which parses each with ParseTraceLine; TTraceReplayer
 * then puts the cycles on the bus, until the input ends or a line is malformed. The counts belong
 * to the replayer, but the controller's registers lie outside it, so a second replay starts clean
 * only after Restart. A comment's text is a view into the reader's buffer and holds only until the
 * next call of Next.
 */
#include "tools/BusTrace.h"

#include <cerrno>
#include <cstring>

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// The value of a hexadecimal digit, or -1.
int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Reason is stored as a bare pointer, so the text must outlive the line; the callers pass string
// literals.
TTraceLine Malformed(const char* Reason) {
  TTraceLine Line;
  Line.Kind = TTraceLineKind::Malformed;
  Line.Reason = Reason;
  return Line;
}

}  // namespace

TTraceLine ParseTraceLine(std::string_view Text) {
  // The CR goes before the blanks: in "C 46 \r" it would otherwise shield the space before it from
  // the trimming.
  if (Text.ends_with('\r')) Text.remove_suffix(1);
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  TTraceLine Line;
  if (Text.empty()) return Line;  // Blank
  if (Text.front() == '#') {
    Line.Kind = TTraceLineKind::Comment;
    // Only the '#' is dropped, so "# frame-1" gives " frame-1" with its leading space.
    Line.Comment = Text.substr(1);
    return Line;
  }
  const char Letter = Text.front();
  if (Letter != 'C' && Letter != 'D') return Malformed("expected 'C HH' or 'D HH'");
  Text.remove_prefix(1);
  if (Text.empty() || !IsBlank(Text.front())) return Malformed("expected a space after the letter C or D");
  while (IsBlank(Text.front())) Text.remove_prefix(1);  // the line ends in a non-blank
  // Whatever follows the digits is still in Text, so "C 46 x" fails here with four characters
  // left.
  if (Text.size() != 2) return Malformed("expected exactly two hexadecimal digits");
  const int High = HexValue(Text[0]), Low = HexValue(Text[1]);
  if (High < 0 || Low < 0) return Malformed("expected exactly two hexadecimal digits");
  Line.Kind = Letter == 'C' ? TTraceLineKind::Command : TTraceLineKind::Data;
  // For "c9" this is 12 * 16 + 9 = 201.
  Line.Byte = std::uint8_t(High * 16 + Low);
  return Line;
}

bool TTraceReader::Next(TTraceLine& Line) {
  Text.clear();
  bool Cut = false;
  // The reader is the stream's only user: no lock taken per character.
  int C = getc_unlocked(In);
  // The end counts only before a line's first character; a last line without '\n' is still
  // returned.
  if (C == EOF) return false;
  // Goes on reading past the limit without keeping the characters, so that the next call starts at
  // a new line.
  for (; C != EOF && C != '\n'; C = getc_unlocked(In)) {
    if (Text.size() < MaxTraceLine) Text.push_back(char(C));
    else Cut = true;
  }
  ++Number;
  // Tested before the parse, so a NUL makes even a comment malformed.
  if (Text.find('\0') != std::string::npos) {
    Line = Malformed("a NUL character in the line");
    return true;
  }
  Line = ParseTraceLine(Text);
  // The kept part of a cut line proves nothing: 4096 spaces would pass as blank whatever followed
  // them.
  if (Cut && Line.Kind != TTraceLineKind::Comment) Line = Malformed("line longer than 4096 characters");
  return true;
}

void TTraceReplayer::Feed(TBusCycle Cycle, std::uint8_t Byte) {
  ++CycleCount;
  if (Cycle == TBusCycle::Data) {
    TForm2::WriteData(Byte);
    return;
  }
  // An ignored code goes to the controller as well and becomes LastCommand; ignoring it only adds
  // to the counts.
  TForm2::WriteCommand(Byte);
  CommandSeen = true;
  LastCode = Byte;
  if (Byte != CSRW && Byte != MWRITE) {
    ++IgnoredTotal;
    ++IgnoredByCode[Byte];
  }
}

bool TTraceReplayer::Feed(const TTraceLine& Line) {
  if (Line.Kind == TTraceLineKind::Malformed) return false;
  if (Line.IsCycle()) Feed(Line.Cycle(), Line.Byte);
  return true;
}

void TTraceReplayer::Restart() {
  // These registers are no members of the replayer, so the fresh object assigned below would not
  // clear them.
  CommandReg = 0;
  ParamIndex = 0;
  CursorAddr = 0;
  *this = TTraceReplayer();
}

std::string TTraceReplayer::Summary() const {
  if (IgnoredTotal == 0) return "ignored commands: none";
  std::string Text = "ignored commands: " + std::to_string(IgnoredTotal) + " (";
  const char* Separator = "";
  for (int Code = 0; Code < 256; ++Code) {
    if (IgnoredByCode[Code] == 0) continue;
    // The longest entry takes 8 characters before the number, 20 digits and the NUL, 29 in all.
    char Entry[48];
    std::snprintf(Entry, sizeof Entry, "%sC %02X x%llu", Separator, Code,
                  static_cast<unsigned long long>(IgnoredByCode[Code]));
    Text += Entry;
    Separator = ", ";
  }
  return Text + ")";
}

std::string ReplayTraceFile(const std::string& Path, TTraceReplayer& Replayer) {
  const bool Stdin = Path == "-";
  const std::string Name = Stdin ? "standard input" : Path;
  std::FILE* In = Stdin ? stdin : std::fopen(Path.c_str(), "rb");
  if (!In) return "cannot read " + Name + ": " + std::strerror(errno);
  TTraceReader Reader(In);
  TTraceLine Line;
  std::string Stop;
  while (Stop.empty() && Reader.Next(Line))
    if (!Replayer.Feed(Line)) Stop = Name + ":" + std::to_string(Reader.LineNumber()) + ": " + Line.Reason;
  // Next returns false for the end and for a read error alike, so the stream is asked which it
  // was, and before fclose can change errno.
  if (Stop.empty() && Reader.ReadFailed()) Stop = "cannot read " + Name + ": " + std::strerror(errno);
  if (!Stdin) std::fclose(In);
  return Stop;
}
