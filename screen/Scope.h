// The oscilloscope screen: graticule, captions and the animated trace, drawn on the LCD
// module through its pixel writer and text renderer. The rest of the main form's unit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "display/Unit2.h"
#include "platform/Classes.h"

// A column's vertical run of trace pixels; the empty span has both ends at 0xFFFF.
struct TSpan {
  std::uint16_t Top;
  std::uint16_t Bottom;
};

inline constexpr std::uint16_t NoRow = 0xFFFF;
inline constexpr int TableEntries = 1500;  // entries 0 to 255 are used
inline constexpr std::uint16_t TraceColumns = 256;
inline constexpr double StartPhase = 0.025;      // radians
inline constexpr long double PhaseStep = 0.01L;  // radians per frame, added in extended precision

// The trace row for a wave value: rounded once to the nearest integer, ties to even, about
// the centre row 120. Defined for every value: one beyond 100 rows either way (no amplitude
// of the trace gives one) counts as 100 that way, NaN as 0.
std::uint16_t TraceRow(long double Wave);

// The trace row that every value within Margin of Wave rounds to, or NoRow if a rounding
// boundary (a half-integer) lies within Margin of Wave or Wave is not a number.
std::uint16_t CertainRow(double Wave, double Margin);

// A caption of the status line: where it goes and what it says, as 8-bit character codes.
struct TCaption {
  std::uint16_t X, Y;
  std::uint8_t Layer;
  std::string Text;
};

// One step of the start-up sequence. Steps that send nothing to the controller have no name;
// the others are named as the tools print them ("clear-0", "graticule", "caption-1", ...).
struct TStartStep {
  std::string Name;
  std::function<void()> Run;
};

inline constexpr std::size_t CaptionCount = 5;  // the captions of the status line

// The screen's routines. They use only the unit's own state, so they are static: the main
// form inherits them, and the headless tools call them without a window.
class TScopeScreen {
 public:
  // The whole start-up after double buffering: InitScreenData, the driver reset, the clearing
  // of layers 0, 1 and 2, the graticule, the captions and the trace phase, in that order.
  // Raises EInOutError if the font file cannot be read; nothing after that step runs then.
  // The program reads the font from FontFileName in the current directory; the headless
  // tools may name another file.
  static void StartScreen(const char* FontPath = FontFileName);
  // StartScreen cut into its steps, in its order: the screen data with the font read from
  // FontPath, the driver reset, "clear-0" to "clear-2", "graticule", "caption-1" to
  // "caption-5" (one a caption, with the channel marks as they stand when it is drawn), and
  // the trace phase. Running them all is StartScreen.
  static std::vector<TStartStep> StartSteps(const std::string& FontPath);

  // Reads the font, sets the channel marks, empties the span tables.
  static void InitScreenData(const char* FontPath = FontFileName);
  static void DrawGraticule();
  static void DrawCaptions();
  // Caption Index (0 to 4) of Captions().
  static void DrawCaption(std::size_t Index);
  // The five captions in drawing order, with the channel marks as they are now.
  static std::vector<TCaption> Captions();

  // One frame of the trace; the handler of the frame timer.
  static void Timer1Timer(TObject* Sender);
  static void DrawColumn(std::uint16_t Column, std::uint16_t Y1, std::uint16_t Y2, bool NewSpan);
  static void EraseColumn(std::uint16_t Column);
  static void SwapWords(std::uint16_t& A, std::uint16_t& B);
};

// Screen state: all zero when the program starts.
extern double Phase;
extern std::uint16_t Samples[TableEntries];
extern TSpan SpanTables[2][TableEntries];
extern std::uint8_t CurTable;   // filled during the current frame
extern std::uint8_t PrevTable;  // what layer 0 shows of the trace when a frame starts
extern std::uint16_t ColumnIndex;
extern std::string Ch1Mark;  // one character each, set by InitScreenData
extern std::string Ch2Mark;
// Samples whose double-precision value lay too near a rounding boundary, so that they were
// computed in extended precision: a count since the program started, for the tests and tools.
extern std::uint64_t ExtendedSamples;
