// The command line of a tool: a small reader for "--name value", "--name=value" and
// "-o value", the usage error, and the run of a tool's body that reports it.
#pragma once

#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/ExitStatus.h"
#include "io/OutputFile.h"
#include "io/SysUtils.h"

// A command line that cannot be followed.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Walks the arguments one option at a time.
class TOptionReader {
 public:
  TOptionReader(int Argc, char** Argv) : Arguments(CommandLineUtf8(Argc, Argv)) {}

  // Moves to the next argument; false when there is none.
  bool Next() {
    if (++Index >= Arguments.size()) return false;
    Name = Arguments[Index];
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
    if (Attached)
      Text = *Attached;
    else if (Index + 1 < Arguments.size())
      Text = Arguments[++Index];
    if (Text.empty()) throw EUsage(std::string(Name) + " needs a value");
    return std::string(Text);
  }

  // The current option's value, which must be one of Words: its index there.
  std::size_t OneOf(std::initializer_list<std::string_view> Words) {
    const std::string Text = Value();
    std::size_t Index = 0;
    std::string Listed;
    for (std::string_view Word : Words) {
      if (Text == Word) return Index;
      Listed += std::string(Index == 0 ? "" : Index + 1 == Words.size() ? " or " : ", ") + std::string(Word);
      ++Index;
    }
    throw EUsage(std::string(Name) + " takes " + Listed + ", not '" + Text + "'");
  }

  // The current option's value as a whole number from Lowest to Highest.
  long Number(long Lowest, long Highest) {
    const std::string Text = Value();
    long Number = 0;
    const char* End = Text.data() + Text.size();
    const auto [Stop, Error] = std::from_chars(Text.data(), End, Number);
    if (Error != std::errc{} || Stop != End || Number < Lowest || Number > Highest)
      throw EUsage(std::string(Name) + " takes a whole number from " + std::to_string(Lowest) + " to " +
                   std::to_string(Highest) + ", not '" + Text + "'");
    return Number;
  }

  // Rejects the current argument.
  [[noreturn]] void Reject() const {
    if (IsOption()) throw EUsage("unknown option '" + std::string(Name) + "'");
    throw EUsage("unexpected argument '" + std::string(Name) + "'");
  }

 private:
  const std::vector<std::string> Arguments;  // UTF-8 on every system
  std::size_t Index = 0;
  std::string_view Name;
  std::optional<std::string_view> Attached;
};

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
