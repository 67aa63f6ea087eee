// What the tests share for files: a scratch folder of their own, removed afterwards, and a
// whole file read back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// The bytes of the file at Path; empty if it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// A new folder in the temporary folder, "quorvane-NAME-XXXXXX", removed with all it holds when
// this goes.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& Name = "test") {
    std::string Template = (std::filesystem::temp_directory_path() / ("quorvane-" + Name + "-XXXXXX")).string();
    if (!mkdtemp(Template.data())) throw std::runtime_error("cannot make a scratch folder " + Template);
    Path_ = Template;
  }
  ~TScratchFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path_, Ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return Path_; }
  std::filesystem::path operator/(const std::string& Name) const { return Path_ / Name; }

 private:
  std::filesystem::path Path_;
};
