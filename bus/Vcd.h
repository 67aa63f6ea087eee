// Value change dumps (VCD), as logic analysers and HDL simulators write them, read as they
// arrive and decoded into bus writes on the way: no sample is made between two changes, so a
// fine time scale over a long capture costs nothing.
//
// What is read: the header's $timescale (1, 10 or 100 s, ms, us, ns, ps or fs; 1 ns when
// missing), $var declarations of any type and width (a wire is one channel, named as declared;
// a vector of width W is W channels NAME[i], by its declared range, lowest bit position first;
// a second $var with an identifier already declared is the same signal and adds no channel),
// $scope, $upscope, $date, $version and $comment (passed over) and $enddefinitions; then #TIME
// lines, $dumpvars, $dumpall, $dumpon and $dumpoff, scalar changes ("1!", "x#"), vector changes
// ("b1010 #", shorter values extended to the left as the format says) and real changes (passed
// over). Levels 0 and L are low, 1 and H high, and x, z, u, w and - unknown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bus/Capture.h"

inline constexpr std::size_t MaxVcdWord = 8192;          // longest word (value, name, ...), in characters
inline constexpr std::uint32_t MaxVcdVarWidth = 4096;    // widest $var, in bits
inline constexpr std::size_t MaxVcdChannels = 1 << 16;   // channel bits in all

class TVcdReader {
 public:
  TVcdReader(const TCaptureOptions& Options, TWriteTake Take);

  // Takes Count bytes of the dump; does nothing once stopped.
  void Feed(const char* Bytes, std::size_t Count);
  // The end of the dump.
  void End();

  bool Stopped() const { return !Error_.empty(); }
  // Why reading stopped: "LINE: reason", or for a wiring that cannot drive a bus, that reason
  // with the dump's channels (then WiringError() is true).
  const std::string& Error() const { return Error_; }
  bool WiringError() const { return WiringError_; }
  const std::vector<std::string>& Channels() const { return Channels_; }
  // What the decoder saw; zero until the header is read.
  TCaptureCounts Counts() const { return Decoder_ ? Decoder_->Counts() : TCaptureCounts{}; }

 private:
  enum class TState : std::uint8_t { Header, Skip, Timescale, Var, Definitions, Body, BodySkip, VectorId, RealId };
  struct TVar {
    std::uint32_t First;  // its first channel
    std::uint32_t Width;
    bool Wired;           // any of its channels drives a pin
  };

  void Word(std::string_view Text);
  void HeaderWord(std::string_view Text);
  void BodyWord(std::string_view Text);
  void Declare();
  void StartBody();
  void SetTime(std::string_view Digits);
  void Assign(std::string_view Bits, std::string_view Id);
  void Fail(const std::string& Why);

  TCaptureOptions Options_;
  TWriteTake Take_;
  std::unique_ptr<TBusDecoder> Decoder_;

  std::string Partial_;  // a word cut by the end of a piece
  std::uint64_t Line_ = 1, WordLine_ = 1;
  TState State_ = TState::Header;
  std::vector<std::string> Words_;  // of the declaration being read
  std::string Pending_;             // a vector's value, until its identifier

  std::vector<std::string> Channels_;
  std::vector<TPinMask> PinsOf_;  // per channel: the pins it drives
  std::vector<TVar> Vars_;
  std::unordered_map<std::string, std::uint32_t> Ids_;  // identifier code -> its var
  double Tick_ = 1e-9;                                   // seconds per time unit
  std::uint64_t Time_ = 0;
  TPinMask Level_ = 0, Known_ = 0;  // the pins as the changes so far leave them
  bool Changed_ = false;            // since the last sample

  std::string Error_;
  bool WiringError_ = false;
};
