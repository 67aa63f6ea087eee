// Golden pictures: a picture compared pixel by pixel with one kept in a PNG file, for tests
// that hold a screen still. No Qt, no printing: the caller says and writes what it needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The outcome of a comparison with a golden picture.
struct TGoldenVerdict {
  static constexpr int Identical = 0;
  static constexpr int Differ = 1;
  static constexpr int Unusable = 3;  // the golden cannot be read or is of another size

  int Status = Unusable;
  long long Differing = 0;             // pixels that differ
  int FirstX = -1, FirstY = -1;        // the first of them, row by row
  std::uint32_t Ours = 0, Theirs = 0;  // its colours, 0xAARRGGBB, the golden's with its alpha
  // When Unusable: "cannot read the golden picture PATH: REASON" or
  // "the golden picture PATH is W x H pixels, the picture w x h".
  std::string Reason;
  std::vector<std::uint32_t> Golden;  // the golden's pixels, when it was read
  // When Differ and a diff picture was asked for but could not be written: "the diff picture
  // was not written: cannot write PATH: REASON". Empty otherwise.
  std::string DiffNotWritten;
};

// Compares the Width x Height picture Pixels (0xAARRGGBB row by row, alpha ignored: always
// opaque) with the PNG file Golden. A pixel differs when its red, green or blue differs or
// the golden's pixel is not fully opaque. A golden of another size is refused unread.
TGoldenVerdict CompareWithGolden(const std::uint32_t* Pixels, int Width, int Height, const std::string& Golden);

// The same, and when DiffPath is not empty and the pictures differ, the diff picture (below)
// written there as a PNG file (io/Png.h); identical pictures write none. A diff picture
// that cannot be written leaves the verdict Differ and says so in DiffNotWritten.
TGoldenVerdict CompareWithGolden(const std::uint32_t* Pixels, int Width, int Height, const std::string& Golden,
                                 const std::string& DiffPath);

// The verdict as the one line a person reads: "identical", or e.g. "17 pixels differ; the
// first at (12, 40): #000000 here, #c1e741 in GOLDEN" (a golden colour not fully opaque has its
// alpha after it: #c1e74100); the Reason when Unusable.
std::string VerdictLine(const TGoldenVerdict& Verdict, const std::string& Golden);

// The diff picture of the same size, opaque: the pixels that differ from the golden's red, the
// others ours faded toward white (a quarter of the colour over white).
std::vector<std::uint32_t> DiffPicture(const std::uint32_t* Pixels, int Width, int Height,
                                       const std::vector<std::uint32_t>& Golden);
