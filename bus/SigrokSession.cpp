#include "bus/SigrokSession.h"

#include <fcntl.h>
#include <libsigrok/libsigrok.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t ReadBlock = 1 << 16;  // bytes handed to an input module at a time

// One reading with libsigrok: its context, its messages, the samples' way to the decoder.
struct TSigrokRun {
  // libsigrok's log is the process's: its level and callback are put back as they were.
  TSigrokRun() : OuterLevel(sr_log_loglevel_get()) {
    sr_log_callback_get(&OuterLog, &OuterLogData);
    sr_log_callback_set(Log, this);
    sr_log_loglevel_set(SR_LOG_DBG);  // a session file that is none is told at this level
    if (sr_init(&Context) != SR_OK) Context = nullptr;
  }
  ~TSigrokRun() {
    if (Session) sr_session_destroy(Session);
    if (Context) sr_exit(Context);
    sr_log_loglevel_set(OuterLevel);
    if (OuterLog) sr_log_callback_set(OuterLog, OuterLogData);
    else sr_log_callback_set_default();
  }

  // libsigrok's warnings and errors, and what its session-file reader says: the last says why
  // it stopped.
  static int Log(void* Data, int Level, const char* Format, va_list Args) {
    char Text[512];
    std::vsnprintf(Text, sizeof Text, Format, Args);
    auto& Self = *static_cast<TSigrokRun*>(Data);
    constexpr std::string_view SessionFile = "session-file: ";
    if (Level <= SR_LOG_WARN) Self.Message = Text;
    else if (std::string_view(Text).starts_with(SessionFile)) Self.Detail = Text + SessionFile.size();
    return SR_OK;
  }

  // Wires the device's logic channels on its first samples; false when they cannot drive a bus.
  bool WireOnce(const sr_dev_inst* Device) {
    if (Wired || !Result.Error.empty()) return Wired;
    std::vector<std::string> Channels;
    for (GSList* Item = sr_dev_inst_channels_get(Device); Item; Item = Item->next) {
      const auto* Channel = static_cast<const sr_channel*>(Item->data);
      if (Channel->type != SR_CHANNEL_LOGIC || Channel->index < 0) continue;
      if (std::size_t(Channel->index) >= Channels.size()) Channels.resize(std::size_t(Channel->index) + 1);
      Channels[std::size_t(Channel->index)] = Channel->name ? Channel->name : "";
    }
    GVariant* Rate = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(Device), Device, nullptr, SR_CONF_SAMPLERATE, &Rate) == SR_OK && Rate) {
      Feed.SetRate(g_variant_get_uint64(Rate));
      g_variant_unref(Rate);
    }
    Result.Error = Feed.Wire(Channels, Options, Take);
    Result.WiringError = !Result.Error.empty();
    if (Result.WiringError && Session) sr_session_stop(Session);
    return Wired = !Result.WiringError;
  }

  static void Packet(const sr_dev_inst* Device, const sr_datafeed_packet* Packet, void* Data) {
    auto& Self = *static_cast<TSigrokRun*>(Data);
    if (Packet->type == SR_DF_META) {
      const auto* Meta = static_cast<const sr_datafeed_meta*>(Packet->payload);
      for (const GSList* Item = Meta->config; Item; Item = Item->next) {
        const auto* Config = static_cast<const sr_config*>(Item->data);
        if (Config->key == SR_CONF_SAMPLERATE) Self.Feed.SetRate(g_variant_get_uint64(Config->data));
      }
    } else if (Packet->type == SR_DF_LOGIC && Self.WireOnce(Device)) {
      const auto* Logic = static_cast<const sr_datafeed_logic*>(Packet->payload);
      Self.Feed.Feed(static_cast<const std::uint8_t*>(Logic->data), Logic->length, Logic->unitsize);
    }
  }

  // The outcome: a reason when libsigrok failed with Code, and the decoder's counts.
  TCaptureRead Finish(const std::string& Name, int Code) {
    if (Result.Error.empty() && Code != SR_OK)
      Result.Error = Name + ": not a capture that libsigrok reads: " +
                     (!Message.empty() ? Message : !Detail.empty() ? Detail : sr_strerror(Code));
    Result.Counts = Feed.Counts();
    return Result;
  }

  const int OuterLevel;
  sr_log_callback OuterLog = nullptr;
  void* OuterLogData = nullptr;
  sr_context* Context = nullptr;
  sr_session* Session = nullptr;
  std::string Message, Detail;
  TCaptureOptions Options;
  TWriteTake Take;
  TLogicFeed Feed;
  bool Wired = false;
  TCaptureRead Result;
};

// What libzip finds wrong with the zip at Path ("Not a zip archive"), or "".
std::string ZipProblem(const std::string& Path) {
  int Code = 0;
  zip_t* Archive = zip_open(Path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &Code);
  if (Archive) {
    zip_discard(Archive);
    return "";
  }
  zip_error_t Error;
  zip_error_init_with_code(&Error, Code);
  std::string Why = std::string("a broken zip: ") + zip_error_strerror(&Error);
  zip_error_fini(&Error);
  return Why;
}

// Whether the zip at Path holds a "metadata" member of no bytes, which libsigrok would take
// for a failed allocation.
bool EmptyMetadata(const std::string& Path) {
  int Code = 0;
  zip_t* Archive = zip_open(Path.c_str(), ZIP_RDONLY, &Code);
  if (!Archive) return false;
  zip_stat_t Member;
  zip_stat_init(&Member);
  const bool Empty =
      zip_stat(Archive, "metadata", 0, &Member) == 0 && (Member.valid & ZIP_STAT_SIZE) && Member.size == 0;
  zip_discard(Archive);
  return Empty;
}

}  // namespace

std::string TLogicFeed::Wire(const std::vector<std::string>& Channels, const TCaptureOptions& Options,
                             TWriteTake Take) {
  TWiring Wiring;
  if (std::string Why = WireChannels(Options.Wiring, Channels, Wiring); !Why.empty()) return Why;
  Taps_.clear();
  for (std::size_t Channel = 0; Channel < Channels.size(); ++Channel) {
    TPinMask Pins = 0;
    for (std::size_t Pin = 0; Pin < PinCount; ++Pin)
      if (Wiring.Channel[Pin] == int(Channel)) Pins |= TPinMask(1u << Pin);
    if (Pins) Taps_.push_back({unsigned(Channel / 8), std::uint8_t(1u << (Channel % 8)), Pins});
    Wired_ |= Pins;
  }
  Decoder_ = std::make_unique<TBusDecoder>(Wiring, Options.A0CommandLow, std::move(Take));
  return "";
}

void TLogicFeed::Feed(const std::uint8_t* Data, std::uint64_t Bytes, unsigned UnitSize) {
  if (!Decoder_ || UnitSize == 0) return;
  for (const TTap& Tap : Taps_)
    if (Tap.Byte >= UnitSize) return;  // samples too narrow for the channels: nothing to read
  if (Last_.size() != UnitSize) Last_.clear();
  for (std::uint64_t At = 0; At + UnitSize <= Bytes; At += UnitSize, ++Index_) {
    const std::uint8_t* Sample = Data + At;
    if (!Last_.empty() && std::memcmp(Sample, Last_.data(), UnitSize) == 0) continue;  // nothing changed
    Last_.assign(Sample, Sample + UnitSize);
    TPinMask Level = 0;
    for (const TTap& Tap : Taps_)
      if (Sample[Tap.Byte] & Tap.Bit) Level |= Tap.Pins;
    Decoder_->Sample(Level, Wired_, Rate_ ? double(Index_) / double(Rate_) : -1.0);
  }
}

TCaptureRead ReadSigrokSession(const std::string& Path, const std::string& Name, const TCaptureOptions& Options,
                               TWriteTake Take) {
  TSigrokRun Run;
  Run.Options = Options;
  Run.Take = std::move(Take);
  if (!Run.Context) return Run.Finish(Name, SR_ERR);
  if (EmptyMetadata(Path)) return {Name + ": not a capture that libsigrok reads: its metadata is empty", false, {}};
  int Code = sr_session_load(Run.Context, Path.c_str(), &Run.Session);
  if (Code != SR_OK && Run.Message.empty() && Run.Detail.empty()) Run.Detail = ZipProblem(Path);
  GSList* Devices = nullptr;
  if (Code == SR_OK) Code = sr_session_dev_list(Run.Session, &Devices);
  if (Code == SR_OK && !Devices) Code = SR_ERR_DATA;
  if (Code == SR_OK) Code = sr_session_datafeed_callback_add(Run.Session, TSigrokRun::Packet, &Run);
  if (Code == SR_OK) Code = sr_session_start(Run.Session);
  if (Code == SR_OK) Code = sr_session_run(Run.Session);
  for (GSList* Device = Devices; Device; Device = Device->next)  // the session does not close them
    sr_dev_close(static_cast<sr_dev_inst*>(Device->data));
  g_slist_free(Devices);
  return Run.Finish(Name, Code);
}

TCaptureRead ReadWithSigrokInput(const std::string& Path, const std::string& Format, const TCaptureOptions& Options,
                                 TWriteTake Take) {
  TSigrokRun Run;
  Run.Options = Options;
  Run.Take = std::move(Take);
  if (!Run.Context) return Run.Finish(Path, SR_ERR);
  const sr_input_module* Module = sr_input_find(const_cast<char*>(Format.c_str()));
  sr_input* Input = Module ? sr_input_new(Module, nullptr) : nullptr;
  const int In = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  int Code = Input && In >= 0 ? sr_session_new(Run.Context, &Run.Session) : SR_ERR_ARG;
  if (Code == SR_OK) Code = sr_session_datafeed_callback_add(Run.Session, TSigrokRun::Packet, &Run);
  bool Added = false;
  std::vector<char> Block(ReadBlock);
  for (ssize_t Got; Code == SR_OK && Run.Result.Error.empty() && (Got = ::read(In, Block.data(), Block.size())) > 0;) {
    GString* Text = g_string_new_len(Block.data(), Got);
    Code = sr_input_send(Input, Text);
    g_string_free(Text, TRUE);
    if (sr_dev_inst* Device = sr_input_dev_inst_get(Input); Device && !Added)
      Added = true, sr_session_dev_add(Run.Session, Device);
  }
  if (Code == SR_OK && Run.Result.Error.empty()) Code = sr_input_end(Input);
  if (Input) sr_input_free(Input);
  if (In >= 0) ::close(In);
  return Run.Finish(Path, Code);
}
