// One case of the BDF fuzzer: arbitrary bytes as the text of a BDF file, run through the font
// converter. The fuzz target and the replay test share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The name the converter is given for the text; its messages begin with it.
inline constexpr const char* BdfCaseName = "case.bdf";

// Converts the bytes and checks that
//  - the converter either refuses them with "case.bdf:LINE: reason", LINE a line of the text,
//    or gives a font: a cell of 1 to 255 columns and 1 to 9 rows, every code the LCD needs,
//    notes that name the file;
//  - the font file has the signature, the name's length, H and W where the loader reads them,
//    at most the loader's 2038 bytes, every needed glyph within them, and every glyph kept
//    bit for bit as the font gives it;
//  - nothing else is thrown.
// Memory faults and overflows are the sanitizers' to catch. Returns what went wrong, or "".
std::string RunBdfCase(const std::uint8_t* Data, std::size_t Size);
