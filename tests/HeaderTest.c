/* The library's header as a C99 and as a C++ program meets it: every name declared with the
 * types users call it with. Compiled, never run (tests/CMakeLists.txt). */
#include <quorvane/quorvane.h>

int UseEveryName(const char* path);

#if QV_VERSION_MAJOR != 0 || QV_VERSION_MINOR < 2
#error "the version macros are numbers a program can test"
#endif

int UseEveryName(const char* path) {
  static uint8_t rgb[QV_WIDTH * QV_HEIGHT * 3];
  qv_glass* g = qv_glass_new();
  const qv_glass* read_only = g;
  int status = QV_OK + QV_DIFFERS + QV_FAILED + QV_BAD_ARGUMENT + QV_UNUSABLE_INPUT + QV_LAYERS + QV_MEMORY_BYTES;
  status += qv_glass_reset(g, QV_COLD) + qv_glass_reset(g, QV_READY) + qv_glass_reset(g, QV_POWER_ON);
  qv_command(g, (uint8_t)0x46);
  qv_data(g, (uint8_t)0xC9);
  status += qv_read(g) + qv_status(read_only);
  status += qv_width(read_only) + qv_height(read_only);
  status += qv_peek(read_only, (uint16_t)0xC9) + qv_cursor(read_only);
  status += qv_pixel(read_only, 0, 8, 5) + qv_dark(read_only, 8, 5);
  status += qv_set_look(g, QV_LOOK_PANEL) + qv_set_look(g, QV_LOOK_LAYERS);
  status += qv_copy_picture(read_only, rgb, sizeof rgb);
  status += qv_write_png(read_only, path, QV_MAX_SCALE);
  status += qv_compare_png(read_only, path, (const char*)0);
  status += qv_replay_file(g, path);
  status += qv_replay_capture(g, path, "A0=D8", 1);
  status += qv_error(read_only)[0] + qv_warnings(g)[0] + qv_version()[0] + QV_VERSION_STRING[0] + QV_VERSION_PATCH;
  qv_glass_free(g);
  return status;
}
