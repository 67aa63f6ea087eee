// The runtime's error for failed file operations and the one-block file read built on it.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// Raised when opening, reading or closing a file fails. ErrorCode is the operating
// system's error number; the message is the one the user sees in the error box.
class EInOutError : public std::runtime_error {
 public:
  explicit EInOutError(int Code);
  int ErrorCode;

  // "File not found", "File access denied", ... or "I/O error <code>".
  static std::string MessageFor(int Code);
};

// The system's text for error number Code, in English whatever the locale the host set, and
// the error's name for a program to match: "Broken pipe (EPIPE)"; the system's words alone
// for a number it does not name.
std::string SystemErrorText(int Code);

// Opens the existing file Name for reading without waiting for a named pipe's writer (a
// pipe that no one writes to reads as empty), then reads from it as from any file: the
// descriptor, or -1 with errno set.
int OpenForReading(const char* Name);
// Opens the existing file Path for reading, as any program opens a file (a named pipe waits
// for its writer), in binary: the descriptor, or -1 with errno set.
int OpenInput(const std::string& Path);
// Reads up to Count bytes at Offset of the file Descriptor without moving its position, as
// pread(2): the bytes read, 0 at the end, or -1 with errno set.
long long ReadAt(int Descriptor, void* Buffer, std::size_t Count, long long Offset);

// Opens the existing file Name (relative names are looked up in the current directory),
// reads one block of up to Count bytes into Buffer and closes the file. A file shorter
// than Count is read whole and that is no error; so is a named pipe without a writer, which
// reads as empty: opening never waits. Returns the number of bytes read.
// Raises EInOutError if the open, the read or the close fails.
std::size_t ReadFileBlock(const char* Name, void* Buffer, std::size_t Count);

// Makes sure that descriptors 0, 1 and 2 are open, before anything else opens one: a closed
// one is opened on /dev/null, so that no file or connection the program opens later takes
// its number and is read or written as standard input, output or error by mistake. Called
// first by every tool.
void GuardStandardDescriptors();
// Whether descriptor Descriptor (0, 1 or 2) was closed when the program started: standard
// input that cannot be read, standard output that cannot be written.
bool StandardDescriptorClosed(int Descriptor);

// Why an input cannot be read: standard input (Stdin) closed when the program started
// (EBADF), an open that failed (Descriptor -1, errno set by it), a status that cannot be had,
// or a folder (EISDIR); 0 when it can be read, with Info its status.
inline int InputError(bool Stdin, int Descriptor, struct stat& Info) {
  if (Stdin && StandardDescriptorClosed(0)) return EBADF;
  if (Descriptor < 0 || ::fstat(Descriptor, &Info) != 0) return errno;
  return S_ISDIR(Info.st_mode) ? EISDIR : 0;
}

// The program's arguments, Argv[0] included, in UTF-8: as given on POSIX systems; on Windows
// taken from the wide-character command line, since Argv there is in the ANSI code page and
// loses every letter beyond it.
std::vector<std::string> CommandLineUtf8(int Argc, char** Argv);
// The running program's own file, UTF-8; "" when the system does not say.
std::string ExecutablePath();
