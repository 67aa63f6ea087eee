// The trace: an amplitude-modulated sine wave across trace columns 0 to 255 (screen columns
// 1 to 256) of layer 0. Each frame turns on only the rows of the new trace that are off and
// turns off only the rows of the old one that the new one no longer covers.
#include <algorithm>
#include <cmath>
#include <limits>

#include "display/Unit2.h"
#include "screen/Scope.h"

// The samples are those of x87 extended precision; a build where long double is narrower
// would draw a different trace.
static_assert(std::numeric_limits<long double>::digits == 64,
              "the trace needs long double with a 64-bit mantissa (x87 extended precision)");

namespace {

constexpr std::uint8_t TraceLayer = 0;
constexpr long CentreRow = 120;
constexpr double Reach = 100;  // rows either side of the centre row that a wave can reach
bool Inside(const TSpan& Span, std::uint16_t Row) { return Span.Top <= Row && Row <= Span.Bottom; }
bool IsEmpty(const TSpan& Span) { return Span.Top == NoRow && Span.Bottom == NoRow; }

// The amplitude factor at the current phase, in extended precision.
long double AmplitudeNow() {
  const long double P = Phase;
  return std::cos(2 * P) * 50 + 50;
}

// sin(Column / 16) and cos(Column / 16) for every trace column, worked out once.
struct TColumnAngles {
  double Sin[TraceColumns], Cos[TraceColumns];
};
const TColumnAngles ColumnAngles = [] {
  TColumnAngles Table{};
  for (int Column = 0; Column < TraceColumns; ++Column) {
    Table.Sin[Column] = std::sin(Column / 16.0);
    Table.Cos[Column] = std::cos(Column / 16.0);
  }
  return Table;
}();

// What the samples of a frame share: the amplitude, the phase's sine and cosine, all in double
// precision, and the margin within which the double-precision wave decides nothing. The margin
// is twice the proven bound on how far a column's double-precision wave may lie from the
// extended-precision one, for every frame: docs/trace-precision.md derives it. The extended
// amplitude is worked out only for the rare sample that needs it.
struct TFrameWave {
  double Amplitude, SinPhase, CosPhase, Margin;
};

TFrameWave FrameWaveNow() {
  const double A = std::cos(2 * Phase) * 50 + 50;
  return {A, std::sin(Phase), std::cos(Phase), (A * (std::fabs(Phase) / 1024 + 32) + 256) * 0x1p-52};
}

// The trace row of trace column Column at the current phase, exactly as computed in extended
// precision.
std::uint16_t ExtendedSample(std::uint16_t Column) {
  const long double P = Phase;
  return TraceRow(std::sin(Column / 16.0L + P) * AmplitudeNow());
}

// The same row, computed in double precision wherever that is proven to give it.
std::uint16_t Sample(std::uint16_t Column, const TFrameWave& Frame) {
  const double Sine = ColumnAngles.Sin[Column] * Frame.CosPhase + ColumnAngles.Cos[Column] * Frame.SinPhase;
  const std::uint16_t Row = CertainRow(Sine * Frame.Amplitude, Frame.Margin);
  if (Row != NoRow) return Row;
  ++ExtendedSamples;
  return ExtendedSample(Column);
}

}  // namespace

std::uint64_t ExtendedSamples = 0;

std::uint16_t TraceRow(long double Wave) {
  // Bounded first, so that the conversion is defined for every value.
  constexpr long double Limit = Reach;
  const long double Bounded = std::isnan(Wave) ? 0 : std::clamp(Wave, -Limit, Limit);
  // lrint rounds in the current mode, the default one: to nearest, ties to even. Unlike
  // nearbyint it need not save and restore the floating-point environment around it.
  return std::uint16_t(CentreRow + std::lrint(Bounded));
}

std::uint16_t CertainRow(double Wave, double Margin) {
  const double Nearest = std::rint(Wave);  // to nearest, ties to even
  // Wave - Nearest is exact (the two lie within a half of each other); 0.5 - Off is exact when
  // Off >= 0.25 and otherwise within 2^-54 of a distance above 0.25.
  const double Off = std::fabs(Wave - Nearest);
  const double FromHalf = 0.5 - Off;
  if (!(FromHalf > Margin)) return NoRow;  // also for NaN
  return std::uint16_t(CentreRow + long(std::clamp(Nearest, -Reach, Reach)));
}

// Flattened: the span walks, the pixel writer and the bus below it are made inline here, for a
// frame makes some 1500 calls among them; it is the program's one hot path.
[[gnu::flatten]] void TScopeScreen::Timer1Timer(TObject* /*Sender*/) {
  const TFrameWave Frame = FrameWaveNow();
  for (ColumnIndex = 0; ColumnIndex < TraceColumns; ++ColumnIndex) {
    const std::uint16_t I = ColumnIndex;
    Samples[I] = Sample(I, Frame);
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
  Phase = double(Phase + PhaseStep);
}

void TScopeScreen::DrawColumn(std::uint16_t Column, std::uint16_t Y1, std::uint16_t Y2, bool NewSpan) {
  std::uint16_t Top = Y1, Bottom = Y2;
  if (Top > Bottom) SwapWords(Top, Bottom);
  const TSpan& Shown = SpanTables[PrevTable][Column];
  TSpan& Entry = SpanTables[CurTable][Column];
  // Rows of the previous frame's span are on already; so, in the second call, are the rows
  // that the first call drew in this frame. The first call must not trust the current
  // table: it still holds the span of two frames ago.
  // A row inside such a span skips the rest of that span at once.
  for (std::uint32_t Y = Top; Y <= Bottom; ++Y) {
    const std::uint16_t Row = std::uint16_t(Y);
    if (Inside(Shown, Row)) {
      Y = Shown.Bottom;
    } else if (!NewSpan && Inside(Entry, Row)) {
      Y = Entry.Bottom;
    } else {
      TForm2::PutPixel(Column + 1, Row, TraceLayer, 1, true);
    }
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
  for (std::uint32_t Y = Old.Top; Y <= Old.Bottom; ++Y) {
    if (Inside(New, std::uint16_t(Y)))
      Y = New.Bottom;  // the new span stays on
    else
      TForm2::PutPixel(Column + 1, std::uint16_t(Y), TraceLayer, 0, true);
  }
}

void TScopeScreen::SwapWords(std::uint16_t& A, std::uint16_t& B) {
  const std::uint16_t T = A;
  A = B;
  B = T;
}
