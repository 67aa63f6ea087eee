#include "tools/commandline/FontLookup.h"

#include <filesystem>
#include <system_error>

#include "display/FontFormat.h"

namespace fs = std::filesystem;

std::string DefaultFontPath() {
  std::error_code Error;
  if (fs::exists(FontFileName, Error)) return FontFileName;
  // QUORVANE_DATA_FROM_BIN: the installed data folder relative to the installed bin folder.
  const fs::path Executable = fs::read_symlink("/proc/self/exe", Error);
  if (Error) return FontFileName;
  const fs::path Installed = Executable.parent_path() / QUORVANE_DATA_FROM_BIN / FontFileName;
  if (fs::is_regular_file(Installed, Error)) return Installed.lexically_normal().string();
  return FontFileName;
}
