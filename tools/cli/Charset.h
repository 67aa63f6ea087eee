// The font's table as quorvane-snap --charset draws it; the program's start-up the headless
// tools run step by step through TScopeScreen::StartSteps.
#pragma once

// The font's characters on layer 0 of the cleared glass, as quorvane-snap --charset draws
// them: after the font is read from FontPath (EInOutError if it cannot be) and the driver
// reset, as at start-up, the characters 0x20 to 0x7E in a table of 16 columns, then the
// symbols 0xB0, 0xB2 and 0xB4 in a row of their own.
void DrawCharset(const char* FontPath);
