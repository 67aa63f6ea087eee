// Shared ground for tests that run the tools as a user does: separate processes in a scratch
// working directory of their own, standard output and error caught, every run bounded in time.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/Scratch.h"

class TToolScratch : public ::testing::Test {
 protected:
  struct TRun {
    int Status;  // the exit status; 124 when the run was stopped for taking too long
    std::string Out, Err;
  };
  // Longest a single run of a tool may take, in seconds, even on a busy machine.
  static constexpr int RunSeconds = 120;

  void SetUp() override {
    std::string Template = (std::filesystem::temp_directory_path() / "quorvane-tools-XXXXXX").string();
    ASSERT_NE(mkdtemp(Template.data()), nullptr);
    Root = Template;
    Work = Root / "work";
    std::filesystem::create_directory(Work);
  }
  void TearDown() override { std::filesystem::remove_all(Root); }

  // Runs Tool with Args (shell words, redirections allowed) in the working directory.
  TRun Run(const char* Tool, const std::string& Args) const {
    return Shell("timeout -k 5 " + std::to_string(RunSeconds) + " '" + std::string(Tool) + "' " + Args);
  }

  // Runs a shell command in the working directory.
  TRun Shell(const std::string& Words) const {
    const std::string Command = "cd '" + Work.string() + "' && { " + Words + "; } >'" + (Root / "out").string() +
                                "' 2>'" + (Root / "err").string() + "'";
    const int Raw = std::system(Command.c_str());
    return {WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1, Slurp(Root / "out"), Slurp(Root / "err")};
  }

  static std::string Slurp(const std::filesystem::path& Path) { return ReadWholeFile(Path); }
  void Put(const std::string& Name, const std::string& Text) const {
    std::ofstream(Work / Name, std::ios::binary) << Text;
  }

  // The files in the working directory.
  std::set<std::string> Files() const {
    std::set<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Work)) Names.insert(Entry.path().filename().string());
    return Names;
  }

  std::filesystem::path Root, Work;
};
