// For the tests that run a program as a process of its own: waiting until it has done its
// work and waits for more, however slowly a busy machine runs it.
#pragma once

#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

// Whether the process Pid, running Program, comes to rest within Seconds: asleep (neither
// runnable, as a process kept waiting for a busy processor is, nor waiting for the disk) with
// not a tick more of processor time for a whole second, as a program waiting in its event loop
// is. False if it ended first. Runs the event loop meanwhile, so that a QProcess is served.
inline bool ComesToRest(long long Pid, const std::string& Program, int Seconds = 300) {
  const std::filesystem::path Proc = "/proc/" + std::to_string(Pid);
  std::error_code Ignored;
  const std::filesystem::path Wanted = std::filesystem::canonical(Program, Ignored);
  QElapsedTimer Clock, Quiet;
  Clock.start();
  Quiet.start();
  unsigned long long Before = ~0ull;
  while (Clock.elapsed() < Seconds * 1000LL) {
    std::ifstream In(Proc / "stat");
    const std::string Stat((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const std::size_t Paren = Stat.rfind(')');
    if (Pid <= 0 || Paren == std::string::npos) return false;  // gone
    std::istringstream Fields(Stat.substr(Paren + 1));
    std::string Field;
    char State = '?';
    unsigned long long Ticks = 0;
    for (int I = 3; I <= 15 && Fields >> Field; ++I) {
      if (I == 3) State = Field[0];
      if (I == 14 || I == 15) Ticks += std::stoull(Field);
    }
    if (State == 'Z' || State == 'X') return false;
    // Resting counts only in Program, not in a shell that will start it.
    const bool Itself = std::filesystem::read_symlink(Proc / "exe", Ignored) == Wanted;
    if (State != 'S' || Ticks != Before || !Itself) Quiet.restart();
    Before = Ticks;
    if (Quiet.elapsed() >= 1000) return true;
    QTest::qWait(100);
  }
  return false;
}
