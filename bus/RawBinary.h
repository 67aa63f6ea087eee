// Raw binary logic data, as `sigrok-cli -O binary` writes it: nothing but samples, one after
// the other, each of a fixed number of bytes (the unit size) with channel N, named "N", in bit
// N % 8 of byte N / 8; the sample rate is not in the file but in the options. Read by our own
// reader as the bytes arrive, the same in every build (the file reader, a stream, the library).
#pragma once

#include <cstdint>
#include <string>

#include "bus/Capture.h"

class TBinaryReader {
 public:
  // Options: the unit size (1 byte when not given), the sample rate (none: the cycles carry no
  // time) and the wiring; Take gets the writes and the reads.
  TBinaryReader(const TCaptureOptions& Options, TCycleTake Take);

  // Takes Count bytes, cut anywhere: every sample whose last byte is among them is decoded at
  // once. Does nothing once stopped. The channels are wired on the first whole sample.
  void Feed(const char* Bytes, std::size_t Count);
  // The end of the capture. Bytes after the last whole sample (a capture cut within a sample)
  // are passed over, as a sample that never ended: the cycles before them stand.
  void End() { Ended_ = true; }

  bool Stopped() const { return !Error_.empty(); }
  // Why reading stopped: a wiring that cannot drive a bus, with the capture's channels (the
  // only reason there is: any bytes are samples).
  const std::string& Error() const { return Error_; }
  bool WiringError() const { return !Error_.empty(); }
  TCaptureCounts Counts() const { return Feed_.Counts(); }
  // The time of the whole samples read, in seconds; negative without a sample rate.
  double Seconds() const { return Feed_.Seconds(); }

 private:
  TCaptureOptions Options_;
  TCycleTake Take_;
  unsigned UnitSize_;
  TLogicFeed Feed_;
  bool Wired_ = false, Ended_ = false;
  std::string First_;  // the bytes before the first whole sample, until it is whole
  std::string Error_;
};
