// bdf2fnt: writes the LCD's font file from a BDF bitmap font.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/FontConverter.h"

namespace {

const char Usage[] =
    "Usage: bdf2fnt INPUT.bdf OUTPUT.fnt\n"
    "Converts a BDF bitmap font into the LCD's font file (oscfnt10.fnt).\n"
    "The font must have glyphs for 0x21-0x7E, 0xB0, 0xB2 and 0xB4, a cell of at most 9 rows\n"
    "and 1-255 columns, and its glyphs up to 0xB4 must lie within the first 2038 bytes of\n"
    "the file. Glyphs of higher codes that would lie past them are left out, with a note.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(Usage, stdout);
    return 0;
  }
  // Asking for help prints the same text to standard output with status 0; a wrong count of
  // arguments sends it to standard error with status 2.
  if (argc != 3) {
    std::fputs(Usage, stderr);
    return 2;
  }
  const std::string Input = argv[1], Output = argv[2];
  std::ifstream In(Input);
  if (!In) {
    std::cerr << Input << ": cannot open: " << std::strerror(errno) << '\n';
    return 1;
  }
  fontconv::TFntFile File;
  try {
    // The whole conversion is done in memory before the output is opened, so a bad font leaves an
    // existing output file untouched.
    File = fontconv::WriteFnt(fontconv::ReadBdf(In, Input));
  } catch (const fontconv::TFontError& Error) {
    std::cerr << Error.what() << '\n';
    return 1;
  }
  // A dropped glyph is only a note; the file is still written and the status stays 0.
  for (const int Code : File.Dropped)
    std::fprintf(stderr, "%s: note: glyph 0x%02X lies past byte %zu and is left out\n",
                 Input.c_str(), Code, fontconv::LoadedBytes);
  std::ofstream Out(Output, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(File.Bytes.data()), std::streamsize(File.Bytes.size()));
  // Closed before the test, since buffered bytes may fail only when flushed. A failed open ends
  // there too.
  Out.close();
  if (!Out) {
    std::cerr << Output << ": cannot write: " << std::strerror(errno) << '\n';
    // Removes a partly written font, so that none is taken for a whole one.
    std::remove(Output.c_str());
    return 1;
  }
  return 0;
}
