// Golden pictures: a picture compared pixel by pixel with one kept in a file, for tests that
// hold a screen still.
#pragma once

#include <QImage>
#include <string>

// Exit statuses of a comparison.
inline constexpr int ExitIdentical = 0;
inline constexpr int ExitDiffers = 1;
inline constexpr int ExitNotCompared = 3;  // GOLDEN unreadable or of another size, or DIFF unwritable

// Compares Picture with the picture in the file Golden and prints the verdict on standard output:
// "identical", or e.g. "17 pixels differ; the first at (12, 40): #000000 here, #c1e741 in GOLDEN".
// With DiffPath set, also writes a PNG there, complete or not at all, of Picture's size: the
// differing pixels red, the others Picture's own, faded. Returns one of the statuses above; a
// failure is named on standard error after "Tool: ".
int ComparePicture(const QImage& Picture, const std::string& Golden, const std::string& DiffPath,
                   const char* Tool);

// The diff picture: differing pixels red, the others faded toward white.
QImage DiffPicture(const QImage& Picture, const QImage& Golden);
