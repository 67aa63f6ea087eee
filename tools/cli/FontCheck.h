// How the headless tools speak of the font file: a font that cannot be read is named with
// the program's message ("oscfnt10.fnt: File not found."), and a file without the signature
// that bdf2fnt writes is named with a warning, since its glyphs are likely not ours.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "display/Unit2.h"
#include "io/SysUtils.h"

// "FILE: File not found." on standard error.
inline void ReportUnreadableFont(const std::string& Font, const EInOutError& Error) {
  std::fprintf(stderr, "%s: %s.\n", Font.c_str(), Error.what());
}

// A warning on standard error if the font just read does not begin with the signature.
inline void WarnIfNotOurFont(const std::string& Font) {
  if (std::memcmp(FontData, FontSignature, FontSignatureBytes) == 0) return;
  std::fprintf(stderr,
               "%s: warning: not a font file made by bdf2fnt (it lacks the signature %s); the screen "
               "may show no text\n",
               Font.c_str(), FontSignature);
}
