#include "tools/commandline/FontLookup.h"

#include <filesystem>
#include <system_error>

#include "display/FontFormat.h"
#include "io/SysUtils.h"

namespace fs = std::filesystem;

std::string DefaultFontPath() {
  std::error_code Error;
  if (fs::exists(FontFileName, Error)) return FontFileName;
  // QUORVANE_DATA_FROM_BIN: the installed data folder relative to the installed bin folder.
  // Paths are UTF-8 here as everywhere, whatever the system's own code page.
  const std::string Executable = ExecutablePath();
  if (Executable.empty()) return FontFileName;
  const fs::path Installed = fs::path(std::u8string(Executable.begin(), Executable.end())).parent_path() /
                             QUORVANE_DATA_FROM_BIN / FontFileName;
  if (!fs::is_regular_file(Installed, Error)) return FontFileName;
  const std::u8string Found = Installed.lexically_normal().u8string();
  return {Found.begin(), Found.end()};
}
