// The runtime's file input on Windows: paths are UTF-8 and opened through the wide-character
// functions, in binary; standard input and output are binary too, so that a trace or a
// picture crosses a pipe byte for byte.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/SysUtils.h"
#include "io/WindowsPaths.h"

// Converts UTF-8 paths to wide strings, opens and reads files through the C runtime's descriptors,
// and reports failures as errno values or as EInOutError. Names to be opened pass through WidePath
// in OpenForReading, on which ReadFileBlock and OpenInput are built. Direct Win32 calls leave
// their reason in GetLastError, which ErrnoFromWindows maps so that callers meet one kind of error
// number. GuardStandardDescriptors fills the StandardClosed flags that StandardDescriptorClosed
// reads, so it has to run before the flags are asked for and before other descriptors are opened.
EInOutError::EInOutError(int Code) : std::runtime_error(MessageFor(Code)), ErrorCode(Code) {}

std::string EInOutError::MessageFor(int Code) {
  switch (Code) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    // OpenForReading sets EINVAL for a name that is not valid UTF-8, hence the filename message.
    case EINVAL:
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

namespace {

// The names of the error numbers the C runtime sets, as POSIX names them.
const char* ErrorName(int Code) {
  switch (Code) {
// #E turns the argument into text before it is expanded, so the case compares the number while the
// string keeps the name: EPIPE gives "EPIPE".
#define QUORVANE_ERROR_NAME(E) \
  case E:                      \
    return #E;
    QUORVANE_ERROR_NAME(EPERM)
    QUORVANE_ERROR_NAME(ENOENT)
    QUORVANE_ERROR_NAME(ESRCH)
    QUORVANE_ERROR_NAME(EINTR)
    QUORVANE_ERROR_NAME(EIO)
    QUORVANE_ERROR_NAME(ENXIO)
    QUORVANE_ERROR_NAME(E2BIG)
    QUORVANE_ERROR_NAME(ENOEXEC)
    QUORVANE_ERROR_NAME(EBADF)
    QUORVANE_ERROR_NAME(ECHILD)
    QUORVANE_ERROR_NAME(EAGAIN)
    QUORVANE_ERROR_NAME(ENOMEM)
    QUORVANE_ERROR_NAME(EACCES)
    QUORVANE_ERROR_NAME(EFAULT)
    QUORVANE_ERROR_NAME(EBUSY)
    QUORVANE_ERROR_NAME(EEXIST)
    QUORVANE_ERROR_NAME(EXDEV)
    QUORVANE_ERROR_NAME(ENODEV)
    QUORVANE_ERROR_NAME(ENOTDIR)
    QUORVANE_ERROR_NAME(EISDIR)
    QUORVANE_ERROR_NAME(EINVAL)
    QUORVANE_ERROR_NAME(ENFILE)
    QUORVANE_ERROR_NAME(EMFILE)
    QUORVANE_ERROR_NAME(ENOTTY)
    QUORVANE_ERROR_NAME(EFBIG)
    QUORVANE_ERROR_NAME(ENOSPC)
    QUORVANE_ERROR_NAME(ESPIPE)
    QUORVANE_ERROR_NAME(EROFS)
    QUORVANE_ERROR_NAME(EMLINK)
    QUORVANE_ERROR_NAME(EPIPE)
    QUORVANE_ERROR_NAME(EDOM)
    QUORVANE_ERROR_NAME(ERANGE)
    QUORVANE_ERROR_NAME(EDEADLK)
    QUORVANE_ERROR_NAME(ENAMETOOLONG)
    QUORVANE_ERROR_NAME(ENOLCK)
    QUORVANE_ERROR_NAME(ENOSYS)
    QUORVANE_ERROR_NAME(ENOTEMPTY)
    QUORVANE_ERROR_NAME(EILSEQ)
#ifdef ELOOP
    QUORVANE_ERROR_NAME(ELOOP)
#endif
#undef QUORVANE_ERROR_NAME
    default:
      // Null makes SystemErrorText leave out the parenthesised name.
      return nullptr;
  }
}

}  // namespace

std::string SystemErrorText(int Code) {
  // The C runtime's texts are its own English ones, whatever the locale.
  std::string S = std::strerror(Code);
  if (const char* Name = ErrorName(Code)) S += std::string(" (") + Name + ")";
  return S;
}

// An empty result stands for an empty path and for a failed conversion alike; callers have to test
// for it before opening.
std::wstring WidePath(const std::string& Path) {
  if (Path.empty()) return {};
  // The first call only measures. MB_ERR_INVALID_CHARS fails on malformed UTF-8 instead of
  // substituting characters, which could name a different file. As the size is passed, Length
  // counts no terminating null.
  const int Length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), int(Path.size()), nullptr, 0);
  if (Length <= 0) return {};
  std::wstring Wide(std::size_t(Length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Path.data(), int(Path.size()), Wide.data(), Length);
  return Wide;
}

std::string NarrowPath(const std::wstring& Wide) {
  if (Wide.empty()) return {};
  // With flags 0 an unpaired surrogate becomes U+FFFD instead of failing the conversion.
  const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), int(Wide.size()), nullptr, 0, nullptr, nullptr);
  if (Length <= 0) return {};
  std::string Narrow(std::size_t(Length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Wide.data(), int(Wide.size()), Narrow.data(), Length, nullptr, nullptr);
  return Narrow;
}

int ErrnoFromWindows(unsigned long Code) {
  switch (Code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    // Codes not listed collapse into EIO, so the original Windows number is lost to the caller.
    default:
      return EIO;
  }
}

int OpenForReading(const char* Name) {
  const std::wstring Wide = WidePath(Name);
  if (Wide.empty()) {
    // Both cases give an empty Wide: "" is reported as "File not found", malformed bytes as
    // "Invalid filename".
    errno = *Name ? EINVAL : ENOENT;
    return -1;
  }
  // Binary mode keeps CR LF pairs and Ctrl+Z bytes as they are; _O_NOINHERIT keeps the descriptor
  // from child processes.
  return ::_wopen(Wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long ReadAt(int Descriptor, void* Buffer, std::size_t Count, long long Offset) {
  const HANDLE File = reinterpret_cast<HANDLE>(::_get_osfhandle(Descriptor));
  if (File == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED At{};
  // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  At.Offset = DWORD(std::uint64_t(Offset));
  At.OffsetHigh = DWORD(std::uint64_t(Offset) >> 32);
  DWORD Got = 0;
  // ReadFile takes a 32-bit count, so one call reads at most 1 GiB; a larger Count comes back
  // short.
  if (::ReadFile(File, Buffer, DWORD(std::min<std::size_t>(Count, 1u << 30)), &Got, &At)) return Got;
  const DWORD Why = ::GetLastError();
  // Given an offset at or past the end, ReadFile fails with ERROR_HANDLE_EOF; a pipe whose writer
  // has gone fails too. Both mean the end, not an error.
  if (Why == ERROR_HANDLE_EOF || Why == ERROR_BROKEN_PIPE) return 0;
  errno = ErrnoFromWindows(Why);
  return -1;
}

std::size_t ReadFileBlock(const char* Name, void* Buffer, std::size_t Count) {
  const int Handle = OpenForReading(Name);
  if (Handle < 0) throw EInOutError(errno);
  std::size_t Total = 0;
  while (Total < Count) {
    // The cap keeps the result within int. A short read, say 60 of 100 bytes, only advances Total,
    // and the next round asks for the other 40.
    const int Got =
        ::_read(Handle, static_cast<char*>(Buffer) + Total, unsigned(std::min<std::size_t>(Count - Total, 1u << 30)));
    if (Got < 0) {
      // Saved first, since _close may overwrite errno.
      const int Code = errno;
      ::_close(Handle);
      throw EInOutError(Code);
    }
    if (Got == 0) break;
    Total += static_cast<std::size_t>(Got);
  }
  if (::_close(Handle) != 0) throw EInOutError(errno);
  return Total;
}

namespace {
bool StandardClosed[3] = {false, false, false};
}

void GuardStandardDescriptors() {
  for (int Descriptor = 0; Descriptor < 3; ++Descriptor) {
    // -1 is an invalid descriptor, -2 one with no stream behind it, as in a program without a
    // console; both count as closed.
    if (::_get_osfhandle(Descriptor) != -1 && ::_get_osfhandle(Descriptor) != -2) {
      ::_setmode(Descriptor, _O_BINARY);
      continue;
    }
    StandardClosed[Descriptor] = true;
    const int Null = ::_wopen(L"NUL", (Descriptor == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
    // If NUL opened under another number, _dup2 puts it on Descriptor and the spare is closed. If
    // it already has that number, closing it would undo the guard.
    if (Null >= 0 && Null != Descriptor) {
      ::_dup2(Null, Descriptor);
      ::_close(Null);
    }
  }
  std::fflush(stdout);
}

bool StandardDescriptorClosed(int Descriptor) {
  // The range check comes first, so other descriptors answer false without indexing the array.
  return Descriptor >= 0 && Descriptor < 3 && StandardClosed[Descriptor];
}

int OpenInput(const std::string& Path) { return OpenForReading(Path.c_str()); }

std::vector<std::string> CommandLineUtf8(int Argc, char** Argv) {
  int Count = 0;
  // The array and its strings are one allocation; NarrowPath copies the arguments out before
  // LocalFree releases it.
  wchar_t** Wide = ::CommandLineToArgvW(::GetCommandLineW(), &Count);
  std::vector<std::string> Arguments;
  // The wide command line split as the runtime split Argv; should they differ, Argv as given.
  if (Wide && Count == Argc)
    for (int Index = 0; Index < Count; ++Index) Arguments.push_back(NarrowPath(Wide[Index]));
  else
    Arguments.assign(Argv, Argv + Argc);
  ::LocalFree(Wide);
  return Arguments;
}

std::string ExecutablePath() {
  std::wstring Path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = ::GetModuleFileNameW(nullptr, Path.data(), DWORD(Path.size()));
    if (Length == 0) return {};
    // A truncated name returns the full buffer size, so only a smaller Length proves the path
    // complete; otherwise the buffer doubles, 260 to 520 characters, and the call is repeated.
    if (Length < Path.size()) return NarrowPath(Path.substr(0, Length));
    Path.resize(Path.size() * 2);
  }
}
