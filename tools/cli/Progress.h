// Progress of a long run on standard error: shown only when standard error is a terminal and
// only once the run has taken a second, updated a few times a second.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>

class TProgress {
 public:
  TProgress(const char* Tool, long Total) : Tool_(Tool), Total_(Total), Shown_(::isatty(STDERR_FILENO) == 1) {}
  ~TProgress() {
    if (Printed_) std::fprintf(stderr, "\r%s: frame %ld of %ld\n", Tool_, Last_, Total_);
  }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  // Frame (1 to Total) is done.
  void At(long Frame) {
    Last_ = Frame;
    if (!Shown_) return;
    const auto Now = Clock::now();
    if (Now - Start_ < std::chrono::seconds(1) || (Printed_ && Now - ShownAt_ < std::chrono::milliseconds(200))) return;
    std::fprintf(stderr, "\r%s: frame %ld of %ld", Tool_, Frame, Total_);
    std::fflush(stderr);
    Printed_ = true;
    ShownAt_ = Now;
  }

 private:
  using Clock = std::chrono::steady_clock;
  const char* Tool_;
  long Total_;
  bool Shown_;
  bool Printed_ = false;
  long Last_ = 0;
  Clock::time_point Start_ = Clock::now(), ShownAt_{};
};
