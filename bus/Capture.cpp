/*
 * Turns raw samples of a captured parallel bus into writes and reads in two stages. First the
 * wiring text and the channel names are resolved into one channel per pin, and anything ambiguous
 * or incomplete comes back as a message instead of a guess. Then samples, cut anywhere into
 * pieces, are reassembled, reduced to the wired pins' levels and handed to the decoder, which
 * compares each with the sample before and reports a cycle when a strobe ends. Wiring has to
 * succeed before feeding has any effect, and samples must come in time order, since both stages
 * remember the previous one.
 */
#include "bus/Capture.h"

#include "bus/Trace.h"
#include "core/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

constexpr std::size_t ListedChannels = 40;  // channels named in a message before "..."

// A name as it is matched against a pin's: upper case, without brackets ("d[3]" is "D3").
std::string Folded(std::string_view Name) {
  std::string Out;
  for (const char C : Name)
    if (C != '[' && C != ']') Out += char(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
  return Out;
}

// The pin called Name, case aside; PinCount when there is none.
std::size_t PinNamed(std::string_view Name) {
  const std::string Folded_ = Folded(Name);
  for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
    if (Folded_ == PinNames[Pin]) return Pin;
  return PinCount;
}

// The capture's channel names, as declared and scoped ("WR", "tb.lcd.WR").
struct TNames {
  // References into the caller's vectors, so a TNames must not outlive them. Scoped may be null or
  // shorter than Channels; ScopedName then falls back to the plain name.
  const std::vector<std::string>& Channels;
  const std::vector<std::string>* Scoped;
  const std::string& ScopedName(std::size_t I) const {
    return Scoped && I < Scoped->size() ? (*Scoped)[I] : Channels[I];
  }
};

// "#9 tb.mcu.WR and #20 tb.lcd.WR": the channels Found by their scoped names.
std::string ListFound(const TNames& Names, const std::vector<std::size_t>& Found) {
  std::string List;
  for (std::size_t K = 0; K < Found.size() && K < ListedChannels; ++K)
    List += std::string(K == 0                  ? ""
                        : K + 1 == Found.size() ? " and "
                                                : ", ") +
            "#" + std::to_string(Found[K]) + " " + PrintableText(Names.ScopedName(Found[K]));
  return List;
}

// The channels that Name fits: by exactly its name or scoped name, else by either case aside.
std::vector<std::size_t> ChannelsFitting(const std::string& Name, const TNames& Names) {
  // An exact match wins outright: with channels "WR" and "wr", the name "WR" fits only the first,
  // while "Wr" fits both and is ambiguous.
  std::vector<std::size_t> Found;
  for (std::size_t I = 0; I < Names.Channels.size(); ++I)
    if (Names.Channels[I] == Name || Names.ScopedName(I) == Name) Found.push_back(I);
  if (!Found.empty()) return Found;
  // Folding drops brackets, so the sizes are compared too: "D3" must not fit "d[3]" here, although
  // "D[3]" does.
  const std::string Wanted = Folded(Name);
  for (std::size_t I = 0; I < Names.Channels.size(); ++I)
    if ((Folded(Names.Channels[I]) == Wanted && Names.Channels[I].size() == Name.size()) ||
        (Folded(Names.ScopedName(I)) == Wanted && Names.ScopedName(I).size() == Name.size()))
      Found.push_back(I);
  return Found;
}

// The channel that Name means: "#N" by index, else the one channel that it fits (see
// ChannelsFitting). -1 with Why set when there is none or more than one; Pin names the pin
// being wired, for the suggestion.
int ChannelNamed(const std::string& Name, const TNames& Names, const char* Pin, std::string& Why) {
  const std::size_t Count = Names.Channels.size();
  // A name that starts with "#" and goes on is read as an index and never looked up as a name. The
  // digits must reach the end of the text, so "#5x" is refused, as is a number too large for the
  // type or not below Count.
  if (Name.size() > 1 && Name[0] == '#') {
    std::size_t Index = 0;
    const auto [End, Error] = std::from_chars(Name.data() + 1, Name.data() + Name.size(), Index);
    if (Error == std::errc{} && End == Name.data() + Name.size() && Index < Count) return int(Index);
    Why = "no channel " + Name + " in the capture (it has " + Plural(Count, "channel", "channels") + ")";
    return -1;
  }
  const std::vector<std::size_t> Found = ChannelsFitting(Name, Names);
  if (Found.size() == 1) return int(Found[0]);
  Why = Found.empty() ? "no channel '" + Name + "' in the capture"
                      : "the channel name '" + Name + "' is ambiguous: it fits " + ListFound(Names, Found) +
                            "; name one by its index or scoped name, " + Pin + "=#" + std::to_string(Found[0]) +
                            " or " + Pin + "=" + PrintableText(Names.ScopedName(Found[0]));
  return -1;
}

// The channel that a pin takes by its own name, or -1 (none); -2 with Why set when more than
// one channel has the pin's name.
int ChannelByPinName(std::size_t Pin, const TNames& Names, std::string& Why) {
  // Only the plain names are compared, without a check of their length, so "d[3]" and "D3" both
  // claim the pin D3 and make it ambiguous.
  std::vector<std::size_t> Found;
  for (std::size_t I = 0; I < Names.Channels.size(); ++I)
    if (Folded(Names.Channels[I]) == PinNames[Pin]) Found.push_back(I);
  if (Found.size() < 2) return Found.empty() ? -1 : int(Found[0]);
  const std::string Name = PinNames[Pin];
  Why = "the pin name " + Name + " is ambiguous: " + ListFound(Names, Found) + " have it; choose one with " + Name +
        "=#" + std::to_string(Found[0]) + " or " + Name + "=" + PrintableText(Names.ScopedName(Found[0]));
  return -2;
}

// Reads the --wiring text into Named (pin -> channel, -1 unwired, -2 not named). "" or why not.
std::string ReadWiringText(const std::string& Text, const TNames& Names, std::array<int, PinCount>& Named) {
  // -2 has to stay distinct from -1: a pin not named is later looked up by its own name, while one
  // given as "-" stays unwired even if a channel has that name. An empty Text leaves all pins at
  // -2.
  Named.fill(-2);
  std::string_view Rest = Text;
  while (!Rest.empty()) {
    const std::size_t Comma = Rest.find(',');
    const std::string_view Item = Rest.substr(0, Comma);
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
    // The first "=" splits the item, so a channel's name may hold further ones. A comma always
    // ends the item, so a channel with a comma in its name can be reached only by index.
    const std::size_t Equals = Item.find('=');
    if (Equals == std::string_view::npos) return "'" + std::string(Item) + "' is not PIN=CHANNEL";
    const std::string PinText(TrimWhiteSpace(Item.substr(0, Equals))), Channel(TrimWhiteSpace(Item.substr(Equals + 1)));
    if (Channel.empty()) return "'" + std::string(Item) + "' names no channel (PIN=- leaves a pin unwired)";
    // D=NAME: the eight bits of a vector, NAME[0] on D0.
    const bool Vector = Folded(PinText) == "D";
    // Pin numbers 0 to 7 are D0 to D7, so for a vector the loop's Pin is also the bit: D=bus looks
    // up "bus[0]" for D0 up to "bus[7]" for D7.
    const std::size_t First = Vector ? 0 : PinNamed(PinText), Last = Vector ? 7 : First;
    if (First == PinCount)
      return "'" + PinText + "' is no pin; the pins: D0...D7 (or D for all eight), A0, WR, RD, CS, E, RW";
    for (std::size_t Pin = First; Pin <= Last; ++Pin) {
      // A pin set to "-" counts as wired here too. "D=bus,D3=#7" is refused in either order, as
      // the vector already covers D3.
      if (Named[Pin] != -2) return std::string("the pin ") + PinNames[Pin] + " is wired twice";
      std::string Why;
      const std::string Name = Vector && Channel != "-" ? Channel + "[" + std::to_string(Pin) + "]" : Channel;
      Named[Pin] = Channel == "-" ? -1 : ChannelNamed(Name, Names, PinNames[Pin], Why);
      if (Channel != "-" && Named[Pin] < 0) return Why;
    }
  }
  return "";
}

// What the wired pins lack to make a bus; "" when nothing.
std::string MissingPins(const TWiring& Wiring) {
  // Exactly one of WR and E must be wired, since that choice selects the decoder's bus style. RD,
  // CS and RW may be absent; the data pins and A0 may not.
  const bool Wr = Wiring.Has(TPin::WR), E = Wiring.Has(TPin::E);
  if (Wr && E) return "both WR (8080 style) and E (6800 style) are wired; leave one out with WR=- or E=-";
  if (!Wr && !E) return "neither WR (8080 style) nor E (6800 style) is wired";
  for (const TPin Pin : {TPin::D0, TPin::D1, TPin::D2, TPin::D3, TPin::D4, TPin::D5, TPin::D6, TPin::D7, TPin::A0})
    if (!Wiring.Has(Pin)) return std::string("the pin ") + PinNames[std::size_t(Pin)] + " is not wired";
  return "";
}

}  // namespace

std::string TCaptureCounts::Summary() const {
  return "capture: " + Plural(Writes, "write", "writes") + " taken, " + Plural(Reads, "read", "reads") + " taken, " +
         Plural(CsHigh, "strobe", "strobes") + " ignored with CS high";
}

bool ParseSampleRate(std::string_view Text, std::uint64_t& Rate) {
  const std::string Held(TrimWhiteSpace(Text));
  std::string_view Rest = Held;
  // The number: digits, and decimals after a point.
  std::uint64_t Whole = 0, Fraction = 0, Scale = 1;
  // Digits counts both sides of the point, so "5." and ".5" are numbers and "." alone is not.
  std::size_t Digits = 0;
  for (; !Rest.empty() && Rest[0] >= '0' && Rest[0] <= '9'; Rest.remove_prefix(1), ++Digits) {
    // Checked before each multiplication, which keeps Whole below about ten times the bound and so
    // far from overflow however many digits follow.
    if (Whole > MaxCaptureRate) return false;
    Whole = Whole * 10 + std::uint64_t(Rest[0] - '0');
  }
  if (!Rest.empty() && Rest[0] == '.') {
    Rest.remove_prefix(1);
    // Decimals after the ninth are passed over without effect. Fraction thus stays below 10^9, and
    // its product with the largest Unit below 10^18, which fits 64 bits.
    for (; !Rest.empty() && Rest[0] >= '0' && Rest[0] <= '9'; Rest.remove_prefix(1), ++Digits)
      if (Scale < 1000000000) Fraction = Fraction * 10 + std::uint64_t(Rest[0] - '0'), Scale *= 10;
  }
  if (Digits == 0) return false;
  while (!Rest.empty() && Rest[0] == ' ') Rest.remove_prefix(1);
  std::uint64_t Unit = 1;
  if (!Rest.empty()) {
    // Setting bit 0x20 makes an ASCII letter lower case. The "H" of a bare "Hz" matches no prefix,
    // so it is left in Rest for the check below.
    const char C = char(Rest[0] | 0x20);
    Unit = C == 'k' ? 1000 : C == 'm' ? 1000000 : C == 'g' ? 1000000000 : 1;
    if (Unit > 1) Rest.remove_prefix(1);
  }
  if (!Rest.empty() && Folded(Rest) != "HZ") return false;
  // Dividing the bound avoids an overflow in Whole * Unit: "200 GHz" stops here, as 200 exceeds
  // 100. "100.5 GHz" passes and is refused by the last line.
  if (Whole > MaxCaptureRate / Unit) return false;
  // "1.5 kHz" has Whole 1, Fraction 5 and Scale 10: 1000 + 5 * 1000 / 10 = 1500. Multiplying
  // before dividing keeps the decimals. Rate is assigned before the range check, so it means
  // nothing after a false.
  Rate = Whole * Unit + Fraction * Unit / Scale;
  return Rate >= 1 && Rate <= MaxCaptureRate;
}

std::string DescribeCaptureTime(double Seconds) {
  // The largest unit in which the time is at least 1, down to nanoseconds; 4 decimals below it.
  constexpr struct {
    double Size;
    const char* Name;
  } Scales[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  // 0.00125 s is below 1 but not below 1e-3, so it stops at ms and gives "t 1.2500 ms". Zero and
  // anything under a nanosecond end at ns.
  std::size_t Scale = 0;
  while (Scale + 1 < std::size(Scales) && Seconds < Scales[Scale].Size) ++Scale;
  // Whatever locale the host set (the viewer's toolkit sets the user's): a point, never a comma.
  char Number[40];
  const std::to_chars_result Written =
      std::to_chars(Number, Number + sizeof Number, Seconds / Scales[Scale].Size, std::chars_format::fixed, 4);
  // to_chars writes no terminating null, so the text ends at Written.ptr.
  return "t " + std::string(Number, Written.ptr) + " " + Scales[Scale].Name;
}

std::string ListChannels(const std::vector<std::string>& Channels, const std::vector<std::string>* Scoped) {
  if (Channels.empty()) return "none";
  const TNames Names{Channels, Scoped};
  // The names that more than one of the listed channels have, case aside.
  std::vector<std::string> Shown;
  for (std::size_t I = 0; I < Channels.size() && I < ListedChannels; ++I) Shown.push_back(Folded(Channels[I]));
  // A sorted copy serves the search for equal names; Shown itself must keep the channels' order,
  // because its positions are the indexes printed.
  std::vector<std::string> Sorted = Shown;
  std::sort(Sorted.begin(), Sorted.end());
  auto Shared = [&](const std::string& Name) {
    const auto [From, To] = std::equal_range(Sorted.begin(), Sorted.end(), Name);
    return To - From > 1;
  };
  std::string List;
  for (std::size_t I = 0; I < Shown.size(); ++I)
    List += (I ? ", #" : "#") + std::to_string(I) + " " +
            PrintableText(Shared(Shown[I]) ? Names.ScopedName(I) : Channels[I]);
  if (Channels.size() > ListedChannels) List += ", ... (" + std::to_string(Channels.size()) + " in all)";
  return List;
}

std::string WireChannels(const std::string& Text, const std::vector<std::string>& Channels, TWiring& Wiring,
                         const std::vector<std::string>* Scoped) {
  const TNames Names{Channels, Scoped};
  std::array<int, PinCount> Named;
  std::string Why = ReadWiringText(Text, Names, Named);
  // Pins left at -2 fall back to the channel of their own name. The loop stops at the first
  // reason, so Wiring may be only partly filled when a reason is returned and must not be used
  // then.
  for (std::size_t Pin = 0; Pin < PinCount && Why.empty(); ++Pin)
    Wiring.Channel[Pin] = Named[Pin] == -2 ? ChannelByPinName(Pin, Names, Why) : Named[Pin];
  if (Why.empty()) Why = MissingPins(Wiring);
  if (Why.empty()) return "";
  return Why + "; the capture's channels: " + ListChannels(Channels, Scoped);
}

TBusDecoder::TBusDecoder(const TWiring& Wiring, bool A0CommandLow, TCycleTake Take)
    : Wiring_(Wiring), A0CommandLow_(A0CommandLow), Take_(std::move(Take)) {}

void TBusDecoder::Edge(TPinMask Level, TPinMask Known, double Seconds) {
  // Now looks at the new sample, Was at the one before: Sample stores the new levels only after
  // Edge returns. Both are false for an unknown level, so a strobe going from unknown to high ends
  // no cycle.
  auto Now = [&](TPin Pin, bool High) { return (Known & PinBit(Pin)) && bool(Level & PinBit(Pin)) == High; };
  if (Wiring_.Has(TPin::WR)) {
    // If WR and RD rise in the same sample, the write is reported before the read.
    if (Was(TPin::WR, false) && Now(TPin::WR, true)) Strobe(true, Seconds);
    if (Wiring_.Has(TPin::RD) && Was(TPin::RD, false) && Now(TPin::RD, true)) Strobe(false, Seconds);
  } else if (Was(TPin::E, true) && Now(TPin::E, false)) {
    // RW is judged on the sample before the fall, like the data. When it is wired but unknown,
    // both tests fail and no cycle is reported.
    if (!Wiring_.Has(TPin::RW) || Was(TPin::RW, false))
      Strobe(true, Seconds);
    else if (Was(TPin::RW, true))
      Strobe(false, Seconds);
  }
}

void TBusDecoder::Strobe(bool Write, double Seconds) {
  // Not known low is enough to reject the strobe, so a wired CS of unknown level is counted here
  // as well.
  if (Wiring_.Has(TPin::CS) && !Was(TPin::CS, false)) {
    ++Counts_.CsHigh;
    return;
  }
  // Level_ still holds the last sample with the strobe active, which gives A0 and the byte.
  // Comparing with A0CommandLow_ flips the sense: A0 high with the flag false and A0 low with it
  // true both give a command.
  const bool Command = bool(Level_ & PinBit(TPin::A0)) != A0CommandLow_;
  const std::uint8_t Byte = std::uint8_t(Level_ & DataPins);
  if (!Write) {
    ++Counts_.Reads;
    Take_({Command ? TBusCycle::DataRead : TBusCycle::StatusRead, Byte, Seconds});  // A0 on the command side: data
    return;
  }
  ++Counts_.Writes;
  Take_({Command ? TBusCycle::Command : TBusCycle::Data, Byte, Seconds});
}

std::string TLogicFeed::Wire(const std::vector<std::string>& Channels, const TCaptureOptions& Options,
                             TCycleTake Take) {
  TWiring Wiring;
  // A refused wiring returns before the taps and the decoder are touched.
  if (std::string Why = WireChannels(Options.Wiring, Channels, Wiring); !Why.empty()) return Why;
  Taps_.clear();
  for (std::size_t Channel = 0; Channel < Channels.size(); ++Channel) {
    TPinMask Pins = 0;
    // Several pins may listen to one channel, so a tap carries a mask of pins and not a single
    // one. Channel 10 becomes byte 1, bit mask 4.
    for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
      if (Wiring.Channel[Pin] == int(Channel)) Pins |= TPinMask(1u << Pin);
    if (Pins) Taps_.push_back({unsigned(Channel / 8), std::uint8_t(1u << (Channel % 8)), Pins});
    Wired_ |= Pins;
  }
  Decoder_ = std::make_unique<TBusDecoder>(Wiring, Options.A0CommandLow, std::move(Take));
  return "";
}

void TLogicFeed::Take(const std::uint8_t* Sample, unsigned UnitSize) {
  // Counted before the repeat check, since a skipped sample still takes up time. At 24 MHz, index
  // 48 is 2 us whether or not the samples before it were repeats.
  const std::uint64_t Index = Index_++;
  // The comparison reads UnitSize bytes of Last_, which holds that many because Feed clears it
  // when the size changes. Skipping loses nothing, as the decoder acts only on changes.
  if (!Last_.empty() && std::memcmp(Sample, Last_.data(), UnitSize) == 0) return;  // nothing changed
  Last_.assign(Sample, Sample + UnitSize);
  TPinMask Level = 0;
  for (const TTap& Tap : Taps_)
    if (Sample[Tap.Byte] & Tap.Bit) Level |= Tap.Pins;
  // Wired_ is passed as the known pins, so an unwired pin counts as unknown, not as low.
  Decoder_->Sample(Level, Wired_, Rate_ ? double(Index) / double(Rate_) : -1.0);
}

bool TLogicFeed::Feed(const std::uint8_t* Data, std::uint64_t Bytes, unsigned UnitSize, std::string& Why) {
  // Without a successful Wire the samples are dropped, uncounted, and the call still succeeds.
  if (!Decoder_) return true;
  // Must come before any sample is read, as Take indexes by Tap.Byte unchecked. It also refuses a
  // UnitSize of 0, with which the loop below would never advance.
  for (const TTap& Tap : Taps_)
    if (Tap.Byte >= UnitSize) {
      Why = "samples of " + Plural(UnitSize, "byte", "bytes") + " hold no channel #" + std::to_string(Tap.Byte * 8) +
            " or above, which the wiring uses";
      return false;
    }
  // A partial sample of another width cannot be completed, so it is dropped along with the repeat
  // check's reference.
  if (UnitSize != UnitSize_) Last_.clear(), Cut_.clear(), UnitSize_ = UnitSize;
  std::uint64_t At = 0;
  if (!Cut_.empty()) {  // the rest of a sample that the last call cut
    // With UnitSize 4, 3 bytes held and 10 arriving, 1 byte completes the held sample, two whole
    // samples follow and the last byte is kept for the next call.
    const std::uint64_t Rest = std::min<std::uint64_t>(UnitSize - Cut_.size(), Bytes);
    Cut_.insert(Cut_.end(), Data, Data + Rest);
    At = Rest;
    // A piece too short to complete the sample only adds to Cut_; returning here keeps the
    // assignment at the end from overwriting it.
    if (Cut_.size() < UnitSize) return true;
    Take(Cut_.data(), UnitSize);
    Cut_.clear();
  }
  for (; At + UnitSize <= Bytes; At += UnitSize) Take(Data + At, UnitSize);
  Cut_.assign(Data + At, Data + Bytes);
  return true;
}
