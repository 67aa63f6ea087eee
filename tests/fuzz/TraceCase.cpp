#include "tests/fuzz/TraceCase.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "bus/Replayer.h"
#include "core/controller/Controller.h"
#include "core/glass/HeadlessGlass.h"
#include "tests/support/TraceLineKind.h"

// For the checks of the glass against display memory, which teach the fuzzer nothing: without
// coverage feedback, in it and in what it calls, the sweep over a layer's 76800 pixels costs
// a fraction of the time.
#if defined(__clang__)
#define QUORVANE_NO_COVERAGE __attribute__((no_sanitize("coverage"), flatten))
#else
#define QUORVANE_NO_COVERAGE
#endif

namespace {

constexpr const char* KindName[] = {"a command", "a data byte", "a data read", "a status read",
                                    "a comment", "blank",       "malformed"};
static_assert(std::size(KindName) == std::size_t(K::Malformed) + 1, "a name for every kind of line");

// The longest piece the splitter is given when the text comes in pieces, in bytes: pieces of
// 1, 2, 3 ... up to this many bytes, over and over, so that line ends fall everywhere in them.
constexpr std::size_t LongestPiece = 61;

// ---- The lines, read here on their own from the format's rules (bus/Trace.h).

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

// The value of a hexadecimal digit of either case, or -1.
int DigitValue(char C) {
  constexpr std::string_view Digits = "0123456789ABCDEFabcdef";
  const std::size_t At = Digits.find(C);
  return At == std::string_view::npos ? -1 : int(At < 16 ? At : At - 6);
}

// What a line should read as.
struct TExpected {
  K Kind = K::Malformed;
  std::uint8_t Byte = 0;     // a cycle's or a read's
  std::string_view Comment;  // a comment's text after '#'
};

// What the line Raw (without its '\n') reads as; First: the text's first line, which may
// start with a UTF-8 byte-order mark. A NUL anywhere makes it malformed. Only its first
// MaxTraceLine characters are kept; a comment may be longer, anything else is malformed then.
// It may end in CR LF; a CR anywhere else is malformed.
TExpected Expect(std::string_view Raw, bool First) {
  if (Raw.find('\0') != std::string_view::npos) return {};
  const bool Cut = Raw.size() > MaxTraceLine;
  Raw = Raw.substr(0, MaxTraceLine);
  if (First && Raw.starts_with("\xEF\xBB\xBF")) Raw.remove_prefix(3);
  if (Raw.ends_with('\r')) Raw.remove_suffix(1);
  if (Raw.find('\r') != std::string_view::npos) return {};
  while (!Raw.empty() && IsBlank(Raw.front())) Raw.remove_prefix(1);
  while (!Raw.empty() && IsBlank(Raw.back())) Raw.remove_suffix(1);
  if (Raw.starts_with('#')) return {K::Comment, 0, Raw.substr(1)};
  if (Cut) return {};
  if (Raw.empty()) return {K::Blank, 0, {}};
  // The letter in either case (C a command, D data, R a data read, S a status read), one or
  // more blanks, two digits.
  constexpr std::string_view Letters = "CDRS";
  constexpr K Kinds[] = {K::Command, K::Data, K::Read, K::Status};
  const char Letter = char(Raw[0] >= 'a' && Raw[0] <= 'z' ? Raw[0] - 'a' + 'A' : Raw[0]);
  const std::size_t Which = Letters.find(Letter);
  if (Which == std::string_view::npos || Raw.size() < 4 || !IsBlank(Raw[1])) return {};
  const std::string_view Between = Raw.substr(1, Raw.size() - 3);
  const int High = DigitValue(Raw[Raw.size() - 2]), Low = DigitValue(Raw.back());
  if (!std::all_of(Between.begin(), Between.end(), IsBlank) || High < 0 || Low < 0) return {};
  return {Kinds[Which], std::uint8_t(High * 16 + Low), {}};
}

// Holds the lines that a splitter gives to the text's own lines, one after another.
class TLineCheck {
 public:
  explicit TLineCheck(std::string_view Text) : Rest_(Text) {}

  // What is wrong with Line, given with the number Number, or "".
  std::string Take(const TTraceLine& Line, std::uint64_t Number) {
    if (Stopped_) return "a line given after a malformed one";
    if (Rest_.empty()) return "a line given past the end of the text";
    if (Number != ++Given_) return "the text's line " + std::to_string(Given_) + " given with this number";
    const std::size_t Newline = Rest_.find('\n');
    const TExpected Want = Expect(Rest_.substr(0, Newline), Given_ == 1);
    Rest_.remove_prefix(Newline == std::string_view::npos ? Rest_.size() : Newline + 1);
    const K Kind = KindOf(Line);
    Stopped_ = Kind == K::Malformed;
    if (Kind != Want.Kind)
      return std::string("read as ") + KindName[int(Kind)] + ", written as " + KindName[int(Want.Kind)];
    if (Line.IsCycle() && Line.Byte != Want.Byte) return "byte " + std::to_string(Line.Byte) + " read";
    if (Kind == K::Comment && Line.Comment != Want.Comment) return "the comment's text read wrongly";
    if (Kind == K::Malformed && (Line.Reason == nullptr || *Line.Reason == '\0'))
      return "a malformed line without a reason";
    return "";
  }

  // At the end of the text: "" if every line was given, or the lines up to a malformed one.
  std::string End() const {
    if (Stopped_ || Rest_.empty()) return "";
    return "line " + std::to_string(Given_ + 1) + " was never given";
  }

 private:
  std::string_view Rest_;  // the text after the lines given so far
  std::uint64_t Given_ = 0;
  bool Stopped_ = false;
};

// The text through a splitter alone, in pieces of 1 to LongestPiece bytes; what went wrong, or "".
std::string SplitInPieces(std::string_view Text) {
  TTraceSplitter Splitter;
  TLineCheck Lines(Text);
  std::string Fault;
  auto Take = [&](const TTraceLine& Line) {
    if (!Fault.empty()) return;
    Fault = Lines.Take(Line, Splitter.LineNumber());
    if (!Fault.empty()) Fault = "line " + std::to_string(Splitter.LineNumber()) + ": " + Fault;
  };
  for (std::size_t At = 0, Piece = 1; At < Text.size(); At += Piece, Piece = Piece % LongestPiece + 1)
    Splitter.Feed(Text.data() + At, std::min(Piece, Text.size() - At), Take);
  Splitter.End(Take);
  return Fault.empty() ? Lines.End() : Fault;
}

// ---- The controller, as core/glass/Lcd.h and docs/trace-format.md tell it.

struct TModel {
  std::uint8_t Command = 0;  // latched by every command byte
  std::uint32_t Params = 0;  // data bytes since then
  std::uint16_t Cursor = 0;  // arithmetic modulo 65536
  std::array<std::uint8_t, MemoryBytes> Memory{};
  std::array<bool, MemoryBytes> Written{};
  std::array<int, LayerCount> WrittenInLayer{};  // bytes written at least once
  int LastWritten = -1;                          // the address the last cycle stored a byte at, or -1

  // What crossed the bus.
  std::uint64_t Cycles = 0, MemoryWrites = 0, CursorWrites = 0;
  std::array<std::uint64_t, 256> Ignored{};
  bool AnyCommand = false;

  // One bus cycle.
  void Take(TBusCycle Cycle, std::uint8_t Byte) {
    ++Cycles;
    LastWritten = -1;
    if (Cycle == TBusCycle::Command) {
      Command = Byte;
      Params = 0;
      AnyCommand = true;
      CursorWrites += Byte == CSRW;
      Ignored[Byte] += Byte != CSRW && Byte != MWRITE;
      return;
    }
    ++Params;
    if (Command == CSRW && Params == 1) {
      Cursor = Byte;
    } else if (Command == CSRW && Params == 2) {
      Cursor = std::uint16_t(Cursor | Byte << 8);
    } else if (Command == MWRITE) {
      ++MemoryWrites;
      if (Cursor < MemoryBytes) {
        Memory[Cursor] = Byte;
        WrittenInLayer[Cursor / LayerBytes] += !Written[Cursor];
        Written[Cursor] = true;
        LastWritten = Cursor;
      }
      Cursor = std::uint16_t(Cursor + 1);
    }
  }
};

// "" if the controller's registers are the model's.
std::string RegistersAgree(const TController& Chip, const TModel& Model) {
  const TControllerState Is = Chip.State();
  if (Is == TControllerState{Model.Command, Model.Params, Model.Cursor}) return "";
  return "the controller holds command " + std::to_string(Is.CommandReg) + ", " + std::to_string(Is.ParamIndex) +
         " data bytes, cursor " + std::to_string(Is.CursorAddr) + "; the model " + std::to_string(Model.Command) +
         ", " + std::to_string(Model.Params) + ", " + std::to_string(Model.Cursor);
}

// "" if the glass shows the display-memory byte at Address as the model holds it: written
// in the layer's colours, or else white or on a surface without a picture.
QUORVANE_NO_COVERAGE std::string ByteShows(const THeadlessGlass& Lcd, const TModel& Model, int Address) {
  const int Layer = Address / LayerBytes, Row = Address % LayerBytes / BytesPerRow, Column = Address % BytesPerRow * 8;
  const TBitmap* Picture = Lcd.Layer(Layer).Picture();
  const bool Written = Model.Written[std::size_t(Address)];
  if (Picture == nullptr)
    return Written ? "byte " + std::to_string(Address) + " written, but its layer has no picture" : "";
  for (int I = 0; I < 8; ++I) {
    const bool Set = Model.Memory[std::size_t(Address)] & 0x80 >> I;
    const TColor Want = !Written ? clWhite : Set ? LayerMap[Layer].OnColor : LcdBackground;
    if (Picture->Pixel(Column + I, Row) != Want)
      return "pixel (" + std::to_string(Column + I) + ", " + std::to_string(Row) + ") of layer " +
             std::to_string(Layer) + " does not show byte " + std::to_string(Address) +
             (Written ? "" : ", never written");
  }
  return "";
}

// "" if the glass shows all of display memory as the model holds it.
QUORVANE_NO_COVERAGE std::string MemoryShows(const THeadlessGlass& Lcd, const TModel& Model) {
  for (int Layer = 0; Layer < LayerCount; ++Layer) {
    const bool Any = Model.WrittenInLayer[std::size_t(Layer)] > 0;
    const TBitmap* Picture = Lcd.Layer(Layer).Picture();
    if (Picture != nullptr && !Any) return "layer " + std::to_string(Layer) + " has a picture, but no byte was written";
    if (Picture != nullptr && (Picture->Width() != LcdWidth || Picture->Height() != LcdHeight))
      return "layer " + std::to_string(Layer) + "'s picture is not the glass's size";
    if (Picture == nullptr && Any) return "layer " + std::to_string(Layer) + " has bytes written, but no picture";
    if (Picture == nullptr) continue;
    for (int Address = Layer * LayerBytes; Address < (Layer + 1) * LayerBytes; ++Address)
      if (std::string Fault = ByteShows(Lcd, Model, Address); !Fault.empty()) return Fault;
  }
  return "";
}

// "" if the replayer counted what the model did.
std::string CountsAgree(const TBusReplayer& Replayer, const TModel& Model) {
  const TBusCounters& Counted = Replayer.Counters();
  if (Counted.Cycles != Model.Cycles) return "the replayer counts " + std::to_string(Counted.Cycles) + " cycles";
  if (Counted.MemoryWrites != Model.MemoryWrites)
    return "the replayer counts " + std::to_string(Counted.MemoryWrites) + " memory bytes";
  if (Counted.CursorSequences != Model.CursorWrites)
    return "the replayer counts " + std::to_string(Counted.CursorSequences) + " cursor writes";
  std::uint64_t Ignored = 0;
  for (int Code = 0; Code < 256; ++Code) {
    Ignored += Model.Ignored[std::size_t(Code)];
    if (Replayer.Ignored(std::uint8_t(Code)) != Model.Ignored[std::size_t(Code)])
      return "the replayer counts command " + std::to_string(Code) + " ignored " +
             std::to_string(Replayer.Ignored(std::uint8_t(Code))) + " times";
  }
  if (Replayer.Ignored() != Ignored)
    return "the replayer counts " + std::to_string(Replayer.Ignored()) + " ignored commands";
  if (Replayer.AnyCommand() != Model.AnyCommand || (Model.AnyCommand && Replayer.LastCommand() != Model.Command))
    return "the replayer names another last command";
  return "";
}

// "" if a cycle's line, written back, reads as the same cycle.
std::string CycleReadsBack(const TTraceLine& Line) {
  if (!Line.IsCycle()) return "";
  const TTraceLine Back = ParseTraceLine(TraceCycleText(Line.Cycle, Line.Byte));
  return Back.Kind == Line.Kind && Back.Cycle == Line.Cycle && Back.Byte == Line.Byte ? ""
                                                                                      : "the cycle does not read back";
}

}  // namespace

std::string RunTraceCase(const std::uint8_t* Data, std::size_t Size,
                         const std::function<void(THeadlessGlass&, TController&)>& Tamper) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  if (std::string Fault = SplitInPieces(Text); !Fault.empty()) return "in pieces, " + Fault;

  THeadlessGlass Lcd;
  TController Chip(&Lcd);
  TModel Model;
  TBusReplayer Replayer(Chip);
  TTraceSplitter Splitter;
  TLineCheck Lines(Text);
  std::string Fault;
  auto Take = [&](const TTraceLine& Line) {
    if (!Fault.empty()) return;
    Fault = Lines.Take(Line, Splitter.LineNumber());
    if (Fault.empty()) Fault = CycleReadsBack(Line);
    if (Fault.empty() && Replayer.Feed(Line) && Line.IsCycle() && IsWrite(Line.Cycle)) {
      Model.Take(Line.Cycle, Line.Byte);
      Fault = RegistersAgree(Chip, Model);
      if (Fault.empty() && Model.LastWritten >= 0) Fault = ByteShows(Lcd, Model, Model.LastWritten);
    } else if (Fault.empty() && Line.IsCycle()) {
      Fault = RegistersAgree(Chip, Model);  // the program's controller answers a read and changes nothing
    }
    if (!Fault.empty()) Fault = "line " + std::to_string(Splitter.LineNumber()) + ": " + Fault;
  };
  Splitter.Feed(Text.data(), Text.size(), Take);
  Splitter.End(Take);
  if (Tamper) Tamper(Lcd, Chip);

  if (Fault.empty()) Fault = Lines.End();
  if (Fault.empty()) Fault = CountsAgree(Replayer, Model);
  if (Fault.empty()) Fault = RegistersAgree(Chip, Model);
  if (Fault.empty()) Fault = MemoryShows(Lcd, Model);
  return Fault;
}
