// The file writer's part that is the same on every platform: its name, its failures and its
// buffer. Opening, draining and putting the file in place are each platform's
// (OutputFile.cpp, OutputFileWindows.cpp).
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "io/OutputFile.h"
#include "io/OutputFileParts.h"
#include "io/SysUtils.h"

using namespace output_file;

TOutputFile::TOutputFile(std::string Path) : Path_(std::move(Path)), Target_(Path_) {}

TOutputFile::~TOutputFile() { Discard(); }

std::string TOutputFile::Name() const { return IsStdout(Path_) ? "standard output" : Path_; }

void TOutputFile::Fail(int Code) {
  if (Failed_) return;
  Failed_ = true;
  Reason_ = SystemErrorText(Code);
}

// A temporary file could not be made beside the target: the folder is named, since the
// reason (EACCES, EROFS, ...) is the folder's and not the file's. A folder that does not
// exist is said plainly.
void TOutputFile::FailInFolder(int Code, bool Exists) {
  if (Failed_) return;
  if (!Exists && (Code == ENOENT || Code == ENOTDIR)) return Fail(Code);
  Failed_ = true;
  Reason_ = std::string(Exists ? "it cannot be replaced, since no file can be made in " : "no file can be made in ") +
            FolderOf(Target_) + ": " + SystemErrorText(Code);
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
