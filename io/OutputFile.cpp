#include "io/OutputFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "io/SysUtils.h"

namespace {

constexpr std::size_t BufferBytes = 1 << 16;  // written to the file in blocks of 64 KiB
constexpr int MaxLinks = 40;                  // symbolic links followed, as the kernel does
// The temporary file's name in the target's folder: short and fixed, so that it fits wherever
// the target's name fits.
constexpr const char* TemporaryPattern = ".qvXXXXXX";

bool IsStdout(const std::string& Path) { return Path.empty() || Path == "-"; }

// The mode a new file gets: read and write for all, less the process's umask.
mode_t NewFileMode() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

// The file that Path names once every symbolic link in its last part is followed, whether
// or not that file exists; Path itself when it is no link (or a loop of them).
std::string FollowLinks(std::string Path) {
  for (int I = 0; I < MaxLinks; ++I) {
    struct stat Link {};
    if (::lstat(Path.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return Path;
    char To[PATH_MAX];
    const ssize_t Length = ::readlink(Path.c_str(), To, sizeof To - 1);
    if (Length < 0) return Path;
    const std::string Next(To, std::size_t(Length));
    const std::size_t Slash = Path.rfind('/');
    Path = Next.starts_with('/') || Slash == std::string::npos ? Next : Path.substr(0, Slash + 1) + Next;
  }
  return Path;
}

// The temporary files that exist now, for the signal handler: fixed slots, so that it need
// not allocate. A slot is changed only while the three signals are blocked.
constexpr int MaxTemporaries = 8;
char Temporaries[MaxTemporaries][PATH_MAX];
// Threads that write files at once (glasses of the library) take turns at the table.
std::mutex TemporariesLock;
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every temporary file, then ends the process as the signal would have.
void EndWithoutTemporaries(int Signal) {
  for (char* Name : Temporaries)
    if (Name[0]) ::unlink(Name);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

class TSignalsBlocked {
 public:
  TSignalsBlocked() {
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : EndingSignals) sigaddset(&Set, Signal);
    ::sigprocmask(SIG_BLOCK, &Set, &Old);
  }
  ~TSignalsBlocked() { ::sigprocmask(SIG_SETMASK, &Old, nullptr); }

 private:
  sigset_t Old;
};

// Puts the handler in place of the default action of each signal, once (a handler the
// program set itself is left alone).
void InstallHandler() {
  static std::once_flag Installed;
  std::call_once(Installed, [] {
  for (int Signal : EndingSignals) {
    struct sigaction Now {};
    if (::sigaction(Signal, nullptr, &Now) != 0 || Now.sa_handler != SIG_DFL) continue;
    struct sigaction Ours {};
    Ours.sa_handler = EndWithoutTemporaries;
    sigemptyset(&Ours.sa_mask);
    for (int Other : EndingSignals) sigaddset(&Ours.sa_mask, Other);
    ::sigaction(Signal, &Ours, nullptr);
  }
  });
}

// Notes a temporary file for the handler; called with the signals blocked.
void NoteTemporary(const std::string& Name) {
  if (Name.size() >= PATH_MAX) return;
  const std::lock_guard<std::mutex> Hold(TemporariesLock);
  for (char* Slot : Temporaries)
    if (!Slot[0]) {
      std::memcpy(Slot, Name.c_str(), Name.size() + 1);
      return;
    }
}

// Forgets a temporary file that is gone or renamed into place.
void ForgetTemporary(const std::string& Name) {
  const TSignalsBlocked Blocked;
  const std::lock_guard<std::mutex> Hold(TemporariesLock);
  for (char* Slot : Temporaries)
    if (Slot[0] && Name == Slot) Slot[0] = '\0';
}

// The file behind Path, or behind standard input or output for "-" (Output tells which).
bool StatOf(const std::string& Path, bool Output, struct stat& Info) {
  if (IsStdout(Path)) return ::fstat(Output ? STDOUT_FILENO : STDIN_FILENO, &Info) == 0;
  return ::stat(Path.c_str(), &Info) == 0;
}

}  // namespace

TOutputFile::TOutputFile(std::string Path) : Path_(std::move(Path)), Target_(Path_) {}

TOutputFile::~TOutputFile() { Discard(); }

std::string TOutputFile::Name() const { return IsStdout(Path_) ? "standard output" : Path_; }

bool TOutputFile::SameFile(const std::string& Output, const std::string& Input) {
  struct stat Out {}, In {};
  if (!StatOf(Output, true, Out) || !StatOf(Input, false, In)) return false;
  return S_ISREG(Out.st_mode) && S_ISREG(In.st_mode) && Out.st_dev == In.st_dev && Out.st_ino == In.st_ino;
}

void TOutputFile::Fail(int Code) {
  if (Failed_) return;
  Failed_ = true;
  Reason_ = std::strerror(Code);
}

// Removes the temporary file, if there is one, and nothing else.
void TOutputFile::Discard() {
  if (Handle_ >= 0 && Handle_ != STDOUT_FILENO) ::close(Handle_);
  Handle_ = -1;
  if (Temporary_.empty()) return;
  ::unlink(Temporary_.c_str());
  ForgetTemporary(Temporary_);
  Temporary_.clear();
}

// A device or a pipe is opened for writing, a socket connected to; never replaced. A pipe
// without a reader is an error rather than a wait.
bool TOutputFile::OpenInPlace(bool Socket) {
  if (Socket) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Target_.size() >= sizeof Address.sun_path) {
      Fail(ENAMETOOLONG);
      return false;
    }
    std::memcpy(Address.sun_path, Target_.c_str(), Target_.size() + 1);
    for (int Type : {SOCK_STREAM, SOCK_SEQPACKET, SOCK_DGRAM}) {
      Handle_ = ::socket(AF_UNIX, Type | SOCK_CLOEXEC, 0);
      if (Handle_ < 0) break;
      if (::connect(Handle_, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0) break;
      const int Why = errno;
      ::close(Handle_);
      Handle_ = -1;
      errno = Why;
      if (Why != EPROTOTYPE) break;
    }
  } else {
    Handle_ = ::open(Target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (Handle_ >= 0 && ::fcntl(Handle_, F_SETFL, ::fcntl(Handle_, F_GETFL) & ~O_NONBLOCK) < 0) {
      const int Why = errno;
      ::close(Handle_);
      Handle_ = -1;
      errno = Why;
    }
  }
  if (Handle_ < 0) {
    Fail(errno);
    return false;
  }
  Direct_ = true;
  return true;
}

bool TOutputFile::Open() {
  if (IsStdout(Path_)) {
    if (StandardDescriptorClosed(STDOUT_FILENO)) {
      Fail(EBADF);
      return false;
    }
    Handle_ = STDOUT_FILENO;
    Direct_ = true;
    return true;
  }
  Target_ = FollowLinks(Path_);
  struct stat Existing {};
  const bool Exists = ::stat(Target_.c_str(), &Existing) == 0;
  if (Exists && S_ISDIR(Existing.st_mode)) {
    Fail(EISDIR);
    return false;
  }
  if (Exists && !S_ISREG(Existing.st_mode)) return OpenInPlace(S_ISSOCK(Existing.st_mode));
  // A file the user may not write is not replaced either.
  if (Exists && ::access(Target_.c_str(), W_OK) != 0) {
    Fail(errno);
    return false;
  }
  const std::size_t Slash = Target_.rfind('/');
  std::string Template = (Slash == std::string::npos ? "" : Target_.substr(0, Slash + 1)) + TemporaryPattern;
  InstallHandler();
  {
    const TSignalsBlocked Blocked;  // known to the handler from the moment it exists
    Handle_ = ::mkostemp(Template.data(), O_CLOEXEC);
    if (Handle_ >= 0) {
      Temporary_ = Template;
      NoteTemporary(Temporary_);
    }
  }
  if (Handle_ < 0) {
    Fail(errno);
    return false;
  }
  // The new file gets the mode of the one it replaces, or the usual mode of a new file.
  if (::fchmod(Handle_, Exists ? Existing.st_mode & 07777 : NewFileMode()) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  return true;
}

void TOutputFile::Write(const void* Data, std::size_t Size) {
  if (Failed_) return;
  Buffer_.append(static_cast<const char*>(Data), Size);
  if (Buffer_.size() >= BufferBytes) Drain();
}

void TOutputFile::Printf(const char* Format, ...) {
  char Line[256];
  va_list Args;
  va_start(Args, Format);
  const int Length = std::vsnprintf(Line, sizeof Line, Format, Args);
  va_end(Args);
  if (Length < 0) return Fail(EINVAL);
  if (std::size_t(Length) < sizeof Line) return Write(Line, std::size_t(Length));
  std::string Long(std::size_t(Length) + 1, '\0');
  va_start(Args, Format);
  std::vsnprintf(Long.data(), Long.size(), Format, Args);
  va_end(Args);
  Long.pop_back();
  Write(Long);
}

// Writes the buffer out; a short write goes on where it stopped.
void TOutputFile::Drain() {
  std::size_t Done = 0;
  while (!Failed_ && Done < Buffer_.size()) {
    const ssize_t Wrote = ::write(Handle_, Buffer_.data() + Done, Buffer_.size() - Done);
    if (Wrote < 0) {
      if (errno != EINTR) Fail(errno);
    } else {
      Done += std::size_t(Wrote);
    }
  }
  Buffer_.clear();
}

bool TOutputFile::Commit() {
  if (Handle_ < 0) {
    if (!Failed_) Fail(EBADF);
    return false;
  }
  Drain();
  if (Direct_) {
    if (Handle_ != STDOUT_FILENO && ::close(Handle_) != 0) Fail(errno);
    Handle_ = -1;
    return !Failed_;
  }
  // On disk before it is named, so that the target never holds a part of it.
  if (!Failed_ && ::fsync(Handle_) != 0) Fail(errno);
  if (::close(Handle_) != 0) Fail(errno);
  Handle_ = -1;
  if (!Failed_ && ::rename(Temporary_.c_str(), Target_.c_str()) != 0) Fail(errno);
  if (Failed_) {
    Discard();
    return false;
  }
  ForgetTemporary(Temporary_);
  Temporary_.clear();
  return true;
}
