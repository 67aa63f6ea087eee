// The one file writer on Windows: the same promises as on POSIX systems (io/OutputFile.h),
// with Windows' means. A new file is written under a temporary name in its target's folder,
// flushed to the disk and moved over the target (MoveFileExW, write-through); paths are UTF-8
// and go through the wide-character functions; "-" is standard output, in binary. A device
// (NUL, CON, a named pipe \\.\pipe\...) is written in place. Windows has no SIGPIPE: a pipe
// without a reader fails the write with EPIPE. RemoveTemporariesOnSignals removes the
// temporary files on Ctrl+C, Ctrl+Break and the console's closing.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "io/OutputFile.h"
#include "io/OutputFileParts.h"
#include "io/SysUtils.h"
#include "io/WindowsPaths.h"

using namespace output_file;

namespace {

constexpr int StdoutHandle = 1;

bool IsSeparator(char C) { return C == '/' || C == '\\'; }

std::size_t LastSeparator(const std::string& Path) { return Path.find_last_of("/\\"); }

// A device, written in place: \\.\NAME (a named pipe, a port) or one of DOS's device names.
bool IsDevice(const std::string& Path) {
  if (Path.size() > 4 && IsSeparator(Path[0]) && IsSeparator(Path[1]) && Path[2] == '.' && IsSeparator(Path[3]))
    return true;
  std::string Name = Path.substr(LastSeparator(Path) == std::string::npos ? 0 : LastSeparator(Path) + 1);
  for (char& C : Name) C = char(C >= 'a' && C <= 'z' ? C - 32 : C);
  return Name == "NUL" || Name == "CON" || Name == "PRN" || Name == "AUX" ||
         (Name.size() == 4 && (Name.starts_with("COM") || Name.starts_with("LPT")) && Name[3] >= '1' && Name[3] <= '9');
}

std::mutex TemporariesLock;
std::set<std::string>& Temporaries() {
  static std::set<std::string> Names;
  return Names;
}

BOOL WINAPI EndWithoutTemporaries(DWORD /*Event*/) {
  std::lock_guard<std::mutex> Hold(TemporariesLock);
  for (const std::string& Name : Temporaries()) ::_wunlink(WidePath(Name).c_str());
  return FALSE;  // and then as Windows ends a program on the event
}

void FillRandomly(char* Six) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";  // one case: names fold on Windows
  static std::atomic<std::uint64_t> Count{0};
  LARGE_INTEGER Now{};
  ::QueryPerformanceCounter(&Now);
  std::uint64_t Mixed = (std::uint64_t(Now.QuadPart) ^ ++Count << 40 ^ std::uint64_t(::GetCurrentProcessId()) << 20) *
                        0x9E3779B97F4A7C15ull;
  for (int I = 0; I < 6; ++I, Mixed >>= 8) Six[I] = Letters[(Mixed & 0xFF) % (sizeof Letters - 1)];
}

// The volume and index of the regular file behind Path (or standard output or input for "-").
bool IdentityOf(const std::string& Path, bool Output, BY_HANDLE_FILE_INFORMATION& Info) {
  HANDLE File;
  bool Own = false;
  if (IsStdout(Path)) {
    File = reinterpret_cast<HANDLE>(::_get_osfhandle(Output ? 1 : 0));
  } else {
    const std::wstring Wide = WidePath(Path);
    if (Wide.empty()) return false;
    File = ::CreateFileW(Wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Own = true;
  }
  if (File == INVALID_HANDLE_VALUE || File == nullptr) return false;
  const bool Regular = ::GetFileType(File) == FILE_TYPE_DISK && ::GetFileInformationByHandle(File, &Info) != 0 &&
                       !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  if (Own) ::CloseHandle(File);
  return Regular;
}

}  // namespace

// "the folder DIR" for the folder of Target, or "the current folder".
std::string output_file::FolderOf(const std::string& Target) {
  const std::size_t Slash = LastSeparator(Target);
  if (Slash == std::string::npos) return "the current folder";
  return "the folder " + (Slash == 0 ? Target.substr(0, 1) : Target.substr(0, Slash));
}

void RemoveTemporariesOnSignals() {
  static std::atomic<bool> Done{false};
  if (!Done.exchange(true)) ::SetConsoleCtrlHandler(EndWithoutTemporaries, TRUE);
}

int CreateTemporaryFile(std::string& Template, mode_t Mode) {
  constexpr int Tries = 100;
  if (Template.size() < 6 || !Template.ends_with("XXXXXX")) {
    errno = EINVAL;
    return -1;
  }
  for (int Try = 0; Try < Tries; ++Try) {
    FillRandomly(Template.data() + Template.size() - 6);
    const std::wstring Wide = WidePath(Template);
    if (Wide.empty()) {
      errno = EINVAL;
      return -1;
    }
    std::lock_guard<std::mutex> Hold(TemporariesLock);
    const int Handle = ::_wopen(Wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                (Mode & 0200) ? _S_IREAD | _S_IWRITE : _S_IREAD | _S_IWRITE);
    if (Handle >= 0) {
      Temporaries().insert(Template);
      return Handle;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

void RemoveTemporaryFile(const std::string& Path) {
  ::_wunlink(WidePath(Path).c_str());
  ForgetTemporaryFile(Path);
}

void ForgetTemporaryFile(const std::string& Path) {
  std::lock_guard<std::mutex> Hold(TemporariesLock);
  Temporaries().erase(Path);
}

bool TOutputFile::SameFile(const std::string& Output, const std::string& Input) {
  BY_HANDLE_FILE_INFORMATION Out{}, In{};
  if (!IdentityOf(Output, true, Out) || !IdentityOf(Input, false, In)) return false;
  return Out.dwVolumeSerialNumber == In.dwVolumeSerialNumber && Out.nFileIndexHigh == In.nFileIndexHigh &&
         Out.nFileIndexLow == In.nFileIndexLow;
}

void TOutputFile::Discard() {
  if (Handle_ >= 0 && Handle_ != StdoutHandle) ::_close(Handle_);
  Handle_ = -1;
  if (Temporary_.empty()) return;
  RemoveTemporaryFile(Temporary_);
  Temporary_.clear();
}

bool TOutputFile::OpenInPlace(bool /*Socket*/, bool /*Fifo*/) {
  const std::wstring Wide = WidePath(Target_);
  Handle_ = Wide.empty() ? -1 : ::_wopen(Wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
  if (Handle_ < 0) {
    Fail(Wide.empty() ? EINVAL : errno);
    return false;
  }
  Direct_ = true;
  return true;
}

bool TOutputFile::Open() {
  if (IsStdout(Path_)) {
    if (StandardDescriptorClosed(StdoutHandle)) {
      Fail(EBADF);
      return false;
    }
    ::_setmode(StdoutHandle, _O_BINARY);
    Handle_ = StdoutHandle;
    Direct_ = true;
    return true;
  }
  Target_ = Path_;
  if (IsDevice(Target_)) return OpenInPlace(false, false);
  const std::wstring Wide = WidePath(Target_);
  if (Wide.empty()) {
    Fail(EINVAL);
    return false;
  }
  const DWORD Attributes = ::GetFileAttributesW(Wide.c_str());
  const bool Exists = Attributes != INVALID_FILE_ATTRIBUTES;
  if (!Exists) {
    const DWORD Why = ::GetLastError();
    if (Why != ERROR_FILE_NOT_FOUND) {
      Fail(ErrnoFromWindows(Why));
      return false;
    }
  }
  if (Exists && (Attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Fail(EISDIR);
    return false;
  }
  // A file the user may not write is not replaced either.
  if (Exists && (Attributes & FILE_ATTRIBUTE_READONLY)) {
    Fail(EACCES);
    return false;
  }
  const std::size_t Slash = LastSeparator(Target_);
  std::string Template = (Slash == std::string::npos ? "" : Target_.substr(0, Slash + 1)) + TemporaryPattern;
  Handle_ = CreateTemporaryFile(Template, 0666);
  if (Handle_ < 0) {
    FailInFolder(errno, Exists);
    return false;
  }
  Temporary_ = Template;
  return true;
}

void TOutputFile::Drain() {
  std::size_t Done = 0;
  while (!Failed_ && Done < Buffer_.size()) {
    const int Wrote =
        ::_write(Handle_, Buffer_.data() + Done, unsigned(std::min<std::size_t>(Buffer_.size() - Done, 1u << 30)));
    if (Wrote < 0) {
      // The runtime says EINVAL where a pipe has no reader any more.
      const int Code = errno;
      const bool Pipe = ::GetFileType(reinterpret_cast<HANDLE>(::_get_osfhandle(Handle_))) == FILE_TYPE_PIPE;
      Fail(Code == EINVAL && Pipe ? EPIPE : Code);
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
    if (Handle_ != StdoutHandle && ::_close(Handle_) != 0) Fail(errno);
    Handle_ = -1;
    return !Failed_;
  }
  if (!Failed_ && ::_commit(Handle_) != 0) Fail(errno);
  if (::_close(Handle_) != 0) Fail(errno);
  Handle_ = -1;
  if (!Failed_ && !::MoveFileExW(WidePath(Temporary_).c_str(), WidePath(Target_).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    Fail(ErrnoFromWindows(::GetLastError()));
  if (Failed_) {
    Discard();
    return false;
  }
  ForgetTemporaryFile(Temporary_);
  Temporary_.clear();
  return true;
}
