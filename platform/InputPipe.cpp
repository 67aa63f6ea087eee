// Reading on the event loop: a QSocketNotifier says when the descriptor has something (or
// its end), and one read of at most a block then takes what is there without waiting. A pipe
// is widened to hold a block, where the system allows: a fast writer then fills it while the
// reader works through the last block, and each turn of the loop takes up to a block rather
// than a pipe's default 64 KiB (fewer wake-ups of both, which on a busy machine each wait for
// a core).
#include "platform/InputPipe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/SysUtils.h"

namespace {
constexpr std::size_t BlockSize = 1024 * 1024;  // bytes taken per read, at most
}

struct TInputPipe::TImpl {
  int Descriptor = -1;
  std::unique_ptr<QSocketNotifier> Notifier;
  std::vector<char> Block = std::vector<char>(BlockSize);
};

TInputPipe::TInputPipe(std::string Name, int Descriptor) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Descriptor = Descriptor;
#ifdef F_SETPIPE_SZ
  struct stat Info {};
  if (::fstat(Descriptor, &Info) == 0 && S_ISFIFO(Info.st_mode)) ::fcntl(Descriptor, F_SETPIPE_SZ, int(BlockSize));
#endif
  Impl->Notifier = std::make_unique<QSocketNotifier>(Descriptor, QSocketNotifier::Read);
  QObject::connect(Impl->Notifier.get(), &QSocketNotifier::activated, [this] { ReadSome(); });
}

TInputPipe::~TInputPipe() { Close(); }

bool TInputPipe::Open() const { return Impl->Descriptor >= 0; }

void TInputPipe::Close() {
  if (Impl->Descriptor < 0) return;
  Impl->Notifier->setEnabled(false);
  ::close(Impl->Descriptor);
  Impl->Descriptor = -1;
}

void TInputPipe::ReadSome() {
  if (Impl->Descriptor < 0) return;
  const ssize_t Got = ::read(Impl->Descriptor, Impl->Block.data(), Impl->Block.size());
  if (Got < 0 && (errno == EINTR || errno == EAGAIN)) return;  // asked again on the next turn
  if (Got > 0) {
    if (OnData) Application->Guard([&] { OnData(Impl->Block.data(), std::size_t(Got)); });
    return;
  }
  const std::string Error = Got < 0 ? SystemErrorText(errno) : "";
  Close();
  if (OnEnd) Application->Guard([&] { OnEnd(Error); });
}
