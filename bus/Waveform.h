// The bus as a logic analyser would have captured it: the wires of an 8080-style bus with a
// stated timing, written as a value change dump (VCD) or as a sigrok session file (.sr), for
// the analysers' viewers and decoders, and read back by quorvane-snap --replay.
//
// The wires: D0...D7 (the byte), A0 (high for a command byte), WR (the strobe, active low) and
// CS (chip select, active low). The timing, with P nanoseconds per write: the bus idles (WR
// and CS high) for the first P ns; write k (from 1) starts at k * P, where CS goes low (it
// stays low to the last write), A0 and D0...D7 take the write's value and WR falls; WR rises
// P / 2 later, where the controller takes the byte. After the last write one more WR strobe,
// with CS high, closes the capture: the controller ignores it, and an analyser's parallel
// decoder, which shows a word at the next clock edge, shows the last write. The dump ends one
// write time after that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/controller/Bus.h"
#include "io/OutputFile.h"

enum class TWaveformFormat : std::uint8_t { Vcd, SigrokSession };

inline constexpr long DefaultWriteNs = 100;   // nanoseconds per write: 10 million writes a second
inline constexpr long MinWriteNs = 2;         // WR low for 1 ns, high for 1 ns
inline constexpr long MaxWriteNs = 1000000;   // a millisecond per write

class TWaveformWriter {
 public:
  // Writes to Out, which is open, with WriteNs nanoseconds per write (even, MinWriteNs to
  // MaxWriteNs).
  TWaveformWriter(TWaveformFormat Format, long WriteNs, TOutputFile& Out);

  // One write on the bus.
  void Write(TBusCycle Cycle, std::uint8_t Byte);
  // The closing strobe and the end; a session file is zipped and written out now. False, with
  // Why set, when the zip could not be made.
  bool Finish(std::string& Why);

  // The sample rate of a session file, in samples per second, for WriteNs.
  static std::uint64_t SessionRate(long WriteNs);

 private:
  // The wires' levels: D0...D7 in bits 0 to 7, then A0, WR and CS, as the session file's
  // samples hold them.
  static constexpr unsigned A0Bit = 8, WrBit = 9, CsBit = 10, WireCount = 11;
  void Set(std::uint16_t Wires);  // the wires from the next half write time on
  void HalfDone();                // a half write time has passed

  TWaveformFormat Format_;
  std::uint64_t HalfNs_;
  TOutputFile& Out_;
  std::uint16_t Wires_;   // as they stand
  std::uint64_t Time_ = 0;  // ns, at the start of the half being written
  std::uint64_t SamplesPerHalf_ = 1;
  std::vector<std::uint8_t> Samples_;  // a session file's, two bytes each
};

// Draws every byte heard on a tapped bus into a waveform.
class TWaveformListener final : public TBusListener {
 public:
  explicit TWaveformListener(TWaveformWriter& Writer) : Writer_(Writer) {}
  void Heard(TBusCycle Cycle, std::uint8_t Byte) override { Writer_.Write(Cycle, Byte); }

 private:
  TWaveformWriter& Writer_;
};
