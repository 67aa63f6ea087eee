// The trace: an amplitude-modulated sine wave across trace columns 0 to 255 (screen columns
// 1 to 256) of layer 0. Each frame turns on only the rows of the new trace that are off and
// turns off only the rows of the old one that the new one no longer covers.
#include <cmath>
#include <limits>

#include "display/Unit2.h"
#include "screen/Scope.h"

// The samples are computed in x87 extended precision; a build where long double is narrower
// would draw a different trace.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the trace needs long double with a 64-bit mantissa (x87 extended precision)");

namespace {

constexpr std::uint8_t TraceLayer = 0;
bool Inside(const TSpan& Span, std::uint16_t Row) { return Span.Top <= Row && Row <= Span.Bottom; }
bool IsEmpty(const TSpan& Span) { return Span.Top == NoRow && Span.Bottom == NoRow; }

// The amplitude factor at the current phase: the same for every column of a frame, so it is
// worked out once a frame.
long double AmplitudeNow() {
  const long double P = Phase;
  return std::cos(2 * P) * 50 + 50;
}

// The trace row of trace column Column at the current phase, given that phase's amplitude.
std::uint16_t Sample(std::uint16_t Column, long double Amplitude) {
  const long double P = Phase;
  return TraceRow(std::sin(Column / 16.0L + P) * Amplitude);
}

}  // namespace

std::uint16_t TraceRow(long double Wave) {
  constexpr long double CentreRow = 120;
  // lrint rounds in the current mode, the default one: to nearest, ties to even. Unlike
  // nearbyint it need not save and restore the floating-point environment around it.
  return std::uint16_t(std::lrint(Wave) + CentreRow);
}

void TScopeScreen::Timer1Timer(TObject* /*Sender*/) {
  const long double Amplitude = AmplitudeNow();
  for (ColumnIndex = 0; ColumnIndex < TraceColumns; ++ColumnIndex) {
    const std::uint16_t I = ColumnIndex;
    Samples[I] = Sample(I, Amplitude);
    if (I > 0) {
      const std::uint16_t Mid = std::uint16_t((std::uint32_t(Samples[I - 1]) + Samples[I]) / 2);
      DrawColumn(I - 1, Samples[I - 1], Mid, false);  // completes column I - 1
      EraseColumn(I - 1);
      DrawColumn(I, Mid, Samples[I], true);
    } else {
      DrawColumn(0, Samples[0], Samples[0], true);
    }
    if (I == TraceColumns - 1) {
      EraseColumn(I);
      CurTable = CurTable == 0 ? 1 : 0;
      PrevTable = CurTable == 0 ? 1 : 0;
    }
  }
  Phase = double(Phase + 0.01L);
}

void TScopeScreen::DrawColumn(std::uint16_t Column, std::uint16_t Y1, std::uint16_t Y2, bool NewSpan) {
  std::uint16_t Top = Y1, Bottom = Y2;
  if (Top > Bottom) SwapWords(Top, Bottom);
  const TSpan& Shown = SpanTables[PrevTable][Column];
  TSpan& Entry = SpanTables[CurTable][Column];
  // Rows of the previous frame's span are on already; so, in the second call, are the rows
  // that the first call drew in this frame. The first call must not trust the current
  // table: it still holds the span of two frames ago.
  for (std::uint32_t Y = Top; Y <= Bottom; ++Y) {
    const std::uint16_t Row = std::uint16_t(Y);
    if (Inside(Shown, Row) || (!NewSpan && Inside(Entry, Row))) continue;
    TForm2::PutPixel(Column + 1, Row, TraceLayer, 1, true);
  }
  if (IsEmpty(Entry) || NewSpan) {
    Entry = {Top, Bottom};
  } else {
    if (Top < Entry.Top) Entry.Top = Top;
    if (Bottom > Entry.Bottom) Entry.Bottom = Bottom;
  }
}

void TScopeScreen::EraseColumn(std::uint16_t Column) {
  const TSpan& Old = SpanTables[PrevTable][Column];
  if (IsEmpty(Old)) return;
  const TSpan& New = SpanTables[CurTable][Column];
  for (std::uint32_t Y = Old.Top; Y <= Old.Bottom; ++Y)
    if (Y < New.Top || Y > New.Bottom) TForm2::PutPixel(Column + 1, std::uint16_t(Y), TraceLayer, 0, true);
}

void TScopeScreen::SwapWords(std::uint16_t& A, std::uint16_t& B) {
  const std::uint16_t T = A;
  A = B;
  B = T;
}
