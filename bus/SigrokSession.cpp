#include "bus/SigrokSession.h"

#include "bus/CsvLines.h"
#include "bus/Trace.h"
#include "core/text/Text.h"
#include "io/SysUtils.h"

#include <fcntl.h>
#include <libsigrok/libsigrok.h>
#include <unistd.h>
#include <zip.h>

#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECKED 1
#endif
#endif
#ifndef LEAK_CHECKED
#define LEAK_CHECKED 0
#endif
#if LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace {

constexpr std::size_t ReadBlock = 1 << 16;  // bytes handed to an input module at a time

struct TSigrokRun;

// libsigrok is one per process: its log (callback, data, level) is the process's, its drivers
// are static structures that each context's set-up writes into (sr_dev_driver::context), and
// it promises nothing of threads. So every call into it is made under one lock, which while it
// is held routes libsigrok's log to the reading on the calling thread, and when it is released
// puts the callback, its data and the level back as it found them. Calls nest on one thread:
// only the outermost locks.
std::mutex SigrokLock;
thread_local TSigrokRun* Listener = nullptr;  // the reading of this thread's locked calls
thread_local int Depth = 0;
// The host's log as the outermost call found it, for a message that another thread of the host
// logs meanwhile.
std::atomic<sr_log_callback> OuterLog{nullptr};
std::atomic<void*> OuterLogData{nullptr};
std::atomic<int> OuterLevel{SR_LOG_NONE};

int RouteLog(void* Data, int Level, const char* Format, va_list Args);

class TSigrokCall {
 public:
  explicit TSigrokCall(TSigrokRun& Run) {
    if (Depth++ > 0) return;
    Lock_ = std::unique_lock(SigrokLock);
    Listener = &Run;
    sr_log_callback Log = nullptr;
    void* LogData = nullptr;
    sr_log_callback_get(&Log, &LogData);
    OuterLog = Log;
    OuterLogData = LogData;
    OuterLevel = sr_log_loglevel_get();
    sr_log_callback_set(RouteLog, nullptr);
    sr_log_loglevel_set(SR_LOG_DBG);  // a session file that is none is told at this level
  }
  ~TSigrokCall() {
    if (--Depth > 0) return;
    sr_log_loglevel_set(OuterLevel);
    if (OuterLog)
      sr_log_callback_set(OuterLog, OuterLogData);
    else
      sr_log_callback_set_default();
    Listener = nullptr;
  }
  TSigrokCall(const TSigrokCall&) = delete;
  TSigrokCall& operator=(const TSigrokCall&) = delete;

 private:
  std::unique_lock<std::mutex> Lock_;
};

// One reading with libsigrok: its context, its messages, the samples' way to the decoder.
struct TSigrokRun {
  TSigrokRun() {
    const TSigrokCall Call(*this);
    if (sr_init(&Context) != SR_OK) Context = nullptr;
  }
  ~TSigrokRun() {
    const TSigrokCall Call(*this);
    if (Session) sr_session_destroy(Session);
    if (Context) sr_exit(Context);
  }
  TSigrokRun(const TSigrokRun&) = delete;
  TSigrokRun& operator=(const TSigrokRun&) = delete;

  // libsigrok's warnings and errors, and what its session-file reader says: the last says why
  // it stopped.
  void Log(int Level, const char* Text) {
    constexpr std::string_view SessionFile = "session-file: ";
    if (Level <= SR_LOG_WARN)
      Message = Text;
    else if (std::string_view(Text).starts_with(SessionFile))
      Detail = Text + SessionFile.size();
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
    if (Names.size() == Channels.size()) Channels = Names;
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
    } else if (Packet->type == SR_DF_LOGIC && Self.Result.Error.empty() && Self.WireOnce(Device)) {
      const auto* Logic = static_cast<const sr_datafeed_logic*>(Packet->payload);
      if (!Self.Feed.Feed(static_cast<const std::uint8_t*>(Logic->data), Logic->length, Logic->unitsize,
                          Self.Result.Error) &&
          Self.Session)
        sr_session_stop(Self.Session);
    }
  }

  // The outcome: a reason when libsigrok failed with Code, and the decoder's counts.
  TCaptureRead Finish(const std::string& Name, int Code) {
    if (Result.Error.empty() && Code != SR_OK)
      Result.Error = Name + ": not a capture that libsigrok reads: " +
                     PrintableText(!Message.empty()  ? Message
                                   : !Detail.empty() ? Detail
                                                     : sr_strerror(Code));
    else if (!Result.Error.empty() && !Result.WiringError && !Result.LineError &&
             !Result.Error.starts_with(Name + ": "))
      Result.Error = Name + ": " + Result.Error;
    Result.Counts = Feed.Counts();
    return Result;
  }

  sr_context* Context = nullptr;
  sr_session* Session = nullptr;
  std::string Message, Detail;
  TCaptureOptions Options;
  TCycleTake Take;
  std::vector<std::string> Names;  // the logic channels' names, when the module's are replaced
  TLogicFeed Feed;
  bool Wired = false;
  TCaptureRead Result;
};

// libsigrok's log while a call holds the lock: the calling thread's reading takes it; a message
// of another thread (the host's own use of libsigrok) goes on to the host's callback, at the
// host's level.
int RouteLog(void* /*Data*/, int Level, const char* Format, va_list Args) {
  if (!Listener) {
    const sr_log_callback Outer = OuterLog;
    return Outer && Level <= OuterLevel ? Outer(OuterLogData, Level, Format, Args) : SR_OK;
  }
  char Text[512];
  std::vsnprintf(Text, sizeof Text, Format, Args);
  Listener->Log(Level, Text);
  return SR_OK;
}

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

// A zip member's inflated size as its directory states it; false when it has none.
bool MemberSize(zip_t* Archive, const char* Name, zip_uint64_t& Size) {
  zip_stat_t Stat;
  zip_stat_init(&Stat);
  if (zip_stat(Archive, Name, 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_SIZE)) return false;
  Size = Stat.size;
  return true;
}

// The member Name inflated, at most Limit bytes of it (its size was checked before); false
// when it cannot be read.
bool ReadMember(zip_t* Archive, const char* Name, zip_uint64_t Limit, std::string& Text) {
  zip_file_t* Member = zip_fopen(Archive, Name, 0);
  if (!Member) return false;
  Text.assign(std::size_t(Limit) + 1, '\0');
  const zip_int64_t Got = zip_fread(Member, Text.data(), Text.size());
  zip_fclose(Member);
  if (Got < 0 || zip_uint64_t(Got) > Limit) return false;
  Text.resize(std::size_t(Got));
  return true;
}

// A whole number, or false.
bool ReadCountText(std::string_view Text, std::uint64_t& Value) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return !Text.empty() && Error == std::errc{} && End == Text.data() + Text.size();
}

// A whole number from 0 to Max, or false.
bool ReadCount(std::string_view Text, std::uint64_t Max, std::uint64_t& Value) {
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return !Text.empty() && Error == std::errc{} && End == Text.data() + Text.size() && Value <= Max;
}

// One "[device N]" section of a session file's metadata, as far as it is checked.
struct TSessionDevice {
  std::string Section;
  std::uint64_t Probes = 0, Analog = 0, UnitSize = 0;
  bool HasUnitSize = false;
  std::string CaptureFile;
};

// What is wrong with the metadata Text; its devices into Devices.
std::string CheckMetadata(const std::string& Text, std::vector<TSessionDevice>& Devices) {
  std::uint64_t Channels = 0;
  std::size_t Start = 0;
  bool InDevice = false;  // the rows belong to a "[device N]" section
  for (std::uint64_t Line = 1; Start < Text.size(); ++Line) {
    const std::size_t End = std::min(Text.find('\n', Start), Text.size());
    const std::string_view Row = std::string_view(Text).substr(Start, End - Start);
    Start = End + 1;
    const std::string Where = "line " + std::to_string(Line) + " of its metadata: ";
    if (Row.starts_with('[')) {
      InDevice = Row.starts_with("[device ");
      if (InDevice) Devices.push_back({std::string(TrimWhiteSpace(Row)), 0, 0, 0, false, ""});
      continue;
    }
    const std::size_t Equals = Row.find('=');
    if (!InDevice || Equals == std::string_view::npos) continue;
    TSessionDevice& Device = Devices.back();
    const std::string Key(TrimWhiteSpace(Row.substr(0, Equals))), Value(TrimWhiteSpace(Row.substr(Equals + 1)));
    const std::string Said = "'" + PrintableText(Key + "=" + Value, 60) + "'";
    std::uint64_t Number = 0;
    if (Key == "total probes" || Key == "total analog") {
      if (!ReadCount(Value, MaxSessionChannels, Number))
        return Where + Said + ": at most " + std::to_string(MaxSessionChannels) + " channels are read";
      (Key == "total probes" ? Device.Probes : Device.Analog) = Number;
      if ((Channels += Number) > MaxSessionChannels)
        return Where + Said + ": more than " + std::to_string(MaxSessionChannels) + " channels in all";
    } else if (Key == "unitsize") {
      if (!ReadCount(Value, MaxSessionChannels / 8, Number) || Number == 0)
        return Where + Said + ": a unit size is 1 to " + std::to_string(MaxSessionChannels / 8) + " bytes";
      Device.UnitSize = Number;
      Device.HasUnitSize = true;
    } else if (Key == "samplerate") {
      std::uint64_t Rate = 0;
      if (sr_parse_sizestring(Value.c_str(), &Rate) != SR_OK || Rate == 0 || Rate > MaxSessionRate)
        return Where + Said + ": a sample rate is 1 Hz to 100 GHz";
    } else if (Key == "capturefile") {
      Device.CaptureFile = Value;
    } else if (Key.starts_with("probe") || Key.starts_with("analog")) {
      const bool Logic = Key.starts_with("probe");
      if (!ReadCount(std::string_view(Key).substr(Logic ? 5 : 6), MaxSessionChannels, Number) || Number == 0 ||
          Number > (Logic ? Device.Probes : Device.Probes + Device.Analog))
        return Where + Said + ": no such channel among the " +
               std::to_string(Logic ? Device.Probes : Device.Probes + Device.Analog) + " declared before it";
    }
  }
  for (const TSessionDevice& Device : Devices) {
    const std::string Where = "its metadata's " + PrintableText(Device.Section) + ": ";
    if (Device.Probes == 0) continue;
    if (!Device.HasUnitSize) return Where + "no unitsize for its " + std::to_string(Device.Probes) + " logic channels";
    if (Device.UnitSize * 8 < Device.Probes)
      return Where + "unitsize=" + std::to_string(Device.UnitSize) + " holds " + std::to_string(Device.UnitSize * 8) +
             " channels, not the " + std::to_string(Device.Probes) + " logic channels declared";
  }
  return "";
}

}  // namespace

std::string CheckSessionFile(const std::string& Path) {
  int Code = 0;
  zip_t* Archive = zip_open(Path.c_str(), ZIP_RDONLY, &Code);
  if (!Archive) return "";
  std::unique_ptr<zip_t, void (*)(zip_t*)> Keep(Archive, zip_discard);
  zip_uint64_t Size = 0;
  if (MemberSize(Archive, "version", Size) && Size > MaxSessionVersion)
    return "its version member inflates to " + std::to_string(Size) + " bytes; a version is a number";
  if (!MemberSize(Archive, "metadata", Size)) return "it holds no metadata member: not a sigrok session file";
  if (Size == 0) return "its metadata member is empty";
  if (Size > MaxSessionMetadata)
    return "its metadata member inflates to " + std::to_string(Size) + " bytes; at most " +
           std::to_string(MaxSessionMetadata) + " are read";
  std::string Metadata;
  if (!ReadMember(Archive, "metadata", Size, Metadata))
    return std::string("its metadata member cannot be inflated: ") + zip_strerror(Archive);
  std::vector<TSessionDevice> Devices;
  if (std::string Why = CheckMetadata(Metadata, Devices); !Why.empty()) return Why;
  // The samples: each member of a device, CAPTUREFILE-N, holds whole samples.
  const zip_int64_t Members = zip_get_num_entries(Archive, 0);
  for (zip_int64_t Index = 0; Index < Members; ++Index) {
    zip_stat_t Stat;
    if (zip_stat_index(Archive, zip_uint64_t(Index), 0, &Stat) != 0 || !(Stat.valid & ZIP_STAT_NAME) ||
        !(Stat.valid & ZIP_STAT_SIZE))
      continue;
    const std::string_view Name = Stat.name;
    for (const TSessionDevice& Device : Devices) {
      if (Device.CaptureFile.empty() || !Device.HasUnitSize || !Name.starts_with(Device.CaptureFile + "-")) continue;
      const std::string_view Number = Name.substr(Device.CaptureFile.size() + 1);
      if (Number.empty() || Number.find_first_not_of("0123456789") != std::string_view::npos) continue;
      if (Stat.size % Device.UnitSize != 0)
        return "its member " + PrintableText(Name) + " holds " + std::to_string(Stat.size) +
               " bytes, no whole number of samples of unitsize=" + std::to_string(Device.UnitSize) + " bytes";
    }
  }
  return "";
}

TCaptureRead ReadSigrokSession(const std::string& Path, const std::string& Name, const TCaptureOptions& Options,
                               TCycleTake Take) {
  TSigrokRun Run;
  Run.Options = Options;
  Run.Take = std::move(Take);
  if (!Run.Context) return Run.Finish(Name, SR_ERR);
  // libzip's checks too: it converts its members' times through the C library's time zone,
  // whose lock ThreadSanitizer cannot see.
  const TSigrokCall Call(Run);
  if (std::string Why = CheckSessionFile(Path); !Why.empty()) {
    Run.Result.Error = Name + ": " + Why;
    return Run.Finish(Name, SR_OK);
  }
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

namespace {

// Input's options for its module, typed as the module declares them; false, with Why set, for
// an option it does not have or a value of the wrong kind.
bool ModuleOptions(const sr_input_module* Module, const TSigrokInput& Input, GHashTable* Table, std::string& Why) {
  const sr_option** Declared = sr_input_options_get(Module);
  for (const auto& [Key, Text] : Input.Options) {
    const sr_option* Found = nullptr;
    for (const sr_option** Option = Declared; Option && *Option; ++Option)
      if (Key == (*Option)->id) Found = *Option;
    GVariant* Value = nullptr;
    if (Found && Found->def) {
      const std::string_view Type = g_variant_get_type_string(Found->def);
      std::uint64_t Number = 0;
      const bool IsNumber = ReadCountText(Text, Number);
      if (Type == "s")
        Value = g_variant_new_string(Text.c_str());
      else if (Type == "b" && (Text == "true" || Text == "false"))
        Value = g_variant_new_boolean(Text == "true");
      else if (Type == "t" && IsNumber)
        Value = g_variant_new_uint64(Number);
      else if (Type == "i" && IsNumber && Number <= 0x7FFFFFFF)
        Value = g_variant_new_int32(gint32(Number));
      else if (Type == "u" && IsNumber && Number <= 0xFFFFFFFF)
        Value = g_variant_new_uint32(guint32(Number));
    }
    if (!Value) {
      Why = "libsigrok's " + Input.Module + " reader takes no option " + Key + "=" + PrintableText(Text, 60);
      break;
    }
    g_hash_table_insert(Table, g_strdup(Key.c_str()), g_variant_ref_sink(Value));
  }
  if (Declared) sr_input_options_free(Declared);
  return Why.empty();
}

// While it lives, the leak checker of a sanitized build passes over what this thread allocates:
// libsigrok 0.5.2's CSV input module keeps strings and column details from its set-up and its
// first reading that its cleanup never frees (sigrok-cli -I csv loses the same under valgrind).
struct TModuleLeaksIgnored {
  TModuleLeaksIgnored() {
#if LEAK_CHECKED
    __lsan_disable();
#endif
  }
  ~TModuleLeaksIgnored() {
#if LEAK_CHECKED
    __lsan_enable();
#endif
  }
  TModuleLeaksIgnored(const TModuleLeaksIgnored&) = delete;
  TModuleLeaksIgnored& operator=(const TModuleLeaksIgnored&) = delete;
};

// A CSV module's column_formats ("-,10l,-") as one kind a column ("-llllllllll-"), for TCsvLines.
std::string CsvColumns(const TSigrokInput& Input) {
  std::string Columns;
  for (const auto& [Key, Formats] : Input.Options) {
    if (Key != "column_formats") continue;
    for (std::size_t At = 0; At <= Formats.size();) {
      const std::size_t Comma = std::min(Formats.find(',', At), Formats.size());
      const std::string_view Format = std::string_view(Formats).substr(At, Comma - At);
      std::size_t Count = 1;
      if (Format.size() > 1) std::from_chars(Format.data(), Format.data() + Format.size() - 1, Count);
      if (!Format.empty()) Columns.append(Count, Format.back());
      At = Comma + 1;
    }
  }
  return Columns;
}

bool CsvCaptions(const TSigrokInput& Input) {
  return std::find(Input.Options.begin(), Input.Options.end(), std::pair<std::string, std::string>("header", "true")) !=
         Input.Options.end();
}

// Hands Bytes to the input module.
int SendToInputModule(sr_input* In, const char* Bytes, std::size_t Count) {
  GString* Text = g_string_new_len(Bytes, gssize(Count));
  const TModuleLeaksIgnored Ignored;
  const int Code = sr_input_send(In, Text);
  g_string_free(Text, TRUE);
  return Code;
}

}  // namespace

struct TSigrokInputFeed::TImpl {
  TSigrokRun Run;
  std::string Name;
  sr_input* In = nullptr;
  int Code = SR_OK;
  bool Added = false, Ended = false;
  std::optional<TCsvLines> Lines;  // a CSV's, checked before the module reads them

  bool Stopped() const { return Code != SR_OK || !Run.Result.Error.empty(); }
  // Hands Bytes to the module, a block at a time.
  void Send(const char* Bytes, std::size_t Count) {
    for (std::size_t Done = 0; Done < Count && !Stopped() && !Ended;) {
      const std::size_t Now = std::min(Count - Done, ReadBlock);
      Code = SendToInputModule(In, Bytes + Done, Now);
      Done += Now;
      if (sr_dev_inst* Device = sr_input_dev_inst_get(In); Device && !Added)
        Added = true, sr_session_dev_add(Run.Session, Device);
    }
  }
  // The module ends as at the capture's end, so that it hands on what it holds of the lines
  // before.
  void EndModule() {
    if (!Ended && !Stopped()) {
      const TModuleLeaksIgnored Ignored;
      Code = sr_input_end(In);
    }
    Ended = true;
  }
  // A line that the module is not to be given: reading stops there, the lines before it read.
  void Malformed() {
    EndModule();
    if (!Stopped()) Run.Result.Error = Lines->Error(), Run.Result.LineError = true;
  }
};

TSigrokInputFeed::TSigrokInputFeed(const TSigrokInput& Input, std::string Name, const TCaptureOptions& Options,
                                   TCycleTake Take, std::uint64_t FirstLine)
    : Impl_(std::make_unique<TImpl>()) {
  TSigrokRun& Run = Impl_->Run;
  Impl_->Name = std::move(Name);
  Run.Options = Options;
  Run.Take = std::move(Take);
  Run.Names = Input.Names;
  if (!Run.Context) {
    Impl_->Code = SR_ERR;
    return;
  }
  const TSigrokCall Call(Run);
  const sr_input_module* Module = sr_input_find(const_cast<char*>(Input.Module.c_str()));
  if (!Module) {
    Run.Result.Error = "libsigrok has no " + Input.Module + " reader";
    return;
  }
  GHashTable* Table =
      g_hash_table_new_full(g_str_hash, g_str_equal, g_free, reinterpret_cast<GDestroyNotify>(g_variant_unref));
  std::string Why;
  if (ModuleOptions(Module, Input, Table, Why)) {
    const TModuleLeaksIgnored Ignored;
    Impl_->In = sr_input_new(Module, Table);
  }
  g_hash_table_destroy(Table);
  if (!Why.empty()) {
    Run.Result.Error = Why;
    return;
  }
  if (Input.Module == "csv") Impl_->Lines.emplace(CsvColumns(Input), CsvCaptions(Input), FirstLine);
  Impl_->Code = Impl_->In ? sr_session_new(Run.Context, &Run.Session) : SR_ERR_ARG;
  if (Impl_->Code == SR_OK) Impl_->Code = sr_session_datafeed_callback_add(Run.Session, TSigrokRun::Packet, &Run);
}

TSigrokInputFeed::~TSigrokInputFeed() {
  const TSigrokCall Call(Impl_->Run);
  if (Impl_->In) sr_input_free(Impl_->In);
}

bool TSigrokInputFeed::Stopped() const { return Impl_->Stopped(); }

bool TSigrokInputFeed::Feed(const char* Bytes, std::size_t Count) {
  const TSigrokCall Call(Impl_->Run);
  TImpl& Impl = *Impl_;
  if (!Impl.Lines)
    Impl.Send(Bytes, Count);
  else if (!Impl.Stopped() && !Impl.Ended &&
           !Impl.Lines->Feed({Bytes, Count}, [&](std::string_view Lines) { Impl.Send(Lines.data(), Lines.size()); }))
    Impl.Malformed();
  return !Impl.Stopped();
}

TCaptureRead TSigrokInputFeed::End() {
  const TSigrokCall Call(Impl_->Run);
  TImpl& Impl = *Impl_;
  if (Impl.Lines && !Impl.Stopped() && !Impl.Ended &&
      !Impl.Lines->End([&](std::string_view Lines) { Impl.Send(Lines.data(), Lines.size()); }))
    Impl.Malformed();
  Impl.EndModule();
  if (Impl.In) sr_input_free(Impl.In);
  Impl.In = nullptr;
  return Impl.Run.Finish(Impl.Name, Impl.Code);
}

TCaptureCounts TSigrokInputFeed::Counts() const { return Impl_->Run.Feed.Counts(); }

double TSigrokInputFeed::Seconds() const { return Impl_->Run.Feed.Seconds(); }

TCaptureRead ReadSigrokInput(const TSigrokInput& Input, const TByteSource& Source, const std::string& Name,
                             const TCaptureOptions& Options, TCycleTake Take, std::uint64_t FirstLine) {
  TSigrokInputFeed Feed(Input, Name, Options, std::move(Take), FirstLine);
  if (!Feed.Stopped()) Source([&](const char* Bytes, std::size_t Count) { return Feed.Feed(Bytes, Count); });
  return Feed.End();
}

TCaptureRead ReadWithSigrokInput(const std::string& Path, const std::string& Format, const TCaptureOptions& Options,
                                 TCycleTake Take) {
  const int In = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) return {"cannot read " + Path + ": " + SystemErrorText(errno), false, {}};
  const TCaptureRead Result = ReadSigrokInput(
      {Format, {}, {}},
      [&](const TByteTake& Give) {
        std::vector<char> Block(ReadBlock);
        for (ssize_t Got; (Got = ::read(In, Block.data(), Block.size())) > 0;)
          if (!Give(Block.data(), std::size_t(Got))) return;
      },
      Path, Options, std::move(Take));
  ::close(In);
  return Result;
}

std::string SigrokVersion() { return sr_package_version_string_get(); }

std::string SigrokRateText(std::uint64_t Rate) {
  char* Text = sr_samplerate_string(Rate);
  std::string Words = Text ? Text : "";
  g_free(Text);
  return Words;
}
