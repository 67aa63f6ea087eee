// How the headless tools speak of the font file: a font that cannot be read is named with
// the program's message ("oscfnt10.fnt: File not found."; "oscfnt10.fnt: is a directory
// (I/O error 21)." where the message is a number), and a file without the signature that
// bdf2fnt writes is named with a warning, since its glyphs are likely not ours.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "display/Unit2.h"
#include "io/SysUtils.h"

// "FILE: File not found." on standard error: the program's own message, or where that is
// only a number ("I/O error 21"), the reason in words before it: "FILE: is a directory
// (I/O error 21)."
inline void ReportUnreadableFont(const std::string& Font, const EInOutError& Error) {
  const std::string Message = Error.what();
  if (Message != "I/O error " + std::to_string(Error.ErrorCode)) {
    std::fprintf(stderr, "%s: %s.\n", Font.c_str(), Message.c_str());
    return;
  }
  std::string Words = std::strerror(Error.ErrorCode);
  if (!Words.empty() && Words[0] >= 'A' && Words[0] <= 'Z' && (Words.size() < 2 || Words[1] < 'A' || Words[1] > 'Z'))
    Words[0] = char(Words[0] - 'A' + 'a');
  std::fprintf(stderr, "%s: %s (%s).\n", Font.c_str(), Words.c_str(), Message.c_str());
}

// A warning on standard error if the font just read does not begin with the signature.
inline void WarnIfNotOurFont(const std::string& Font) {
  if (std::memcmp(FontData, FontSignature, FontSignatureBytes) == 0) return;
  std::fprintf(stderr,
               "%s: warning: not a font file made by bdf2fnt (it lacks the signature %s); the screen "
               "may show no text\n",
               Font.c_str(), FontSignature);
}
