// How libsigrok's CSV and raw binary input modules are set up for a capture: what a CSV's head
// says of its columns, names and sample rate, and a raw binary capture's width. Plain text
// work, the same in a build with libsigrok and without it.
#include <algorithm>
#include <string>
#include <vector>

#include "bus/SigrokSession.h"

namespace {

// Text between its spaces, tabs and a CR at its end.
std::string_view Stripped(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r')) Text.remove_suffix(1);
  return Text;
}

// Text cut at each Separator, each piece stripped.
std::vector<std::string> Split(std::string_view Text, std::string_view Separator) {
  std::vector<std::string> Pieces;
  for (std::size_t At = 0;;) {
    const std::size_t Next = Text.find(Separator, At);
    Pieces.emplace_back(Stripped(Text.substr(At, Next == std::string_view::npos ? Next : Next - At)));
    if (Next == std::string_view::npos) return Pieces;
    At = Next + Separator.size();
  }
}

// Whether a CSV field is a number (a sample's level, a time), not a caption.
bool IsNumber(std::string_view Field) {
  return !Field.empty() && Field.find_first_not_of("0123456789.+-eE") == std::string_view::npos &&
         Field.find_first_of("0123456789") != std::string_view::npos;
}

// Whether a caption names a time column, as sigrok writes it ("nanoseconds", "Time").
bool IsTimeCaption(std::string Caption) {
  for (char& C : Caption) C = char(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
  for (const char* Unit : {"time", "s", "ms", "us", "ns", "ps", "fs", "seconds", "milliseconds", "microseconds",
                           "nanoseconds", "picoseconds", "femtoseconds"})
    if (Caption == Unit) return true;
  return false;
}

}  // namespace

std::optional<TSigrokInput> CsvInput(std::string_view Head, bool Ended, const TCaptureOptions& Options,
                                     std::string& Why) {
  Why.clear();
  constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
  if (Head.starts_with(ByteOrderMark)) Head.remove_prefix(ByteOrderMark.size());
  std::vector<std::string> Commented;  // the names of a "; Channels (N/M): ..." comment
  std::uint64_t Rate = Options.SampleRate;
  for (std::size_t Start = 0;;) {
    const std::size_t Newline = Head.find('\n', Start);
    if (Newline == std::string_view::npos && !Ended) {
      if (Head.size() >= MaxCsvHead)
        Why = "no line of captions or samples in its first " + std::to_string(MaxCsvHead) + " bytes";
      return std::nullopt;
    }
    if (std::min(Newline, Head.size()) > MaxCsvHead) {
      Why = "no line of captions or samples in its first " + std::to_string(MaxCsvHead) + " bytes";
      return std::nullopt;
    }
    const std::string_view Line =
        Stripped(Head.substr(Start, Newline == std::string_view::npos ? Newline : Newline - Start));
    Start = Newline + 1;
    if (Line.empty() || Line[0] == ';') {
      const std::string_view Comment = Line.empty() ? Line : Stripped(Line.substr(1));
      if (Comment.starts_with("Channels (")) {
        const std::size_t Colon = Comment.find("): ");
        if (Colon != std::string_view::npos) Commented = Split(Comment.substr(Colon + 3), ",");
      } else if (Comment.starts_with("Samplerate:") && Options.SampleRate == 0) {
        if (!ParseSampleRate(Comment.substr(11), Rate)) Rate = 0;
      }
      if (Newline == std::string_view::npos) {
        Why = "it holds no line of captions or samples";
        return std::nullopt;
      }
      continue;
    }
    // The first line of captions, or of samples when every field is a number.
    const std::vector<std::string> Fields = Split(Line, ",");
    if (Fields.size() > MaxCsvColumns) {
      Why = "its first line has " + std::to_string(Fields.size()) + " columns; at most " +
            std::to_string(MaxCsvColumns) + " are read";
      return std::nullopt;
    }
    const bool Captions = !std::all_of(Fields.begin(), Fields.end(), IsNumber);
    std::string Formats;
    std::vector<std::string> Names;
    bool Units = true;  // every logic column's caption is sigrok's unit, "logic"
    char Run = 0;
    std::size_t Length = 0;
    auto Put = [&](char Kind) {
      if (Kind == Run) return void(++Length);
      if (Length) {
        if (!Formats.empty()) Formats += ',';
        if (Length > 1) Formats += std::to_string(Length);
        Formats += Run;
      }
      Run = Kind;
      Length = 1;
    };
    for (std::size_t Column = 0; Column < Fields.size(); ++Column) {
      const std::string& Field = Fields[Column];
      const bool Time =
          Column == 0 && Fields.size() > 1 && (Captions ? IsTimeCaption(Field) : Field != "0" && Field != "1");
      const bool Trigger = Captions && Column + 1 == Fields.size() && Column > 0 &&
                           (Field == "trigger" || Field == "Trigger" || Field == "T");
      Put(Time || Trigger ? '-' : 'l');
      if (Time || Trigger) continue;
      Names.push_back(Field);
      Units = Units && Field == "logic";
    }
    Put(0);
    if (!Captions || Units) Names = Commented.size() == Names.size() ? Commented : std::vector<std::string>();
    TSigrokInput Input{"csv", {{"column_formats", Formats}, {"header", Captions ? "true" : "false"}}, Names};
    if (Rate) Input.Options.emplace_back("samplerate", std::to_string(Rate));
    return Input;
  }
}

TSigrokInput BinaryInput(const TCaptureOptions& Options) {
  TSigrokInput Input{"binary", {{"numchannels", std::to_string(8 * std::max(Options.UnitSize, 1u))}}, {}};
  if (Options.SampleRate) Input.Options.emplace_back("samplerate", std::to_string(Options.SampleRate));
  return Input;
}
