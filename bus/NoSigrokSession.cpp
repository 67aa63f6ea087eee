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

TCaptureRead ReadSigrokInput(const TSigrokInput& Input, const TByteSource& /*Source*/, const std::string& Name,
                             const TCaptureOptions& /*Options*/, TWriteTake /*Take*/, TReadTake /*Read*/) {
  const std::string Format = Input.Module == "csv" ? "CSV" : Input.Module == "binary" ? "raw binary" : Input.Module;
  return {Name + ": a capture in the sigrok suite's " + Format +
              " format, which this build does not read: build libquorvane with -DQUORVANE_LIB_SIGROK=ON for "
              "it, or replay a VCD capture or a trace",
          false,
          {}};
}
