// One output of a tool, written completely or not at all: every file Quorvane writes goes
// through here. A new file is written under a temporary name in its target's folder and
// renamed into place only after every byte is written and the file is closed; if anything
// fails, or a tool is ended by SIGINT, SIGTERM or SIGHUP, only that temporary file is
// removed, and whatever stood at the target stays as it was. "-" is standard output. A
// symbolic link stays and is written through: the file it names (made if it does not exist)
// is the one replaced; a loop of links is refused (ELOOP). A device, a named pipe or a socket
// is written in place, never replaced; a named pipe is waited on until it has a reader, as
// shell redirection waits (a signal ends the wait); a folder is refused. Nothing the tool did
// not create is ever truncated or deleted. Paths are bytes, in whatever encoding the file
// system holds them.
//
// Nothing here changes the process's own state: a new file gets the mode the umask gives
// (the umask is never set), and no signal handler is installed unless a tool asks for it
// (RemoveTemporariesOnSignals), so the library's host keeps its own. A write into a pipe that
// nobody reads any more fails with EPIPE ("Broken pipe (EPIPE)") and no SIGPIPE reaches the process;
// only a tool's standard output (one that asked for the handlers) ends the tool by SIGPIPE,
// as in any pipeline.
//
// On Windows (OutputFileWindows.cpp) the same promises with Windows' means: paths are UTF-8,
// the temporary file is flushed and moved over the target with MoveFileExW, a read-only file
// is not replaced, devices (NUL, CON, \\.\pipe\...) are written in place, there is no SIGPIPE
// to hold back, and RemoveTemporariesOnSignals acts on Ctrl+C, Ctrl+Break and the console's
// closing.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

// For a tool's main, once: SIGINT, SIGTERM and SIGHUP, where their action is the default,
// remove every temporary file that exists (of TOutputFile, and those of CreateTemporaryFile)
// and then end the process as the signal does. Without it, temporary files are removed only
// when their owner goes.
void RemoveTemporariesOnSignals();

// A new file of our own for a while: Template's last six characters ("XXXXXX") are replaced
// until the name is new, and the file is created there with Mode less the umask, opened for
// writing. Known to the signal handlers above until RemoveTemporaryFile or
// ForgetTemporaryFile. The descriptor, or -1 with errno set.
int CreateTemporaryFile(std::string& Template, mode_t Mode);
// Removes such a file and forgets it.
void RemoveTemporaryFile(const std::string& Path);
// Forgets it: it is in place under another name now.
void ForgetTemporaryFile(const std::string& Path);

class TOutputFile {
 public:
  // Path "-" (or empty): standard output.
  explicit TOutputFile(std::string Path);
  ~TOutputFile();  // without a successful Commit, the temporary file goes
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Makes the place to write; waits for a named pipe's reader. False, with Reason() set, if
  // there is none (or a signal ended the wait: "Interrupted system call").
  bool Open();

  // Adds bytes to the output. A failure is kept and reported by Commit.
  void Write(const void* Data, std::size_t Size);
  void Write(const std::string& Text) { Write(Text.data(), Text.size()); }
  [[gnu::format(printf, 2, 3)]] void Printf(const char* Format, ...);

  // Writes what is left, closes, and puts the file in place. False, with Reason() set, if
  // any of it failed; the temporary file is gone then.
  bool Commit();
  // For the tools: Commit, and when it fails, says so on standard error under Tool's name
  // ("quorvane-snap: cannot write out.png: No space left on device (ENOSPC)").
  bool CommitOrSay(const char* Tool) {
    if (Commit()) return true;
    SayCannotWrite(Tool, Reason_);
    return false;
  }
  // Says on standard error that the output cannot be written, for Why.
  void SayCannotWrite(const char* Tool, const std::string& Why) const {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", Tool, Name().c_str(), Why.c_str());
  }

  // The path as the user named it, or "standard output".
  std::string Name() const;
  // The reason for the first failure: the operating system's ("No space left on device (ENOSPC)"), or
  // one that names the folder when no file can be made there ("no file can be made in the
  // folder out: Permission denied (EACCES)"; "it cannot be replaced, since no file can be made in the
  // folder /proc: No such file or directory (ENOENT)").
  const std::string& Reason() const { return Reason_; }

  // Whether writing Output would replace or overwrite the regular file Input: both name the
  // same file (the same device and inode, after symbolic links; "-" is standard output or
  // standard input).
  static bool SameFile(const std::string& Output, const std::string& Input);

 private:
  void Fail(int Code);
  void FailInFolder(int Code, bool Exists);
  void Drain();
  void Discard();
  bool OpenInPlace(bool Socket, bool Fifo);

  std::string Path_;       // as named
  std::string Target_;     // where the file goes: Path_, or the file a symbolic link names
  std::string Temporary_;  // the temporary file while it exists
  int Handle_ = -1;
  bool Direct_ = false;  // standard output, a device, a pipe or a socket: written in place
  bool Failed_ = false;
  std::string Buffer_;
  std::string Reason_;
};
