// The bus as a logic analyser would have captured it: the wires of an 8080-style bus with a
// stated timing, written as a value change dump (VCD) or as a sigrok session file (.sr), for
// the analysers' viewers and decoders, and read back by quorvane-snap --replay.
//
// The wires: D0...D7 (the byte), A0 (high for a command byte), WR (the strobe, active low),
// CS (chip select, active low) and RD (the read strobe, active low). The timing, with P nanoseconds per cycle: the bus
// idles (WR, RD and CS high) for the first P ns; cycle k (from 1) starts at k * P, where CS goes low (it stays low to
// the last cycle), A0 and D0...D7 take the cycle's value and WR falls (RD for a read); it rises P / 2 later, where the
// controller takes the byte (or the board the byte it read). A data read has A0 high, a status read A0 low, and D0...D7
// the byte the board read. After the last write one more WR strobe, with CS high, closes the capture: the controller
// ignores it, and an analyser's parallel decoder, which shows a word at the next clock edge, shows the last write. The
// dump ends one write time after that.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/controller/Bus.h"
#include "io/OutputFile.h"

enum class TWaveformFormat : std::uint8_t { Vcd, SigrokSession };

// A zip written as it goes, for outputs that cannot seek back (a pipe): each member deflated
// as its bytes arrive, its checksum and sizes in a data descriptor after it, and the directory
// at the end, with Zip64 records once offsets pass 4 GiB or the members 65535. Memory: the
// deflater and the directory, a few dozen bytes a member. A member holds less than 4 GiB.
class TZipStream {
 public:
  explicit TZipStream(TOutputFile& Out);
  ~TZipStream();
  TZipStream(const TZipStream&) = delete;
  TZipStream& operator=(const TZipStream&) = delete;

  // Starts the member Name; the one before ends.
  void Begin(const std::string& Name);
  // Bytes of the member begun last.
  void Add(const void* Bytes, std::size_t Count);
  void Add(std::string_view Text) { Add(Text.data(), Text.size()); }
  // Ends the last member and writes the directory. False, with Why set, if deflating failed.
  bool Finish(std::string& Why);

 private:
  struct TEntry {
    std::string Name;
    std::uint32_t Crc;
    std::uint64_t Compressed, Size, Offset;
  };
  struct TDeflater;
  void End();
  void Deflate(const void* Bytes, std::size_t Count, bool Last);
  void Put(const void* Bytes, std::size_t Count);

  TOutputFile& Out_;
  std::unique_ptr<TDeflater> Deflater_;
  std::vector<TEntry> Entries_;
  bool Open_ = false;
  std::uint64_t Written_ = 0;  // bytes put out so far
  std::string Failure_;
};

inline constexpr long DefaultWriteNs = 100;  // nanoseconds per write: 10 million writes a second
inline constexpr long MinWriteNs = 2;        // WR low for 1 ns, high for 1 ns
inline constexpr long MaxWriteNs = 1000000;  // a millisecond per write

class TWaveformWriter {
 public:
  // Writes to Out, which is open, with WriteNs nanoseconds per cycle (even, MinWriteNs to
  // MaxWriteNs). With DrawsReads the bus has an RD wire too, which Read strobes; without it
  // (a bus that is only written, as the program's) the waveform has no RD and Read draws nothing.
  TWaveformWriter(TWaveformFormat Format, long WriteNs, TOutputFile& Out, bool DrawsReads = false);

  // One write on the bus.
  void Write(TBusCycle Cycle, std::uint8_t Byte);
  // One read on the bus (a data read, or a status read), Byte the byte read.
  void Read(TBusCycle Cycle, std::uint8_t Byte);
  // The closing strobe and the end; a session file's zip gets its directory. False, with Why
  // set, when the zip could not be made. A session file's samples are deflated into its zip as
  // they come, so memory stays the same however long the bus runs.
  bool Finish(std::string& Why);

  // The sample rate of a session file, in samples per second, for WriteNs.
  static std::uint64_t SessionRate(long WriteNs);

 private:
  // The wires' levels: D0...D7 in bits 0 to 7, then A0, WR, CS and RD, as the session file's
  // samples hold them.
  static constexpr unsigned A0Bit = 8, WrBit = 9, CsBit = 10, RdBit = 11, MaxWires = 12;
  unsigned WireCount_;            // 11 without RD, 12 with it
  std::uint16_t RdHigh_;          // the RD wire's idle level among the wires, 0 without RD
  void Set(std::uint16_t Wires);  // the wires from the next half write time on
  void HalfDone();                // a half write time has passed

  TWaveformFormat Format_;
  std::uint64_t HalfNs_;
  TOutputFile& Out_;
  std::uint16_t Wires_;     // as they stand
  std::uint64_t Time_ = 0;  // ns, at the start of the half being written
  std::uint64_t SamplesPerHalf_ = 1;
  // A session file's samples, two bytes each, on their way into the zip's members.
  void FlushSamples();
  std::unique_ptr<TZipStream> Zip_;
  std::vector<std::uint8_t> Samples_;  // not yet in the zip
  std::uint64_t MemberBytes_ = 0;      // in the member open
  std::uint64_t Members_ = 0;          // logic-1-N members begun
};

// Draws every cycle heard (on a tapped bus, or from a replayer) into a waveform.
class TWaveformListener final : public TBusListener {
 public:
  explicit TWaveformListener(TWaveformWriter& Writer) : Writer_(Writer) {}
  void Heard(TBusCycle Cycle, std::uint8_t Byte) override {
    if (IsWrite(Cycle))
      Writer_.Write(Cycle, Byte);
    else
      Writer_.Read(Cycle, Byte);
  }

 private:
  TWaveformWriter& Writer_;
};
