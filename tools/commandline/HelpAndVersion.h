// What every tool answers to -h/--help and -V/--version.
#pragma once

#include <cstdio>
#include <optional>

#include "io/ExitStatus.h"
#include "quorvane/version.h"
#include "tools/commandline/OptionReader.h"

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
