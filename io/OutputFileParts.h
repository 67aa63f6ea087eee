// What both platform halves of the file writer (OutputFile.cpp, OutputFileWindows.cpp) and its
// shared part (OutputFileShared.cpp) agree on. For the writer alone.
#pragma once

#include <cstddef>
#include <string>

namespace output_file {

inline constexpr std::size_t BufferBytes = 1 << 16;  // written to the file in blocks of 64 KiB
// The temporary file's name in the target's folder: short and fixed, so that it fits wherever
// the target's name fits.
inline constexpr const char* TemporaryPattern = ".qvXXXXXX";

inline bool IsStdout(const std::string& Path) { return Path.empty() || Path == "-"; }

// The folder a target lies in, for a message, as the platform writes it.
std::string FolderOf(const std::string& Target);

}  // namespace output_file
