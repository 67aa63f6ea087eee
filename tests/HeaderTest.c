/* The library's header as a C99 and as a C++ program meets it: every name declared with the
 * types users call it with. Compiled, never run (tests/CMakeLists.txt). */
#include <quorvane/quorvane.h>

int UseEveryName(const char* path);

int UseEveryName(const char* path) {
  qv_glass* g = qv_glass_new();
  const qv_glass* read_only = g;
  int status = 0;
  qv_command(g, (uint8_t)0x46);
  qv_data(g, (uint8_t)0xC9);
  status += qv_pixel(read_only, 0, 8, 5);
  status += qv_write_png(read_only, path, 2);
  status += qv_compare_png(read_only, path, (const char*)0);
  status += qv_replay_file(g, path);
  status += qv_error(read_only)[0] + qv_version()[0];
  qv_glass_free(g);
  return status;
}
