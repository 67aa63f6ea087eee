#include "platform/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t BufferBytes = 1 << 16;  // written to the file in blocks of 64 KiB

bool IsStdout(const std::string& Path) { return Path.empty() || Path == "-"; }

// The mode a new file gets: read and write for all, less the process's umask.
mode_t NewFileMode() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

}  // namespace

TOutputFile::TOutputFile(std::string Path) : Path_(std::move(Path)), Target_(Path_) {}

TOutputFile::~TOutputFile() { Discard(); }

std::string TOutputFile::Name() const { return IsStdout(Path_) ? "standard output" : Path_; }

void TOutputFile::Fail(int Code) {
  if (Failed_) return;
  Failed_ = true;
  Reason_ = std::strerror(Code);
}

// Removes the temporary file, if there is one, and nothing else.
void TOutputFile::Discard() {
  if (Handle_ >= 0 && Handle_ != STDOUT_FILENO) ::close(Handle_);
  Handle_ = -1;
  if (!Temporary_.empty()) ::unlink(Temporary_.c_str());
  Temporary_.clear();
}

bool TOutputFile::Open() {
  if (IsStdout(Path_)) {
    Handle_ = STDOUT_FILENO;
    Direct_ = true;
    return true;
  }
  // A symbolic link stays: the file it names is the one replaced.
  if (char Resolved[PATH_MAX]; ::realpath(Path_.c_str(), Resolved)) Target_ = Resolved;
  struct stat Existing {};
  const bool Exists = ::stat(Target_.c_str(), &Existing) == 0;
  if (Exists && S_ISDIR(Existing.st_mode)) {
    Fail(EISDIR);
    return false;
  }
  if (Exists && !S_ISREG(Existing.st_mode)) {
    // A device or a pipe: written in place, never replaced. A pipe without a reader is an
    // error rather than a wait.
    Handle_ = ::open(Target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (Handle_ < 0 || ::fcntl(Handle_, F_SETFL, ::fcntl(Handle_, F_GETFL) & ~O_NONBLOCK) < 0) {
      Fail(errno);
      Discard();
      return false;
    }
    Direct_ = true;
    return true;
  }
  // A file the user may not write is not replaced either.
  if (Exists && ::access(Target_.c_str(), W_OK) != 0) {
    Fail(errno);
    return false;
  }
  const std::size_t Slash = Target_.rfind('/');
  const std::string Folder = Slash == std::string::npos ? "" : Target_.substr(0, Slash + 1);
  const std::string Base = Slash == std::string::npos ? Target_ : Target_.substr(Slash + 1);
  std::string Template = Folder + "." + Base + ".XXXXXX";
  Handle_ = ::mkostemp(Template.data(), O_CLOEXEC);
  if (Handle_ < 0) {
    Fail(errno);
    return false;
  }
  Temporary_ = Template;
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
  Temporary_.clear();
  return true;
}
