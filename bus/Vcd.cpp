#include "bus/Vcd.h"

#include "bus/Trace.h"
#include "core/text/Text.h"

#include <bit>
#include <charconv>
#include <cstring>

namespace {

// The level a value character stands for.
enum class TLevel : std::uint8_t { None, Low, High, Unknown };
constexpr std::array<TLevel, 256> LevelTable = [] {
  std::array<TLevel, 256> Table{};
  for (const char C : {'0', 'l', 'L'}) Table[std::uint8_t(C)] = TLevel::Low;
  for (const char C : {'1', 'h', 'H'}) Table[std::uint8_t(C)] = TLevel::High;
  for (const char C : {'x', 'X', 'z', 'Z', 'u', 'U', 'w', 'W', '-'}) Table[std::uint8_t(C)] = TLevel::Unknown;
  return Table;
}();
TLevel LevelOf(char C) { return LevelTable[std::uint8_t(C)]; }
// By the level: the pins that it makes known, and high.
constexpr TPinMask KnownBy[] = {0, 0xFFFF, 0xFFFF, 0}, HighBy[] = {0, 0, 0xFFFF, 0};

bool IsSpace(char C) { return C == ' ' || C == '\n' || C == '\t' || C == '\r' || C == '\v' || C == '\f'; }

// The time units of $timescale, in seconds.
struct TUnit {
  std::string_view Name;
  double Seconds;
};
constexpr TUnit Units[] = {{"s", 1}, {"ms", 1e-3}, {"us", 1e-6}, {"ns", 1e-9}, {"ps", 1e-12}, {"fs", 1e-15}};

// "1 ns", "10ps", "100 us": seconds per time unit; 0 when the text is none of them.
double ReadTimescale(std::string_view Text) {
  std::size_t Digits = 0;
  while (Digits < Text.size() && Text[Digits] >= '0' && Text[Digits] <= '9') ++Digits;
  const std::string_view Number = Text.substr(0, Digits), Unit = Text.substr(Digits);
  if (Number != "1" && Number != "10" && Number != "100") return 0;
  for (const TUnit& Known : Units)
    if (Unit == Known.Name) return double(Number.size() == 1 ? 1 : Number.size() == 2 ? 10 : 100) * Known.Seconds;
  return 0;
}

// The range "[7:0]" or "[3]" after a name: its first and last index; false if it is none.
bool ReadRange(std::string_view Text, long& Msb, long& Lsb) {
  if (Text.size() < 3 || Text.front() != '[' || Text.back() != ']') return false;
  Text = Text.substr(1, Text.size() - 2);
  const std::size_t Colon = Text.find(':');
  const std::string_view Left = Text.substr(0, Colon), Right = Colon == Text.npos ? Left : Text.substr(Colon + 1);
  auto Read = [](std::string_view Digits, long& Value) {
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    return Error == std::errc{} && End == Digits.data() + Digits.size() && !Digits.empty() && Value >= 0 &&
           Value < 1000000000;
  };
  return Read(Left, Msb) && Read(Right, Lsb);
}

std::string Quoted(std::string_view Text) {
  constexpr std::size_t Shown = 40;  // characters of a word shown in a message
  return "'" + PrintableText(Text, Shown) + "'";
}

constexpr const char* HeaderKeywords =
    "$comment, $date, $version, $timescale, $scope, $upscope, $var or $enddefinitions";
constexpr const char* BodyKeywords = "#TIME, a value change, $dumpvars, $dumpall, $dumpon, $dumpoff, $end or $comment";

// The value of eight ASCII digits in a word as memory holds them on a little-endian machine,
// the first digit the most significant; false when a byte is no digit.
bool EightDigits(std::uint64_t Word, std::uint64_t& Value) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  if (((Word & 0xF0 * Ones) | (((Word + 0x06 * Ones) & 0xF0 * Ones) >> 4)) != 0x33 * Ones) return false;
  Word = (Word & 0x0F * Ones) * (10 * 256 + 1) >> 8;  // pairs of digits
  Word = (Word & 0x00FF00FF00FF00FF) * (100 * 65536 + 1) >> 16;
  Value = (Word & 0x0000FFFF0000FFFF) * ((std::uint64_t(10000) << 32) + 1) >> 32;
  return true;
}

// A time stamp's digits at Digits, 1 to 15 of them and then LF, read eight at a time where 16
// bytes can be: the LF they end at, with their value in Time; null for any other text, or when
// the bytes end too soon, for the reading one digit at a time to take.
const char* SixteenDigits(const char* Digits, const char* End, std::uint64_t& Time) {
  if constexpr (std::endian::native != std::endian::little) return nullptr;
  if (End - Digits < 16) return nullptr;
  constexpr std::uint64_t Ones = 0x0101010101010101, Zeros = 0x30 * Ones;
  constexpr std::uint64_t Powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  // The first LF in Word, as a byte count; 8 when there is none.
  const auto Lf = [](std::uint64_t Word) {
    const std::uint64_t Apart = Word ^ (0x0A * Ones);
    return unsigned(std::countr_zero((Apart - Ones) & ~Apart & 0x80 * Ones)) / 8;
  };
  // The first Count (1 to 7) digits of Word, behind leading zeros.
  const auto Leading = [](std::uint64_t Word, unsigned Count) {
    return Word << (64 - 8 * Count) | Zeros >> (8 * Count);
  };
  std::uint64_t First = 0, Second = 0, High = 0, Low = 0;
  std::memcpy(&First, Digits, 8);
  if (const unsigned Count = Lf(First); Count < 8)
    return Count > 0 && EightDigits(Leading(First, Count), Time) ? Digits + Count : nullptr;
  std::memcpy(&Second, Digits + 8, 8);
  const unsigned Count = Lf(Second);
  if (Count == 8 || !EightDigits(First, High) || (Count > 0 && !EightDigits(Leading(Second, Count), Low)))
    return nullptr;
  Time = High * Powers[Count] + Low;
  return Digits + 8 + Count;
}

// Where an identifier code of one or two ASCII characters stands in TVcdReader::ShortIds_, or
// -1 for another code.
inline constexpr std::size_t ShortIdPlaces = 128 * 129;
long ShortIdPlace(std::string_view Id) {
  if (Id.empty() || Id.size() > 2 || std::uint8_t(Id[0]) >= 128 || std::uint8_t(Id.back()) >= 128) return -1;
  return long(Id[0]) + 128 * (Id.size() == 2 ? 1 + long(Id[1]) : 0);
}

}  // namespace

TVcdReader::TVcdReader(const TCaptureOptions& Options, TCycleTake Take, std::uint64_t FirstLine)
    : Options_(Options), Take_(std::move(Take)), Line_(FirstLine), WordLine_(FirstLine) {}

void TVcdReader::Fail(const std::string& Why) {
  if (Error_.empty()) Error_ = std::to_string(WordLine_) + ": " + Why;
}

// In the body, the lines that make most of a dump: a time stamp, or a scalar's change of an
// identifier code of one character, each alone on its line ending in LF. Taken as the words
// would be, without going through them one character at a time; returns where the first other
// line, or an unfinished one, starts.
const char* TVcdReader::TakeCommonLines(const char* At, const char* End) {
  std::uint64_t Line = Line_;
  // The pins in registers, not in the reader, while its lines last.
  TPins Now = Now_, Settled = Settled_;
  while (End - At >= 3) {
    if (At[0] == '#') {
      std::uint64_t Time = 0;
      const char* Digit = SixteenDigits(At + 1, End, Time);
      if (!Digit)
        for (Digit = At + 1; Digit < End && unsigned(*Digit - '0') < 10;) Time = Time * 10 + unsigned(*Digit++ - '0');
      // Up to 19 digits, which cannot overflow: a longer time is for the words' own reading.
      if (Digit == End || *Digit != '\n' || Digit == At + 1 || Digit - At > 20) break;
      if (Time > Time_) {
        Settled = Now;
        Time_ = Time;
      } else if (Time < Time_) {
        WordLine_ = Line;
        SetTime(std::string_view(At + 1, std::size_t(Digit - At - 1)));
        break;
      }
      At = Digit + 1;
    } else if (const std::uint8_t Code = std::uint8_t(At[1]);
               At[2] == '\n' && LevelOf(At[0]) != TLevel::None && Code < OneBitVar_.size()) {
      if (OneBitVar_[Code]) {
        const TPinMask Pins = OneBitPins_[Code];
        Now.Set(Pins, At[0]);
        if (Pins & StrobePins) Strobe(Now, Settled);
      } else if (!IsSpace(At[1])) {
        WordLine_ = Line;
        Now_ = Now, Settled_ = Settled;
        Assign(std::string_view(At, 1), std::string_view(At + 1, 1));
        Now = Now_;
        if (Stopped()) break;
      } else {
        break;
      }
      At += 3;
    } else {
      break;
    }
    ++Line;
  }
  Line_ = Line;
  Now_ = Now, Settled_ = Settled;
  return At;
}

void TVcdReader::Feed(const char* Bytes, std::size_t Count) {
  const char* End = Bytes + Count;
  const char* Start = Partial_.empty() ? nullptr : Bytes;  // where the word being read began here
  for (const char* At = Bytes; At < End && !Stopped(); ++At) {
    if (!Start && State_ == TState::Body && (At = TakeCommonLines(At, End)) == End) break;
    if (Stopped()) break;
    const char C = *At;
    if (!IsSpace(C)) {
      if (!Start) Start = At, WordLine_ = Line_;
      continue;
    }
    if (Start) {
      if (Partial_.empty()) {
        Word(std::string_view(Start, std::size_t(At - Start)));
      } else {
        Partial_.append(Start, std::size_t(At - Start));
        Word(Partial_);
        Partial_.clear();
      }
      Start = nullptr;
    }
    Line_ += C == '\n';
  }
  if (Start && !Stopped()) {
    Partial_.append(Start, std::size_t(End - Start));
    if (Partial_.size() > MaxVcdWord) Fail("a word longer than " + std::to_string(MaxVcdWord) + " characters");
  }
}

void TVcdReader::End() {
  if (!Partial_.empty() && !Stopped()) Word(Partial_);
  Partial_.clear();
  if (Stopped()) return;
  WordLine_ = Line_;
  // In the body, every strobe's change was taken as it was read: nothing is left to decode.
  if (State_ == TState::VectorId || State_ == TState::RealId)
    Fail("the dump ends before the value's identifier");
  else if (State_ != TState::Body && State_ != TState::Header) {
    WordLine_ = KeywordLine_;
    Fail("the dump ends inside the " + Keyword_ + " that starts here, before its $end");
  } else if (State_ == TState::Header)
    Fail("the dump ends before $enddefinitions");
}

void TVcdReader::Open(std::string_view Keyword, TState State, std::size_t MaxWords) {
  Words_.clear();
  Keyword_.assign(Keyword);
  KeywordLine_ = WordLine_;
  MaxWords_ = MaxWords;
  Length_ = 0;
  State_ = State;
}

bool TVcdReader::Within(std::string_view Text) {
  Length_ += Text.size() + 1;
  if (State_ == TState::Text || State_ == TState::BodyText) {
    if (Length_ <= MaxVcdDeclaration) return true;
    WordLine_ = KeywordLine_;
    Fail("the " + Keyword_ + " that starts here has no $end within " + std::to_string(MaxVcdDeclaration) +
         " characters");
    return false;
  }
  if (Words_.size() < MaxWords_) return true;
  WordLine_ = KeywordLine_;
  Fail("the " + Keyword_ + " that starts here has no $end after " +
       (MaxWords_ ? "its " + Plural(MaxWords_, "word", "words") : "its keyword") + " (at " + Quoted(Text) + ")");
  return false;
}

void TVcdReader::Word(std::string_view Text) {
  if (Text.size() > MaxVcdWord) return Fail("a word longer than " + std::to_string(MaxVcdWord) + " characters");
  const bool End = Text == "$end";
  switch (State_) {
    case TState::Header:
      return HeaderWord(Text);
    case TState::Body:
      return BodyWord(Text);
    case TState::Text:
    case TState::BodyText:
      if (End)
        State_ = State_ == TState::Text ? TState::Header : TState::Body;
      else
        Within(Text);
      return;
    case TState::Timescale:
    case TState::Scope:
    case TState::Upscope:
    case TState::Var:
    case TState::Definitions:
      break;
    case TState::VectorId:
      State_ = TState::Body;
      return Assign(Pending_, Text);
    case TState::RealId:
      State_ = TState::Body;
      if (!VarOf(Text)) Fail("unknown identifier " + Quoted(Text));
      return;
  }
  // A declaration of a few words.
  if (!End) {
    if (Within(Text)) Words_.emplace_back(Text);
    return;
  }
  const TState Closed = State_;
  State_ = TState::Header;
  WordLine_ = KeywordLine_;
  switch (Closed) {
    case TState::Timescale:
      Tick_ = ReadTimescale(Words_.size() == 1 ? Words_[0] : Words_.size() == 2 ? Words_[0] + Words_[1] : "");
      if (Tick_ == 0) Fail("a time scale is 1, 10 or 100 of s, ms, us, ns, ps or fs");
      return;
    case TState::Scope:
      if (Words_.empty()) return Fail("a $scope is: $scope TYPE NAME $end");
      if (Scopes_.size() == MaxVcdScopes) return Fail("more than " + std::to_string(MaxVcdScopes) + " scopes open");
      return Scopes_.push_back(Words_.back());
    case TState::Upscope:
      if (Scopes_.empty()) return Fail("an $upscope without its $scope");
      return Scopes_.pop_back();
    case TState::Var:
      return Declare();
    case TState::Definitions:
      return StartBody();
    default:
      return;
  }
}

void TVcdReader::HeaderWord(std::string_view Text) {
  if (Text == "$timescale")
    Open(Text, TState::Timescale, 2);
  else if (Text == "$var")
    Open(Text, TState::Var, 5);
  else if (Text == "$scope")
    Open(Text, TState::Scope, 2);
  else if (Text == "$upscope")
    Open(Text, TState::Upscope, 0);
  else if (Text == "$enddefinitions")
    Open(Text, TState::Definitions, 0);
  else if (Text == "$comment" || Text == "$date" || Text == "$version")
    Open(Text, TState::Text, 0);
  else if (Text == "$end")
    return;  // a stray one closes nothing
  else if (Text.starts_with('$'))
    Fail(std::string("unknown keyword ") + Quoted(Text) + "; a dump's header holds " + HeaderKeywords);
  else
    Fail("expected a declaration ($var, $scope, $timescale, ...) or $enddefinitions, not " + Quoted(Text));
}

// "$var TYPE SIZE ID NAME [RANGE] $end": its channels.
void TVcdReader::Declare() {
  long Width = 0;
  const std::string Size = Words_.size() > 1 ? Words_[1] : "";
  const auto [End, Error] = std::from_chars(Size.data(), Size.data() + Size.size(), Width);
  if (Words_.size() < 4 || Words_.size() > 5) return Fail("a $var is: $var TYPE SIZE IDENTIFIER NAME [RANGE] $end");
  if (Error != std::errc{} || End != Size.data() + Size.size() || Width < 1 || Width > long(MaxVcdVarWidth))
    return Fail("a $var's size is a whole number from 1 to " + std::to_string(MaxVcdVarWidth) + ", not " +
                Quoted(Size));
  if (Ids_.contains(Words_[2])) return;  // the same signal again, in another scope
  if (Channels_.size() + std::size_t(Width) > MaxVcdChannels)
    return Fail("more than " + std::to_string(MaxVcdChannels) + " channel bits");
  std::string Name = Words_[3], RangeText = Words_.size() == 5 ? Words_[4] : "";
  if (const std::size_t Open = Name.find('['); RangeText.empty() && Open != std::string::npos && Open > 0)
    RangeText = Name.substr(Open), Name.resize(Open);
  long Msb = Width - 1, Lsb = 0;
  if (!RangeText.empty() && !ReadRange(RangeText, Msb, Lsb))
    return Fail("a $var's range is [MSB:LSB] or [BIT], not " + Quoted(RangeText));
  Ids_.emplace(Words_[2], std::uint32_t(Vars_.size()));
  if (const long Place = ShortIdPlace(Words_[2]); Place >= 0) {
    if (ShortIds_.empty()) ShortIds_.assign(ShortIdPlaces, 0);
    ShortIds_[std::size_t(Place)] = std::uint32_t(Vars_.size() + 1);
  }
  Vars_.push_back({std::uint32_t(Channels_.size()), std::uint32_t(Width), false});
  const long Step = Msb >= Lsb ? 1 : -1;
  std::string Scope;
  for (const std::string& Outer : Scopes_) Scope += Outer + ".";
  // Each channel's name and scoped name, with "[i]" at most 12 characters.
  if ((NameBytes_ += std::size_t(Width) * (2 * (Name.size() + 12) + Scope.size())) > MaxVcdNames)
    return Fail("the channels' names pass " + std::to_string(MaxVcdNames) + " characters");
  for (long Bit = 0; Bit < Width; ++Bit) {
    Channels_.push_back(Width == 1 && RangeText.empty() ? Name : Name + "[" + std::to_string(Lsb + Step * Bit) + "]");
    Scoped_.push_back(Scope + Channels_.back());
  }
}

void TVcdReader::StartBody() {
  TWiring Wiring;
  if (std::string Why = WireChannels(Options_.Wiring, Channels_, Wiring, &Scoped_); !Why.empty()) {
    Error_ = std::move(Why);
    WiringError_ = true;
    return;
  }
  PinsOf_.assign(Channels_.size(), 0);
  for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
    if (Wiring.Channel[Pin] >= 0) PinsOf_[std::size_t(Wiring.Channel[Pin])] |= TPinMask(1u << Pin);
  for (TVar& Var : Vars_)
    for (std::uint32_t Bit = 0; Bit < Var.Width; ++Bit) Var.Wired = Var.Wired || PinsOf_[Var.First + Bit];
  for (std::size_t Code = 0; Code < OneBitVar_.size() && !ShortIds_.empty(); ++Code)
    if (const std::uint32_t Var = ShortIds_[Code]; Var && Vars_[Var - 1].Width == 1) {
      OneBitVar_[Code] = true;
      OneBitPins_[Code] = PinsOf_[Vars_[Var - 1].First];
    }
  Decoder_.emplace(Wiring, Options_.A0CommandLow, Take_);
  State_ = TState::Body;
}

void TVcdReader::BodyWord(std::string_view Text) {
  const char First = Text.front();
  if (First == '#') return SetTime(Text.substr(1));
  if (First == '$') {
    // $dumpvars, $dumpall, $dumpon and $dumpoff hold changes; $end closes them; $comment is
    // passed over.
    if (Text == "$comment") return Open(Text, TState::BodyText, 0);
    if (Text != "$dumpvars" && Text != "$dumpall" && Text != "$dumpon" && Text != "$dumpoff" && Text != "$end")
      Fail(std::string("unknown keyword ") + Quoted(Text) + "; a dump's body holds " + BodyKeywords);
    return;
  }
  if (First == 'b' || First == 'B') {
    Pending_.assign(Text.substr(1));
    State_ = TState::VectorId;
    return;
  }
  if (First == 'r' || First == 'R') {
    State_ = TState::RealId;
    return;
  }
  if (LevelOf(First) == TLevel::None) return Fail("expected #TIME or a value change, not " + Quoted(Text));
  if (Text.size() == 1) return Fail("the value " + Quoted(Text) + " has no identifier");
  Assign(Text.substr(0, 1), Text.substr(1));
}

void TVcdReader::SetTime(std::string_view Digits) {
  std::uint64_t Time = 0;
  const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Time);
  if (Digits.empty() || Error != std::errc{} || End != Digits.data() + Digits.size())
    return Fail("a time is # and a whole number below 2^64, not " + Quoted("#" + std::string(Digits)));
  if (Time < Time_) return Fail("the time goes back from " + std::to_string(Time_) + " to " + std::to_string(Time));
  if (Time == Time_) return;
  Settled_ = Now_;
  Time_ = Time;
}

const TVcdReader::TVar* TVcdReader::VarOf(std::string_view Id) const {
  if (const long Place = ShortIdPlace(Id); Place >= 0) {
    const std::uint32_t Var = ShortIds_.empty() ? 0 : ShortIds_[std::size_t(Place)];
    return Var ? &Vars_[Var - 1] : nullptr;
  }
  const auto Found = Ids_.find(std::string(Id));
  return Found == Ids_.end() ? nullptr : &Vars_[Found->second];
}

// A value for the var Id: Bits, the last one its lowest bit position.
void TVcdReader::Assign(std::string_view Bits, std::string_view Id) {
  const TVar* Found = VarOf(Id);
  if (!Found) return Fail("unknown identifier " + Quoted(Id));
  const TVar& Var = *Found;
  if (Bits.empty() || Bits.size() > Var.Width)
    return Fail("the value " + Quoted(Bits) + " does not fit the " + std::to_string(Var.Width) + " bits of " +
                Quoted(Id));
  for (const char C : Bits)
    if (LevelOf(C) == TLevel::None) return Fail("the value " + Quoted(Bits) + " holds no level " + Quoted({&C, 1}));
  if (!Var.Wired) return;
  // A shorter value is extended with 0, or with its leftmost x or z.
  TPinMask Strobes = 0;  // the strobe pins this value sets
  const char Fill = LevelOf(Bits.front()) == TLevel::Unknown ? Bits.front() : '0';
  for (std::uint32_t Bit = 0; Bit < Var.Width; ++Bit) {
    const TPinMask Pins = PinsOf_[Var.First + Bit];
    Now_.Set(Pins, Bit < Bits.size() ? Bits[Bits.size() - 1 - Bit] : Fill);
    Strobes |= Pins & StrobePins;
  }
  if (Strobes) Strobe(Now_, Settled_);
}

void TVcdReader::TPins::Set(TPinMask Pins, char C) {
  // By the level, without a branch (a data pin's level has no pattern to foretell).
  const std::size_t By = std::size_t(LevelOf(C));
  Known = TPinMask((Known & ~Pins) | (Pins & KnownBy[By]));
  Level = TPinMask((Level & ~Pins) | (Pins & HighBy[By]));
}

// A strobe's edge is a cycle as soon as it is read, not once the next time stamp comes: a live
// capture's last write shows while the bus idles. The cycle is judged, as ever, by the other
// pins as they stood before this time, which the decoder takes here, at the first strobe's
// change after them (no strobe moves with them: they make no cycle); so a time stamp costs no
// sample, and the other pins' changes between two strobes' are decoded once.
void TVcdReader::Strobe(TPins Now, TPins Settled) {
  const TPinMask Others = TPinMask(~StrobePins);
  Decoder_->Settle(Settled.Level, Settled.Known);
  Decoder_->Sample((Settled.Level & Others) | (Now.Level & StrobePins),
                   (Settled.Known & Others) | (Now.Known & StrobePins), double(Time_) * Tick_);
}
