/*
 * Turns fuzzer bytes into a font and a text call, runs them through the loader, the text renderer
 * and the controller, and compares the glass with the frame buffer. The font travels through a
 * scratch file, and a bus listener records which memory bytes were painted. The glass, the
 * listener's records and the driver's globals are shared by all cases, so cases have to run one
 * after another, and each has to restore the common ground before the next.
 */
#include "tests/fuzz/FontCase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "io/SysUtils.h"
#include "screen/Scope.h"

namespace {

// The glass and the scratch directory, made once: repainting three whole surfaces for every
// case would cost more than the case. Between cases every display-memory byte is 0 in the
// frame buffer and painted in the background colour on the glass.
struct TGround {
  TGround() {
    std::string Template = (std::filesystem::temp_directory_path() / "quorvane-fontfuzz-XXXXXX").string();
    // mkdtemp replaces the X's in the string's own buffer, so the directory's name is read from
    // Template afterwards.
    if (!mkdtemp(Template.data())) std::abort();
    Directory = Template;
    FontPath = Directory + "/" + FontFileName;
    for (TLayerSurface Surface : {TLayerSurface::Image1, TLayerSurface::Image2, TLayerSurface::Image3})
      for (std::uint16_t Y = 0; Y < LcdHeight; ++Y)
        for (std::uint16_t X = 0; X < LcdWidth; ++X) Lcd.Surface(Surface).SetPixel(X, Y, LcdBackground);
  }
  ~TGround() {
    // The overload with an error code keeps a directory that cannot be removed from throwing out
    // of the destructor.
    std::error_code Ignored;
    std::filesystem::remove_all(Directory, Ignored);
  }

  // What the bus carried during one call: its byte count and the memory bytes it painted.
  struct TCounter final : TBusListener {
    TGround& Self;
    explicit TCounter(TGround& Self) : Self(Self) {}
    void Heard(TBusCycle Cycle, std::uint8_t) override {
      // Commands count as well as data, so a call that only moves the cursor still shows as bus
      // traffic.
      ++Self.BusBytes;
      // The controller has not yet taken the byte: it lands at the cursor as it stands.
      if (Cycle == TBusCycle::Data && Controller.CommandReg == MWRITE && Controller.CursorAddr < MemoryBytes &&
          !Self.Painted[Controller.CursorAddr]) {
        // The flag keeps an address from entering the list twice, however often the text paints
        // over it. Flag and list have to change together, since the clean-up finds the flags to
        // clear through the list.
        Self.Painted[Controller.CursorAddr] = true;
        Self.PaintedList.push_back(Controller.CursorAddr);
      }
    }
  } Counter{*this};
  void Listen() { DriverBus.Listen(&Counter); }

  THeadlessGlass Lcd;
  std::string Directory, FontPath;
  long BusBytes = 0;
  bool Painted[MemoryBytes] = {};
  std::vector<std::uint16_t> PaintedList;
};

TGround& Ground() {
  static TGround Instance;
  return Instance;
}

bool WriteFile(const std::string& Path, const std::vector<std::uint8_t>& Bytes) {
  // O_TRUNC matters because the same path serves every case: a short font would otherwise keep the
  // tail of a longer one before it.
  const int Handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (Handle < 0) return false;
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Wrote = ::write(Handle, Bytes.data() + Done, Bytes.size() - Done);
    if (Wrote <= 0) break;
    Done += std::size_t(Wrote);
  }
  // close stands first so that it also runs after an incomplete write.
  return ::close(Handle) == 0 && Done == Bytes.size();
}

bool AllZero(const std::uint8_t* Bytes, std::size_t Count) {
  return std::all_of(Bytes, Bytes + Count, [](std::uint8_t B) { return B == 0; });
}

// The first address from which the glass does not show the frame buffer, or -1.
int GlassMismatch(const THeadlessGlass& Lcd, const std::vector<std::uint16_t>& Addresses) {
  for (const std::uint16_t Address : Addresses) {
    // The pixel writer has not sent this byte yet, so the glass may rightly lag behind the frame
    // buffer here.
    if (Address == PendAddr) continue;
    const int Layer = Address / LayerBytes;
    const TBitmap& Picture = *Lcd.Layer(Layer).Picture();
    const TColor On = Layer == 1 ? GreyOn : clBlack;
    // The row is counted within the layer, but the column comes from the whole address, which
    // holds as long as every layer starts at the beginning of a row.
    const int Row = Address % LayerBytes / BytesPerRow, Column = Address % BytesPerRow * 8;
    for (int I = 0; I < 8; ++I) {
      // The most significant bit is the leftmost pixel: 0xA0 sets the first and third of the
      // eight.
      const bool Set = FrameBuffer[Address] & (0x80 >> I);
      if (Picture.Pixel(Column + I, Row) != (Set ? On : LcdBackground)) return Address;
    }
  }
  return -1;
}

}  // namespace

TFontCase ParseFontCase(const std::uint8_t* Data, std::size_t Size) {
  std::uint8_t Header[CaseHeaderBytes] = {};
  std::memcpy(Header, Data, std::min(Size, CaseHeaderBytes));
  TFontCase Case;
  Case.MeasureOnly = Header[0] & 1;
  Case.X = std::uint16_t(Header[1] | Header[2] << 8);
  Case.Y = std::uint16_t(Header[3] | Header[4] << 8);
  Case.Layer = Header[5];
  Case.Value = Header[6];
  const std::size_t FontBytes = std::size_t(Header[7] | Header[8] << 8);
  const std::size_t FontStart = std::min(Size, CaseHeaderBytes);
  // Both ends are clamped to the case: with 20 bytes in all and a stated length of 300, the font
  // is bytes 9 to 19 and the text is empty.
  const std::size_t FontEnd = std::min(Size, FontStart + FontBytes);
  Case.Font.assign(Data + FontStart, Data + FontEnd);
  const std::size_t TextEnd = std::min(Size, FontEnd + MaxTextBytes);
  Case.Text.assign(reinterpret_cast<const char*>(Data) + FontEnd, TextEnd - FontEnd);
  return Case;
}

std::vector<std::uint8_t> EncodeFontCase(const TFontCase& Case) {
  // The length field has 16 bits, so a longer font is cut to 65535 bytes. The text is written
  // whole, and ParseFontCase cuts it when reading.
  const std::size_t FontBytes = std::min<std::size_t>(Case.Font.size(), 0xFFFF);
  const std::uint8_t Header[CaseHeaderBytes] = {std::uint8_t(Case.MeasureOnly),
                                                std::uint8_t(Case.X),
                                                std::uint8_t(Case.X >> 8),
                                                std::uint8_t(Case.Y),
                                                std::uint8_t(Case.Y >> 8),
                                                Case.Layer,
                                                Case.Value,
                                                std::uint8_t(FontBytes),
                                                std::uint8_t(FontBytes >> 8)};
  std::vector<std::uint8_t> Bytes(CaseHeaderBytes + FontBytes + Case.Text.size());
  auto Out = std::copy(std::begin(Header), std::end(Header), Bytes.begin());
  Out = std::copy_n(Case.Font.begin(), FontBytes, Out);
  std::copy(Case.Text.begin(), Case.Text.end(), Out);
  return Bytes;
}

std::string RunFontCase(const TFontCase& Case, const std::function<void()>& Tamper) {
  TGround& G = Ground();

  // The program's start: the module all zero, then the loader, then the writer's reset.
  std::memset(FontData, 0, sizeof FontData);
  Controller.Reset();
  if (!WriteFile(G.FontPath, Case.Font)) return "cannot write the font file " + G.FontPath;
  try {
    TScopeScreen::InitScreenData(G.FontPath.c_str());
  } catch (const EInOutError& Error) {
    return std::string("the loader failed: ") + Error.what();
  }
  // A file of 3000 bytes is compared up to the block size only, while one of 20 bytes has to leave
  // zeros from byte 20 on.
  const std::size_t Loaded = std::min(Case.Font.size(), FontBlockSize);
  if (!std::equal(Case.Font.begin(), Case.Font.begin() + std::ptrdiff_t(Loaded), FontData) ||
      !AllZero(FontData + Loaded, FontDataSize - Loaded))
    return "FontData is not the file's first " + std::to_string(Loaded) + " bytes followed by zeros";
  TForm2::InitDriver();

  Controller.SetGlass(&G.Lcd);
  G.Listen();
  G.BusBytes = 0;
  // Measuring goes first, while the frame buffer is still all zero, so that any byte it changes
  // shows up as nonzero. Its traffic and the buffer's state are noted before the second call can
  // add to them.
  const std::uint16_t Measured = TForm2::PutText(Case.X, Case.Y, Case.Text, Case.Layer, Case.Value, true);
  const long MeasureBus = G.BusBytes;
  const bool MeasureKeptFrameBuffer = AllZero(FrameBuffer, MemoryBytes);
  const std::uint16_t Result = TForm2::PutText(Case.X, Case.Y, Case.Text, Case.Layer, Case.Value, Case.MeasureOnly);
  DriverBus.Listen(nullptr);
  Controller.SetGlass(nullptr);
  if (Tamper) Tamper();

  // Every byte that may differ from the glass: those painted, and those the writer changed.
  std::vector<std::uint16_t> Check = G.PaintedList;
  // Painted bytes alone would miss a change that never reached the bus. A byte neither painted nor
  // nonzero is still at the common ground on both sides.
  for (std::uint16_t Address = 0; Address < MemoryBytes; ++Address)
    if (FrameBuffer[Address] != 0 && !G.Painted[Address]) Check.push_back(Address);

  // The fault is kept rather than returned at once, because the clean-up below has to run for a
  // failed case too.
  std::string Fault;
  if (MeasureBus != 0) {
    Fault = "measuring sent " + std::to_string(MeasureBus) + " bytes";
  } else if (!MeasureKeptFrameBuffer) {
    Fault = "measuring changed the frame buffer";
  } else if (Result != Measured) {
    Fault = "width " + std::to_string(Result) + " drawn, " + std::to_string(Measured) + " measured";
  } else if (Case.Value > 1 && G.BusBytes != 0) {
    // The count covers both calls, but measuring is known to have sent nothing by this point, so
    // the traffic belongs to the second call.
    Fault = "value " + std::to_string(Case.Value) + " sent " + std::to_string(G.BusBytes) + " bytes";
  } else if (const int Address = GlassMismatch(G.Lcd, Check); Address >= 0) {
    Fault = "the glass does not show frame-buffer byte " + std::to_string(Address);
  }

  // Back to the common ground for the next case.
  for (const std::uint16_t Address : G.PaintedList) {
    G.Painted[Address] = false;
    const int Layer = Address / LayerBytes;
    // Surfaces are numbered against the layers: layer 0 is Surfaces[2] and layer 2 is Surfaces[0].
    auto& Surface = G.Lcd.Surfaces[2 - Layer];
    const int Row = Address % LayerBytes / BytesPerRow, Column = Address % BytesPerRow * 8;
    for (int I = 0; I < 8; ++I) Surface.SetPixel(std::uint16_t(Column + I), std::uint16_t(Row), LcdBackground);
  }
  G.PaintedList.clear();
  // The whole buffer is cleared, not just the painted addresses, since the writer may have changed
  // a byte without sending it.
  std::memset(FrameBuffer, 0, sizeof FrameBuffer);
  return Fault;
}
