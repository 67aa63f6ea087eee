// Logic-analyser captures of the controller's parallel bus: the bus's pins, the wiring of a
// capture's channels to them, and the decoder that turns the levels on the pins, sample after
// sample, into the bus cycles, writes and reads, each with its time.
//
// Two bus styles:
//   8080  WR wired: a write is taken at each rising edge of WR (active low), a read at each
//         rising edge of RD (active low, when wired).
//   6800  E wired: a write is taken at each falling edge of E while RW is low (RW not wired:
//         always low), a read at each falling edge of E while RW is high.
// In both, CS (active low), when wired, must be low for a strobe to count. The byte is the
// value of D0...D7 on the last sample on which the strobe was still active: for a read, the
// byte the board read. A0 high marks a command byte and low a data byte, or the other way round
// with A0CommandLow; a read with A0 on the command side is a data read, on the data side a
// status read. A level that is not known (x, z) makes no strobe edge, selects nothing through
// CS or RW (a falling edge of E with RW unknown is neither a write nor a read), and reads as
// low on D0...D7 and A0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/controller/Bus.h"

// The pins of the bus, in the order of their bits in a TPinMask.
enum class TPin : std::uint8_t { D0, D1, D2, D3, D4, D5, D6, D7, A0, WR, RD, CS, E, RW, Count };
inline constexpr std::size_t PinCount = std::size_t(TPin::Count);
inline constexpr const char* PinNames[PinCount] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6",
                                                   "D7", "A0", "WR", "RD", "CS", "E",  "RW"};
using TPinMask = std::uint16_t;  // one bit per pin, D0 in bit 0
constexpr TPinMask PinBit(TPin Pin) { return TPinMask(1u << unsigned(Pin)); }
inline constexpr TPinMask DataPins = 0xFF;  // D0...D7, bits 0 to 7: the byte as it stands
// The pins whose edges start and end a cycle: WR and RD (8080), E (6800).
inline constexpr TPinMask StrobePins =
    TPinMask(1u << unsigned(TPin::WR) | 1u << unsigned(TPin::RD) | 1u << unsigned(TPin::E));

// How a capture's file is told: by its content, or as the command line's --capture-format says.
enum class TCaptureFormat : std::uint8_t { Detect, Csv, Binary };

// The bounds of what a capture may state: its sample rate and a raw sample's bytes.
inline constexpr std::uint64_t MaxCaptureRate = 100000000000;  // samples a second: 100 GHz
inline constexpr unsigned MaxCaptureUnitSize = 512;            // bytes: 4096 channels

// How a capture is read: what the command line's --wiring, --a0-command, --capture-format,
// --samplerate and --unit-size say.
struct TCaptureOptions {
  std::string Wiring;         // "PIN=CHANNEL[,PIN=CHANNEL...]"; empty: every pin by name
  bool A0CommandLow = false;  // A0 low marks a command byte (usually A0 high does)
  TCaptureFormat Format = TCaptureFormat::Detect;
  std::uint64_t SampleRate = 0;  // samples a second; 0: as the file says, or not known
  unsigned UnitSize = 0;         // bytes a raw binary sample; 0: 1

  bool IsDefault() const {
    return Wiring.empty() && !A0CommandLow && Format == TCaptureFormat::Detect && SampleRate == 0 && UnitSize == 0;
  }
};

// A sample rate as a person or sigrok writes it: "24000000", "24m", "24 MHz", "1.5 kHz", "250k"
// (a decimal number, a k, M or G in either case, "Hz" in any case); false when Text is none or
// the rate lies outside 1 Hz to MaxCaptureRate.
bool ParseSampleRate(std::string_view Text, std::uint64_t& Rate);

// What the decoder saw besides the writes it took.
struct TCaptureCounts {
  std::uint64_t Writes = 0;  // writes taken onto the bus
  std::uint64_t Reads = 0;   // reads taken: data and status reads
  std::uint64_t CsHigh = 0;  // strobes ignored because CS was high

  // "capture: 34984 writes taken, 2 reads taken, 1 strobe ignored with CS high"
  std::string Summary() const;
};

// Which channel of the capture each pin listens to; -1 for a pin not wired.
struct TWiring {
  std::array<int, PinCount> Channel;
  TWiring() { Channel.fill(-1); }
  bool Has(TPin Pin) const { return Channel[std::size_t(Pin)] >= 0; }
};

// Wires the pins to the capture's Channels (named in their order, index from 0) as Text says
// (PIN=CHANNEL, PIN=#N, PIN=- for a pin left unwired; D=NAME for the bits NAME[0] to NAME[7]
// of a vector); every pin that Text does not name takes the channel of its own name, case
// aside and brackets left out ("d[3]" is D3), where there is one. Scoped, when given, holds the
// channels' scoped names ("tb.lcd.WR"), which Text may name too. A name that fits more than
// one channel (by its own name, case aside, or in different scopes) is ambiguous: it wires
// nothing and the reason lists the channels it fits. Gives "" when the wiring can drive a bus;
// otherwise why not, followed by the capture's channels.
std::string WireChannels(const std::string& Text, const std::vector<std::string>& Channels, TWiring& Wiring,
                         const std::vector<std::string>* Scoped = nullptr);

// The capture's channels for a message: "#0 D0, #1 D1, ...", cut after a few dozen; a channel
// whose name another one shares (case aside) by its scoped name, when Scoped gives one.
std::string ListChannels(const std::vector<std::string>& Channels, const std::vector<std::string>* Scoped = nullptr);

// One cycle as the decoder takes it: a write or a read, its byte (for a read, the byte the
// board read) and the time of the strobe's end in seconds from the capture's start (negative
// when the capture gives no time).
struct TCapturedCycle {
  TBusCycle Cycle;
  std::uint8_t Byte;
  double Seconds;
};
using TCycleTake = std::function<void(const TCapturedCycle&)>;

// A capture's time for a person, in a unit that suits it: "t 12.3456 us", "t 1.250000 ms".
std::string DescribeCaptureTime(double Seconds);

// Turns samples of the pins into bus cycles. Samples come in time order; a sample holds, for
// every pin, its level and whether that level is known.
class TBusDecoder {
 public:
  // Take gets the writes and the reads, in order.
  TBusDecoder(const TWiring& Wiring, bool A0CommandLow, TCycleTake Take);

  // The pins' levels from Seconds on. Calls Take for a write or a read that ends here.
  void Sample(TPinMask Level, TPinMask Known, double Seconds) {
    Level &= Known;
    if (Started_ && (Level != Level_ || Known != Known_)) Edge(Level, Known, Seconds);
    Started_ = true;
    Level_ = Level;
    Known_ = Known;
  }

  // The pins other than the strobes as they stand from here on, the strobes left as they are: a
  // sample in which no strobe moves, so no cycle ends.
  void Settle(TPinMask Level, TPinMask Known) {
    Known_ = TPinMask((Known_ & StrobePins) | (Known & ~StrobePins));
    Level_ = TPinMask((Level_ & StrobePins) | (Level & Known_ & ~StrobePins));
    Started_ = true;
  }

  const TCaptureCounts& Counts() const { return Counts_; }
  // The pins as the last sample left them: the levels (known ones only), and which are known.
  TPinMask Level() const { return Level_; }
  TPinMask Known() const { return Known_; }

 private:
  void Edge(TPinMask Level, TPinMask Known, double Seconds);
  // Whether Pin stood known low (High false) or known high before this sample.
  bool Was(TPin Pin, bool High) const { return (Known_ & PinBit(Pin)) && bool(Level_ & PinBit(Pin)) == High; }
  // A strobe at its end: a write, a read, or one that CS kept off the bus.
  void Strobe(bool Write, double Seconds);

  TWiring Wiring_;
  bool A0CommandLow_;
  TCycleTake Take_;
  bool Started_ = false;
  TPinMask Level_ = 0, Known_ = 0;  // the sample before
  TCaptureCounts Counts_;
};

// Logic samples, unitsize bytes each with channel N in bit N % 8 of byte N / 8, wired to the
// bus's pins and decoded: a session file's as libsigrok delivers them, raw binary data's.
class TLogicFeed {
 public:
  // Wires the capture's logic Channels (named by index) as Options say; writes and reads go to
  // Take. "" or why not.
  std::string Wire(const std::vector<std::string>& Channels, const TCaptureOptions& Options, TCycleTake Take);
  // Samples per second from here on; 0: not known (writes then carry no time).
  void SetRate(std::uint64_t SamplesPerSecond) { Rate_ = SamplesPerSecond; }
  // Bytes bytes of samples, UnitSize bytes each (a sample may be cut between two calls). False,
  // with Why set, when the samples are too narrow for a wired channel.
  bool Feed(const std::uint8_t* Data, std::uint64_t Bytes, unsigned UnitSize, std::string& Why);
  TCaptureCounts Counts() const { return Decoder_ ? Decoder_->Counts() : TCaptureCounts{}; }
  // The time of the samples fed so far, in seconds; negative when the rate is not known.
  double Seconds() const { return Rate_ ? double(Index_) / double(Rate_) : -1.0; }

 private:
  struct TTap {
    unsigned Byte;
    std::uint8_t Bit;
    TPinMask Pins;
  };
  std::unique_ptr<TBusDecoder> Decoder_;
  std::vector<TTap> Taps_;  // one per wired channel
  TPinMask Wired_ = 0;
  std::uint64_t Rate_ = 0, Index_ = 0;
  std::vector<std::uint8_t> Last_;  // the sample before, to pass over repeats
  std::vector<std::uint8_t> Cut_;   // the start of a sample that the last call cut
  unsigned Widest_ = 0;             // bytes a sample needs for the wired channels
  unsigned UnitSize_ = 0;           // of the samples in Last_ and Cut_
  void Take(const std::uint8_t* Sample, unsigned UnitSize);
};
