// The session reader of a build without libsigrok: it reads no session file, and says so.
#include "bus/SigrokSession.h"

namespace {
// What it does not read, and what a user can do instead: the tools of a build without libsigrok
// (Windows') take it as a usage error (exit status 2; the replayer puts the file's name in
// front) and point to the sigrok suite's own converter, the library to its build option.
#ifdef QUORVANE_TOOLS_WITHOUT_SIGROK
constexpr bool UsageError = true;
std::string Unread(const std::string& /*Name*/, const std::string& What, const char* /*Them*/) {
  return What + ", which this build reads only with libsigrok: convert the capture to VCD with sigrok-cli (-O vcd)";
}
#else
constexpr bool UsageError = false;
std::string Unread(const std::string& Name, const std::string& What, const char* Them) {
  return Name + ": " + What + ", which this build does not read: build libquorvane with -DQUORVANE_LIB_SIGROK=ON for " +
         Them + ", or replay a VCD capture or a trace";
}
#endif
}  // namespace

TCaptureRead ReadSigrokSession(const std::string& /*Path*/, const std::string& Name, const TCaptureOptions& /*Options*/,
                               TCycleTake /*Take*/) {
  return {Unread(Name, "a sigrok session file (.sr)", "them"), UsageError, {}};
}

TCaptureRead ReadWithSigrokInput(const std::string& /*Path*/, const std::string& Format,
                                 const TCaptureOptions& /*Options*/, TCycleTake /*Take*/) {
  return {"reading " + Format + " captures needs libsigrok, which this build does not link", false, {}};
}

struct TSigrokInputFeed::TImpl {
  std::string Why;
};

TSigrokInputFeed::TSigrokInputFeed(const TSigrokInput& Input, std::string Name, const TCaptureOptions& /*Options*/,
                                   TCycleTake /*Take*/, std::uint64_t /*FirstLine*/)
    : Impl_(std::make_unique<TImpl>()) {
  const std::string Format = Input.Module == "csv" ? "CSV" : Input.Module == "binary" ? "raw binary" : Input.Module;
  Impl_->Why = Unread(Name, "a capture in the sigrok suite's " + Format + " format", "it");
}
TSigrokInputFeed::~TSigrokInputFeed() = default;
bool TSigrokInputFeed::Feed(const char* /*Bytes*/, std::size_t /*Count*/) { return false; }
bool TSigrokInputFeed::Stopped() const { return true; }
TCaptureRead TSigrokInputFeed::End() { return {Impl_->Why, UsageError, {}}; }
TCaptureCounts TSigrokInputFeed::Counts() const { return {}; }
double TSigrokInputFeed::Seconds() const { return -1; }

TCaptureRead ReadSigrokInput(const TSigrokInput& Input, const TByteSource& /*Source*/, const std::string& Name,
                             const TCaptureOptions& Options, TCycleTake Take, std::uint64_t /*FirstLine*/) {
  return TSigrokInputFeed(Input, Name, Options, std::move(Take)).End();
}

std::string SigrokVersion() { return ""; }
std::string SigrokRateText(std::uint64_t /*Rate*/) { return ""; }
