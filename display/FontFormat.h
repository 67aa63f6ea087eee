// The LCD font file, as the text renderer reads it and bdf2fnt writes it: bytes 0-5 a
// signature, byte 6 the name's length N, N bytes of name, then H (rows), W (columns), one
// spare byte and the glyphs of codes 0, 1, 2, ... each W x H bits, row by row, least
// significant bit first, no padding between rows or glyphs. Standard library only.
#pragma once

#include <cstddef>

inline constexpr const char* FontFileName = "oscfnt10.fnt";  // read from the current directory
inline constexpr std::size_t FontBlockSize = 2038;           // the loader reads at most this much
inline constexpr std::size_t FontDataSize = 8192;            // the buffer it reads into

// The header: the name's length N at byte 6; H, W and the spare byte follow the name.
inline constexpr std::size_t FontSignatureBytes = 6;
inline constexpr std::size_t FontNameLengthAt = 6;
inline constexpr std::size_t FontHeaderBytes = 10;  // signature, N, H, W and the spare byte
// Our converter's signature in bytes 0-5; the loader itself reads any.
inline constexpr char FontSignature[FontSignatureBytes + 1] = "QVFNT1";

// The scope's symbols, drawn like any other code: the trigger mark and the channel marks.
inline constexpr unsigned char TriggerSymbol = 0xB0;
inline constexpr unsigned char Channel2Symbol = 0xB2;
inline constexpr unsigned char Channel1Symbol = 0xB4;
inline constexpr int SymbolCodes[] = {TriggerSymbol, Channel2Symbol, Channel1Symbol};
