// The font converter: reads a BDF bitmap font and lays it out as the LCD's font file
// (display/FontFormat.h), the fixed-cell glyph bit stream that the text renderer reads.
// Standard library only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/FontFormat.h"

namespace fontconv {

inline constexpr std::size_t LoadedBytes = FontBlockSize;  // the loader reads no more of the file
inline constexpr std::size_t HeaderBytes = FontHeaderBytes;
inline constexpr std::size_t MaxNameBytes = 248;
inline constexpr int MaxRows = 9;  // the caption bands are 9 rows high
inline constexpr int HighestNeededCode = Channel1Symbol;
inline constexpr const char (&Signature)[sizeof FontSignature] = FontSignature;
// Every number in a BDF file lies within this much of 0, encodings aside: ample for any
// bitmap font, and small enough that sums of a few of them cannot overflow an int.
inline constexpr int MaxMagnitude = 32767;

// The codes a font must give: printable ASCII and the scope's three symbols.
bool IsNeededCode(int Code);
// The scope's three symbols (SymbolCodes): in Latin-1 and Unicode fonts these codes hold other
// characters (degree, superscript two, acute).
using ::SymbolCodes;

// Where the scope's three symbols come from: the font's own glyphs of those codes, or the
// LCD font's, drawn into the font's cell.
enum class TSymbols { Font, Ours };

// A font the converter refuses. The message reads "FILE:LINE: reason".
class TFontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A font laid out on the LCD's cell: every glyph Width x Height pixels, row 0 at the top of
// the font's ascent, column 0 at the left edge of its bounding box.
struct TCellFont {
  std::string Name;
  int Width = 0;
  int Height = 0;
  std::array<bool, 256> Present{};
  std::array<std::vector<bool>, 256> Pixels;  // Width * Height each, row by row; empty: none
  // "FILE: note: ..." lines for a person: the glyphs left out because the LCD has no code for
  // them, summed up in one line, and the symbols taken from the LCD font.
  std::vector<std::string> Notes;

  bool Ink(int Code, int Row, int Col) const { return Present[Code] && Pixels[Code][std::size_t(Row) * Width + Col]; }
};

// Reads and checks a BDF font. Throws TFontError for a malformed file, for a number out of
// range, for a cell the LCD cannot hold within its budget, and for a font that lacks a needed
// code. Glyphs without an encoding or with one above 255 are left out with a note. With
// Symbols Ours, the scope's symbols are the LCD font's, placed on the font's baseline (or as
// near it as the cell allows), and a note says so when they differ from the font's own; one
// that does not fit the cell leaves the font's own glyph, with a note.
TCellFont ReadBdf(std::istream& In, const std::string& FileName, TSymbols Symbols = TSymbols::Font);

// The font file's bytes, and the codes whose glyphs had to be left out because they would
// lie past the bytes the loader reads.
struct TFntFile {
  std::vector<std::uint8_t> Bytes;
  std::vector<int> Dropped;
};
TFntFile WriteFnt(const TCellFont& Font);
// One line on the glyphs WriteFnt left out, or "" when none were.
std::string DroppedNote(const TFntFile& File, const std::string& FileName);

}  // namespace fontconv
