#include "tools/viewer/Meanings.h"

#include <cstdio>

namespace {

std::string Hex(std::uint8_t Byte) {
  char Text[4];
  std::snprintf(Text, sizeof Text, "%02X", Byte);
  return Text;
}

// A data byte's meaning from the registers before and after the controller took it.
std::string DataMeaning(const TControllerState& Before, const TControllerState& After, bool AnyCommand) {
  switch (After.CommandReg) {
    case CSRW:
      if (After.ParamIndex == 1) return "cursor low byte";
      if (After.ParamIndex == 2) return "cursor -> " + DescribeAddress(After.CursorAddr);
      return "data for command 46 (ignored)";
    case MWRITE: {
      if (Before.CursorAddr >= MemoryBytes) return "memory write -> " + DescribeAddress(Before.CursorAddr);
      const TBytePlace Place = PlaceOf(Before.CursorAddr);
      return "memory write -> layer " + std::to_string(Place.Layer) + ", x " + std::to_string(Place.X) + "-" +
             std::to_string(Place.X + 7) + ", y " + std::to_string(Place.Y);
    }
    default:
      return AnyCommand ? "data for command " + Hex(After.CommandReg) + " (ignored)" : "data before any command (ignored)";
  }
}

std::string CommandMeaningText(std::uint8_t Code) {
  return IsObeyed(Code) ? CommandMeaning(Code) : "ignored (command " + Hex(Code) + ")";
}

}  // namespace

std::string DescribeAddress(std::uint16_t Address) {
  if (Address >= MemoryBytes) return "address " + std::to_string(Address) + ", past the layers";
  const TBytePlace Place = PlaceOf(Address);
  return "layer " + std::to_string(Place.Layer) + ", x " + std::to_string(Place.X) + ", y " + std::to_string(Place.Y);
}

std::vector<TDecodedCycle> TCycleMeanings::Decode(const TTraceHistory& History, std::uint64_t From, std::uint64_t To) {
  const TSnapshot& Nearest = History.SnapshotFor(From);
  // From the nearest snapshot, unless this machine already stands between it and From.
  if (Machine.At() > From || Machine.At() < Nearest.At) Machine.Load(Nearest);
  std::vector<TDecodedCycle> Rows;
  Rows.reserve(std::size_t(To - From));
  Machine.Run(nullptr, [&](TTraceReplayer& Replayer) {
    History.ForEachCycle(Machine.At(), From, [&](TBusCycle Cycle, std::uint8_t Byte) { Replayer.Feed(Cycle, Byte); });
    History.ForEachCycle(From, To, [&](TBusCycle Cycle, std::uint8_t Byte) {
      const TControllerState Before = Machine.Chip.State();
      const bool AnyCommand = Replayer.AnyCommand();
      Replayer.Feed(Cycle, Byte);
      const TControllerState After = Machine.Chip.State();
      Rows.push_back({Replayer.Cycles(), {Cycle, Byte},
                      Cycle == TBusCycle::Command ? CommandMeaningText(Byte)
                                                  : DataMeaning(Before, After, AnyCommand || Replayer.AnyCommand())});
    });
  });
  return Rows;
}
