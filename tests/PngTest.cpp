// PNG files through libpng: the encoder against Qt's writer byte for byte, the reader on good
// and bad files, and golden pictures compared, their verdicts and diff pictures.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "io/Golden.h"
#include "io/Png.h"
#include "tests/support/Scratch.h"

namespace fs = std::filesystem;

namespace {

using TWords = std::vector<std::uint32_t>;

// The glass's colours: background, black and grey pixels.
constexpr std::uint32_t Glass = 0xFFC1E741u, Black = 0xFF000000u, Grey = 0xFF646464u;

TWords RandomWords(std::size_t Count, std::uint32_t Seed) {
  std::mt19937 Random(Seed);
  TWords Out(Count);
  for (auto& Pixel : Out) Pixel = Random();
  return Out;
}

TWords Opaque(TWords Pixels) {
  for (auto& Pixel : Pixels) Pixel |= 0xFF000000u;
  return Pixels;
}

// A 320 x 240 screen: the glass with black blocks of text and a few grey pixels.
TWords Screen() {
  TWords Out(320 * 240, Glass);
  std::mt19937 Random(7);
  for (int Y = 0; Y < 240; ++Y)
    for (int X = 0; X < 320; ++X) {
      if (Y % 12 < 9 && X % 8 < 6 && (X / 8 + Y / 12) % 3 != 0 && Random() % 2) Out[Y * 320 + X] = Black;
      if (Random() % 500 == 0) Out[Y * 320 + X] = Grey;
    }
  return Out;
}

std::string Encoded(const TWords& Pixels, int Width, int Height) {
  std::string Reason;
  std::string Png = EncodePng(Pixels.data(), Width, Height, Width, Reason);
  EXPECT_FALSE(Png.empty()) << Reason;
  return Png;
}

// What quorvane-snap has written: a Format_RGB32 QImage through QImageWriter, with no
// QGuiApplication, as in the tool.
std::string WrittenByQt(const TWords& Pixels, int Width, int Height) {
  QImage Picture(Width, Height, QImage::Format_RGB32);
  for (int Y = 0; Y < Height; ++Y)
    for (int X = 0; X < Width; ++X) Picture.setPixel(X, Y, Pixels[std::size_t(Y) * Width + X]);
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(QImageWriter(&Buffer, "png").write(Picture));
  return Png.toStdString();
}

// A PNG of another kind than ours, written by libpng from Pixels in Format (Colormap: the
// palette for a colour-mapped format).
std::string LibpngFile(png_uint_32 Format, int Width, int Height, const void* Pixels, const void* Colormap = nullptr,
                       int Colors = 0) {
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  Image.width = png_uint_32(Width);
  Image.height = png_uint_32(Height);
  Image.format = Format;
  Image.colormap_entries = png_uint_32(Colors);
  png_alloc_size_t Size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(Image, Size, 0, Pixels, 0, Colormap)) << Image.message;
  std::string Out(Size, '\0');
  EXPECT_TRUE(png_image_write_to_memory(&Image, Out.data(), &Size, 0, Pixels, 0, Colormap)) << Image.message;
  Out.resize(Size);
  return Out;
}

// The encoded picture with its header claiming Width x Height pixels.
std::string WithHeaderSize(std::string Png, std::uint32_t Width, std::uint32_t Height) {
  for (int I = 0; I < 4; ++I) {
    Png[16 + I] = char(Width >> (24 - 8 * I));
    Png[20 + I] = char(Height >> (24 - 8 * I));
  }
  const auto Crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Png.data() + 12), 17));
  for (int I = 0; I < 4; ++I) Png[29 + I] = char(Crc >> (24 - 8 * I));
  return Png;
}

class PngTest : public ::testing::Test {
 protected:
  TScratchFolder Scratch{"png"};
  fs::path Root = Scratch.Path();

  std::string Put(const std::string& Name, const std::string& Bytes) const {
    std::ofstream(Root / Name, std::ios::binary) << Bytes;
    return (Root / Name).string();
  }
};

}  // namespace

// Every pixel comes back from the file, opaque whatever the alpha given; rows are taken Stride
// words apart.
TEST_F(PngTest, RoundTripKeepsEveryPixelAcrossAStride) {
  constexpr int W = 37, H = 11, Stride = 40;
  const TWords Buffer = RandomWords(Stride * H, 1);
  std::string Reason;
  const std::string Png = EncodePng(Buffer.data(), W, H, Stride, Reason);
  ASSERT_FALSE(Png.empty()) << Reason;

  const TPngRead Read = ReadPng(Put("round.png", Png), W, H);
  ASSERT_EQ(Read.Status, TPngRead::Read) << Read.Reason;
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X)
      ASSERT_EQ(Read.Pixels[Y * W + X], Buffer[Y * Stride + X] | 0xFF000000u) << X << ", " << Y;

  EXPECT_TRUE(EncodePng(Buffer.data(), 0, H, Stride, Reason).empty());
  EXPECT_EQ(Reason, "the picture has no pixels");
  EXPECT_TRUE(EncodePng(Buffer.data(), 2'000'000, 1, Stride, Reason).empty());  // past libpng's limit
  EXPECT_EQ(Reason, "Invalid IHDR data");
}

// The bytes quorvane-snap has always written, for pictures of several sizes and contents.
TEST(PngBytesTest, SameAsQImageWriter) {
  struct TCase {
    int Width, Height;
    TWords Pixels;
  };
  const TCase Cases[] = {
      {1, 1, {Glass}},
      {2, 3, RandomWords(6, 2)},
      {123, 45, RandomWords(123 * 45, 3)},
      {320, 240, Screen()},
      {960, 720, RandomWords(960 * 720, 4)},  // more than one IDAT chunk
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Encoded(Case.Pixels, Case.Width, Case.Height), WrittenByQt(Case.Pixels, Case.Width, Case.Height))
        << Case.Width << " x " << Case.Height;
}

// Good files of other kinds come back expanded to 0xAARRGGBB with their alpha; bad ones give a
// short reason, and a file of another size is refused from its header.
TEST_F(PngTest, ReaderCases) {
  const std::string Ours = Encoded(RandomWords(3 * 2, 5), 3, 2);
  std::string Damaged = Ours;
  Damaged[Ours.size() - 14] ^= 0x10;                                                // in the pixel data's checksum
  const std::uint8_t Palette[] = {193, 231, 65, 255, 0, 0, 0, 128, 10, 20, 30, 0};  // RGBA: glass, black, clear
  const std::uint8_t Indices[] = {0, 1, 2, 1, 0, 2};
  const std::uint8_t GreyAlpha[] = {0, 255, 100, 128, 255, 0, 7, 1, 200, 255, 255, 255};
  const std::uint16_t Grey16[] = {0, 65535, 257 * 100, 257 * 100 + 128, 1000, 65000};
  fs::create_directory(Root / "folder");

  struct TCase {
    const char* Name;
    std::string Path;
    TPngRead::TStatus Status;
    std::string Reason;
    TWords Pixels;  // for a picture read
  } Cases[] = {
      {"missing", (Root / "missing.png").string(), TPngRead::Unusable, "File not found", {}},
      {"folder", (Root / "folder").string(), TPngRead::Unusable, "Is a directory", {}},
      {"empty", Put("empty.png", ""), TPngRead::Unusable, "not a PNG picture", {}},
      {"not a PNG", Put("text.png", "GIF89a, not what the name says"), TPngRead::Unusable, "not a PNG picture", {}},
      {"cut short", Put("cut.png", Ours.substr(0, Ours.size() - 20)), TPngRead::Unusable, "the file is cut short", {}},
      {"bad data", Put("bad.png", Damaged), TPngRead::Unusable, "IDAT: CRC error", {}},
      // Cut short as well: decoding would fail with another reason.
      {"other size",
       Put("huge.png", WithHeaderSize(Ours, 8000, 8000).substr(0, Ours.size() - 20)),
       TPngRead::OtherSize,
       "8000 x 8000 pixels, not 3 x 2",
       {}},
      {"name not UTF-8", Put("picture-\xff\xfe.png", Ours), TPngRead::Read, "", Opaque(RandomWords(3 * 2, 5))},
      {"palette with tRNS",
       Put("palette.png", LibpngFile(PNG_FORMAT_RGBA_COLORMAP, 3, 2, Indices, Palette, 3)),
       TPngRead::Read,
       "",
       {Glass, 0x80000000u, 0x000a141eu, 0x80000000u, Glass, 0x000a141eu}},
      {"grey and alpha",
       Put("ga.png", LibpngFile(PNG_FORMAT_GA, 3, 2, GreyAlpha)),
       TPngRead::Read,
       "",
       {0xFF000000u, 0x80646464u, 0x00FFFFFFu, 0x01070707u, 0xFFC8C8C8u, 0xFFFFFFFFu}},
      {"16-bit grey",
       Put("grey16.png", LibpngFile(PNG_FORMAT_LINEAR_Y, 3, 2, Grey16)),
       TPngRead::Read,
       "",
       {0xFF000000u, 0xFFFFFFFFu, 0xFF646464u, 0xFF646464u, 0xFF040404u, 0xFFFDFDFDu}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPngRead Read = ReadPng(Case.Path, 3, 2);
    EXPECT_EQ(Read.Status, Case.Status);
    EXPECT_EQ(Read.Reason, Case.Reason);
    EXPECT_EQ(Read.Pixels, Case.Pixels);
  }
}

class GoldenTest : public PngTest {
 protected:
  static constexpr int W = 4, H = 3;
  TWords Ours = TWords(W * H, Glass);
};

TEST_F(GoldenTest, CountsDifferencesAndNamesTheFirst) {
  const std::string Same = Put("same.png", Encoded(Ours, W, H));
  const TGoldenVerdict Identical = CompareWithGolden(Ours.data(), W, H, Same);
  EXPECT_EQ(Identical.Status, TGoldenVerdict::Identical);
  EXPECT_EQ(VerdictLine(Identical, Same), "identical");

  TWords Theirs = Ours;
  Theirs[1 * W + 2] = Black;
  const std::string One = Put("one.png", Encoded(Theirs, W, H));
  EXPECT_EQ(VerdictLine(CompareWithGolden(Ours.data(), W, H, One), One),
            "1 pixel differs; the first at (2, 1): #c1e741 here, #000000 in " + One);

  Theirs[2 * W + 0] = Grey;
  Theirs[2 * W + 3] = Glass ^ 1;
  const std::string Three = Put("three.png", Encoded(Theirs, W, H));
  const TGoldenVerdict Differ = CompareWithGolden(Ours.data(), W, H, Three);
  EXPECT_EQ(Differ.Status, TGoldenVerdict::Differ);
  EXPECT_EQ(Differ.Differing, 3);
  EXPECT_EQ(VerdictLine(Differ, Three), "3 pixels differ; the first at (2, 1): #c1e741 here, #000000 in " + Three);

  // Red where they differ, ours faded toward white elsewhere.
  TWords Golden = Differ.Golden;
  Ours[0] = Golden[0] = Black;
  Ours[1] = Golden[1] = 0xFFFFFFFFu;
  TWords Want(W * H, 0xFFEFF8CFu);
  Want[0] = 0xFFBFBFBFu;
  Want[1] = 0xFFFEFEFEu;
  Want[1 * W + 2] = Want[2 * W + 0] = Want[2 * W + 3] = 0xFFFF0000u;
  EXPECT_EQ(DiffPicture(Ours.data(), W, H, Golden), Want);
}

// A golden that is see-through where ours is opaque does not show our picture, whatever its
// colour bytes hold.
TEST_F(GoldenTest, TransparentGoldenDiffers) {
  const std::uint8_t Clear[W * H * 4] = {0xC1, 0xE7, 0x41, 0x00};  // the first pixel; the rest clear black
  const std::string Path = Put("clear.png", LibpngFile(PNG_FORMAT_RGBA, W, H, Clear));
  const TGoldenVerdict Verdict = CompareWithGolden(Ours.data(), W, H, Path);
  EXPECT_EQ(Verdict.Status, TGoldenVerdict::Differ);
  EXPECT_EQ(Verdict.Differing, W * H);
  EXPECT_EQ(VerdictLine(Verdict, Path), "12 pixels differ; the first at (0, 0): #c1e741 here, #c1e74100 in " + Path);
  EXPECT_EQ(DiffPicture(Ours.data(), W, H, Verdict.Golden), TWords(W * H, 0xFFFF0000u));
}

TEST_F(GoldenTest, UnusableGoldenIsNamedWithItsReason) {
  const std::string Missing = (Root / "missing.png").string();
  const TGoldenVerdict Unread = CompareWithGolden(Ours.data(), W, H, Missing);
  EXPECT_EQ(Unread.Status, TGoldenVerdict::Unusable);
  EXPECT_EQ(VerdictLine(Unread, Missing), "cannot read the golden picture " + Missing + ": File not found");

  const std::string Small = Put("small.png", Encoded(TWords(2 * 2, Glass), 2, 2));
  const TGoldenVerdict Other = CompareWithGolden(Ours.data(), W, H, Small);
  EXPECT_EQ(Other.Status, TGoldenVerdict::Unusable);
  EXPECT_EQ(Other.Reason, "the golden picture " + Small + " is 2 x 2 pixels, the picture 4 x 3");
}
