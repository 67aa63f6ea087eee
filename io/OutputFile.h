// One output of a tool, written completely or not at all: every file Quorvane writes goes
// through here. A new file is written under a temporary name in its target's folder and
// renamed into place only after every byte is written and the file is closed; if anything
// fails, or the process is ended by SIGINT, SIGTERM or SIGHUP, only that temporary file is
// removed, and whatever stood at the target stays as it was. "-" is standard output. A
// symbolic link stays and is written through: the file it names (made if it does not exist)
// is the one replaced. A device, a named pipe or a socket is written in place, never replaced;
// a folder is refused. Nothing the tool did not create is ever truncated or deleted. Paths are
// bytes, in whatever encoding the file system holds them.
#pragma once

#include <cstddef>
#include <string>

class TOutputFile {
 public:
  // Path "-" (or empty): standard output.
  explicit TOutputFile(std::string Path);
  ~TOutputFile();  // without a successful Commit, the temporary file goes
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Makes the place to write. False, with Reason() set, if there is none.
  bool Open();

  // Adds bytes to the output. A failure is kept and reported by Commit.
  void Write(const void* Data, std::size_t Size);
  void Write(const std::string& Text) { Write(Text.data(), Text.size()); }
  [[gnu::format(printf, 2, 3)]] void Printf(const char* Format, ...);

  // Writes what is left, closes, and puts the file in place. False, with Reason() set, if
  // any of it failed; the temporary file is gone then.
  bool Commit();

  // The path as the user named it, or "standard output".
  std::string Name() const;
  // The operating system's reason for the first failure ("No space left on device").
  const std::string& Reason() const { return Reason_; }

  // Whether writing Output would replace or overwrite the regular file Input: both name the
  // same file (the same device and inode, after symbolic links; "-" is standard output or
  // standard input).
  static bool SameFile(const std::string& Output, const std::string& Input);

 private:
  void Fail(int Code);
  void Drain();
  void Discard();
  bool OpenInPlace(bool Socket);

  std::string Path_;       // as named
  std::string Target_;     // where the file goes: Path_, or the file a symbolic link names
  std::string Temporary_;  // the temporary file while it exists
  int Handle_ = -1;
  bool Direct_ = false;  // standard output, a device, a pipe or a socket: written in place
  bool Failed_ = false;
  std::string Buffer_;
  std::string Reason_;
};
