// quorvane, the command installed in bin/: starts the installed program, which lies in
// libexec/quorvane/, in the folder whose font it is to read. The program reads oscfnt10.fnt from
// its current directory and takes no command line; this command keeps the current directory
// when it holds the font, and otherwise moves to the installed font's folder, found as the
// tools find it (tools/commandline/FontLookup.h). It answers --help and --version itself.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "io/SysUtils.h"
#include "tools/commandline/FontLookup.h"
#include "tools/commandline/HelpAndVersion.h"
#include "tools/commandline/OptionReader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* Tool = "quorvane";

// The statuses of a program that could not be started, as env(1) and the shells give them.
constexpr int ExitCannotRun = 126;  // the program is there but could not be started
constexpr int ExitNotFound = 127;   // the program is not installed beside this command

constexpr const char* Help = R"(Usage: quorvane
  or:  quorvane OPTION
Shows Quorvane in a small window of its own: a simulated 320 x 240 monochrome graphic LCD
module running an oscilloscope screen, with a grey graticule, captions in the LCD's own
font, a blinking "RUN" and an animated sine trace. It takes no keyboard or mouse input and
writes no files; closing the window ends it.

The program reads the LCD font oscfnt10.fnt from its current directory. This command starts
it in the current directory when that holds an oscfnt10.fnt, and otherwise in the folder of
the installed font, share/quorvane beside the command's bin/. The program itself takes no
arguments; the only ones this command takes are:

  -h, --help          show this help and exit
  -V, --version       show the version and exit

Exit status:
  0    the window was closed (a font that cannot be read is shown in a message box, and
       the window then shows the trace alone)
  2    an argument was given: the program takes none; nothing was started
  126  the installed program could not be started: the reason went to standard error
  127  the installed program was not found (libexec/quorvane/quorvane beside the
       command's bin/)
)";

// The installed program: libexec/quorvane/quorvane of the install tree this command lies in
// (QUORVANE_PROGRAM_FROM_BIN, relative to bin/); empty, with Error set, if this command cannot
// tell where it lies.
fs::path ProgramPath(std::error_code& Error) {
  const fs::path Command = fs::read_symlink("/proc/self/exe", Error);
  if (Error) return {};
  return (Command.parent_path() / QUORVANE_PROGRAM_FROM_BIN).lexically_normal();
}

// Moves into the folder of the font the program is to read: stays when the current directory
// holds one, else the installed font's folder; when neither exists, stays, and the program
// says so as it does when started there. False, with the reason on standard error, if the
// folder cannot be entered.
bool EnterFontFolder() {
  const fs::path Font = DefaultFontPath();
  if (!Font.has_parent_path()) return true;
  if (::chdir(Font.parent_path().c_str()) == 0) return true;
  std::fprintf(stderr, "%s: cannot enter %s: %s\n", Tool, Font.parent_path().c_str(), SystemErrorText(errno).c_str());
  return false;
}

// Replaces this process with the program, in the font's folder, with no arguments; returns
// only if that fails, with the exit status.
int StartProgram() {
  std::error_code Error;
  const std::string Program = ProgramPath(Error).string();
  if (Error) {
    std::fprintf(stderr, "%s: cannot find the installed program: /proc/self/exe: %s\n", Tool, Error.message().c_str());
    return ExitNotFound;
  }
  if (!EnterFontFolder()) return ExitCannotRun;
  char* const Arguments[] = {const_cast<char*>(Program.c_str()), nullptr};
  ::execv(Program.c_str(), Arguments);
  const int Failure = errno;
  std::fprintf(stderr, "%s: cannot start %s: %s\n", Tool, Program.c_str(), SystemErrorText(Failure).c_str());
  return Failure == ENOENT ? ExitNotFound : ExitCannotRun;
}

}  // namespace

int main(int Argc, char** Argv) {
  return RunTool(Tool, [&] {
    TOptionReader Args(Argc, Argv);
    if (Args.Next()) {
      if (const auto Status = AnswerHelpOrVersion(Args, Tool, Help)) return *Status;
      Args.Reject();
    }
    return StartProgram();
  });
}
