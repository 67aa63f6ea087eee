// Includes one header, named by the build, as a file of a given library would: whether it
// compiles tells whether that library sees the header.
#include QUORVANE_PROBE_HEADER
