/*
 * Hands raw bytes to a logic feed, which gives the bus cycles to Take. Wiring waits for a whole
 * sample, so a capture shorter than one never reports a wiring error.
 */
#include "bus/RawBinary.h"

#include <algorithm>
#include <utility>
#include <vector>

TBinaryReader::TBinaryReader(const TCaptureOptions& Options, TCycleTake Take)
    : Options_(Options), Take_(std::move(Take)), UnitSize_(std::max(Options.UnitSize, 1u)) {
  Feed_.SetRate(Options.SampleRate);
}

void TBinaryReader::Feed(const char* Bytes, std::size_t Count) {
  if (Stopped() || Ended_ || Count == 0) return;
  std::string Why;  // the channels are the samples' own bits: none lies beyond them
  if (!Wired_) {
    if (First_.size() + Count < UnitSize_) return void(First_.append(Bytes, Count));
    std::vector<std::string> Channels(std::size_t(8) * UnitSize_);
    for (std::size_t Channel = 0; Channel < Channels.size(); ++Channel) Channels[Channel] = std::to_string(Channel);
    Error_ = Feed_.Wire(Channels, Options_, std::move(Take_));
    if (Stopped()) return;
    Wired_ = true;
    // The held bytes go in ahead of the new ones: with a unit size of 2, one byte and then three
    // make two samples.
    Feed_.Feed(reinterpret_cast<const std::uint8_t*>(First_.data()), First_.size(), UnitSize_, Why);
    First_.clear();
  }
  Feed_.Feed(reinterpret_cast<const std::uint8_t*>(Bytes), Count, UnitSize_, Why);
}
