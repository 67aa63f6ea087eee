// The exit statuses of every Quorvane tool: one table, as each tool's --help gives it.
#pragma once

inline constexpr int ExitOk = 0;        // done; with --compare: identical
inline constexpr int ExitFailed = 1;    // an output could not be written; with --compare: differs
inline constexpr int ExitUsage = 2;     // the command line cannot be followed; nothing was written
inline constexpr int ExitBadInput = 3;  // an input (font, trace, golden picture, BDF font) could
                                        // not be read or is unusable
