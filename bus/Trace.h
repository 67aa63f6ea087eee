// Bus traces: the controller's command and data bytes as text, one bus cycle a line, as
// quorvane-bus --trace prints them, and the reads a board made. Read here, written here, cut into lines here; nothing
// else in the system reads or writes a trace line.
//
// The format, line by line:
//   C HH    a command byte, HH two hexadecimal digits (upper or lower case), e.g. "C 46"
//   D HH    a data byte, e.g. "D c9"
//   R HH    a data read, HH the byte the board read, e.g. "R 5A"
//   S HH    a status read, HH the status the board read, e.g. "S 00"
//   # ...   a comment (quorvane-bus marks each step and each frame so)
//           a blank line
// Spaces and tabs may stand before and after the text of any line, and one or more of them
// between the letter and the digits. Lines end in LF or CR LF, and a UTF-8 byte-order mark may
// stand before the first. The letters and the digits may be in either case; nothing else may
// follow the two digits (no trailing comment).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/controller/Bus.h"
#include "core/text/Text.h"

// Longest line kept, in characters: a cycle needs 4; a longer comment is cut to this.
// Text from a file as a message shows it: printable ASCII as it is, every other byte and the
// backslash as \xHH (as a trace's malformed line is shown); cut after Shown characters of the
// text, with "..." after it.
std::string PrintableText(std::string_view Text, std::size_t Shown = std::string_view::npos);

// Text without the white space around it (blanks, tabs, carriage returns and other C white
// space): for a comment, a wiring item, a metadata row or a typed request.
inline std::string_view TrimWhiteSpace(std::string_view Text) {
  constexpr std::string_view WhiteSpace = " \t\r\n\v\f";
  const std::size_t Start = Text.find_first_not_of(WhiteSpace);
  if (Start == std::string_view::npos) return {};
  return Text.substr(Start, Text.find_last_not_of(WhiteSpace) - Start + 1);
}

inline constexpr std::size_t MaxTraceLine = 4096;

// The value of each character as a hexadecimal digit, -1 for the others.
inline constexpr auto HexDigitValue = [] {
  std::array<std::int8_t, 256> Value{};
  for (int C = 0; C < 256; ++C)
    Value[std::size_t(C)] = std::int8_t(C >= '0' && C <= '9'   ? C - '0'
                                        : C >= 'A' && C <= 'F' ? C - 'A' + 10
                                        : C >= 'a' && C <= 'f' ? C - 'a' + 10
                                                               : -1);
  return Value;
}();
// The cycle each letter of a trace's cycle line stands for (C, D, R, S in either case, in the
// order of TBusCycle), -1 for the other characters.
inline constexpr auto TraceLetterCycle = [] {
  std::array<std::int8_t, 256> Cycle{};
  Cycle.fill(-1);
  for (int Kind = 0; Kind < 4; ++Kind) {
    Cycle[std::size_t("CDRS"[Kind])] = std::int8_t(Kind);
    Cycle[std::size_t("cdrs"[Kind])] = std::int8_t(Kind);
  }
  return Cycle;
}();

// What one line of a trace holds: a bus cycle (a write or a read, TTraceLine::Cycle says which),
// a comment, a blank line, or a line that is none of them.
enum class TTraceLineKind : std::uint8_t { Cycle, Comment, Blank, Malformed };

struct TTraceLine {
  TTraceLineKind Kind = TTraceLineKind::Blank;
  TBusCycle Cycle = TBusCycle::Command;  // Cycle: its kind, C, D, R or S
  std::uint8_t Byte = 0;                 // Cycle: the byte on the bus; for a read the board's
  std::string_view Comment;              // Comment: the text after '#', a view into the parsed line
  const char* Reason = nullptr;          // Malformed: why, e.g. "expected 'C HH' or 'D HH'"
  std::string_view Text;                 // Malformed: the line as read (as much as was read of it)
  std::uint64_t Number = 0;              // its number from 1, when a splitter gave it; 0 otherwise

  // A bus cycle of any kind.
  bool IsCycle() const { return Kind == TTraceLineKind::Cycle; }
};

// Reads one line, given without its '\n' (a trailing '\r' is allowed). Never fails: a line that
// is no cycle, comment or blank comes back Malformed with its reason.
TTraceLine ParseTraceLine(std::string_view Line);

// What is wrong with a Malformed line, for a person: its reason and, when the line holds
// anything, the line itself, cut to a readable length and with its unprintable bytes written
// as \xHH: "expected exactly two hexadecimal digits: 'D 4G'".
std::string DescribeMalformed(const TTraceLine& Line);

// The line of one cycle with its '\n', as quorvane-bus --trace writes it: "C 46\n", "D C9\n",
// and a read as a trace holds it: "R 5A\n", "S 00\n".
inline constexpr std::size_t TraceCycleLength = 5;
inline void FormatTraceCycle(TBusCycle Cycle, std::uint8_t Byte, char (&Line)[TraceCycleLength]) {
  Line[0] = "CDRS"[int(Cycle)];
  Line[1] = ' ';
  Line[2] = HexDigits[Byte >> 4];
  Line[3] = HexDigits[Byte & 15];
  Line[4] = '\n';
}
// The same as a string, for tests and small tools.
std::string TraceCycleText(TBusCycle Cycle, std::uint8_t Byte);

// Cuts trace text that arrives in pieces of any size (a file read block by block, a pipe read
// as it fills) into lines, numbers them from 1 and parses them. A malformed line is the last
// one given: everything after it is passed over. A line stops the reading as soon as it is
// known to be malformed: at a NUL byte, or once it runs past MaxTraceLine characters without
// being a comment (a comment is cut to that length and read on to its end).
class TTraceSplitter {
 public:
  // Takes Count bytes; calls Take(const TTraceLine&) for every line they complete, in order.
  // A line's views last only while Take runs.
  template <class F>
  void Feed(const char* Bytes, std::size_t Count, F&& Take) {
    const char* End = Bytes + Count;
    while (Bytes < End && !Stopped_) {
      if (Partial_.empty() && !Cut_ && (Bytes = TakeCycles(Bytes, End, Take)) == End) return;
      const auto* Newline = static_cast<const char*>(std::memchr(Bytes, '\n', std::size_t(End - Bytes)));
      const char* Stop = Newline ? Newline : End;
      const std::size_t Piece = std::size_t(Stop - Bytes);
      if (const auto* Nul = static_cast<const char*>(std::memchr(Bytes, '\0', Piece))) {
        Partial_.append(Bytes, std::min(std::size_t(Nul - Bytes) + 1, MaxTraceLine - Partial_.size()));
        return Give(Partial_, TCut::Nul, Take);  // at once, up to the NUL, whatever follows
      }
      if (Newline && Partial_.empty() && !Cut_ && Piece <= MaxTraceLine) {
        Give(std::string_view(Bytes, Piece), TCut::None, Take);  // the whole line lies in this piece
      } else {
        const std::size_t Room = MaxTraceLine - Partial_.size();
        Partial_.append(Bytes, Piece < Room ? Piece : Room);
        Cut_ = Cut_ || Piece > Room;
        if (Cut_ && !IsComment(Partial_)) return Give(Partial_, TCut::Long, Take);  // at the limit
        if (!Newline) return;
        Give(Partial_, Cut_ ? TCut::Long : TCut::None, Take);
        Partial_.clear();
        Cut_ = false;
      }
      Bytes = Newline + 1;
    }
  }

  // The end of the input: a last line without its newline is given.
  template <class F>
  void End(F&& Take) {
    if (!Stopped_ && (!Partial_.empty() || Cut_)) Give(Partial_, Cut_ ? TCut::Long : TCut::None, Take);
    Partial_.clear();
    Cut_ = false;
  }

  // The number of the line given last, from 1.
  std::uint64_t LineNumber() const { return Number_; }
  // Whether a malformed line has been given.
  bool Stopped() const { return Stopped_; }

 private:
  enum class TCut : std::uint8_t { None, Long, Nul };  // how a line came to be given

  // Whether the line being read, of which Text is the start, is a comment (on the first line,
  // after a byte-order mark).
  bool IsComment(std::string_view Text) const;
  // Gives one line, at most MaxTraceLine characters of it.
  template <class F>
  void Give(std::string_view Text, TCut Cut, F& Take) {
    ++Number_;
    if (Number_ == 1 && Text.starts_with(ByteOrderMark)) Text.remove_prefix(ByteOrderMark.size());
    TTraceLine Line = ParseLine(Text, Cut);
    Line.Number = Number_;
    Stopped_ = Line.Kind == TTraceLineKind::Malformed;
    Take(Line);
  }
  static TTraceLine ParseLine(std::string_view Text, TCut Cut);

  // Gives the lines from Bytes on that are a cycle as the tools write it ("C 46" and its LF:
  // most lines of most traces) without the general parse, which would give them alike; returns
  // where the first other line, or an unfinished one, starts.
  template <class F>
  const char* TakeCycles(const char* Bytes, const char* End, F& Take) {
    while (std::size_t(End - Bytes) >= TraceCycleLength) {
      const int Cycle = TraceLetterCycle[std::uint8_t(Bytes[0])];
      const int High = HexDigitValue[std::uint8_t(Bytes[2])], Low = HexDigitValue[std::uint8_t(Bytes[3])];
      if ((Cycle | High | Low) < 0 || Bytes[1] != ' ' || Bytes[4] != '\n') break;
      TTraceLine Line;
      Line.Kind = TTraceLineKind::Cycle;
      Line.Cycle = TBusCycle(Cycle);
      Line.Byte = std::uint8_t(High * 16 + Low);
      Line.Number = ++Number_;
      Take(Line);
      Bytes += TraceCycleLength;
    }
    return Bytes;
  }
  static constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

  std::string Partial_;  // the line being read, at most MaxTraceLine characters
  bool Cut_ = false;     // it was longer
  std::uint64_t Number_ = 0;
  bool Stopped_ = false;
};
