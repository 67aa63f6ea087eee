// Captures that the sigrok suite's own library, libsigrok, reads for us: its session files
// (.sr: a zip of a "metadata" description and "logic-1-N" sample chunks), read as the suite's
// tools read them, and the logic samples that libsigrok delivers, decoded into bus writes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bus/Capture.h"

// The outcome of reading a capture to its end.
struct TCaptureRead {
  std::string Error;         // why reading stopped; empty when the capture was read whole
  bool WiringError = false;  // Error says the wiring cannot drive a bus (a usage error)
  TCaptureCounts Counts;
};

// Logic samples, unitsize bytes each with channel N in bit N % 8 of byte N / 8, wired to the
// bus's pins and decoded.
class TLogicFeed {
 public:
  // Wires the capture's logic Channels (named by index) as Options say; "" or why not.
  std::string Wire(const std::vector<std::string>& Channels, const TCaptureOptions& Options, TWriteTake Take);
  // Samples per second from here on; 0: not known (writes then carry no time).
  void SetRate(std::uint64_t SamplesPerSecond) { Rate_ = SamplesPerSecond; }
  // Bytes bytes of samples, UnitSize bytes each.
  void Feed(const std::uint8_t* Data, std::uint64_t Bytes, unsigned UnitSize);
  TCaptureCounts Counts() const { return Decoder_ ? Decoder_->Counts() : TCaptureCounts{}; }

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
};

// Reads the session file at Path through libsigrok and decodes it; Name is the file's name in
// messages.
TCaptureRead ReadSigrokSession(const std::string& Path, const std::string& Name, const TCaptureOptions& Options,
                               TWriteTake Take);

// Reads the file at Path with libsigrok's input module Format ("vcd", "csv", ...) and decodes
// it: the library's own reading, for comparing with ours.
TCaptureRead ReadWithSigrokInput(const std::string& Path, const std::string& Format, const TCaptureOptions& Options,
                                 TWriteTake Take);
