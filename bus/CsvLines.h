// The lines of a CSV capture, checked before libsigrok's CSV reader is given them. The reader
// gathers its samples and hands them on only every few million lines or at the end, and a line
// it cannot read (one cut short by the end of a capture that was stopped mid-write, a column
// that holds no level) throws away every sample it still holds, with a message that counts its
// own lines. So each line is looked at first: the whole lines before a malformed one are given to
// the reader, which is then ended as at the capture's end, and the malformed line is named by its
// number in the file, in our words. A line that the reader may take otherwise (one with a ";"
// comment in it, a blank one) is passed on unchecked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The longest line held while its end has not come, in bytes.
inline constexpr std::size_t MaxCsvLine = 1 << 16;

class TCsvLines {
 public:
  using TPass = std::function<void(std::string_view)>;

  // Columns: per column, 'l' a logic channel's level (0 or 1 as its last character) or '-' a
  // column passed over; Captions: the first line, comment and blank lines aside, holds captions;
  // FirstLine: the number of the first line fed.
  TCsvLines(std::string Columns, bool Captions, std::uint64_t FirstLine);

  // Takes Count bytes; Pass gets what may go on to the reader: whole lines only, and nothing
  // before a whole line after the first one (the reader takes its first bytes so). False once a
  // line is malformed: what came before it has been passed, Error() says why.
  bool Feed(std::string_view Bytes, const TPass& Pass);
  // The end of the capture: the last line, without a newline, is checked and passed too.
  bool End(const TPass& Pass);

  bool Stopped() const { return !Error_.empty(); }
  // "LINE: reason"; "" while no line is malformed.
  const std::string& Error() const { return Error_; }

 private:
  // Checks the line at Held_[Start, End); Whole: a newline ended it. False when it is malformed.
  bool Check(std::size_t Start, std::size_t End, bool Whole);
  void Fail(const std::string& Why) { Error_ = std::to_string(Line_) + ": " + Why; }

  const std::string Columns_;
  const bool Captions_;
  std::string Held_;         // bytes not passed on yet
  std::size_t Checked_ = 0;  // Held_'s whole lines, checked, end here
  std::uint64_t Line_;       // the number of the line that starts at Checked_
  bool First_ = false;       // the first line of captions or samples was seen
  bool Ready_ = false;       // a whole line came after it: lines may be passed on
  std::string Error_;
};
