// The tools under hostile conditions: an output that names an input, devices, pipes and
// sockets, symbolic links that lead nowhere, signals in the middle of a run, names near the
// length limit and names that are not UTF-8, closed standard descriptors, folders and endless
// sources as inputs. Nothing is ever lost, nothing hangs, and every refusal names its cause.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "tests/support/ToolRun.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* Snap = SNAP_TOOL;
constexpr const char* Bus = BUS_TOOL;
constexpr const char* Bdf2fnt = BDF2FNT_TOOL;
constexpr const char* Font = FONT_FILE;
constexpr const char* FontBdf = FONT_BDF;
constexpr const char* Example = BOOT_SCREEN;

std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

class OutputSafety : public TToolScratch {
 protected:
  void SetUp() override {
    TToolScratch::SetUp();
    fs::copy_file(Font, Work / "f.fnt");
    fs::copy_file(FontBdf, Work / "font.bdf");
    ASSERT_EQ(Shell(Quoted(Example) + " > t.txt").Status, 0);
    ASSERT_EQ(Run(Snap, "--replay t.txt -o g.png").Status, 0);
  }

  // The command line that makes Tool write to Output; Diff: quorvane-snap's --diff picture.
  static std::string Writing(const char* Tool, const std::string& Output, bool Diff = false) {
    if (Tool == Bdf2fnt) return "font.bdf " + Quoted(Output);
    if (Tool == Bus) return "--font f.fnt -o " + Quoted(Output);
    if (Diff) return "--replay t.txt --compare g.png --diff " + Quoted(Output);
    return "--replay t.txt -o " + Quoted(Output);
  }
};

// An output that is one of the inputs, by the same name or through a link, is refused with
// the usage status before anything is written; the input stays as it was.
TEST_F(OutputSafety, AnOutputThatNamesAnInputIsRefused) {
  ASSERT_EQ(::symlink("font.bdf", (Work / "link.bdf").c_str()), 0);
  const struct {
    const char* Tool;
    std::string Args;
    std::string Input;  // the file that must survive
  } Cases[] = {
      {Snap, "--replay t.txt --compare g.png --diff g.png", "g.png"},
      {Snap, "--replay t.txt -o t.txt", "t.txt"},
      {Snap, "--replay - -o t.txt < t.txt", "t.txt"},
      {Bdf2fnt, "font.bdf font.bdf", "font.bdf"},
      {Bdf2fnt, "font.bdf link.bdf", "font.bdf"},
      {Bus, "--font f.fnt -o f.fnt", "f.fnt"},
      {Snap, "--font f.fnt -o f.fnt", "f.fnt"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const std::string Before = Slurp(Work / "t.txt") + Slurp(Work / "g.png") + Slurp(Work / "f.fnt") +
                               Slurp(Work / "font.bdf");
    const TRun Result = Run(Case.Tool, Case.Args);
    EXPECT_EQ(Result.Status, 2) << Result.Err;
    EXPECT_NE(Result.Err.find("the same file"), std::string::npos) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Input), std::string::npos) << Result.Err;
    EXPECT_EQ(Slurp(Work / "t.txt") + Slurp(Work / "g.png") + Slurp(Work / "f.fnt") + Slurp(Work / "font.bdf"),
              Before);
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"f.fnt", "font.bdf", "g.png", "link.bdf", "t.txt"}));
}

// A named pipe, a socket and a device are written in place by every output, never replaced
// by a plain file. The device rows make a node of their own and need root.
TEST_F(OutputSafety, PipesSocketsAndDevicesAreWrittenInPlace) {
  struct TOutput {
    const char* Tool;
    bool Diff;
  };
  const TOutput Outputs[] = {{Snap, false}, {Snap, true}, {Bus, false}, {Bdf2fnt, false}};
  for (const TOutput& Output : Outputs) {
    SCOPED_TRACE(std::string(fs::path(Output.Tool).filename()) + (Output.Diff ? " --diff" : " -o"));
    // A named pipe with a reader (opened without waiting; what a tool writes fits the pipe's
    // buffer, so it is read once the tool has ended).
    ASSERT_EQ(::mkfifo((Work / "pipe").c_str(), 0600), 0);
    const int Reader = ::open((Work / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    TRun Result = Run(Output.Tool, Writing(Output.Tool, "pipe", Output.Diff));
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    char Block[4096];
    EXPECT_GT(::read(Reader, Block, sizeof Block), 0);
    ::close(Reader);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(Work / "pipe")));
    fs::remove(Work / "pipe");

    // A socket with a listener.
    const int Listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const std::string SocketPath = (Work / "socket").string();
    ASSERT_LT(SocketPath.size(), sizeof Address.sun_path);
    std::memcpy(Address.sun_path, SocketPath.c_str(), SocketPath.size() + 1);
    ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ASSERT_EQ(::listen(Listener, 1), 0);
    auto Taker = std::async(std::launch::async, [&] {
      const int Peer = ::accept(Listener, nullptr, nullptr);
      std::string Got;
      char Block[4096];
      for (ssize_t N; Peer >= 0 && (N = ::read(Peer, Block, sizeof Block)) > 0;) Got.append(Block, std::size_t(N));
      if (Peer >= 0) ::close(Peer);
      return Got;
    });
    Result = Run(Output.Tool, Writing(Output.Tool, "socket", Output.Diff));
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    if (Taker.wait_for(std::chrono::seconds(RunSeconds)) != std::future_status::ready) ::shutdown(Listener, SHUT_RDWR);
    EXPECT_FALSE(Taker.get().empty());
    ::close(Listener);
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(Work / "socket")));
    fs::remove(Work / "socket");

    // A device node: the null device, made here.
    if (::geteuid() == 0) {
      ASSERT_EQ(::mknod((Work / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      Result = Run(Output.Tool, Writing(Output.Tool, "null", Output.Diff));
      EXPECT_EQ(Result.Status, 0) << Result.Err;
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(Work / "null")));
      fs::remove(Work / "null");
    }
  }
}

// Every output writes through a symbolic link, one that leads nowhere yet included: the link
// stays and the file it names is made.
TEST_F(OutputSafety, SymbolicLinksAreWrittenThrough) {
  const struct {
    const char* Tool;
    bool Diff;
  } Outputs[] = {{Snap, false}, {Snap, true}, {Bus, false}, {Bdf2fnt, false}};
  for (const auto& Output : Outputs) {
    SCOPED_TRACE(std::string(fs::path(Output.Tool).filename()) + (Output.Diff ? " --diff" : " -o"));
    fs::create_directory(Work / "to");
    ASSERT_EQ(::symlink("to/made", (Work / "dangling").c_str()), 0);
    const TRun Result = Run(Output.Tool, Writing(Output.Tool, "dangling", Output.Diff));
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_TRUE(fs::is_symlink(Work / "dangling"));
    EXPECT_TRUE(fs::is_regular_file(Work / "to" / "made"));
    EXPECT_GT(fs::file_size(Work / "to" / "made"), 0u);
    fs::remove(Work / "dangling");
    fs::remove_all(Work / "to");
  }
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long run remove the temporary file, leave
// no output, and end the tool as the signal does.
TEST_F(OutputSafety, SignalsLeaveNoTemporaryFile) {
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(Signal));
    // Started directly, with every signal's default action, as from a terminal.
    const std::string Out = (Work / "out.txt").string();
    const char* Argv[] = {Bus, "--font", Font, "--trace", "--frames", "100000", "-o", Out.c_str(), nullptr};
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Defaults;
    sigemptyset(&Defaults);
    for (int S : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&Defaults, S);
    posix_spawnattr_setsigdefault(&Attributes, &Defaults);
    sigset_t None;
    sigemptyset(&None);
    posix_spawnattr_setsigmask(&Attributes, &None);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t Child = 0;
    ASSERT_EQ(posix_spawn(&Child, Bus, nullptr, &Attributes, const_cast<char**>(Argv), environ), 0);
    posix_spawnattr_destroy(&Attributes);

    // Once its temporary file has grown past a first block, the signal.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RunSeconds);
    bool Writing = false;
    while (!Writing && std::chrono::steady_clock::now() < Deadline) {
      for (const auto& Entry : fs::directory_iterator(Work))
        if (Entry.path().filename().string().starts_with(".qv") && fs::file_size(Entry.path()) > 0) Writing = true;
      if (!Writing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Writing) << "no temporary file appeared";
    ::kill(Child, Signal);
    int Status = 0;
    while (::waitpid(Child, &Status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > Deadline) ::kill(Child, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    EXPECT_EQ(Files(), (std::set<std::string>{"f.fnt", "font.bdf", "g.png", "t.txt"}));
  }
}

// Names up to the file system's limit of 255 bytes can be written, and names that are not
// UTF-8 are read and written as the bytes they are.
TEST_F(OutputSafety, LongNamesAndNamesThatAreNotUtf8) {
  for (const std::size_t Length : {248u, 252u, 255u}) {
    const std::string Name(Length, 'n');
    for (const char* Tool : {Snap, Bus, Bdf2fnt}) {
      SCOPED_TRACE(std::string(fs::path(Tool).filename()) + " writing a name of " + std::to_string(Length));
      EXPECT_EQ(Run(Tool, Writing(Tool, Name)).Status, 0);
      EXPECT_TRUE(fs::is_regular_file(Work / Name));
      fs::remove(Work / Name);
    }
    EXPECT_EQ(Run(Snap, Writing(Snap, Name, true)).Status, 0);
    EXPECT_TRUE(fs::is_regular_file(Work / Name));
    fs::remove(Work / Name);
  }
  const std::string Latin1 = "gr\xfcn.png", Broken = "\xff\xfe.png";
  fs::copy_file(Work / "g.png", Work / Latin1);
  TRun Result = Run(Snap, "--replay t.txt --compare " + Quoted(Latin1) + " --diff " + Quoted(Broken));
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out, "identical\n");
  EXPECT_TRUE(fs::is_regular_file(Work / Broken));
  Result = Run(Bdf2fnt, "font.bdf " + Quoted(Broken + ".fnt"));
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_TRUE(fs::is_regular_file(Work / (Broken + ".fnt")));
}

// Inputs that cannot be read, closed standard descriptors and endless sources: one line that
// names the cause, the documented status, no output, and no wait on the source's end.
TEST_F(OutputSafety, UnreadableInputsAreNamedAndNothingIsWritten) {
  fs::create_directory(Work / "dir");
  const std::string Ignored = "quorvane-snap: ignored commands: none\n";
  const struct {
    const char* Tool;
    std::string Args;
    int Status;
    std::string Err;
  } Cases[] = {
      {Bdf2fnt, "dir out.fnt", 3, "bdf2fnt: cannot read dir: Is a directory\n"},
      {Bdf2fnt, "- out.fnt <&-", 3, "bdf2fnt: cannot read standard input: Bad file descriptor\n"},
      {Bdf2fnt, "/dev/zero out.fnt", 3, "/dev/zero:1: line too long (more than 4096 characters)\n"},
      {Snap, "--replay - -o out.png <&-", 3, "quorvane-snap: cannot read standard input: Bad file descriptor\n"},
      {Snap, "--replay /dev/zero -o out.png", 3, "quorvane-snap: /dev/zero:1: a NUL character in the line: '\\x00'\n"},
      {Snap, "--replay t.txt --compare dir", 3, Ignored + "quorvane-snap: cannot read the golden picture dir: Is a directory\n"},
      {Snap, "--replay t.txt >&-", 1, Ignored + "quorvane-snap: cannot write standard output: Bad file descriptor\n"},
      {Bus, "--font f.fnt >&-", 1, "quorvane-bus: cannot write standard output: Bad file descriptor\n"},
      {Bdf2fnt, "font.bdf - >&-", 1, "bdf2fnt: cannot write standard output: Bad file descriptor\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(Case.Tool, Case.Args);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Files(), (std::set<std::string>{"dir", "f.fnt", "font.bdf", "g.png", "t.txt"}));
  }
}

}  // namespace
