// The soak: a normal start-up, then frame after frame on a headless glass. Every so many
// frames it checks that the picture is exactly the start-up picture plus the current trace
// spans, that the trace stays inside its area, that every display-memory byte shows on the
// glass as the frame buffer holds it, and that the process's memory does not grow.
//
// With --exact it also checks, after every frame, that every sample equals the trace row
// computed in extended precision throughout, as the fast path must give.
//
//   quorvane-soak [--frames N] [--every K] [--font PATH] [--exact]
//
// Prints its figures, among them how many samples the fast path left to extended precision;
// exits 1 on the first fault, 2 on a bad option.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/glass/HeadlessGlass.h"
#include "display/Unit2.h"
#include "io/SysUtils.h"
#include "screen/Scope.h"
#include "tests/support/DisplayMemory.h"

namespace {

constexpr int TraceLeft = 1, TraceRight = 256, TraceTop = 20, TraceBottom = 220;

// A line of /proc/self/status, in KiB. Read without the heap, which it watches.
long StatusKiB(const char* Field) {
  char Text[8192];
  const int File = open("/proc/self/status", O_RDONLY);
  if (File < 0) return -1;
  const ssize_t Size = read(File, Text, sizeof Text - 1);
  close(File);
  if (Size <= 0) return -1;
  Text[Size] = '\0';
  const std::size_t Length = std::strlen(Field);
  for (const char* Line = Text; *Line;) {
    if (std::strncmp(Line, Field, Length) == 0 && Line[Length] == ':') return std::atol(Line + Length + 1);
    const char* End = std::strchr(Line, '\n');
    if (!End) break;
    Line = End + 1;
  }
  return -1;
}

// The first column whose sample differs from the extended-precision computation of the frame
// drawn at phase P, or -1.
int FirstInexactColumn(double P) {
  const long double Phase = P;
  const long double Amplitude = std::cos(2 * Phase) * 50 + 50;
  for (int Column = 0; Column < TraceColumns; ++Column)
    if (Samples[Column] != TraceRow(std::sin(Column / 16.0L + Phase) * Amplitude)) return Column;
  return -1;
}

bool ParseCount(std::string_view Text, long& Out) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Out);
  return Error == std::errc() && End == Text.data() + Text.size() && Out > 0;
}

struct TSoak {
  THeadlessGlass Lcd;
  std::vector<std::uint8_t> StartMemory;
  TBitmap StartLayers[3] = {
      {LcdWidth, LcdHeight, clWhite}, {LcdWidth, LcdHeight, clWhite}, {LcdWidth, LcdHeight, clWhite}};

  // The fault in the picture after a frame, or "" if there is none.
  std::string Check() const {
    const TSpan* Spans = SpanTables[PrevTable];  // the table the last frame filled
    char Where[160];
    for (int Layer = 0; Layer < LayerCount; ++Layer) {
      const TBitmap& Picture = *Lcd.Layer(Layer).Picture();
      const TColor On = Layer == 1 ? GreyOn : clBlack;
      for (int Y = 0; Y < LcdHeight; ++Y) {
        for (int X = 0; X < LcdWidth; ++X) {
          const bool Trace =
              Layer == 0 && X >= TraceLeft && X <= TraceRight && Spans[X - 1].Top <= Y && Y <= Spans[X - 1].Bottom;
          const bool Static = DotOn(StartMemory.data(), Layer, X, Y);
          const bool Memory = DotOn(FrameBuffer, Layer, X, Y);
          const char* Fault = nullptr;
          if (Trace && (Y < TraceTop || Y > TraceBottom))
            Fault = "a trace span leaves rows 20 to 220";
          else if (Memory != (Static || Trace))
            Fault = Memory ? "the frame buffer holds a pixel that is neither static nor trace"
                           : "the frame buffer lost a static or trace pixel";
          else if ((Picture.Pixel(X, Y) == On) != Memory)
            Fault = "the glass does not show the frame buffer";
          else if (!Trace && !Static && Picture.Pixel(X, Y) != StartLayers[Layer].Pixel(X, Y))
            Fault = "the glass changed outside the trace";
          if (Fault) {
            std::snprintf(Where, sizeof Where, "%s: layer %d, x %d, y %d", Fault, Layer, X, Y);
            return Where;
          }
        }
      }
    }
    if (PendAddr != NoPendingByte) return "a frame left a byte pending";
    return "";
  }
};

}  // namespace

int main(int argc, char** argv) {
  long Frames = 20000, Every = 2000;
  std::string Font = FontFileName;
  bool Exact = false;
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    const bool HasValue = I + 1 < argc;
    if (Arg == "--frames" && HasValue && ParseCount(argv[I + 1], Frames)) {
      ++I;
    } else if (Arg == "--every" && HasValue && ParseCount(argv[I + 1], Every)) {
      ++I;
    } else if (Arg == "--font" && HasValue) {
      Font = argv[++I];
    } else if (Arg == "--exact") {
      Exact = true;
    } else {
      std::fprintf(stderr, "usage: %s [--frames N] [--every K] [--font PATH] [--exact]\n", argv[0]);
      return 2;
    }
  }

  static TSoak Soak;  // large: kept off the stack
  Controller.SetGlass(&Soak.Lcd);
  try {
    TScopeScreen::StartScreen(Font.c_str());
  } catch (const EInOutError& Error) {
    std::fprintf(stderr, "%s: %s\n", Font.c_str(), Error.what());
    return 1;
  }
  Soak.StartMemory.assign(FrameBuffer, FrameBuffer + MemoryBytes);
  for (int Layer = 0; Layer < LayerCount; ++Layer) Soak.StartLayers[Layer] = *Soak.Lcd.Layer(Layer).Picture();

  // Memory is read after the first check, once everything the run touches is in use. Only
  // anonymous memory counts: code pages of the maths library come in as the phase grows.
  long RssFirst = -1, RssLast = -1;
  long Frame = 0;
  while (Frame < Frames) {
    const long Stop = std::min(Frames, Frame + Every);
    for (; Frame < Stop; ++Frame) {
      const double FramePhase = Phase;
      TScopeScreen::Timer1Timer(nullptr);
      if (const int Column = Exact ? FirstInexactColumn(FramePhase) : -1; Column >= 0) {
        std::printf("FAIL in frame %ld (phase %.17g): column %d is not the extended-precision row\n", Frame + 1,
                    FramePhase, Column);
        return 1;
      }
    }
    if (const std::string Fault = Soak.Check(); !Fault.empty()) {
      std::printf("FAIL after frame %ld: %s\n", Frame, Fault.c_str());
      return 1;
    }
    RssLast = StatusKiB("RssAnon");
    if (RssFirst < 0) RssFirst = RssLast;
  }

  std::printf("frames            %ld, checked every %ld\n", Frames, Every);
  std::printf("phase at the end  %.2f rad\n", Phase);
  std::printf("samples           %ld, %llu of them in extended precision%s\n", Frames * TraceColumns,
              static_cast<unsigned long long>(ExtendedSamples),
              Exact ? "; every one equals the extended-precision row" : "");
  std::printf("anonymous memory  %ld KiB after the first check, %ld KiB at the end\n", RssFirst, RssLast);
  std::printf("resident memory   %ld KiB at the end, peak %ld KiB\n", StatusKiB("VmRSS"), StatusKiB("VmHWM"));
  // A page or two of slack for the C library's own buffers.
  if (RssLast > RssFirst + 64) {
    std::printf("FAIL: anonymous memory grew by %ld KiB\n", RssLast - RssFirst);
    return 1;
  }
  std::printf("PASS\n");
  return 0;
}
