// The command line of the tools: a small reader for "--name value", "--name=value" and
// "-o value", the options that the headless tools share, the exit statuses, --help and
// --version, and the usage error.
#pragma once

#include <charconv>
#include <initializer_list>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/OutputFile.h"
#include "platform/SysUtils.h"
#include "tools/cli/ExitStatus.h"
#include "tools/cli/FontLookup.h"
#include "tools/trace/Capture.h"
#include "tools/trace/Waveform.h"

inline constexpr long MaxFrames = 100000;
inline constexpr long DefaultFrames = 1;  // one trace frame: the screen as the window first shows it

// A command line that cannot be followed.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Walks the arguments one option at a time.
class TOptionReader {
 public:
  TOptionReader(int Argc, char** Argv) : Argc(Argc), Argv(Argv) {}

  // Moves to the next argument; false when there is none.
  bool Next() {
    if (++Index >= Argc) return false;
    Name = Argv[Index];
    Attached.reset();
    if (Name.starts_with("--"))
      if (const auto Equals = Name.find('='); Equals != std::string_view::npos) {
        Attached = Name.substr(Equals + 1);
        Name = Name.substr(0, Equals);
      }
    return true;
  }

  bool Is(std::string_view Option) const { return Name == Option; }
  // The current argument; "-" alone is an operand, not an option.
  std::string_view Current() const { return Name; }
  bool IsOption() const { return Name.size() > 1 && Name.front() == '-'; }

  // Whether the current argument is the flag Option, which takes no value.
  bool Flag(std::string_view Option) const {
    if (!Is(Option)) return false;
    if (Attached) throw EUsage(std::string(Name) + " takes no value");
    return true;
  }

  // The current option's value: attached with "=", or the next argument.
  std::string Value() {
    std::string_view Text;
    if (Attached) Text = *Attached;
    else if (Index + 1 < Argc) Text = Argv[++Index];
    if (Text.empty()) throw EUsage(std::string(Name) + " needs a value");
    return std::string(Text);
  }

  // The current option's value as a whole number from Lowest to Highest.
  long Number(long Lowest, long Highest) {
    const std::string Text = Value();
    long Number = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Number);
    if (Error != std::errc{} || Stop != End || Number < Lowest || Number > Highest)
      throw EUsage(std::string(Name) + " takes a whole number from " + std::to_string(Lowest) +
                   " to " + std::to_string(Highest) + ", not '" + Text + "'");
    return Number;
  }

  // Rejects the current argument.
  [[noreturn]] void Reject() const {
    if (IsOption())
      throw EUsage("unknown option '" + std::string(Name) + "'");
    throw EUsage("unexpected argument '" + std::string(Name) + "'");
  }

 private:
  int Argc;
  char** Argv;
  int Index = 0;
  std::string_view Name;
  std::optional<std::string_view> Attached;
};

// The options both tools take.
struct TCommonOptions {
  std::string Font = DefaultFontPath();  // the current directory's, else the installed one
  long Frames = DefaultFrames;
  bool FramesGiven = false;
  bool FontGiven = false;
  std::string Output;  // empty or "-": standard output

  bool ToStdout() const { return Output.empty() || Output == "-"; }

  // Takes the current argument if it is one of these options; false if it is not.
  bool Read(TOptionReader& Args) {
    if (Args.Is("--font")) Font = Args.Value(), FontGiven = true;
    else if (Args.Is("--frames")) Frames = Args.Number(0, MaxFrames), FramesGiven = true;
    else if (Args.Is("-o") || Args.Is("--output")) Output = Args.Value();
    else return false;
    return true;
  }
};

// Takes the current argument if it is --wiring or --a0-command, which say how a capture is read;
// false if it is neither.
inline bool ReadCaptureOption(TOptionReader& Args, TCaptureOptions& Capture) {
  if (Args.Is("--wiring")) {
    Capture.Wiring = Args.Value();
  } else if (Args.Is("--a0-command")) {
    const std::string Level = Args.Value();
    if (Level != "high" && Level != "low") throw EUsage("--a0-command takes high or low, not '" + Level + "'");
    Capture.A0CommandLow = Level == "low";
  } else {
    return false;
  }
  return true;
}

// The value of --write-ns: nanoseconds per write of a waveform, even, MinWriteNs to MaxWriteNs.
inline long ReadWriteNs(TOptionReader& Args) {
  const long Ns = Args.Number(MinWriteNs, MaxWriteNs);
  if (Ns % 2) throw EUsage("--write-ns takes an even number (WR is low for half of it), not " + std::to_string(Ns));
  return Ns;
}

// Refuses, as a usage error before anything is written, an output that is the same file as
// one of the inputs: writing it would destroy that input.
inline void RefuseOverwritingInputs(const std::string& Output, std::initializer_list<std::string> Inputs) {
  if (Output.empty()) return;
  for (const std::string& Input : Inputs)
    if (!Input.empty() && TOutputFile::SameFile(Output, Input))
      throw EUsage("the output " + std::string(Output == "-" ? "(standard output)" : Output) + " is the input " +
                   std::string(Input == "-" ? "(standard input)" : Input) + ": the same file; nothing was written");
}

// What --version prints: the tool, the package and its version, and the licence.
inline constexpr const char* VersionText =
    "%s (Quorvane) %s\n"
    "Copyright (C) 2026 The Quorvane developers\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Answers -h/--help and -V/--version: prints the answer and gives the exit status; nothing
// for any other option.
inline std::optional<int> AnswerHelpOrVersion(const TOptionReader& Args, const char* Tool, const char* Help) {
  if (Args.Flag("--help") || Args.Flag("-h")) {
    std::fputs(Help, stdout);
    return ExitOk;
  }
  if (Args.Flag("--version") || Args.Flag("-V")) {
    std::printf(VersionText, Tool, QUORVANE_VERSION);
    return ExitOk;
  }
  return std::nullopt;
}

// Runs a tool's body, with its standard descriptors made safe first and its temporary files
// removed should SIGINT, SIGTERM or SIGHUP end it; a usage error is reported as "<tool>:
// <what>" with a pointer to --help. No exception leaves a tool: one that nothing else caught
// is said as "<tool>: <what>" with the status of an input that cannot be used.
template <class TBody>
int RunTool(const char* Tool, TBody Body) {
  GuardStandardDescriptors();
  RemoveTemporariesOnSignals();
  try {
    return Body();
  } catch (const EUsage& Error) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", Tool, Error.what(), Tool);
    return ExitUsage;
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", Tool, Error.what());
    return ExitBadInput;
  }
}
