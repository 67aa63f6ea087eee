#include "tools/fontconv/FontConverter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/text/Text.h"
#include "io/SysUtils.h"

namespace fontconv {

bool IsNeededCode(int Code) {
  return (Code >= 0x21 && Code <= 0x7E) || Code == TriggerSymbol || Code == Channel2Symbol || Code == Channel1Symbol;
}

namespace {

// Bytes taken by the glyphs of codes 0 to Code.
std::size_t StreamBytesThrough(int Code, int Width, int Height) {
  return (std::size_t(Code + 1) * Width * Height + 7) / 8;
}

std::string CodeName(int Code) {
  char Text[16];
  if (Code > 0x20 && Code < 0x7F)
    std::snprintf(Text, sizeof Text, "0x%02X '%c'", Code, Code);
  else
    std::snprintf(Text, sizeof Text, "0x%02X", Code);
  return Text;
}

// Longest line read, in characters: far more than a BDF line needs (a row of 255 pixels is 64
// hexadecimal digits), far less than would make a file of one endless line a burden.
constexpr std::size_t MaxBdfLine = 4096;
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The LCD font's symbols, as BDF glyphs, taken from fonts/oscfnt10.bdf by the build.
#include "OurSymbols.h"

// Codes listed by name in a note before it says how many more there are.
constexpr std::size_t ListedCodes = 5;

class TBdfReader {
 public:
  TBdfReader(std::istream& In, const std::string& FileName) : In_(&In), FileName_(FileName) {}

  TCellFont Read(TSymbols Symbols) {
    if (!NextLine() || Keyword() != "STARTFONT") Fail("not a BDF font: expected STARTFONT");
    bool Ended = false;
    while (!Ended && NextLine()) {
      const std::string Key = Keyword();
      if (Key == "FONTBOUNDINGBOX") {
        const auto Box = Integers(4);
        BoxWidth_ = Box[0], BoxHeight_ = Box[1], BoxX_ = Box[2], BoxY_ = Box[3];
        BoxLine_ = Line_;
      } else if (Key == "FONT") {
        FontName_ = Rest();
      } else if (Key == "STARTPROPERTIES") {
        ReadProperties();
      } else if (Key == "STARTCHAR") {
        if (!CellReady_) LayOutCell();
        ReadGlyph();
      } else if (Key == "ENDFONT") {
        Ended = true;
      } else if (Key == "ENDCHAR" || Key == "BITMAP" || Key == "ENCODING" || Key == "BBX") {
        Fail(Key + " outside STARTCHAR ... ENDCHAR");
      }
      // SIZE, CHARS, CONTENTVERSION, METRICSSET and the like don't affect the LCD.
    }
    if (!Ended) Fail("the file ends without ENDFONT");
    if (!CellReady_) LayOutCell();
    if (Symbols == TSymbols::Ours) TakeOurSymbols();
    CheckNeededCodes();
    if (!LeftOut_.empty()) Font_.Notes.insert(Font_.Notes.begin(), LeftOutNote());
    Font_.Name = FamilyName_.empty() ? FontName_ : FamilyName_;
    return std::move(Font_);
  }

 private:
  [[noreturn]] void Fail(const std::string& Reason, int AtLine = 0) const {
    // An empty file has no line of its own: its faults are those of line 1.
    throw TFontError(FileName_ + ":" + std::to_string(AtLine ? AtLine : std::max(Line_, 1)) + ": " + Reason);
  }

  // The next line that is not empty or a comment; false at the end of the file.
  bool NextLine() {
    while (ReadLine()) {
      std::istringstream Words(Text_);
      Words_.clear();
      for (std::string Word; Words >> Word;) Words_.push_back(Word);
      if (!Words_.empty() && Words_[0] != "COMMENT") return true;
    }
    return false;
  }
  // Reads one line into Text_, without its LF or CR LF, reading no further than MaxBdfLine
  // characters of it; false at the end of the file. A UTF-8 byte-order mark before the first
  // line is passed over.
  bool ReadLine() {
    Text_.clear();
    int C = In_->get();
    if (C == EOF) {
      if (In_->bad()) Fail("cannot read the file: " + SystemErrorText(errno));
      return false;
    }
    ++Line_;
    for (; C != EOF && C != '\n'; C = In_->get()) {
      if (C == '\r') {
        const int Next = In_->peek();
        if (Next == '\n' || Next == EOF) continue;
        Fail("the file's lines end in CR alone; a BDF font's lines end in LF or CR LF");
      }
      if (Text_.size() == MaxBdfLine) Fail("line too long (more than " + std::to_string(MaxBdfLine) + " characters)");
      Text_.push_back(char(C));
    }
    if (In_->bad()) Fail("cannot read the file: " + SystemErrorText(errno));
    if (Line_ == 1 && Text_.starts_with(ByteOrderMark)) Text_.erase(0, ByteOrderMark.size());
    return true;
  }
  std::string Keyword() const { return Words_[0]; }
  // The line after its keyword, without surrounding blanks.
  std::string Rest() const {
    const std::size_t Start = Text_.find_first_not_of(" \t", Text_.find(Words_[0]) + Words_[0].size());
    if (Start == std::string::npos) return "";
    return Text_.substr(Start, Text_.find_last_not_of(" \t") + 1 - Start);
  }

  // The first Count numbers after the keyword, each from Lowest to Highest; more may follow.
  std::vector<int> Integers(std::size_t Count, int Lowest = -MaxMagnitude, int Highest = MaxMagnitude) const {
    std::vector<int> Values;
    for (std::size_t I = 1; I <= Count; ++I) {
      const std::string Word = I < Words_.size() ? Words_[I] : "";
      long long Value = 0;
      const auto [End, Error] = std::from_chars(Word.data(), Word.data() + Word.size(), Value);
      if (Word.empty() || End != Word.data() + Word.size() || Error == std::errc::invalid_argument)
        Fail("malformed " + Words_[0] + " line: expected " + Plural(Count, "integer", "integers"));
      if (Error == std::errc::result_out_of_range || Value < Lowest || Value > Highest)
        Fail("number " + Word + " on the " + Words_[0] + " line is outside " + std::to_string(Lowest) + ".." +
             std::to_string(Highest));
      Values.push_back(int(Value));
    }
    return Values;
  }

  void ReadProperties() {
    while (true) {
      if (!NextLine()) Fail("the file ends inside STARTPROPERTIES");
      const std::string Key = Keyword();
      if (Key == "ENDPROPERTIES") break;
      if (Key == "FONT_ASCENT") {
        Ascent_ = Integers(1)[0], AscentLine_ = Line_;
      } else if (Key == "FONT_DESCENT") {
        Descent_ = Integers(1)[0], DescentLine_ = Line_;
      } else if (Key == "FAMILY_NAME") {
        FamilyName_ = Rest();
        if (FamilyName_.size() >= 2 && FamilyName_.front() == '"' && FamilyName_.back() == '"')
          FamilyName_ = FamilyName_.substr(1, FamilyName_.size() - 2);
      } else if (Key == "STARTCHAR" || Key == "ENDFONT") {
        Fail(Key + " inside STARTPROPERTIES: ENDPROPERTIES is missing");
      }
    }
  }

  // The cell: the bounding box's columns, and its rows or those of FONT_ASCENT and
  // FONT_DESCENT where the font gives them. Checks it against the LCD's limits.
  void LayOutCell() {
    if (!BoxLine_) Fail("FONTBOUNDINGBOX is missing before the first glyph");
    Top_ = Ascent_ ? *Ascent_ : BoxHeight_ + BoxY_;
    const int Bottom = Descent_ ? -*Descent_ : BoxY_;
    const int Width = BoxWidth_, Height = Top_ - Bottom;
    const int HeightLine = Descent_ ? DescentLine_ : Ascent_ ? AscentLine_ : BoxLine_;
    if (Width < 1 || Width > 255) Fail("glyph width " + std::to_string(Width) + " is outside 1..255", BoxLine_);
    if (Height < 1) Fail("glyph height " + std::to_string(Height) + " is outside 1..255", HeightLine);
    if (Height > MaxRows)
      Fail("glyph cell of " + std::to_string(Height) + " rows is taller than the " + std::to_string(MaxRows) +
               " rows the LCD's captions have room for: a font of at most " + std::to_string(MaxRows) +
               " rows from the top of its ascent to the bottom of its descent fits (" + "at most " +
               std::to_string(WidestFor(MaxRows)) + " columns wide at " + std::to_string(MaxRows) +
               " rows), such as a 5x7, 6x8 or 6x9 font",
           HeightLine);
    const std::size_t Needed = HeaderBytes + StreamBytesThrough(HighestNeededCode, Width, Height);
    if (Needed > LoadedBytes)
      Fail("a " + std::to_string(Width) + " x " + std::to_string(Height) + " cell puts code " +
               CodeName(HighestNeededCode) + " past byte " + std::to_string(LoadedBytes) +
               " of the file (it would need " + std::to_string(Needed) + " bytes)",
           BoxLine_);
    Font_.Width = Width;
    Font_.Height = Height;
    CellReady_ = true;
  }

  void ReadGlyph() {
    const std::string Name = Rest();
    int Code = -1, CodeLine = 0;
    std::optional<std::vector<int>> Box;
    std::vector<bool> Pixels(std::size_t(Font_.Width) * Font_.Height);
    while (true) {
      if (!NextLine()) Fail("the file ends inside glyph '" + Name + "'");
      const std::string Key = Keyword();
      if (Key == "ENCODING") {
        // -1 (unencoded, with an optional second number) and codes past 255 have no place.
        Code = Integers(1, INT_MIN, INT_MAX)[0], CodeLine = Line_;
        if (Code < 0 || Code > 255) continue;
        if (Font_.Present[Code] && !Replacing_)
          Fail("duplicate ENCODING " + std::to_string(Code) + " (first at line " + std::to_string(FirstLine_[Code]) +
               ")");
      } else if (Key == "BBX") {
        Box = Integers(4);
        if ((*Box)[0] < 0 || (*Box)[1] < 0) Fail("malformed BBX line: negative size");
      } else if (Key == "BITMAP") {
        if (!CodeLine) Fail("BITMAP before ENCODING in glyph '" + Name + "'");
        if (!Box) Fail("BITMAP before BBX in glyph '" + Name + "'");
        if (Code < 0 || Code > 255) {
          LeftOut_.push_back({Name, Code, CodeLine});
          SkipBitmap();
          return;
        }
        if (Replacing_) {
          if (!PlaceOurs(*Box, Pixels, Name, Code)) return;
        } else {
          ReadBitmap(*Box, Pixels);
        }
        break;
      } else if (Key == "STARTCHAR" || Key == "ENDCHAR" || Key == "ENDFONT") {
        Fail(Key + " in glyph '" + Name + "' before its BITMAP");
      }
      // SWIDTH, DWIDTH and the vertical metrics: the LCD sets text by ink width.
    }
    Font_.Present[Code] = true;
    Font_.Pixels[Code] = std::move(Pixels);
    FirstLine_[Code] = CodeLine;
  }

  // The rows of a BITMAP up to its ENDCHAR, placed into the cell by the glyph's BBX offsets.
  void ReadBitmap(const std::vector<int>& Box, std::vector<bool>& Pixels) {
    const int Width = Box[0], Height = Box[1], OffsetX = Box[2], OffsetY = Box[3];
    const std::size_t Digits = std::size_t((Width + 7) / 8) * 2;
    int Row = 0;
    for (;; ++Row) {
      if (!NextLine()) Fail("the file ends inside a BITMAP");
      const std::string& Hex = Words_[0];
      if (Hex == "ENDCHAR") break;
      if (Hex == "STARTCHAR" || Hex == "ENDFONT") Fail("ENDCHAR is missing before " + Hex);
      if (Row == Height) Fail("BITMAP has more rows than the BBX height " + std::to_string(Height));
      if (Words_.size() != 1 || Hex.size() != Digits ||
          Hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        Fail("bitmap row '" + Text_ + "' should be " + std::to_string(Digits) + " hex digits for a BBX width of " +
             std::to_string(Width));
      for (std::size_t Col = 0; Col < Digits * 4; ++Col) {
        const char Digit = Hex[Col / 4];
        const int Nibble = Digit <= '9' ? Digit - '0' : (Digit | 0x20) - 'a' + 10;
        if (!(Nibble & (8 >> Col % 4))) continue;
        if (int(Col) >= Width) Fail("bitmap row '" + Hex + "' has ink past the BBX width " + std::to_string(Width));
        const int CellCol = OffsetX - BoxX_ + int(Col);
        const int CellRow = Top_ - (OffsetY + Height) + Row;
        if (CellCol < 0 || CellCol >= Font_.Width || CellRow < 0 || CellRow >= Font_.Height)
          Fail("ink at column " + std::to_string(Col) + " falls outside the " + std::to_string(Font_.Width) + " x " +
               std::to_string(Font_.Height) + " glyph cell (FONTBOUNDINGBOX, FONT_ASCENT, FONT_DESCENT)");
        Pixels[std::size_t(CellRow) * Font_.Width + CellCol] = true;
      }
    }
    if (Row != Height) Fail("BITMAP has " + std::to_string(Row) + " rows, the BBX height is " + std::to_string(Height));
  }

  // Reads one of the LCD font's symbols: its rows into Pixels, placed on the baseline as the
  // font's glyphs are, or moved up and left as little as needed to lie inside the cell.
  // False, with a note, when it is larger than the cell: the font's own glyph stays then.
  bool PlaceOurs(const std::vector<int>& Box, std::vector<bool>& Pixels, const std::string& Name, int Code) {
    const int Width = Box[0], Height = Box[1];
    std::vector<std::string> Rows;
    for (;;) {
      if (!NextLine()) Fail("the file ends inside a BITMAP");
      if (Words_[0] == "ENDCHAR") break;
      Rows.push_back(Words_[0]);
    }
    if (Width > Font_.Width || Height > Font_.Height) {
      Unfitted_[std::size_t(Code)] = "the LCD's " + Name + " symbol (" + std::to_string(Width) + " x " +
                                     std::to_string(Height) + ") does not fit the font's " +
                                     std::to_string(Font_.Width) + " x " + std::to_string(Font_.Height) + " cell";
      Font_.Notes.push_back(OwnFileName_ + ": note: " + Unfitted_[std::size_t(Code)] + "; the font's own glyph stays");
      return false;
    }
    const int Left = std::clamp(Box[2] - BoxX_, 0, Font_.Width - Width);
    const int Top = std::clamp(Top_ - (Box[3] + Height), 0, Font_.Height - Height);
    for (int Row = 0; Row < Height && Row < int(Rows.size()); ++Row)
      for (int Col = 0; Col < Width; ++Col) {
        const char Digit = Rows[std::size_t(Row)][std::size_t(Col) / 4];
        const int Nibble = Digit <= '9' ? Digit - '0' : (Digit | 0x20) - 'a' + 10;
        if (Nibble & (8 >> Col % 4)) Pixels[std::size_t(Top + Row) * Font_.Width + Left + Col] = true;
      }
    return true;
  }

  // Puts the LCD font's three symbols in place of the font's own, and says so when that
  // changes the font.
  void TakeOurSymbols() {
    std::array<std::vector<bool>, 256> Before = Font_.Pixels;
    std::istringstream Ours(OurSymbolsBdf);
    std::istream* Font = In_;
    const int FontLine = Line_;
    In_ = &Ours;
    Replacing_ = true;
    while (NextLine())
      if (Keyword() == "STARTCHAR") ReadGlyph();
    Replacing_ = false;
    In_ = Font;
    Line_ = FontLine;
    std::string Taken;
    for (const int Code : SymbolCodes)
      if (Font_.Pixels[Code] != Before[Code]) Taken += (Taken.empty() ? "" : ", ") + CodeName(Code);
    if (!Taken.empty())
      Font_.Notes.push_back(OwnFileName_ + ": note: the scope's symbols (trigger, channel marks) at " + Taken +
                            " are the LCD font's; bdf2fnt --font-symbols keeps the font's own glyphs there");
  }

  // The one note on the glyphs left out for want of an LCD code.
  std::string LeftOutNote() const {
    std::string Note = OwnFileName_ + ": note: " + Plural(LeftOut_.size(), "glyph", "glyphs") +
                       " left out, the LCD having codes 0 to 255 only: ";
    for (std::size_t I = 0; I < std::min(LeftOut_.size(), ListedCodes); ++I)
      Note += (I ? ", '" : "'") + LeftOut_[I].Name + "' (ENCODING " + std::to_string(LeftOut_[I].Code) + ", line " +
              std::to_string(LeftOut_[I].Line) + ")";
    if (LeftOut_.size() > ListedCodes) Note += " and " + std::to_string(LeftOut_.size() - ListedCodes) + " more";
    return Note;
  }

  // The widest cell of Height rows whose glyphs up to the last needed code fit the loaded bytes.
  static int WidestFor(int Height) {
    int Width = 1;
    while (HeaderBytes + StreamBytesThrough(HighestNeededCode, Width + 1, Height) <= LoadedBytes) ++Width;
    return Width;
  }

  // The rows of a glyph that is left out, up to its ENDCHAR.
  void SkipBitmap() {
    while (true) {
      if (!NextLine()) Fail("the file ends inside a BITMAP");
      if (Words_[0] == "ENDCHAR") return;
      if (Words_[0] == "STARTCHAR" || Words_[0] == "ENDFONT") Fail("ENDCHAR is missing before " + Words_[0]);
    }
  }

  void CheckNeededCodes() const {
    std::string Missing;
    for (int Code = 0; Code < 256; ++Code)
      if (IsNeededCode(Code) && !Font_.Present[Code]) {
        if (!Missing.empty()) Missing += ", ";
        Missing += CodeName(Code);
      }
    if (Missing.empty()) return;
    // A symbol missing because ours did not fit the cell is said first: that is the cause.
    for (const int Code : SymbolCodes)
      if (!Font_.Present[Code] && !Unfitted_[std::size_t(Code)].empty())
        Fail(Unfitted_[std::size_t(Code)] + ", and the font has no glyph of its own at " + CodeName(Code) +
             "; missing glyphs for codes the LCD needs: " + Missing);
    Fail("missing glyphs for codes the LCD needs: " + Missing);
  }

  std::istream* In_;
  const std::string& FileName_;
  const std::string OwnFileName_ = FileName_;  // the font's, also while our symbols are read
  struct TLeftOut {
    std::string Name;
    int Code, Line;
  };
  std::vector<TLeftOut> LeftOut_;
  bool Replacing_ = false;                 // reading the LCD font's symbols over the font's own
  std::array<std::string, 256> Unfitted_;  // why our symbol at a code did not fit the cell
  std::string Text_;
  std::vector<std::string> Words_;
  int Line_ = 0;

  int BoxWidth_ = 0, BoxHeight_ = 0, BoxX_ = 0, BoxY_ = 0, BoxLine_ = 0;
  std::optional<int> Ascent_, Descent_;
  int AscentLine_ = 0, DescentLine_ = 0;
  std::string FontName_, FamilyName_;

  bool CellReady_ = false;
  int Top_ = 0;  // the cell's top row, counted up from the baseline
  TCellFont Font_;
  std::array<int, 256> FirstLine_{};
};

}  // namespace

TCellFont ReadBdf(std::istream& In, const std::string& FileName, TSymbols Symbols) {
  return TBdfReader(In, FileName).Read(Symbols);
}

std::string DroppedNote(const TFntFile& File, const std::string& FileName) {
  if (File.Dropped.empty()) return "";
  std::string Note = FileName + ": note: " + Plural(File.Dropped.size(), "glyph", "glyphs") + " past byte " +
                     std::to_string(LoadedBytes) + " left out: ";
  for (std::size_t I = 0; I < std::min(File.Dropped.size(), ListedCodes); ++I) {
    if (I > 0) Note += ", ";
    Note += CodeName(File.Dropped[I]);
  }
  if (File.Dropped.size() > ListedCodes) Note += " and " + std::to_string(File.Dropped.size() - ListedCodes) + " more";
  return Note;
}

TFntFile WriteFnt(const TCellFont& Font) {
  const int W = Font.Width, H = Font.Height;
  // The name is never read: it gives way to the glyphs when room is short.
  const std::size_t Room = LoadedBytes - HeaderBytes - StreamBytesThrough(HighestNeededCode, W, H);
  const std::size_t N = std::min({Font.Name.size(), MaxNameBytes, Room});
  int Last = 255;
  while (HeaderBytes + N + StreamBytesThrough(Last, W, H) > LoadedBytes) --Last;

  TFntFile File;
  std::vector<std::uint8_t>& Out = File.Bytes;
  Out.assign(Signature, Signature + 6);
  Out.push_back(std::uint8_t(N));
  Out.insert(Out.end(), Font.Name.begin(), Font.Name.begin() + std::ptrdiff_t(N));
  Out.push_back(std::uint8_t(H));
  Out.push_back(std::uint8_t(W));
  Out.push_back(0);
  const std::size_t Stream = Out.size();
  Out.resize(Stream + StreamBytesThrough(Last, W, H));
  for (int Code = 0; Code < 256; ++Code) {
    if (!Font.Present[Code]) continue;
    if (Code > Last) {
      File.Dropped.push_back(Code);
      continue;
    }
    for (int Row = 0; Row < H; ++Row)
      for (int Col = 0; Col < W; ++Col) {
        if (!Font.Ink(Code, Row, Col)) continue;
        const std::size_t Bit = std::size_t(Code) * W * H + std::size_t(Row) * W + Col;
        Out[Stream + Bit / 8] |= std::uint8_t(1u << Bit % 8);
      }
  }
  return File;
}

}  // namespace fontconv
