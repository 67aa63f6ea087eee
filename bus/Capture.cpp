#include "bus/Capture.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace {

constexpr std::size_t ListedChannels = 40;  // channels named in a message before "..."

std::string Plural(std::uint64_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// A name as it is matched against a pin's: upper case, without brackets ("d[3]" is "D3").
std::string Folded(std::string_view Name) {
  std::string Out;
  for (const char C : Name)
    if (C != '[' && C != ']') Out += char(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
  return Out;
}

std::string Trimmed(std::string_view Text) {
  while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
  while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
  return std::string(Text);
}

// The pin called Name, case aside; PinCount when there is none.
std::size_t PinNamed(std::string_view Name) {
  const std::string Folded_ = Folded(Name);
  for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
    if (Folded_ == PinNames[Pin]) return Pin;
  return PinCount;
}

// The channel that Name means: "#N" by index, else the channel of exactly that name, else the
// one channel of that name case aside. -1 with Why set when there is none or more than one.
int ChannelNamed(const std::string& Name, const std::vector<std::string>& Channels, std::string& Why) {
  if (Name.size() > 1 && Name[0] == '#') {
    std::size_t Index = 0;
    const auto [End, Error] = std::from_chars(Name.data() + 1, Name.data() + Name.size(), Index);
    if (Error == std::errc{} && End == Name.data() + Name.size() && Index < Channels.size()) return int(Index);
    Why = "no channel " + Name + " in the capture (it has " + Plural(Channels.size(), "channel", "channels") + ")";
    return -1;
  }
  if (const auto Exact = std::find(Channels.begin(), Channels.end(), Name); Exact != Channels.end())
    return int(Exact - Channels.begin());
  int Found = -1, Matches = 0;
  for (std::size_t I = 0; I < Channels.size(); ++I)
    if (Folded(Channels[I]) == Folded(Name) && Channels[I].size() == Name.size()) Found = int(I), ++Matches;
  if (Matches == 1) return Found;
  Why = Matches ? "the channel name '" + Name + "' is ambiguous; name it by its index, #N"
                : "no channel '" + Name + "' in the capture";
  return -1;
}

// The one channel that a pin takes by its own name, or -1.
int ChannelByPinName(std::size_t Pin, const std::vector<std::string>& Channels) {
  int Found = -1;
  for (std::size_t I = 0; I < Channels.size(); ++I)
    if (Folded(Channels[I]) == PinNames[Pin]) {
      if (Found >= 0) return -1;  // two candidates: the user must choose
      Found = int(I);
    }
  return Found;
}

// Reads the --wiring text into Named (pin -> channel, -1 unwired, -2 not named). "" or why not.
std::string ReadWiringText(const std::string& Text, const std::vector<std::string>& Channels,
                           std::array<int, PinCount>& Named) {
  Named.fill(-2);
  std::string_view Rest = Text;
  while (!Rest.empty()) {
    const std::size_t Comma = Rest.find(',');
    const std::string_view Item = Rest.substr(0, Comma);
    Rest = Comma == std::string_view::npos ? std::string_view() : Rest.substr(Comma + 1);
    const std::size_t Equals = Item.find('=');
    if (Equals == std::string_view::npos) return "'" + std::string(Item) + "' is not PIN=CHANNEL";
    const std::string PinText = Trimmed(Item.substr(0, Equals)), Channel = Trimmed(Item.substr(Equals + 1));
    if (Channel.empty()) return "'" + std::string(Item) + "' names no channel (PIN=- leaves a pin unwired)";
    // D=NAME: the eight bits of a vector, NAME[0] on D0.
    const bool Vector = Folded(PinText) == "D";
    const std::size_t First = Vector ? 0 : PinNamed(PinText), Last = Vector ? 7 : First;
    if (First == PinCount)
      return "'" + PinText + "' is no pin; the pins: D0...D7 (or D for all eight), A0, WR, RD, CS, E, RW";
    for (std::size_t Pin = First; Pin <= Last; ++Pin) {
      if (Named[Pin] != -2) return std::string("the pin ") + PinNames[Pin] + " is wired twice";
      std::string Why;
      const std::string Name = Vector && Channel != "-" ? Channel + "[" + std::to_string(Pin) + "]" : Channel;
      Named[Pin] = Channel == "-" ? -1 : ChannelNamed(Name, Channels, Why);
      if (Channel != "-" && Named[Pin] < 0) return Why;
    }
  }
  return "";
}

// What the wired pins lack to make a bus; "" when nothing.
std::string MissingPins(const TWiring& Wiring) {
  const bool Wr = Wiring.Has(TPin::WR), E = Wiring.Has(TPin::E);
  if (Wr && E) return "both WR (8080 style) and E (6800 style) are wired; leave one out with WR=- or E=-";
  if (!Wr && !E) return "neither WR (8080 style) nor E (6800 style) is wired";
  for (const TPin Pin : {TPin::D0, TPin::D1, TPin::D2, TPin::D3, TPin::D4, TPin::D5, TPin::D6, TPin::D7, TPin::A0})
    if (!Wiring.Has(Pin)) return std::string("the pin ") + PinNames[std::size_t(Pin)] + " is not wired";
  return "";
}

}  // namespace

std::string TCaptureCounts::Summary() const {
  return "capture: " + Plural(Writes, "write", "writes") + " taken, " + Plural(Reads, "read", "reads") +
         " ignored, " + Plural(CsHigh, "strobe", "strobes") + " ignored with CS high";
}

std::string DescribeCaptureTime(double Seconds) {
  // The largest unit in which the time is at least 1, down to nanoseconds; 4 decimals below it.
  constexpr struct {
    double Size;
    const char* Name;
  } Scales[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
  std::size_t Scale = 0;
  while (Scale + 1 < std::size(Scales) && Seconds < Scales[Scale].Size) ++Scale;
  char Text[48];
  std::snprintf(Text, sizeof Text, "t %.4f %s", Seconds / Scales[Scale].Size, Scales[Scale].Name);
  return Text;
}

std::string ListChannels(const std::vector<std::string>& Channels) {
  if (Channels.empty()) return "none";
  std::string List;
  for (std::size_t I = 0; I < Channels.size() && I < ListedChannels; ++I)
    List += (I ? ", #" : "#") + std::to_string(I) + " " + Channels[I];
  if (Channels.size() > ListedChannels) List += ", ... (" + std::to_string(Channels.size()) + " in all)";
  return List;
}

std::string WireChannels(const std::string& Text, const std::vector<std::string>& Channels, TWiring& Wiring) {
  std::array<int, PinCount> Named;
  std::string Why = ReadWiringText(Text, Channels, Named);
  if (Why.empty()) {
    for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
      Wiring.Channel[Pin] = Named[Pin] == -2 ? ChannelByPinName(Pin, Channels) : Named[Pin];
    Why = MissingPins(Wiring);
  }
  if (Why.empty()) return "";
  return Why + "; the capture's channels: " + ListChannels(Channels);
}

TBusDecoder::TBusDecoder(const TWiring& Wiring, bool A0CommandLow, TWriteTake Take)
    : Wiring_(Wiring), A0CommandLow_(A0CommandLow), Take_(std::move(Take)) {}

void TBusDecoder::Edge(TPinMask Level, TPinMask Known, double Seconds) {
  auto Now = [&](TPin Pin, bool High) { return (Known & PinBit(Pin)) && bool(Level & PinBit(Pin)) == High; };
  if (Wiring_.Has(TPin::WR)) {
    if (Was(TPin::WR, false) && Now(TPin::WR, true)) Strobe(true, Seconds);
    if (Wiring_.Has(TPin::RD) && Was(TPin::RD, false) && Now(TPin::RD, true)) Strobe(false, Seconds);
  } else if (Was(TPin::E, true) && Now(TPin::E, false)) {
    Strobe(!Wiring_.Has(TPin::RW) || Was(TPin::RW, false), Seconds);
  }
}

void TBusDecoder::Strobe(bool Write, double Seconds) {
  if (Wiring_.Has(TPin::CS) && !Was(TPin::CS, false)) {
    ++Counts_.CsHigh;
    return;
  }
  if (!Write) {
    ++Counts_.Reads;
    return;
  }
  ++Counts_.Writes;
  const bool Command = bool(Level_ & PinBit(TPin::A0)) != A0CommandLow_;
  Take_({Command ? TBusCycle::Command : TBusCycle::Data, std::uint8_t(Level_ & DataPins), Seconds});
}
