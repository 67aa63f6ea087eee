// bdf2fnt: writes the LCD's font file from a BDF bitmap font.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <optional>
#include <vector>

#include "io/OutputFile.h"
#include "io/SysUtils.h"
#include "tools/commandline/HelpAndVersion.h"
#include "tools/commandline/OptionReader.h"
#include "tools/commandline/OutputsNotInputs.h"
#include "tools/fontconv/FontConverter.h"

namespace {

constexpr const char* Tool = "bdf2fnt";

// The cell limits and exit statuses are written out by hand here, so a change to MaxRows, to the
// handling of the symbols or to the Exit constants has to be repeated in this text.
constexpr const char* Help = R"(Usage: bdf2fnt [OPTION]... INPUT.bdf OUTPUT.fnt
Converts a BDF bitmap font into the LCD's font file (oscfnt10.fnt).

The font must have glyphs for 0x21-0x7E, a cell of at most 9 rows and 1-255 columns,
and its glyphs up to 0xB4 must lie within the first 2038 bytes of the file. The scope's
symbols at 0xB0 (trigger), 0xB2 and 0xB4 (channel marks) are the LCD font's own, drawn
into the font's cell, since in Latin-1 and Unicode fonts those codes hold degree,
superscript two and acute: the font needs no glyphs there. Where a symbol does not fit
the cell (the trigger is 7 x 7 pixels, the channel marks 5 x 7), the font's own glyph
at its code stays, and without one the font is refused with that reason. Glyphs of higher codes that would lie past the first 2038
bytes, glyphs without an encoding (ENCODING -1) and glyphs of codes above 255 are left
out; one note on standard error says how many and names the first.
"-" as INPUT.bdf is standard input, as OUTPUT.fnt standard output (not a terminal).
OUTPUT.fnt is replaced only by a complete font file.

  --font-symbols      keep the font's own glyphs at 0xB0, 0xB2 and 0xB4 (then it must
                      have them)
  -h, --help          show this help and exit
  -V, --version       show the version and exit

Exit status:
  0  the font file was written
  1  the font file could not be written: the reason went to standard error, and
     OUTPUT.fnt was left as it was
  2  the command line was wrong; nothing was written
  3  the BDF font could not be read or was refused (FILE:LINE: reason); nothing was
     written
)";

// Converts Input into Output; the exit status.
int Convert(const std::string& Input, const std::string& Output, fontconv::TSymbols Symbols) {
  // What cannot be read at all is named so, not taken for a font that is no BDF font. The file
  // is opened by its UTF-8 name on every system.
  const bool Stdin = Input == "-";
  const int Descriptor = Stdin ? STDIN_FILENO : OpenInput(Input);
  struct stat Info {};
  const int Error = InputError(Stdin, Descriptor, Info);
  if (Error) {
    // The descriptor may be open and the input still refused, in which case nothing owns it yet
    // and it has to be closed here; standard input was not opened here and is left alone.
    if (!Stdin && Descriptor >= 0) ::close(Descriptor);
    std::fprintf(stderr, "%s: cannot read %s: %s\n", Tool, Stdin ? "standard input" : Input.c_str(),
                 SystemErrorText(Error).c_str());
    return ExitBadInput;
  }
  // The stream over the file closes it when done.
  std::optional<__gnu_cxx::stdio_filebuf<char>> FileBuffer;
  // From here on the buffer owns the descriptor and closes it when the function is left, by return
  // or by exception, so no path below calls close. For standard input the optional stays empty.
  if (!Stdin) FileBuffer.emplace(Descriptor, std::ios::in | std::ios::binary);
  std::istream File(Stdin ? std::cin.rdbuf() : &*FileBuffer);
  fontconv::TFntFile Font;
  // Only a refused font is turned into a status here; other exceptions pass on to the caller. Font
  // is declared outside the block because the note and the output need it afterwards.
  try {
    const fontconv::TCellFont Cells = fontconv::ReadBdf(File, Input, Symbols);
    for (const std::string& Note : Cells.Notes) std::fprintf(stderr, "%s\n", Note.c_str());
    Font = fontconv::WriteFnt(Cells);
  } catch (const fontconv::TFontError& Error) {
    std::fprintf(stderr, "%s\n", Error.what());
    return ExitBadInput;
  }
  if (const std::string Note = fontconv::DroppedNote(Font, Input); !Note.empty())
    std::fprintf(stderr, "%s\n", Note.c_str());
  // The output is touched only now, when the whole font lies in memory, so a refused font returns
  // above without having opened it.
  TOutputFile Out(Output);
  // A failed Open skips the Write, but CommitOrSay still runs and its result alone decides the
  // exit status.
  if (Out.Open()) Out.Write(Font.Bytes.data(), Font.Bytes.size());
  return Out.CommitOrSay(Tool) ? ExitOk : ExitFailed;
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    std::vector<std::string> Files;
    // The tool asks for the LCD font's symbols unless told otherwise, while ReadBdf called without
    // the argument keeps the font's own.
    fontconv::TSymbols Symbols = fontconv::TSymbols::Ours;
    TOptionReader Args(Argc, Argv);
    while (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      if (Args.Flag("--font-symbols")) {
        Symbols = fontconv::TSymbols::Font;
        continue;
      }
      if (Args.IsOption()) Args.Reject();
      Files.emplace_back(Args.Current());
    }
    // Names are counted after the loop, which takes options and names in any order.
    if (Files.size() != 2) throw EUsage("needs INPUT.bdf and OUTPUT.fnt");
    // This check and the next come before Convert, so that a wrong command line is refused before
    // the font is read.
    RefuseOverwritingInputs(Files[1], {Files[0]});
    if (Files[1] == "-" && ::isatty(STDOUT_FILENO))
      throw EUsage("standard output is a terminal; name a file or redirect the output");
    return Convert(Files[0], Files[1], Symbols);
  });
}
