/*
 * Runs arbitrary text through the font converter and checks both outcomes: a refusal has to name a
 * line of the text, and an accepted font has to be complete and survive conversion. RunBdfCase
 * reads the text into a font, checks that font, then writes the font file and compares its bits
 * with the font. Each check returns the first fault it meets.
 */
#include "tests/fuzz/BdfCase.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <sstream>

#include "tools/fontconv/FontConverter.h"

namespace {

using namespace fontconv;

// The line number of a refusal, or 0 if the message does not read "case.bdf:LINE: reason".
long RefusedLine(const std::string& Message) {
  const std::string Prefix = std::string(BdfCaseName) + ":";
  if (!Message.starts_with(Prefix)) return 0;
  std::size_t At = Prefix.size();
  long Line = 0;
  // Stopping once Line reaches 100000000 keeps it at 999999999 or less, which fits a 32-bit long.
  // A longer number leaves a digit where ": " has to follow, so the result is 0.
  while (At < Message.size() && Message[At] >= '0' && Message[At] <= '9' && Line < 100000000)
    Line = Line * 10 + (Message[At++] - '0');
  return Message.compare(At, 2, ": ") == 0 && At + 2 < Message.size() ? Line : 0;
}

std::string CheckFont(const TCellFont& Font) {
  if (Font.Width < 1 || Font.Width > 255 || Font.Height < 1 || Font.Height > MaxRows)
    return "a cell of " + std::to_string(Font.Width) + " x " + std::to_string(Font.Height);
  for (int Code = 0; Code < 256; ++Code) {
    if (IsNeededCode(Code) && !Font.Present[Code]) return "needed code " + std::to_string(Code) + " missing";
    if (Font.Present[Code] && Font.Pixels[Code].size() != std::size_t(Font.Width) * Font.Height)
      return "glyph " + std::to_string(Code) + " is not a whole cell";
  }
  for (const std::string& Note : Font.Notes)
    if (!Note.starts_with(std::string(BdfCaseName) + ": note: ")) return "a note that does not name the file: " + Note;
  return "";
}

std::string CheckFile(const TCellFont& Font, const TFntFile& File) {
  const std::vector<std::uint8_t>& B = File.Bytes;
  if (B.size() < HeaderBytes || B.size() > LoadedBytes) return "a file of " + std::to_string(B.size()) + " bytes";
  if (std::memcmp(B.data(), Signature, 6) != 0) return "no signature";
  const std::size_t N = B[6];
  if (N > MaxNameBytes || HeaderBytes + N > B.size()) return "name length " + std::to_string(N);
  if (B[7 + N] != Font.Height || B[8 + N] != Font.Width) return "H or W misplaced";
  const std::size_t Stream = HeaderBytes + N, W = std::size_t(Font.Width), H = std::size_t(Font.Height);
  if (Stream + ((HighestNeededCode + 1) * W * H + 7) / 8 > B.size()) return "a needed glyph lies past the file";
  for (int Code = 0; Code < 256; ++Code) {
    const bool Dropped = std::count(File.Dropped.begin(), File.Dropped.end(), Code) > 0;
    // Only a glyph the font has, with a code above HighestNeededCode, may be dropped.
    if (Dropped && (!Font.Present[Code] || Code <= HighestNeededCode))
      return "glyph " + std::to_string(Code) + " dropped wrongly";
    if (Dropped) continue;
    // Glyphs follow each other without padding: in a cell of 5 x 7, code 2 starts at bit 70, which
    // is bit 6 of byte 8, counted from the least significant.
    for (std::size_t Bit = Code * W * H; Bit < (Code + 1) * W * H; ++Bit) {
      const std::size_t At = Stream + Bit / 8;
      // Bits past the end count as blank, so a kept glyph may run past the file only with blank
      // pixels.
      const bool Set = At < B.size() && (B[At] >> Bit % 8 & 1);
      const std::size_t Pixel = Bit - Code * W * H;
      if (Set != Font.Ink(Code, int(Pixel / W), int(Pixel % W)))
        return "glyph " + std::to_string(Code) + " bit " + std::to_string(Pixel) + " differs";
    }
  }
  return "";
}

}  // namespace

std::string RunBdfCase(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  // The text after the last newline is a line too, so an empty text has 1 line.
  const long Lines = long(std::count(Text.begin(), Text.end(), '\n')) + 1;
  try {
    std::istringstream In(Text);
    const TCellFont Font = ReadBdf(In, BdfCaseName, TSymbols::Ours);  // as bdf2fnt reads it
    // CheckFont comes first because CheckFile relies on a positive cell size.
    if (std::string Fault = CheckFont(Font); !Fault.empty()) return Fault;
    return CheckFile(Font, WriteFnt(Font));
  } catch (const TFontError& Error) {
    const long Line = RefusedLine(Error.what());
    if (Line < 1 || Line > Lines) return std::string("a refusal without a line of the text: ") + Error.what();
    return "";
  } catch (const std::exception& Error) {
    return std::string("unexpected exception: ") + Error.what();
  }
}
