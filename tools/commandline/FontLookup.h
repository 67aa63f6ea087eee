// Where the headless tools find the LCD font when no --font is given.
#pragma once

#include <string>

// The font file in the current directory, as the program reads it; when the current directory
// holds none, the installed font, found beside this executable's install tree (bin/ ->
// share/quorvane/), so that a package and a staged install alike carry their own font. When
// neither exists: the name in the current directory, so that the tool fails as the program does.
std::string DefaultFontPath();
