/*
 * Puts each bus cycle into words by feeding it to a private controller emulation and looking at
 * the decoder's registers around it. Decode brings that machine to the first cycle asked for, then
 * feeds the range one cycle at a time and hands each to the wording for a command, a data byte or
 * a read. The machine is kept between calls, so a later range can carry on from where it stands.
 */
#include "tools/viewer/Meanings.h"

#include "core/controller/CommandNames.h"
#include "core/text/Text.h"

namespace {

// The machine's controller obeys the command Code.
bool Obeys(const TBusMachine& M, std::uint8_t Code) { return M.Chip().Obeyed()[Code]; }

// A data byte's meaning from the decoder's registers before and after the controller took it.
std::string DataMeaning(const TBusMachine& M, const TControllerState& Before, const TControllerState& After,
                        std::uint8_t Byte, bool AnyCommand) {
  if (!AnyCommand) return "data " + Hex(Byte) + " before any command, ignored";
  const std::uint8_t Code = After.CommandReg;
  const std::string Name = CommandName(Code);
  if (!Obeys(M, Code)) return Name + " " + Hex(Byte) + ", ignored";
  // The byte went where the cursor stood before the write, as MWRITE moves the cursor on; CSRW
  // below sets the cursor, so there the address after the byte is told.
  if (Code == MWRITE) return "MWRITE -> " + DescribeAddress(M, Before.CursorAddr);
  const std::uint16_t Pitch = M.Chip().Registers().AP;
  const std::string Text = ParameterText(Code, After.ParamIndex, Byte, Pitch);
  if (Text.empty()) return Name + " extra " + Hex(Byte) + ", ignored";
  if (Code == CSRW && After.ParamIndex <= 2) return Name + " " + Text + " -> " + DescribeAddress(M, After.CursorAddr);
  return Name + " " + Text;
}

// A read's meaning: what the controller gave under the latched command (Before: the decoder
// before the read), and the board's byte when it differs.
std::string ReadMeaning(const TBusMachine& M, const TControllerState& Before, TStoredCycle Cycle, std::uint8_t Given,
                        bool AnyCommand, std::uint32_t ReadIndex) {
  std::string S;
  const std::uint8_t Code = Before.CommandReg;
  if (Cycle.Kind == TBusCycle::StatusRead) {
    S = "status read " + Hex(Given);
  } else if (AnyCommand && Obeys(M, Code) && Code == MREAD) {
    S = "MREAD " + Hex(Given) + " <- " + DescribeAddress(M, Before.CursorAddr);
  } else if (AnyCommand && Obeys(M, Code) && Code == CSRR) {
    // ReadIndex is the count from before this read: 0 gives the low byte of the cursor, 1 the high
    // byte, 2 and up a further read.
    S = ReadIndex < 2 ? std::string("CSRR cursor ") + (ReadIndex == 0 ? "low " : "high ") + Hex(Given)
                      : "CSRR further read " + Hex(Given);
  } else {
    S = "data read " + Hex(Given) + (AnyCommand ? " under " + CommandName(Code) : " before any command") +
        ", no read command";
  }
  if (Given != Cycle.Byte) S += "; the board read " + Hex(Cycle.Byte) + ", differs";
  return S;
}

}  // namespace

std::string DescribeAddress(const TBusMachine& M, std::uint16_t Address) {
  const TLcdController& Chip = M.Chip();
  std::string Place = PlaceText(Chip, Address);
  // A row of a CG RAM character, and where the character shows.
  if (const std::optional<TCgRamPlace> Row = Chip.CgRamPlace(Address)) {
    const std::optional<std::uint16_t> Cell = Chip.CharacterCell(Row->Code);
    // Empty both when the character has no cell and when its cell has no place to tell, so Cell is
    // dereferenced below only when it holds a value.
    const std::string CellPlace = Cell ? PlaceText(Chip, *Cell) : "";
    Place += (Place.empty() ? "" : "; ") + std::string("CG RAM, character ") + Hex(Row->Code) + " row " +
             std::to_string(Row->Row) +
             (CellPlace.empty() ? ", shown nowhere" : ", shown at address " + HexAddress(*Cell) + ", " + CellPlace);
  }
  return "address " + HexAddress(Address) + (Place.empty() ? ", shown nowhere" : " (" + Place + ")");
}

std::vector<TDecodedCycle> TCycleMeanings::Decode(const TTraceHistory& History, std::uint64_t From, std::uint64_t To) {
  if (!Machine || !(Machine->Setup() == History.Setup())) Machine = std::make_unique<TBusMachine>(History.Setup());
  TBusMachine& M = *Machine;
  // With the snapshot at 1048576 and From 1048700, a machine at 1048650 just runs 50 cycles on,
  // while one at 1048800 or 1000000 is loaded afresh.
  const TSnapshot& Nearest = History.SnapshotFor(From);
  // From the nearest snapshot, unless this machine already stands between it and From.
  if (M.At() > From || M.At() < Nearest.At) M.Load(Nearest);
  std::vector<TDecodedCycle> Rows;
  Rows.reserve(std::size_t(To - From));
  History.ForEachCycle(M.At(), From, [&](TBusCycle Kind, std::uint8_t Byte) { M.Feed(Kind, Byte); });
  History.ForEachCycle(From, To, [&](TBusCycle Kind, std::uint8_t Byte) {
    // These must be taken before Feed, which moves the cursor, the read count and the latched
    // command on.
    const TControllerState Before = M.Decoder();
    const bool AnyCommand = M.Replayer.AnyCommand();
    const std::uint32_t ReadIndex = M.Chip().Registers().ReadIndex;
    const std::uint8_t Given = M.Feed(Kind, Byte);
    const TStoredCycle Cycle{Kind, Byte};
    // At() already counts the cycle just fed, so the cycle at index 0 is numbered 1.
    TDecodedCycle Row{M.At(), Cycle, ""};
    if (Kind == TBusCycle::Command) {
      Row.Meaning = CommandName(Byte) + (Obeys(M, Byte) ? "" : ", ignored");
    } else if (Kind == TBusCycle::Data) {
      Row.Meaning = DataMeaning(M, Before, M.Decoder(), Byte, AnyCommand);
    } else {
      Row.Meaning = ReadMeaning(M, Before, Cycle, Given, AnyCommand, ReadIndex);
      // Set for reads only: Feed gives 0 for a write, so a written 46 would otherwise count as
      // differing.
      Row.Differs = Given != Byte;
    }
    Rows.push_back(std::move(Row));
  });
  return Rows;
}
