// UTF-8 paths for Windows' wide-character file functions, and an error number from a Windows
// error code. Used by the io layer's Windows half only.
#pragma once

#include <string>

// Path, UTF-8, as UTF-16; "" for bytes that are no UTF-8.
std::wstring WidePath(const std::string& Path);
// Wide, UTF-16, as UTF-8.
std::string NarrowPath(const std::wstring& Wide);
// The C runtime's errno for GetLastError()'s code.
int ErrnoFromWindows(unsigned long Code);
