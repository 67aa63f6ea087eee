#include "io/OutputFile.h"
#include "io/OutputFileParts.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "io/SysUtils.h"

using namespace output_file;

namespace {

constexpr int MaxLinks = 40;  // symbolic links followed, as the kernel does

// Follows every symbolic link in Path's last part, whether or not the file at the end
// exists; Path ends as the file they name, or Path itself when it is no link. False for a
// loop of links (or a chain longer than the kernel follows).
bool FollowLinks(std::string& Path) {
  for (int I = 0; I < MaxLinks; ++I) {
    struct stat Link {};
    if (::lstat(Path.c_str(), &Link) != 0 || !S_ISLNK(Link.st_mode)) return true;
    char To[PATH_MAX];
    const ssize_t Length = ::readlink(Path.c_str(), To, sizeof To - 1);
    if (Length < 0) return true;
    const std::string Next(To, std::size_t(Length));
    const std::size_t Slash = Path.rfind('/');
    Path = Next.starts_with('/') || Slash == std::string::npos ? Next : Path.substr(0, Slash + 1) + Next;
  }
  struct stat Last {};
  return ::lstat(Path.c_str(), &Last) != 0 || !S_ISLNK(Last.st_mode);
}

// The temporary files that exist now, for the signal handler: fixed slots, so that it need
// not allocate or lock. A slot is Free, Claimed while its name is written, or Named; the
// handler removes the Named ones. Used only once the handlers are in place.
constexpr int MaxTemporaries = 8;
enum TSlotState : int { Free, Claimed, Named };
struct TTemporarySlot {
  std::atomic<int> State{Free};
  char Name[PATH_MAX] = "";
};
TTemporarySlot Temporaries[MaxTemporaries];
std::atomic<bool> HandlersInPlace{false};
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes every temporary file, then ends the process as the signal would have.
void EndWithoutTemporaries(int Signal) {
  for (TTemporarySlot& Slot : Temporaries)
    if (Slot.State.load(std::memory_order_acquire) == Named) ::unlink(Slot.Name);
  ::signal(Signal, SIG_DFL);
  ::raise(Signal);
}

// The three signals held back in this thread for a while: a temporary file made meanwhile is
// known to the handler before the handler can run. Nothing is held where no handler is.
class TSignalsBlocked {
 public:
  TSignalsBlocked() : Active(HandlersInPlace.load()) {
    if (!Active) return;
    sigset_t Set;
    sigemptyset(&Set);
    for (int Signal : EndingSignals) sigaddset(&Set, Signal);
    ::pthread_sigmask(SIG_BLOCK, &Set, &Old);
  }
  ~TSignalsBlocked() {
    if (Active) ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  }

 private:
  const bool Active;
  sigset_t Old;
};

// Notes a temporary file for the handler; called with the signals blocked.
void NoteTemporary(const std::string& Name) {
  if (!HandlersInPlace.load() || Name.size() >= PATH_MAX) return;
  for (TTemporarySlot& Slot : Temporaries) {
    int Expected = Free;
    if (!Slot.State.compare_exchange_strong(Expected, Claimed, std::memory_order_acquire)) continue;
    std::memcpy(Slot.Name, Name.c_str(), Name.size() + 1);
    Slot.State.store(Named, std::memory_order_release);
    return;
  }
}

// Forgets a temporary file that is gone or renamed into place. Only its owner forgets it, so
// a Named slot's name stays as it is while it is read here.
void ForgetTemporary(const std::string& Name) {
  if (!HandlersInPlace.load()) return;
  for (TTemporarySlot& Slot : Temporaries)
    if (Slot.State.load(std::memory_order_acquire) == Named && Name == Slot.Name) {
      Slot.State.store(Free, std::memory_order_release);
      return;
    }
}

// Six characters for a temporary file's name, from the kernel's random source (or, should it
// fail, the clock and a count).
void FillRandomly(char* Six) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char Bytes[6];
  if (::getrandom(Bytes, sizeof Bytes, GRND_NONBLOCK) != ssize_t(sizeof Bytes)) {
    static std::atomic<unsigned> Count{0};
    timespec Now{};
    ::clock_gettime(CLOCK_MONOTONIC, &Now);
    std::uint64_t Mixed = std::uint64_t(Now.tv_nsec) * 2654435761u ^ ++Count ^ std::uint64_t(::getpid()) << 20;
    for (unsigned char& Byte : Bytes) Byte = static_cast<unsigned char>(Mixed >>= 7);
  }
  for (int I = 0; I < 6; ++I) Six[I] = Letters[Bytes[I] % (sizeof Letters - 1)];
}

// SIGPIPE kept from this thread while a direct output is written: a pipe without a reader
// then fails the write with EPIPE. A SIGPIPE that the write raised is taken back before the
// thread's mask is restored, so the process never sees it.
class TPipeSignalHeld {
 public:
  explicit TPipeSignalHeld(bool Active) : Active(Active) {
    if (!Active) return;
    sigemptyset(&Pipe);
    sigaddset(&Pipe, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &Pipe, &Old);
    sigset_t Pending;
    sigemptyset(&Pending);
    WasPending = ::sigpending(&Pending) == 0 && sigismember(&Pending, SIGPIPE) == 1;
  }
  ~TPipeSignalHeld() {
    if (!Active) return;
    if (Raised && !WasPending) {
      const timespec Now{0, 0};
      while (::sigtimedwait(&Pipe, nullptr, &Now) < 0 && errno == EINTR) {
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &Old, nullptr);
  }
  void NoteBrokenPipe() { Raised = true; }

 private:
  const bool Active;
  bool WasPending = false, Raised = false;
  sigset_t Pipe, Old;
};

// The file behind Path, or behind standard input or output for "-" (Output tells which).
bool StatOf(const std::string& Path, bool Output, struct stat& Info) {
  if (IsStdout(Path)) return ::fstat(Output ? STDOUT_FILENO : STDIN_FILENO, &Info) == 0;
  return ::stat(Path.c_str(), &Info) == 0;
}

}  // namespace

// "the folder DIR" for the folder of Target, or "the current folder".
std::string output_file::FolderOf(const std::string& Target) {
  const std::size_t Slash = Target.rfind('/');
  if (Slash == std::string::npos) return "the current folder";
  return "the folder " + (Slash == 0 ? std::string("/") : Target.substr(0, Slash));
}

void RemoveTemporariesOnSignals() {
  static std::atomic<bool> Done{false};
  if (Done.exchange(true)) return;
  HandlersInPlace = true;
  for (int Signal : EndingSignals) {
    struct sigaction Now {};
    if (::sigaction(Signal, nullptr, &Now) != 0 || Now.sa_handler != SIG_DFL) continue;  // the program's own
    struct sigaction Ours {};
    Ours.sa_handler = EndWithoutTemporaries;
    sigemptyset(&Ours.sa_mask);
    for (int Other : EndingSignals) sigaddset(&Ours.sa_mask, Other);
    ::sigaction(Signal, &Ours, nullptr);
  }
}

int CreateTemporaryFile(std::string& Template, mode_t Mode) {
  constexpr int Tries = 100;
  if (Template.size() < 6 || !Template.ends_with("XXXXXX")) {
    errno = EINVAL;
    return -1;
  }
  for (int Try = 0; Try < Tries; ++Try) {
    FillRandomly(Template.data() + Template.size() - 6);
    const TSignalsBlocked Blocked;  // known to the handler from the moment it exists
    // Created new with Mode: the kernel applies the umask, which is neither read nor set here.
    const int Handle = ::open(Template.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, Mode);
    if (Handle >= 0) {
      NoteTemporary(Template);
      return Handle;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void RemoveTemporaryFile(const std::string& Path) {
  ::unlink(Path.c_str());
  ForgetTemporary(Path);
}

void ForgetTemporaryFile(const std::string& Path) { ForgetTemporary(Path); }

bool TOutputFile::SameFile(const std::string& Output, const std::string& Input) {
  struct stat Out {
  }, In{};
  if (!StatOf(Output, true, Out) || !StatOf(Input, false, In)) return false;
  return S_ISREG(Out.st_mode) && S_ISREG(In.st_mode) && Out.st_dev == In.st_dev && Out.st_ino == In.st_ino;
}

// Removes the temporary file, if there is one, and nothing else.
void TOutputFile::Discard() {
  if (Handle_ >= 0 && Handle_ != STDOUT_FILENO) ::close(Handle_);
  Handle_ = -1;
  if (Temporary_.empty()) return;
  RemoveTemporaryFile(Temporary_);
  Temporary_.clear();
}

// A device or a pipe is opened for writing, a socket connected to; never replaced. A named
// pipe waits for its reader, as a shell's redirection does; a signal that the process
// survives ends the wait ("Interrupted system call"). A device is opened without waiting (a
// serial line's carrier, ...).
bool TOutputFile::OpenInPlace(bool Socket, bool Fifo) {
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
  } else if (Fifo) {
    Handle_ = ::open(Target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
  Target_ = Path_;
  if (!FollowLinks(Target_)) {
    Fail(ELOOP);
    return false;
  }
  struct stat Existing {};
  const bool Exists = ::stat(Target_.c_str(), &Existing) == 0;
  // A name that cannot be looked up (a loop of links on the way, a folder that may not be
  // searched) is refused as it is; only a file that is not there yet is made.
  if (!Exists && errno != ENOENT) {
    Fail(errno);
    return false;
  }
  if (Exists && S_ISDIR(Existing.st_mode)) {
    Fail(EISDIR);
    return false;
  }
  if (Exists && !S_ISREG(Existing.st_mode)) return OpenInPlace(S_ISSOCK(Existing.st_mode), S_ISFIFO(Existing.st_mode));
  // A file the user may not write is not replaced either.
  if (Exists && ::access(Target_.c_str(), W_OK) != 0) {
    Fail(errno);
    return false;
  }
  const std::size_t Slash = Target_.rfind('/');
  std::string Template = (Slash == std::string::npos ? "" : Target_.substr(0, Slash + 1)) + TemporaryPattern;
  // A new file gets the mode that the umask gives any new file; a file that is replaced, its own.
  Handle_ = CreateTemporaryFile(Template, 0666);
  if (Handle_ < 0) {
    FailInFolder(errno, Exists);
    return false;
  }
  Temporary_ = Template;
  if (Exists && ::fchmod(Handle_, Existing.st_mode & 07777) != 0) {
    Fail(errno);
    Discard();
    return false;
  }
  return true;
}

// Writes the buffer out; a short write goes on where it stopped.
void TOutputFile::Drain() {
  std::size_t Done = 0;
  // A tool's standard output into a closed pipe ends the tool by SIGPIPE, as in any pipeline;
  // every other write into a pipe without a reader fails with EPIPE.
  const bool Pipeline = HandlersInPlace.load() && Handle_ == STDOUT_FILENO;
  TPipeSignalHeld Held(Direct_ && !Pipeline && !Buffer_.empty());
  while (!Failed_ && Done < Buffer_.size()) {
    const ssize_t Wrote = ::write(Handle_, Buffer_.data() + Done, Buffer_.size() - Done);
    if (Wrote < 0) {
      if (errno == EPIPE) Held.NoteBrokenPipe();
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
  ForgetTemporaryFile(Temporary_);
  Temporary_.clear();
  return true;
}
