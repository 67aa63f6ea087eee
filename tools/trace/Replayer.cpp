/*
 * Plays a recorded bus trace into the controller, counting each cycle on the way. The file is read
 * in blocks, the splitter cuts these into lines, and Take passes each line on to the replayer,
 * which puts cycles on the bus. The first malformed line leaves its reason in Stop, and that text,
 * empty on success, is the result.
 */
#include "tools/trace/Replayer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "display/Unit2.h"
#include "platform/SysUtils.h"

namespace {
constexpr std::size_t ReadBlock = 1 << 16;  // bytes taken from the file per read
}

void TTraceReplayer::Feed(TBusCycle Cycle, std::uint8_t Byte) {
  Counters_.Count(Cycle, Byte);
  if (Cycle == TBusCycle::Data)
    TForm2::WriteData(Byte);
  else
    TForm2::WriteCommand(Byte);
}

void TTraceReplayer::Restart() {
  ResetController();
  Counters_ = {};
}

std::string ReplayTraceFile(const std::string& Path, TTraceReplayer& Replayer) {
  const bool Stdin = Path == "-";
  const std::string Name = Stdin ? "standard input" : Path;
  if (Stdin && StandardDescriptorClosed(STDIN_FILENO)) return "cannot read " + Name + ": " + std::strerror(EBADF);
  const int In = Stdin ? STDIN_FILENO : ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) return "cannot read " + Name + ": " + std::strerror(errno);
  TTraceSplitter Splitter;
  std::string Stop;
  auto Take = [&](const TTraceLine& Line) {
    if (!Replayer.Feed(Line)) Stop = Name + ":" + std::to_string(Splitter.LineNumber()) + ": " + DescribeMalformed(Line);
  };
  std::vector<char> Block(ReadBlock);
  for (;;) {
    const ssize_t Got = ::read(In, Block.data(), Block.size());
    // A signal came before any byte was read, so nothing is lost by reading again.
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) {
      // The text is made before the close below, which may change errno.
      Stop = "cannot read " + Name + ": " + std::strerror(errno);
      break;
    }
    if (Got == 0) {
      Splitter.End(Take);
      break;
    }
    Splitter.Feed(Block.data(), std::size_t(Got), Take);
    if (Splitter.Stopped()) break;
  }
  if (!Stdin) ::close(In);
  return Stop;
}
