// Writes the font fuzzer's seed corpus: our own font with the captions and other texts, and
// edge fonts around the loader's 2038-byte block and the header's limits.
//   font_fuzz_seeds FONT-FILE OUTPUT-DIRECTORY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "screen/Scope.h"
#include "tests/fuzz/FontCase.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

// A font of our layout: signature, name length N, N name bytes, H, W, a spare byte, glyphs.
TBytes MakeFont(std::uint8_t N, std::uint8_t H, std::uint8_t W, const TBytes& Glyphs) {
  TBytes Font = {'Q', 'V', 'F', 'N', 'T', '1', N};
  Font.resize(Font.size() + N, 'n');
  Font.insert(Font.end(), {H, W, 0});
  Font.insert(Font.end(), Glyphs.begin(), Glyphs.end());
  return Font;
}

// Varied ink: no two neighbouring bytes alike, every bit set somewhere.
TBytes Pattern(std::size_t Count) {
  TBytes Bytes(Count);
  for (std::size_t I = 0; I < Count; ++I) Bytes[I] = std::uint8_t(I * 37 ^ 0x5A);
  return Bytes;
}

TBytes Resized(TBytes Bytes, std::size_t Size, std::uint8_t Fill) {
  Bytes.resize(Size, Fill);
  return Bytes;
}

std::string Codes(int From, int To) {
  std::string Text;
  for (int Code = From; Code <= To; ++Code) Text += char(Code);
  return Text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT-FILE OUTPUT-DIRECTORY\n", argv[0]);
    return 2;
  }
  std::ifstream In(argv[1], std::ios::binary);
  const TBytes Real{std::istreambuf_iterator<char>(In), {}};
  if (!In || Real.size() < 10) {
    std::fprintf(stderr, "%s: cannot read the font %s\n", argv[0], argv[1]);
    return 1;
  }
  const fs::path Out = argv[2];
  fs::create_directories(Out);
  int Written = 0;
  auto Seed = [&](const std::string& Name, const TFontCase& Case) {
    const TBytes Bytes = EncodeFontCase(Case);
    std::ofstream(Out / Name, std::ios::binary)
        .write(reinterpret_cast<const char*>(Bytes.data()), std::streamsize(Bytes.size()));
    ++Written;
  };
  auto With = [](TBytes Font, std::string Text, std::uint16_t X = 5, std::uint16_t Y = 3, std::uint8_t Layer = 0,
                 std::uint8_t Value = 1, bool MeasureOnly = false) {
    return TFontCase{MeasureOnly, X, Y, Layer, Value, std::move(Font), std::move(Text)};
  };

  // Our font with the screen's own texts, where the screen draws them.
  Ch1Mark.assign(1, char(0xB4));
  Ch2Mark.assign(1, char(0xB2));
  const std::vector<TCaption> Captions = TScopeScreen::Captions();
  for (std::size_t I = 0; I < Captions.size(); ++I) {
    const TCaption& C = Captions[I];
    Seed("real-caption-" + std::to_string(I + 1), With(Real, C.Text, C.X, C.Y, C.Layer));
  }
  const std::string Caption = Captions[0].Text;
  Seed("real-measure-only", With(Real, Caption, 5, 231, 0, 1, true));
  Seed("real-value-0", With(Real, Caption, 5, 231, 0, 0));
  Seed("real-value-2", With(Real, Caption, 5, 231, 0, 2));
  Seed("real-layer-3", With(Real, Caption, 5, 3, 3));
  Seed("real-layer-7-wraps", With(Real, Caption, 5, 3, 7));
  Seed("real-layer-255", With(Real, Caption, 5, 3, 255));
  Seed("real-right-edge", With(Real, Caption, 316, 236));
  Seed("real-x-wraps", With(Real, Caption, 65530, 100));
  Seed("real-y-past-layers", With(Real, Caption, 0, 65535, 2));
  Seed("real-all-codes-300", With(Real, Codes(0, 255) + Codes(0, 43), 0, 0));
  Seed("real-spaces", With(Real, "   ", 10, 10));
  Seed("real-empty-text", With(Real, "", 10, 10));

  // Our font cut and padded around the loader's block.
  Seed("real-cut-to-1", With(Resized(Real, 1, 0), Caption));
  Seed("real-cut-to-20", With(Resized(Real, 20, 0), Caption));
  Seed("real-padded-2038", With(Resized(Real, 2038, 0xFF), Codes(250, 255)));
  Seed("real-padded-3000", With(Resized(Real, 3000, 0xFF), Codes(250, 255)));

  // Edge fonts: 8 x 8 glyphs of varied ink that run to or past the end of the block.
  for (const std::size_t Size : {2037, 2038, 3000})
    Seed("edge-" + std::to_string(Size) + "-bytes",
         With(MakeFont(0, 8, 8, Pattern(Size - 10)), Codes(245, 255) + Codes(0, 3), 0, 100));
  Seed("edge-empty", With({}, Caption));
  Seed("edge-1-byte", With({'Q'}, Caption));
  Seed("edge-n-255", With(MakeFont(255, 9, 5, Pattern(2038 - 265)), Caption, 5, 231));
  Seed("edge-h-w-255", With(MakeFont(0, 255, 255, Resized({}, 2028, 0xFF)), std::string("\0\1 A", 4), 0, 0));
  Seed("edge-h-0", With(MakeFont(0, 0, 5, Pattern(100)), Caption));
  Seed("edge-w-0", With(MakeFont(0, 9, 0, Pattern(100)), Caption));
  Seed("edge-1x1-long-text", With(MakeFont(0, 1, 1, Pattern(32)), Codes(0, 255) + Codes(0, 255), 0, 120));
  std::printf("%d seeds in %s\n", Written, Out.c_str());
  return 0;
}
