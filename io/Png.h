// PNG pictures in and out of memory as 0xAARRGGBB words, through libpng. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes the Width x Height picture whose pixel (X, Y) is Pixels[Y * Stride + X] (Stride in
// words) as the bytes of a PNG file: 8-bit RGB, the alpha byte ignored, a pHYs chunk of 3937
// dots per metre (100 dpi) and libpng's default filters and compression. These are the bytes
// QImageWriter writes for a Format_RGB32 QImage in a program without a screen (no
// QGuiApplication), as the headless tools are. Returns them, or nothing with Reason set.
std::string EncodePng(const std::uint32_t* Pixels, int Width, int Height, int Stride, std::string& Reason);

// Writes that picture as a PNG file to Path ("-": standard output), completely or not at all,
// through the one file writer (io/OutputFile.h). False, with Reason a whole sentence
// ("cannot write PATH: No space left on device (ENOSPC)"), when it cannot.
bool WritePngFile(const std::uint32_t* Pixels, int Width, int Height, int Stride, const std::string& Path,
                  std::string& Reason);

// A picture read from a PNG file.
struct TPngRead {
  enum TStatus {
    Read,       // Pixels holds the picture
    Unusable,   // the file cannot be opened, is no PNG, or its data are bad
    OtherSize,  // Width and Height are the file's, not those asked for; nothing was decoded
  };
  TStatus Status = Unusable;
  std::string Reason;         // unless Read: why, e.g. "File not found", "8000 x 8000 pixels, not 320 x 240"
  int Width = 0, Height = 0;  // from the header, once it has been read
  // Row by row, 0xAARRGGBB with the file's alpha (palettes, grey, 16 bits and tRNS expanded;
  // no gamma applied).
  std::vector<std::uint32_t> Pixels;
};

// Reads the PNG file Path (its bytes as given, any encoding) of Width x Height pixels. The
// header is read and checked first: a picture of another size is refused before any of its
// pixels are decoded or allocated. Reasons: EInOutError's message when the file cannot be
// opened ("File not found"), "Is a directory", "not a PNG picture", "the file is cut short",
// or libpng's own reason for bad data.
TPngRead ReadPng(const std::string& Path, int Width, int Height);
