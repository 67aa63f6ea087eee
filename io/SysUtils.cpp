#include "io/SysUtils.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

EInOutError::EInOutError(int Code) : std::runtime_error(MessageFor(Code)), ErrorCode(Code) {}

std::string EInOutError::MessageFor(int Code) {
  switch (Code) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(Code);
  }
}

std::string SystemErrorText(int Code) {
  // glibc's own English texts and names, not strerror's, which follows LC_MESSAGES.
  const char* Text = ::strerrordesc_np(Code);
  const char* Name = ::strerrorname_np(Code);
  std::string S = Text ? Text : "Unknown error " + std::to_string(Code);
  if (Name) S += std::string(" (") + Name + ")";
  return S;
}

int OpenForReading(const char* Name) {
  // Opening a named pipe without a writer would wait for one: open without waiting, then read
  // as usual.
  const int Handle = ::open(Name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (Handle < 0) return -1;
  const int Flags = ::fcntl(Handle, F_GETFL);
  if (Flags < 0 || ::fcntl(Handle, F_SETFL, Flags & ~O_NONBLOCK) < 0) {
    const int Code = errno;
    ::close(Handle);
    errno = Code;
    return -1;
  }
  return Handle;
}

int OpenInput(const std::string& Path) { return ::open(Path.c_str(), O_RDONLY | O_CLOEXEC); }

long long ReadAt(int Descriptor, void* Buffer, std::size_t Count, long long Offset) {
  return ::pread(Descriptor, Buffer, Count, off_t(Offset));
}

std::size_t ReadFileBlock(const char* Name, void* Buffer, std::size_t Count) {
  const int Handle = OpenForReading(Name);
  if (Handle < 0) throw EInOutError(errno);
  std::size_t Total = 0;
  // One block: read() may return less than asked for before the end, so go on until the
  // block is full or the file ends.
  while (Total < Count) {
    const ssize_t Got = ::read(Handle, static_cast<char*>(Buffer) + Total, Count - Total);
    if (Got < 0) {
      if (errno == EINTR) continue;
      const int Code = errno;
      ::close(Handle);
      throw EInOutError(Code);
    }
    if (Got == 0) break;
    Total += static_cast<std::size_t>(Got);
  }
  if (::close(Handle) != 0) throw EInOutError(errno);
  return Total;
}

namespace {
bool StandardClosed[3] = {false, false, false};
}

void GuardStandardDescriptors() {
  for (int Descriptor = 0; Descriptor < 3; ++Descriptor) {
    if (::fcntl(Descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    StandardClosed[Descriptor] = true;
    // The lowest free number is taken: this one, as those below it are open by now.
    ::open("/dev/null", Descriptor == 0 ? O_RDONLY : O_WRONLY);
  }
}

bool StandardDescriptorClosed(int Descriptor) {
  return Descriptor >= 0 && Descriptor < 3 && StandardClosed[Descriptor];
}

std::vector<std::string> CommandLineUtf8(int Argc, char** Argv) { return {Argv, Argv + Argc}; }

std::string ExecutablePath() {
  std::string Path(256, '\0');
  for (;;) {
    const ssize_t Length = ::readlink("/proc/self/exe", Path.data(), Path.size());
    if (Length < 0) return {};
    if (std::size_t(Length) < Path.size()) return Path.substr(0, std::size_t(Length));
    Path.resize(Path.size() * 2);
  }
}
