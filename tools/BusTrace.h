// Bus traces: the controller's command and data bytes as text, one bus cycle a line, as
// quorvane-bus --trace prints them; read back and fed into the controller on the glass.
//
// The format, line by line:
//   C HH    a command byte, HH two hexadecimal digits (upper or lower case), e.g. "C 46"
//   D HH    a data byte, e.g. "D c9"
//   # ...   a comment (quorvane-bus marks each step and each frame so)
//           a blank line
// Spaces and tabs may stand before and after the text of any line, and one or more of them
// between the letter and the digits. A line may end in CR LF. The letters C and D are upper
// case; nothing else may follow the two digits (no trailing comment).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "display/Unit2.h"

// Longest line kept, in characters: a cycle needs 4; a longer comment is cut to this.
inline constexpr std::size_t MaxTraceLine = 4096;

// What one line of a trace holds.
enum class TTraceLineKind : std::uint8_t { Command, Data, Comment, Blank, Malformed };

struct TTraceLine {
  TTraceLineKind Kind = TTraceLineKind::Blank;
  std::uint8_t Byte = 0;        // Command and Data: the byte on the bus
  std::string_view Comment;     // Comment: the text after '#', a view into the parsed line
  const char* Reason = nullptr; // Malformed: why, e.g. "expected 'C HH' or 'D HH'"

  bool IsCycle() const { return Kind == TTraceLineKind::Command || Kind == TTraceLineKind::Data; }
  TBusCycle Cycle() const { return Kind == TTraceLineKind::Command ? TBusCycle::Command : TBusCycle::Data; }
};

// Reads one line, given without its '\n' (a trailing '\r' is allowed). Never fails: a line that
// is no cycle, comment or blank comes back Malformed with its reason.
TTraceLine ParseTraceLine(std::string_view Line);

// Reads a trace from an open file line by line, keeping at most MaxTraceLine characters of each.
class TTraceReader {
 public:
  explicit TTraceReader(std::FILE* In) : In(In) {}

  // The next line, parsed; false at the end of input. An over-long line that is not a comment
  // comes back Malformed ("line longer than 4096 characters").
  bool Next(TTraceLine& Line);

  // The number of the line Next gave last, from 1.
  std::size_t LineNumber() const { return Number; }
  // Whether the stream failed for another reason than its end (a read error).
  bool ReadFailed() const { return std::ferror(In) != 0; }

 private:
  std::FILE* In;
  std::string Text;
  std::size_t Number = 0;
};

class TTraceReplayer;

// The exit status of a tool whose trace could not be read or held a malformed line.
inline constexpr int ExitTraceUnreadable = 3;

// Replays the trace in the file Path ("-": standard input) through Replayer, line by line.
// Gives "" when all of it was fed; otherwise what stopped it, and nothing after that was fed:
// "FILE:LINE: reason" for a malformed line, "cannot read FILE: why" for a file that failed.
// Standard input is named "standard input" there.
std::string ReplayTraceFile(const std::string& Path, TTraceReplayer& Replayer);

// Feeds bus cycles into the controller (TForm2::WriteCommand, TForm2::WriteData), which paints
// the glass that Glass points to, and counts the commands that the controller ignores: every
// code but CSRW (0x46) and MWRITE (0x42).
class TTraceReplayer {
 public:
  // One cycle onto the bus.
  void Feed(TBusCycle Cycle, std::uint8_t Byte);
  // A parsed line: cycles go onto the bus, comments and blank lines are passed over.
  // False for a Malformed line, which changes nothing.
  bool Feed(const TTraceLine& Line);

  // Sets the controller's registers (latched command, parameter count, cursor) to their
  // power-on zero and forgets every count. Renewing the glass is the caller's part.
  void Restart();

  std::uint64_t Cycles() const { return CycleCount; }               // cycles fed
  std::uint64_t Ignored() const { return IgnoredTotal; }            // ignored commands, all codes
  std::uint64_t Ignored(std::uint8_t Code) const { return IgnoredByCode[Code]; }
  bool AnyCommand() const { return CommandSeen; }
  std::uint8_t LastCommand() const { return LastCode; }             // valid once AnyCommand()

  // One line for standard error, without '\n': "ignored commands: none", or e.g.
  // "ignored commands: 5 (C 40 x1, C 5C x4)", codes in ascending order.
  std::string Summary() const;

 private:
  std::uint64_t CycleCount = 0;
  std::uint64_t IgnoredTotal = 0;
  std::array<std::uint64_t, 256> IgnoredByCode{};
  bool CommandSeen = false;
  std::uint8_t LastCode = 0;
};
