// Value change dumps (VCD), as logic analysers and HDL simulators write them, read as they
// arrive and decoded into bus writes on the way: no sample is made between two changes, so a
// fine time scale over a long capture costs nothing.
//
// What is read: the header's $timescale (1, 10 or 100 s, ms, us, ns, ps or fs; 1 ns when
// missing), $var declarations of any type and width (a wire is one channel, named as declared;
// a vector of width W is W channels NAME[i], by its declared range, lowest bit position first;
// a second $var with an identifier already declared is the same signal and adds no channel),
// $scope and $upscope (a channel's scoped name is its scopes' names and its own joined by
// dots: "tb.lcd.WR"), $date, $version and $comment (passed over) and $enddefinitions; then
// #TIME lines, $dumpvars, $dumpall, $dumpon and $dumpoff, $comment, scalar changes ("1!",
// "x#"), vector changes ("b1010 #", shorter values extended to the left as the format says)
// and real changes (passed over). Levels 0 and L are low, 1 and H high, and x, z, u, w and -
// unknown. Any other keyword stops the reading at its line, and so does a declaration that
// runs past its words (a $var has at most five, $timescale and $scope two) or, for free text
// ($comment, $date, $version), past MaxVcdDeclaration characters without its $end: nothing is
// passed over that the reader does not know.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bus/Capture.h"

inline constexpr std::size_t MaxVcdWord = 8192;            // longest word (value, name, ...), in characters
inline constexpr std::uint32_t MaxVcdVarWidth = 4096;      // widest $var, in bits
inline constexpr std::size_t MaxVcdChannels = 1 << 16;     // channel bits in all
inline constexpr std::size_t MaxVcdDeclaration = 1 << 16;  // longest free text before its $end, in characters
inline constexpr std::size_t MaxVcdScopes = 64;            // scopes open at once
inline constexpr std::size_t MaxVcdNames = 16 << 20;       // characters of the channels' names, scoped ones included

class TVcdReader {
 public:
  // FirstLine: the number of the first line fed (after white space read elsewhere); Take gets
  // the writes and the reads.
  TVcdReader(const TCaptureOptions& Options, TCycleTake Take, std::uint64_t FirstLine = 1);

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
  // The channels' scoped names, "tb.lcd.WR", in the same order.
  const std::vector<std::string>& ScopedChannels() const { return Scoped_; }
  // What the decoder saw; zero until the header is read.
  TCaptureCounts Counts() const { return Decoder_ ? Decoder_->Counts() : TCaptureCounts{}; }
  // The time of the last "#TIME" read, in seconds from the dump's start.
  double Seconds() const { return double(Time_) * Tick_; }

 private:
  // Inside a declaration: Words counts its words, up to MaxWords; Text says it is free text,
  // cut at MaxVcdDeclaration characters.
  enum class TState : std::uint8_t {
    Header,
    Text,
    Timescale,
    Scope,
    Upscope,
    Var,
    Definitions,
    Body,
    BodyText,
    VectorId,
    RealId
  };
  struct TVar {
    std::uint32_t First;  // its first channel
    std::uint32_t Width;
    bool Wired;  // any of its channels drives a pin
  };

  void Word(std::string_view Text);
  void HeaderWord(std::string_view Text);
  void BodyWord(std::string_view Text);
  void Declare();
  void StartBody();
  void SetTime(std::string_view Digits);
  void Assign(std::string_view Bits, std::string_view Id);
  // The pins' levels (of known pins only: an unknown one is low) and which are known.
  struct TPins {
    TPinMask Level = 0, Known = 0;
    // Sets Pins to the level of the value character C.
    void Set(TPinMask Pins, char C);
  };
  // Gives the decoder the strobe pins' change that a value made: the strobes as they stand
  // in Now, the other pins as they stood before this time, in Settled.
  void Strobe(TPins Now, TPins Settled);
  const char* TakeCommonLines(const char* At, const char* End);
  // The var of the identifier code Id, or null.
  const TVar* VarOf(std::string_view Id) const;
  void Fail(const std::string& Why);
  // Starts the declaration Keyword (at WordLine_) in State, of at most MaxWords words.
  void Open(std::string_view Keyword, TState State, std::size_t MaxWords);
  // Counts a word of the open declaration; false (and stopped) when there is one too many.
  bool Within(std::string_view Text);

  TCaptureOptions Options_;
  TCycleTake Take_;
  std::optional<TBusDecoder> Decoder_;  // once the header is read

  std::string Partial_;  // a word cut by the end of a piece
  std::uint64_t Line_ = 1, WordLine_ = 1;
  TState State_ = TState::Header;
  std::vector<std::string> Words_;         // of the declaration being read
  std::string Keyword_;                    // the declaration being read
  std::uint64_t KeywordLine_ = 0;          // its line
  std::size_t MaxWords_ = 0, Length_ = 0;  // its word limit; its characters so far
  std::vector<std::string> Scopes_;        // open, outermost first
  std::string Pending_;                    // a vector's value, until its identifier

  std::vector<std::string> Channels_, Scoped_;
  std::size_t NameBytes_ = 0;     // in Channels_ and Scoped_
  std::vector<TPinMask> PinsOf_;  // per channel: the pins it drives
  std::vector<TVar> Vars_;
  std::unordered_map<std::string, std::uint32_t> Ids_;  // identifier code -> its var
  // The vars of codes of one or two ASCII characters (what writers give up to thousands of
  // vars), 1 up, by ShortIdPlace: most value changes are looked up here, not in Ids_.
  std::vector<std::uint32_t> ShortIds_;
  // The pins of each one-character code's var of one bit, by the code, read once the header
  // is: the common value change sets them without looking the var up. No pins for any other
  // code (another var's, an unknown one's) or for an unwired one, told apart by OneBitVar_.
  std::array<TPinMask, 128> OneBitPins_{};
  std::array<bool, 128> OneBitVar_{};
  double Tick_ = 1e-9;  // seconds per time unit
  std::uint64_t Time_ = 0;
  TPins Now_;  // the pins as the changes so far leave them
  // The pins as they stood before this time: what the decoder judges a strobe's cycle by.
  TPins Settled_;

  std::string Error_;
  bool WiringError_ = false;
};
