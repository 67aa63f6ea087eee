// The controller's commands, in one table: each command's code, its name as the chip's table
// and the project's logic-analyser decoder (sigrok/quorvane_lcd) give it, the names of its
// parameters, and which profile of the controller obeys it. docs/controller.md says what each
// does. The decoder (Decoder.h), the names in words (CommandNames.h), the tools' count of
// ignored commands (bus/Replayer.h) and the viewer's bus pane read them here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every command byte is latched and starts its count of data bytes afresh. The program's
// profile obeys two commands alone; any other code has no effect there, its data bytes only
// counted.
// Cursor write: the first data byte is the address's low byte (the cursor becomes it, its high
// byte 0), the second its high byte; further data bytes change nothing.
inline constexpr std::uint8_t CSRW = 0x46;
// Memory write: each data byte is stored at the cursor, which then moves on by one, modulo
// 65536; at an address of MemoryBytes or more it is stored nowhere, and the cursor moves on.
inline constexpr std::uint8_t MWRITE = 0x42;

// The rest of the whole controller's commands (core/controller/WholeController.h and
// docs/controller.md say what each does).
inline constexpr std::uint8_t SYSTEM_SET = 0x40;
inline constexpr std::uint8_t SLEEP_IN = 0x53;
inline constexpr std::uint8_t DISP_OFF = 0x58;
inline constexpr std::uint8_t DISP_ON = 0x59;
inline constexpr std::uint8_t SCROLL = 0x44;
inline constexpr std::uint8_t CSRFORM = 0x5D;
inline constexpr std::uint8_t CGRAM_ADR = 0x5C;
// CSRDIR: the cursor's direction after each memory byte, one code each.
inline constexpr std::uint8_t CSRDIR_RIGHT = 0x4C;
inline constexpr std::uint8_t CSRDIR_LEFT = 0x4D;
inline constexpr std::uint8_t CSRDIR_UP = 0x4E;
inline constexpr std::uint8_t CSRDIR_DOWN = 0x4F;
inline constexpr std::uint8_t HDOT_SCR = 0x5A;
inline constexpr std::uint8_t OVLAY = 0x5B;
inline constexpr std::uint8_t CSRR = 0x47;
inline constexpr std::uint8_t MREAD = 0x43;

// The two profiles of the one controller: the program's (cursor write and memory write with
// the fixed map, painting at once) and the whole controller (every command of the table, 64
// KiB of display memory, the glass drawn from memory and registers).
enum class TControllerProfile : std::uint8_t { Program, Whole };

// The profile's name in a few words, as the tools' summaries name it.
constexpr const char* ProfileName(TControllerProfile Profile) {
  return Profile == TControllerProfile::Program ? "the program's profile" : "the whole controller";
}

// The most parameters a command takes (SCROLL's).
inline constexpr std::size_t MaxParameters = 10;

// A command of the table.
struct TCommand {
  std::uint8_t Code;
  std::string_view Name;
  // Its parameters P1, P2, ... by name, as the bus pane shows them (DISP OFF, DISP ON and OVLAY
  // show theirs in words alone); the rest empty. A memory write's bytes are no parameters.
  std::array<std::string_view, MaxParameters> Parameters{};
  // The program's profile obeys it as well; the whole controller obeys every command here.
  bool ByProgram = false;

  constexpr std::size_t ParameterCount() const {
    std::size_t Count = 0;
    while (Count < MaxParameters && !Parameters[Count].empty()) ++Count;
    return Count;
  }
};

inline constexpr TCommand CommandTable[] = {
    {SYSTEM_SET, "SYSTEM SET", {"P1", "FX", "FY", "C/R", "P5", "L/F", "AP low", "AP high"}},
    {SLEEP_IN, "SLEEP IN"},
    {DISP_OFF, "DISP OFF", {"attributes"}},
    {DISP_ON, "DISP ON", {"attributes"}},
    {SCROLL,
     "SCROLL",
     {"SAD1 low", "SAD1 high", "SL1", "SAD2 low", "SAD2 high", "SL2", "SAD3 low", "SAD3 high", "SAD4 low",
      "SAD4 high"}},
    {CSRFORM, "CSRFORM", {"CRX", "CRY"}},
    {CGRAM_ADR, "CGRAM ADR", {"SAG low", "SAG high"}},
    {CSRDIR_RIGHT, "CSRDIR right"},
    {CSRDIR_LEFT, "CSRDIR left"},
    {CSRDIR_UP, "CSRDIR up"},
    {CSRDIR_DOWN, "CSRDIR down"},
    {HDOT_SCR, "HDOT SCR", {"D"}},
    {OVLAY, "OVLAY", {"overlay"}},
    {CSRW, "CSRW", {"cursor low", "cursor high"}, true},
    {CSRR, "CSRR"},
    {MWRITE, "MWRITE", {}, true},
    {MREAD, "MREAD"},
};

namespace CommandTableDetail {
// For each code, its row in the table, or -1.
inline constexpr auto RowOf = [] {
  std::array<signed char, 256> Rows{};
  Rows.fill(-1);
  for (std::size_t Row = 0; Row < std::size(CommandTable); ++Row)
    Rows[CommandTable[Row].Code] = static_cast<signed char>(Row);
  return Rows;
}();
}  // namespace CommandTableDetail

// The command Code, or nullptr for a code that is no command of the table.
constexpr const TCommand* FindCommand(std::uint8_t Code) {
  const int Row = CommandTableDetail::RowOf[Code];
  return Row < 0 ? nullptr : &CommandTable[Row];
}

// Whether the controller under Profile acts on the command Code.
constexpr bool IsObeyedBy(TControllerProfile Profile, std::uint8_t Code) {
  const int Row = CommandTableDetail::RowOf[Code];
  return Row >= 0 && (Profile == TControllerProfile::Whole || CommandTable[Row].ByProgram);
}

// The row of the command Code, which must be one of the table's. What runs at compile time
// compares no pointers: under the undefined-behaviour sanitizer GCC cannot.
constexpr const TCommand& CommandRow(std::uint8_t Code) { return CommandTable[CommandTableDetail::RowOf[Code]]; }

// Each code once.
static_assert([] {
  int Rows = 0;
  for (const signed char Row : CommandTableDetail::RowOf) Rows += Row >= 0;
  return Rows == int(std::size(CommandTable));
}());
