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
#include <vector>

#include "tests/support/ToolPaths.h"
#include "tests/support/ToolRun.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& Text) { return "'" + Text + "'"; }

// A zip of stored members (a session file's container), made by hand to hold what no tool
// would write.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Members) {
  auto Crc = [](const std::string& Bytes) {
    std::uint32_t C = 0xFFFFFFFFu;
    for (const unsigned char Byte : Bytes) {
      C ^= Byte;
      for (int K = 0; K < 8; ++K) C = C >> 1 ^ (0xEDB88320u & (0u - (C & 1u)));
    }
    return ~C;
  };
  auto Put = [](std::string& Out, std::uint32_t Value, int Bytes) {
    for (int I = 0; I < Bytes; ++I) Out += char(Value >> (8 * I) & 0xFF);
  };
  std::string Out, Central;
  for (const auto& [Name, Data] : Members) {
    const auto Offset = std::uint32_t(Out.size()), Sum = Crc(Data), Size = std::uint32_t(Data.size());
    Out += "PK\x03\x04";
    for (const auto& [Value, Bytes] : {std::pair{20u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0x21u, 2},
                                       {Sum, 4},
                                       {Size, 4},
                                       {Size, 4},
                                       {std::uint32_t(Name.size()), 2},
                                       {0u, 2}})
      Put(Out, Value, Bytes);
    Out += Name + Data;
    Central += "PK\x01\x02";
    for (const auto& [Value, Bytes] : {std::pair{20u, 2},
                                       {20u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0x21u, 2},
                                       {Sum, 4},
                                       {Size, 4},
                                       {Size, 4},
                                       {std::uint32_t(Name.size()), 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0u, 2},
                                       {0u, 4},
                                       {Offset, 4}})
      Put(Central, Value, Bytes);
    Central += Name;
  }
  const auto At = std::uint32_t(Out.size()), Count = std::uint32_t(Members.size());
  Out += Central + "PK\x05\x06";
  for (const auto& [Value, Bytes] :
       {std::pair{0u, 2}, {0u, 2}, {Count, 2}, {Count, 2}, {std::uint32_t(Central.size()), 4}, {At, 4}, {0u, 2}})
    Put(Out, Value, Bytes);
  return Out;
}

class OutputSafety : public TToolScratch {
 protected:
  void SetUp() override {
    TToolScratch::SetUp();
    fs::copy_file(FontFile, Work / "f.fnt");
    fs::copy_file(FontBdf, Work / "font.bdf");
    ASSERT_EQ(Shell(Quoted(BootScreenTool) + " > t.txt").Status, 0);
    ASSERT_EQ(Run(SnapTool, "--replay t.txt -o g.png").Status, 0);
    // d.txt: the same trace with one more byte, so that its picture differs from g.png.
    ASSERT_EQ(Shell("{ cat t.txt; printf 'C 46\\nD 00\\nD 00\\nC 42\\nD 55\\nD AA\\n'; } > d.txt").Status, 0);
  }

  // The command line that makes Tool write to Output; Diff: quorvane-snap's --diff picture,
  // of a picture that differs from the golden (a diff picture is written only then).
  static std::string Writing(const char* Tool, const std::string& Output, bool Diff = false) {
    if (Tool == Bdf2fntTool) return "font.bdf " + Quoted(Output);
    if (Tool == BusTool) return "--font f.fnt -o " + Quoted(Output);
    if (Diff) return "--replay d.txt --compare g.png --diff " + Quoted(Output);
    return "--replay t.txt -o " + Quoted(Output);
  }
  // The status of a successful Writing: a comparison that differs ends with 1.
  static int Written(bool Diff) { return Diff ? 1 : 0; }

  // Starts Tool with Args in the working directory, as from a terminal (every signal's default
  // action), its standard input from In (or /dev/null), its output and errors into files
  // beside the working directory, with Environment added to ours ("NAME=value").
  pid_t Start(const char* Tool, const std::vector<std::string>& Args, int In = -1,
              const std::vector<std::string>& Environment = {}) const {
    std::vector<std::string> Words{Tool};
    Words.insert(Words.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    std::vector<std::string> Names(Environment);
    for (char** Variable = environ; *Variable; ++Variable) Names.emplace_back(*Variable);
    std::vector<char*> Envp;
    for (std::string& Name : Names) Envp.push_back(Name.data());
    Envp.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addchdir_np(&Actions, Work.c_str());
    if (In >= 0)
      posix_spawn_file_actions_adddup2(&Actions, In, STDIN_FILENO);
    else
      posix_spawn_file_actions_addopen(&Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    constexpr int Made = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, (Root / "out").c_str(), Made, 0644);
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, (Root / "err").c_str(), Made, 0644);
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Defaults, None;
    sigfillset(&Defaults);
    sigdelset(&Defaults, SIGKILL);
    sigdelset(&Defaults, SIGSTOP);
    sigemptyset(&None);
    posix_spawnattr_setsigdefault(&Attributes, &Defaults);
    posix_spawnattr_setsigmask(&Attributes, &None);
    posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t Child = -1;
    if (posix_spawn(&Child, Tool, &Actions, &Attributes, Argv.data(), Envp.data()) != 0) Child = -1;
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    return Child;
  }

  // Waits for Child, killing it once RunSeconds have passed; its raw wait status.
  static int Finish(pid_t Child) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RunSeconds);
    int Status = 0;
    while (::waitpid(Child, &Status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > Deadline) ::kill(Child, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Status;
  }

  // Waits until Child sleeps in opening a named pipe for want of its other end (the kernel's
  // wait_for_partner; where the kernel hides that, asleep in openat), or has ended; true in
  // the first case.
  static bool WaitsForPipe(pid_t Child) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RunSeconds);
    const std::string Proc = "/proc/" + std::to_string(Child);
    while (std::chrono::steady_clock::now() < Deadline) {
      const std::string Stat = Slurp(Proc + "/stat");
      const std::size_t Paren = Stat.rfind(')');
      if (Paren == std::string::npos || Stat.compare(Paren, 3, ") Z") == 0) return false;  // gone
      const std::string Wchan = Slurp(Proc + "/wchan");
      if (Wchan == "wait_for_partner") return true;
      if (Wchan == "0" && Stat.compare(Paren, 3, ") S") == 0 && Slurp(Proc + "/syscall").starts_with("257 "))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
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
      {SnapTool, "--replay t.txt --compare g.png --diff g.png", "g.png"},
      {SnapTool, "--replay t.txt -o t.txt", "t.txt"},
      {SnapTool, "--replay - -o t.txt < t.txt", "t.txt"},
      {Bdf2fntTool, "font.bdf font.bdf", "font.bdf"},
      {Bdf2fntTool, "font.bdf link.bdf", "font.bdf"},
      {BusTool, "--font f.fnt -o f.fnt", "f.fnt"},
      {SnapTool, "--font f.fnt -o f.fnt", "f.fnt"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const std::string Before =
        Slurp(Work / "t.txt") + Slurp(Work / "g.png") + Slurp(Work / "f.fnt") + Slurp(Work / "font.bdf");
    const TRun Result = Run(Case.Tool, Case.Args);
    EXPECT_EQ(Result.Status, 2) << Result.Err;
    EXPECT_NE(Result.Err.find("the same file"), std::string::npos) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Input), std::string::npos) << Result.Err;
    EXPECT_EQ(Slurp(Work / "t.txt") + Slurp(Work / "g.png") + Slurp(Work / "f.fnt") + Slurp(Work / "font.bdf"), Before);
  }
  EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "f.fnt", "font.bdf", "g.png", "link.bdf", "t.txt"}));
}

// A named pipe, a socket and a device are written in place by every output, never replaced
// by a plain file. The device rows make a node of their own and need root.
TEST_F(OutputSafety, PipesSocketsAndDevicesAreWrittenInPlace) {
  struct TOutput {
    const char* Tool;
    bool Diff;
  };
  const TOutput Outputs[] = {{SnapTool, false}, {SnapTool, true}, {BusTool, false}, {Bdf2fntTool, false}};
  for (const TOutput& Output : Outputs) {
    SCOPED_TRACE(std::string(fs::path(Output.Tool).filename()) + (Output.Diff ? " --diff" : " -o"));
    // A named pipe with a reader (opened without waiting; what a tool writes fits the pipe's
    // buffer, so it is read once the tool has ended).
    ASSERT_EQ(::mkfifo((Work / "pipe").c_str(), 0600), 0);
    const int Reader = ::open((Work / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    TRun Result = Run(Output.Tool, Writing(Output.Tool, "pipe", Output.Diff));
    EXPECT_EQ(Result.Status, Written(Output.Diff)) << Result.Err;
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
    EXPECT_EQ(Result.Status, Written(Output.Diff)) << Result.Err;
    if (Taker.wait_for(std::chrono::seconds(RunSeconds)) != std::future_status::ready) ::shutdown(Listener, SHUT_RDWR);
    EXPECT_FALSE(Taker.get().empty());
    ::close(Listener);
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(Work / "socket")));
    fs::remove(Work / "socket");

    // A device node: the null device, made here.
    if (::geteuid() == 0) {
      ASSERT_EQ(::mknod((Work / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
      Result = Run(Output.Tool, Writing(Output.Tool, "null", Output.Diff));
      EXPECT_EQ(Result.Status, Written(Output.Diff)) << Result.Err;
      EXPECT_TRUE(fs::is_character_file(fs::symlink_status(Work / "null")));
      fs::remove(Work / "null");
    }
  }
}

// Every output into a named pipe that nobody reads yet waits for its reader, as a shell's
// redirection does, and then writes all of it; a signal ends the wait with the signal's
// status and leaves nothing behind.
TEST_F(OutputSafety, AnOutputIntoANamedPipeWaitsForItsReader) {
  const struct {
    const char* Tool;
    std::vector<std::string> Args;
    int Status;
    std::string Starts;  // what the output starts with
  } Cases[] = {
      {SnapTool, {"--replay", "t.txt", "-o", "pipe"}, 0, "\x89PNG"},
      {SnapTool, {"--replay", "d.txt", "--compare", "g.png", "--diff", "pipe"}, 1, "\x89PNG"},
      {SnapTool, {"--replay", "t.txt", "--vcd", "pipe"}, 0, "$"},
      {SnapTool, {"--replay", "t.txt", "--sr", "pipe"}, 0, "PK"},
      {BusTool, {"--font", "f.fnt", "-o", "pipe"}, 0, "step"},
      {Bdf2fntTool, {"font.bdf", "pipe"}, 0, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::string(fs::path(Case.Tool).filename()) + " " + Case.Args[Case.Args.size() - 2]);
    ASSERT_EQ(::mkfifo((Work / "pipe").c_str(), 0600), 0);
    const pid_t Child = Start(Case.Tool, Case.Args);
    ASSERT_GT(Child, 0);
    EXPECT_TRUE(WaitsForPipe(Child)) << Slurp(Root / "err");
    const int Reader = ::open((Work / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(Reader, 0);
    ::fcntl(Reader, F_SETFL, 0);
    std::string Got;
    char Block[4096];
    for (ssize_t N; (N = ::read(Reader, Block, sizeof Block)) > 0;) Got.append(Block, std::size_t(N));
    ::close(Reader);
    const int Status = Finish(Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == Case.Status) << Status << " " << Slurp(Root / "err");
    EXPECT_GT(Got.size(), 100u);
    EXPECT_TRUE(Got.starts_with(Case.Starts));
    fs::remove(Work / "pipe");
  }
  for (const int Signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(Signal));
    ASSERT_EQ(::mkfifo((Work / "pipe").c_str(), 0600), 0);
    const pid_t Child = Start(SnapTool, {"--replay", "t.txt", "-o", "pipe"});
    ASSERT_GT(Child, 0);
    EXPECT_TRUE(WaitsForPipe(Child)) << Slurp(Root / "err");
    ::kill(Child, Signal);
    const int Status = Finish(Child);
    EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) << "status " << Status;
    EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "f.fnt", "font.bdf", "g.png", "pipe", "t.txt"}));
    fs::remove(Work / "pipe");
  }
}

// A loop of symbolic links is refused by every output with the loop named (ELOOP); the links
// stay links and nothing is made.
TEST_F(OutputSafety, ALoopOfSymbolicLinksIsRefused) {
  ASSERT_EQ(::symlink("loop-b", (Work / "loop-a").c_str()), 0);
  ASSERT_EQ(::symlink("loop-a", (Work / "loop-b").c_str()), 0);
  const struct {
    const char* Tool;
    bool Diff;
  } Outputs[] = {{SnapTool, false}, {SnapTool, true}, {BusTool, false}, {Bdf2fntTool, false}};
  for (const auto& Output : Outputs) {
    const std::string Name = fs::path(Output.Tool).filename().string();
    SCOPED_TRACE(Name + (Output.Diff ? " --diff" : " -o"));
    const TRun Result = Run(Output.Tool, Writing(Output.Tool, "loop-a", Output.Diff));
    EXPECT_EQ(Result.Status, 1) << Result.Err;
    EXPECT_NE(Result.Err.find(Name + ": " + (Output.Diff ? "the diff picture was not written: " : "") +
                              "cannot write loop-a: Too many levels of symbolic links (ELOOP)\n"),
              std::string::npos)
        << Result.Err;
    EXPECT_TRUE(fs::is_symlink(Work / "loop-a") && fs::is_symlink(Work / "loop-b"));
    EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "f.fnt", "font.bdf", "g.png", "loop-a", "loop-b", "t.txt"}));
  }
}

// Every output writes through a symbolic link, one that leads nowhere yet included: the link
// stays and the file it names is made.
TEST_F(OutputSafety, SymbolicLinksAreWrittenThrough) {
  const struct {
    const char* Tool;
    bool Diff;
  } Outputs[] = {{SnapTool, false}, {SnapTool, true}, {BusTool, false}, {Bdf2fntTool, false}};
  for (const auto& Output : Outputs) {
    SCOPED_TRACE(std::string(fs::path(Output.Tool).filename()) + (Output.Diff ? " --diff" : " -o"));
    fs::create_directory(Work / "to");
    ASSERT_EQ(::symlink("to/made", (Work / "dangling").c_str()), 0);
    const TRun Result = Run(Output.Tool, Writing(Output.Tool, "dangling", Output.Diff));
    EXPECT_EQ(Result.Status, Written(Output.Diff)) << Result.Err;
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
    const char* Argv[] = {BusTool, "--font", FontFile, "--trace", "--frames", "100000", "-o", Out.c_str(), nullptr};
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
    ASSERT_EQ(posix_spawn(&Child, BusTool, nullptr, &Attributes, const_cast<char**>(Argv), environ), 0);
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
    EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "f.fnt", "font.bdf", "g.png", "t.txt"}));
  }
}

// Messages that name the real cause: a font that is a folder is said in words; a file that
// exists but cannot be replaced says so; a session file with empty metadata, or a temporary
// folder that is none, is named as such.
TEST_F(OutputSafety, MessagesNameTheRealCause) {
  fs::create_directory(Work / "dir");
  ASSERT_EQ(Run(SnapTool, "--replay t.txt --sr ok.sr").Status, 0);
  Put("empty-metadata.sr", StoredZip({{"version", "2"}, {"metadata", ""}}));
  const bool Root = ::geteuid() == 0;  // root may write /proc/version, but no file can be made in /proc
  const struct {
    std::string Environment;
    const char* Tool;
    std::string Args;
    int Status;
    std::string Err;  // a line of standard error
  } Cases[] = {
      {"", SnapTool, "--font dir -o out.png", 3, "dir: is a directory (I/O error 21).\n"},
      {"", BusTool, "--font dir --frames 0 -o out.txt", 3, "dir: is a directory (I/O error 21).\n"},
      {"", SnapTool, "--replay t.txt -o /proc/version", 1,
       Root ? "quorvane-snap: cannot write /proc/version: it cannot be replaced, since no file can be made in the "
              "folder /proc: No such file or directory (ENOENT)\n"
            : "quorvane-snap: cannot write /proc/version: Permission denied (EACCES)\n"},
      {"", SnapTool, "--replay empty-metadata.sr -o out.png", 3,
       "quorvane-snap: empty-metadata.sr: its metadata member is empty\n"},
      {"TMPDIR=/nonexistent", SnapTool, "--replay - -o out.png < ok.sr", 3,
       "quorvane-snap: cannot keep a copy of standard input in the temporary folder /nonexistent (TMPDIR): No "
       "such file or directory (ENOENT)\n"},
      {"TMPDIR=t.txt", SnapTool, "--replay - -o out.png < ok.sr", 3,
       "quorvane-snap: cannot keep a copy of standard input in the temporary folder t.txt (TMPDIR): Not a "
       "directory (ENOTDIR)\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Environment + " " + Case.Args);
    const TRun Result = Shell(Case.Environment + " timeout -k 5 " + std::to_string(RunSeconds) + " " +
                              Quoted(Case.Tool) + " " + Case.Args);
    EXPECT_EQ(Result.Status, Case.Status) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Err), std::string::npos) << Result.Err;
    fs::remove(Work / "out.png");
    fs::remove(Work / "out.txt");
  }
  EXPECT_TRUE(fs::is_empty(Work / "dir"));
}

// A writable file in a folder where no file can be made is not replaced, and the message
// names the folder, not the file; a new file there too. Run as a user that is not root
// (root may write in any folder).
TEST_F(OutputSafety, AFolderWithoutRoomForANewFileIsNamed) {
  std::string As;
  if (::geteuid() == 0) {
    if (std::system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "root, and no setpriv to run as another user";
    As = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    fs::permissions(Root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }
  fs::create_directory(Work / "ro");
  Put("ro/x.png", "the file to replace");
  fs::permissions(Work / "ro" / "x.png",
                  fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  fs::permissions(Work / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Work, fs::perms::all);
  const struct {
    std::string Output, Err;
  } Cases[] = {
      {"ro/x.png",
       "quorvane-snap: cannot write ro/x.png: it cannot be replaced, since no file can be made in the "
       "folder ro: Permission denied (EACCES)\n"},
      {"ro/new.png",
       "quorvane-snap: cannot write ro/new.png: no file can be made in the folder ro: Permission "
       "denied (EACCES)\n"},
  };
  for (const auto& Case : Cases) {
    const TRun Result = Shell(As + Quoted(SnapTool) + " --replay t.txt -o " + Case.Output);
    EXPECT_EQ(Result.Status, 1) << Result.Err;
    EXPECT_NE(Result.Err.find(Case.Err), std::string::npos) << Result.Err;
  }
  EXPECT_EQ(Slurp(Work / "ro" / "x.png"), "the file to replace");
  fs::permissions(Work / "ro", fs::perms::owner_all);
}

// The copy of a session file read from a pipe, which libsigrok needs as a file, goes with the
// tool when SIGTERM ends it, as every other temporary file does.
TEST_F(OutputSafety, APipedSessionFilesCopyGoesOnSignals) {
  ASSERT_EQ(Run(SnapTool, "--replay t.txt --sr ok.sr").Status, 0);
  const std::string Session = Slurp(Work / "ok.sr");
  ASSERT_GT(Session.size(), 100u);
  const fs::path Temporary = Root / "tmp";
  fs::create_directory(Temporary);
  int Pipe[2];
  ASSERT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
  const pid_t Child = Start(SnapTool, {"--replay", "-", "-o", "out.png"}, Pipe[0], {"TMPDIR=" + Temporary.string()});
  ::close(Pipe[0]);
  ASSERT_GT(Child, 0);
  // Its first half, and the pipe stays open: the tool copies and waits for the rest.
  ASSERT_EQ(::write(Pipe[1], Session.data(), Session.size() / 2), ssize_t(Session.size() / 2));
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(RunSeconds);
  bool Copying = false;
  while (!Copying && std::chrono::steady_clock::now() < Deadline) {
    for (const auto& Entry : fs::directory_iterator(Temporary))
      Copying = Copying || Entry.path().filename().string().starts_with("quorvane-capture-");
    if (!Copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(Copying) << "no copy appeared";
  ::kill(Child, SIGTERM);
  const int Status = Finish(Child);
  ::close(Pipe[1]);
  EXPECT_TRUE(WIFSIGNALED(Status) && WTERMSIG(Status) == SIGTERM) << "status " << Status;
  EXPECT_TRUE(fs::is_empty(Temporary));
  EXPECT_FALSE(fs::exists(Work / "out.png"));
}

// Names up to the file system's limit of 255 bytes can be written, and names that are not
// UTF-8 are read and written as the bytes they are.
TEST_F(OutputSafety, LongNamesAndNamesThatAreNotUtf8) {
  for (const std::size_t Length : {248u, 252u, 255u}) {
    const std::string Name(Length, 'n');
    for (const char* Tool : {SnapTool, BusTool, Bdf2fntTool}) {
      SCOPED_TRACE(std::string(fs::path(Tool).filename()) + " writing a name of " + std::to_string(Length));
      EXPECT_EQ(Run(Tool, Writing(Tool, Name)).Status, 0);
      EXPECT_TRUE(fs::is_regular_file(Work / Name));
      fs::remove(Work / Name);
    }
    EXPECT_EQ(Run(SnapTool, Writing(SnapTool, Name, true)).Status, 1);
    EXPECT_TRUE(fs::is_regular_file(Work / Name));
    fs::remove(Work / Name);
  }
  const std::string Latin1 = "gr\xfcn.png", Broken = "\xff\xfe.png";
  fs::copy_file(Work / "g.png", Work / Latin1);
  TRun Result = Run(SnapTool, "--replay t.txt --compare " + Quoted(Latin1));
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Out, "identical\n");
  Result = Run(SnapTool, "--replay d.txt --compare " + Quoted(Latin1) + " --diff " + Quoted(Broken));
  EXPECT_EQ(Result.Status, 1) << Result.Err;
  EXPECT_TRUE(fs::is_regular_file(Work / Broken));
  Result = Run(Bdf2fntTool, "font.bdf " + Quoted(Broken + ".fnt"));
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
      {Bdf2fntTool, "dir out.fnt", 3, "bdf2fnt: cannot read dir: Is a directory (EISDIR)\n"},
      {Bdf2fntTool, "- out.fnt <&-", 3, "bdf2fnt: cannot read standard input: Bad file descriptor (EBADF)\n"},
      {Bdf2fntTool, "/dev/zero out.fnt", 3, "/dev/zero:1: line too long (more than 4096 characters)\n"},
      {SnapTool, "--replay - -o out.png <&-", 3,
       "quorvane-snap: cannot read standard input: Bad file descriptor (EBADF)\n"},
      {SnapTool, "--replay /dev/zero -o out.png", 3,
       "quorvane-snap: /dev/zero:1: a NUL character in the line: '\\x00'\n"},
      {SnapTool, "--replay t.txt --compare dir", 3,
       Ignored + "quorvane-snap: cannot read the golden picture dir: Is a directory\n"},
      {SnapTool, "--replay t.txt >&-", 1,
       Ignored + "quorvane-snap: cannot write standard output: Bad file descriptor (EBADF)\n"},
      {BusTool, "--font f.fnt >&-", 1, "quorvane-bus: cannot write standard output: Bad file descriptor (EBADF)\n"},
      {Bdf2fntTool, "font.bdf - >&-", 1, "bdf2fnt: cannot write standard output: Bad file descriptor (EBADF)\n"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Args);
    const TRun Result = Run(Case.Tool, Case.Args);
    EXPECT_EQ(Result.Status, Case.Status);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Files(), (std::set<std::string>{"d.txt", "dir", "f.fnt", "font.bdf", "g.png", "t.txt"}));
  }
}

}  // namespace
