// One case of the font fuzzer: the bytes of a font file and one PutText call, run on the
// program's own loader, text renderer, pixel writer and controller with a headless glass.
// The fuzz target, the seed tool and the replay test share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A case's bytes:
//   byte 0       options: bit 0 set = measure only
//   bytes 1-2    X, least significant byte first
//   bytes 3-4    Y
//   byte 5       Layer (any value: 3 and above lie outside display memory or wrap into it)
//   byte 6       Value (any value: above 1 the pixel writer ignores the call)
//   bytes 7-8    F, the length of the font file that follows
//   F bytes      the font file, as long as it goes (fewer if the case ends first)
//   the rest     the text, cut after MaxTextBytes
// Header bytes missing at the end of a short case read as 0.
inline constexpr std::size_t CaseHeaderBytes = 9;
// The renderer walks W x H bits for each character, at most 65025 of them: texts a little
// past the 255 characters of a short string reach every path; longer ones add nothing new
// but make single cases take seconds.
inline constexpr std::size_t MaxTextBytes = 300;

struct TFontCase {
  bool MeasureOnly = false;
  std::uint16_t X = 0, Y = 0;
  std::uint8_t Layer = 0, Value = 1;
  std::vector<std::uint8_t> Font;
  std::string Text;
};

TFontCase ParseFontCase(const std::uint8_t* Data, std::size_t Size);
std::vector<std::uint8_t> EncodeFontCase(const TFontCase& Case);

// Runs a case from the program's start state: FontData all zero, the font file written to a
// scratch directory and read by InitScreenData, the pixel writer just reset. It measures the
// text, then draws or measures it as the case says, and checks that
//  - FontData holds the file's first 2038 bytes and zeros after them;
//  - measuring sends nothing and changes no frame-buffer byte;
//  - both calls give the same width;
//  - a value above 1 sends nothing;
//  - every display-memory byte shows on the glass as the frame buffer holds it, except the
//    byte the pixel writer holds back.
// Memory faults are the sanitizers' to catch. Returns what went wrong, or "" for a pass.
// Tamper, if given, runs between the drawing and the checks (to show that they can fail).
std::string RunFontCase(const TFontCase& Case, const std::function<void()>& Tamper = {});
