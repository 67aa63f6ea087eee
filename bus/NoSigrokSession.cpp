// The session reader of a build without libsigrok: it reads no session file, and says so.
#include "bus/SigrokSession.h"

TCaptureRead ReadSigrokSession(const std::string& /*Path*/, const std::string& Name, const TCaptureOptions& /*Options*/,
                               TWriteTake /*Take*/, TReadTake /*Read*/) {
  return {Name +
              ": a sigrok session file (.sr), which this build does not read: build libquorvane with "
              "-DQUORVANE_LIB_SIGROK=ON for them, or replay a VCD capture or a trace",
          false,
          {}};
}

TCaptureRead ReadWithSigrokInput(const std::string& /*Path*/, const std::string& Format,
                                 const TCaptureOptions& /*Options*/, TWriteTake /*Take*/, TReadTake /*Read*/) {
  return {"reading " + Format + " captures needs libsigrok, which this build does not link", false, {}};
}

struct TSigrokInputFeed::TImpl {
  std::string Why;
};

TSigrokInputFeed::TSigrokInputFeed(const TSigrokInput& Input, std::string Name, const TCaptureOptions& /*Options*/,
                                   TWriteTake /*Take*/, TReadTake /*Read*/)
    : Impl_(std::make_unique<TImpl>()) {
  const std::string Format = Input.Module == "csv" ? "CSV" : Input.Module == "binary" ? "raw binary" : Input.Module;
  Impl_->Why = Name + ": a capture in the sigrok suite's " + Format +
               " format, which this build does not read: build libquorvane with -DQUORVANE_LIB_SIGROK=ON for "
               "it, or replay a VCD capture or a trace";
}
TSigrokInputFeed::~TSigrokInputFeed() = default;
bool TSigrokInputFeed::Feed(const char* /*Bytes*/, std::size_t /*Count*/) { return false; }
bool TSigrokInputFeed::Stopped() const { return true; }
TCaptureRead TSigrokInputFeed::End() { return {Impl_->Why, false, {}}; }
TCaptureCounts TSigrokInputFeed::Counts() const { return {}; }
double TSigrokInputFeed::Seconds() const { return -1; }

TCaptureRead ReadSigrokInput(const TSigrokInput& Input, const TByteSource& /*Source*/, const std::string& Name,
                             const TCaptureOptions& Options, TWriteTake Take, TReadTake Read) {
  return TSigrokInputFeed(Input, Name, Options, std::move(Take), std::move(Read)).End();
}

std::string SigrokVersion() { return ""; }
std::string SigrokRateText(std::uint64_t /*Rate*/) { return ""; }
