/*
 * Judges a picture against a PNG file and puts the result into words. The shorter
 * CompareWithGolden reads the file, scans it pixel by pixel and keeps the golden's pixels in the
 * verdict; the longer one calls it first and passes those kept pixels to DiffPicture. Both the
 * count and the red marks come from Differs, so they agree on which pixels are wrong. VerdictLine
 * works from the finished verdict alone.
 */
#include "io/Golden.h"

#include <cstdio>

#include "io/Png.h"

namespace {

constexpr std::uint32_t Opaque = 0xFF000000u;  // the alpha byte of a fully opaque pixel
constexpr std::uint32_t ColourBits = 0x00FFFFFFu;
constexpr std::uint32_t DiffMark = Opaque | 0xFF0000u;  // red

// True when the golden's pixel does not show our (opaque) colour.
bool Differs(std::uint32_t Ours, std::uint32_t Theirs) {
  // The XOR leaves a bit wherever the two disagree, and the mask drops alpha. The golden's alpha
  // is tested separately: 0x80123456 differs from 0xFF123456 although the colours match.
  return ((Ours ^ Theirs) & ColourBits) != 0 || (Theirs & Opaque) != Opaque;
}

// A quarter of the pixel's colour over white, so that the red marks stand out and the screen
// stays recognisable.
std::uint32_t Faded(std::uint32_t Pixel) {
  std::uint32_t Out = Opaque;
  // Each channel lands between 191 (from 0) and 191 + 255 / 4 = 254, so it never carries into its
  // neighbour.
  for (int Shift : {16, 8, 0}) Out |= (191 + ((Pixel >> Shift) & 0xFF) / 4) << Shift;
  return Out;
}

// "#rrggbb", with the alpha after it ("#rrggbbaa") when the colour is not fully opaque.
std::string Hex(std::uint32_t Pixel) {
  // Room for "#rrggbbaa" and the terminating null; the alpha is printed over the first null, at
  // index 7.
  char Text[10];
  std::snprintf(Text, sizeof Text, "#%06x", unsigned(Pixel & ColourBits));
  if ((Pixel & Opaque) != Opaque) std::snprintf(Text + 7, sizeof Text - 7, "%02x", unsigned(Pixel >> 24));
  return Text;
}

}  // namespace

TGoldenVerdict CompareWithGolden(const std::uint32_t* Pixels, int Width, int Height, const std::string& Golden) {
  TGoldenVerdict Verdict;
  TPngRead Read = ReadPng(Golden, Width, Height);
  if (Read.Status == TPngRead::Unusable) {
    // Status is still Unusable here, its initial value.
    Verdict.Reason = "cannot read the golden picture " + Golden + ": " + Read.Reason;
    return Verdict;
  }
  if (Read.Status == TPngRead::OtherSize) {
    Verdict.Reason = "the golden picture " + Golden + " is " + std::to_string(Read.Width) + " x " +
                     std::to_string(Read.Height) + " pixels, the picture " + std::to_string(Width) + " x " +
                     std::to_string(Height);
    return Verdict;
  }
  Verdict.Golden = std::move(Read.Pixels);
  for (std::size_t I = 0; I < Verdict.Golden.size(); ++I) {
    if (!Differs(Pixels[I], Verdict.Golden[I])) continue;
    // Every differing pixel is counted, but only the first, which finds the count at 0, goes on to
    // be recorded.
    if (Verdict.Differing++ > 0) continue;
    // With Width 320, index 12812 gives x = 12 and y = 40.
    Verdict.FirstX = int(I % std::size_t(Width));
    Verdict.FirstY = int(I / std::size_t(Width));
    // Alpha is forced on so that Hex prints our colour without an alpha suffix.
    Verdict.Ours = Pixels[I] | Opaque;
    Verdict.Theirs = Verdict.Golden[I];
  }
  Verdict.Status = Verdict.Differing == 0 ? TGoldenVerdict::Identical : TGoldenVerdict::Differ;
  return Verdict;
}

TGoldenVerdict CompareWithGolden(const std::uint32_t* Pixels, int Width, int Height, const std::string& Golden,
                                 const std::string& DiffPath) {
  TGoldenVerdict Verdict = CompareWithGolden(Pixels, Width, Height, Golden);
  if (DiffPath.empty() || Verdict.Status != TGoldenVerdict::Differ) return Verdict;
  const std::vector<std::uint32_t> Diff = DiffPicture(Pixels, Width, Height, Verdict.Golden);
  std::string Why;
  if (!WritePngFile(Diff.data(), Width, Height, Width, DiffPath, Why))
    Verdict.DiffNotWritten = "the diff picture was not written: " + Why;
  return Verdict;
}

std::string VerdictLine(const TGoldenVerdict& Verdict, const std::string& Golden) {
  if (Verdict.Status == TGoldenVerdict::Unusable) return Verdict.Reason;
  if (Verdict.Status == TGoldenVerdict::Identical) return "identical";
  const bool One = Verdict.Differing == 1;
  return std::to_string(Verdict.Differing) + (One ? " pixel differs" : " pixels differ") + "; the first at (" +
         std::to_string(Verdict.FirstX) + ", " + std::to_string(Verdict.FirstY) + "): " + Hex(Verdict.Ours) +
         " here, " + Hex(Verdict.Theirs) + " in " + Golden;
}

std::vector<std::uint32_t> DiffPicture(const std::uint32_t* Pixels, int Width, int Height,
                                       const std::vector<std::uint32_t>& Golden) {
  std::vector<std::uint32_t> Diff(std::size_t(Width) * std::size_t(Height));
  // Both pictures must hold at least Width x Height pixels, as neither is checked here.
  for (std::size_t I = 0; I < Diff.size(); ++I) Diff[I] = Differs(Pixels[I], Golden[I]) ? DiffMark : Faded(Pixels[I]);
  return Diff;
}
