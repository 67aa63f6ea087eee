/*
 * Compares two pictures pixel by pixel and reports through a verdict on standard output, reasons
 * for failure on standard error and an exit status. ComparePicture loads the golden file, refuses
 * another size, brings both pictures to RGB32 and scans them. With a diff path, DiffPicture builds
 * the marked copy and WriteDiff saves it before the verdict is printed, so a failed save ends the
 * call without one.
 */
#include "tools/cli/Compare.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <cstdio>

namespace {

constexpr QRgb DiffMark = qRgb(255, 0, 0);

// A pixel of the picture in the diff: a quarter of its colour over white, so that the red
// marks stand out and the screen stays recognisable.
QRgb Faded(QRgb Pixel) {
  // A quarter of a channel is at most 63, so results run from 191 (black) to 254 (white); no
  // matching pixel can look like DiffMark, whose green and blue are 0.
  return qRgb(191 + qRed(Pixel) / 4, 191 + qGreen(Pixel) / 4, 191 + qBlue(Pixel) / 4);
}

std::string Hex(QRgb Pixel) {
  // Room for "#", six hex digits and the terminating zero.
  char Text[8];
  std::snprintf(Text, sizeof Text, "#%02x%02x%02x", qRed(Pixel), qGreen(Pixel), qBlue(Pixel));
  return Text;
}

bool WriteDiff(const QImage& Diff, const std::string& Path, const char* Tool) {
  QSaveFile File(QFile::decodeName(Path.c_str()));
  QImageWriter Writer(&File, "png");
  // QSaveFile replaces the target only on commit, so a failure at any of these steps leaves an
  // existing file as it was.
  if (!File.open(QIODevice::WriteOnly) || !Writer.write(Diff) || !File.commit()) {
    const QString Why = File.error() != QFileDevice::NoError ? File.errorString() : Writer.errorString();
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, Path.c_str(), qPrintable(Why));
    return false;
  }
  return true;
}

}  // namespace

// Golden must be at least as wide and tall as Picture: the loops follow Picture's size and index
// both without a check. ComparePicture compares the sizes first.
QImage DiffPicture(const QImage& Picture, const QImage& Golden) {
  const QImage Ours = Picture.convertToFormat(QImage::Format_RGB32);
  const QImage Theirs = Golden.convertToFormat(QImage::Format_RGB32);
  QImage Diff(Ours.size(), QImage::Format_RGB32);
  for (int Y = 0; Y < Ours.height(); ++Y) {
    const auto* A = reinterpret_cast<const QRgb*>(Ours.constScanLine(Y));
    const auto* B = reinterpret_cast<const QRgb*>(Theirs.constScanLine(Y));
    auto* Out = reinterpret_cast<QRgb*>(Diff.scanLine(Y));
    for (int X = 0; X < Ours.width(); ++X) Out[X] = A[X] == B[X] ? Faded(A[X]) : DiffMark;
  }
  return Diff;
}

int ComparePicture(const QImage& Picture, const std::string& Golden, const std::string& DiffPath,
                   const char* Tool) {
  QImageReader Reader(QFile::decodeName(Golden.c_str()));
  QImage Theirs;
  if (!Reader.read(&Theirs)) {
    std::fprintf(stderr, "%s: cannot read the golden picture %s: %s\n", Tool, Golden.c_str(),
                 qPrintable(Reader.errorString()));
    return ExitNotCompared;
  }
  if (Theirs.size() != Picture.size()) {
    std::fprintf(stderr, "%s: the golden picture %s is %d x %d pixels, the picture %d x %d\n", Tool,
                 Golden.c_str(), Theirs.width(), Theirs.height(), Picture.width(), Picture.height());
    return ExitNotCompared;
  }
  Theirs = Theirs.convertToFormat(QImage::Format_RGB32);
  const QImage Ours = Picture.convertToFormat(QImage::Format_RGB32);
  long long Differing = 0;
  int FirstX = -1, FirstY = -1;
  for (int Y = 0; Y < Ours.height(); ++Y) {
    const auto* A = reinterpret_cast<const QRgb*>(Ours.constScanLine(Y));
    const auto* B = reinterpret_cast<const QRgb*>(Theirs.constScanLine(Y));
    for (int X = 0; X < Ours.width(); ++X) {
      if (A[X] == B[X]) continue;
      // Only the first difference in row order is kept; the -1 values remain only when nothing
      // differs, and that case returns before they are used.
      if (Differing++ == 0) FirstX = X, FirstY = Y;
    }
  }
  if (!DiffPath.empty() && !WriteDiff(DiffPicture(Ours, Theirs), DiffPath, Tool)) return ExitNotCompared;
  if (Differing == 0) {
    std::puts("identical");
    return ExitIdentical;
  }
  std::printf("%lld pixel%s differ%s; the first at (%d, %d): %s here, %s in %s\n", Differing,
              Differing == 1 ? "" : "s", Differing == 1 ? "s" : "", FirstX, FirstY,
              Hex(Ours.pixel(FirstX, FirstY)).c_str(), Hex(Theirs.pixel(FirstX, FirstY)).c_str(), Golden.c_str());
  return ExitDiffers;
}
