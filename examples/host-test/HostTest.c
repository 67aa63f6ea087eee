/* The boot-screen driver tested on the desktop: its command and data bytes go to a glass of
 * libquorvane instead of a bus, then the glass is checked pixel by pixel and against the
 * golden picture; last, a pixel is set the way most drivers set one, reading its byte back
 * from display memory, setting its bit and writing the byte again.
 *
 *   boot-screen-test GOLDEN.png [DIFF.png]
 *
 * Exit status 0 only when the glass is identical to GOLDEN; otherwise the reason on standard
 * error and, with DIFF, a picture of where it differs. */
#include <stdio.h>

#include <quorvane/quorvane.h>

#include "BootScreen.h"

static qv_glass* Lcd; /* where the driver's bytes go */

void command(uint8_t byte) { qv_command(Lcd, byte); }
void data(uint8_t byte) { qv_data(Lcd, byte); }
void comment(const char* text) { (void)text; }

/* Sets dot (x, y) of layer 0 as a driver does: cursor to its byte, memory read, the bit set,
 * cursor back, memory write. */
static void SetPixel(int x, int y) {
  const unsigned address = (unsigned)(y * 40 + x / 8);
  command(0x46);
  data((uint8_t)(address & 0xFF));
  data((uint8_t)(address >> 8));
  command(0x43);
  const int byte = qv_read(Lcd);
  command(0x46);
  data((uint8_t)(address & 0xFF));
  data((uint8_t)(address >> 8));
  command(0x42);
  data((uint8_t)(byte | (0x80 >> (x % 8))));
}

/* One check: prints what failed and counts it. */
static int Failures;
static void Check(int Ok, const char* What) {
  if (!Ok) {
    fprintf(stderr, "FAIL %s\n", What);
    ++Failures;
  }
}

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: %s GOLDEN.png [DIFF.png]\n", argv[0]);
    return 2;
  }
  Lcd = qv_glass_new();
  if (Lcd == NULL) return 1;
  BootScreen();

  Check(qv_pixel(Lcd, 1, 4, 4) == 1, "the grey border's corner is on (layer 1, 4, 4)");
  Check(qv_pixel(Lcd, 0, 4, 4) == 0, "nothing black at the border's corner (layer 0, 4, 4)");
  Check(qv_pixel(Lcd, 2, 200, 160) == 1, "the READY box is on the blinking layer (layer 2, 200, 160)");
  const int Verdict = qv_compare_png(Lcd, argv[1], argc > 2 ? argv[2] : NULL);
  if (Verdict != 0) fprintf(stderr, "%s\n", qv_error(Lcd));
  Check(Verdict == 0, "the glass is the golden picture");

  /* Read-modify-write: the dot next to an on dot goes on, and its neighbour stays on. */
  Check(qv_pixel(Lcd, 0, 100, 100) == 0, "(100, 100) is off before it is set");
  SetPixel(101, 100);
  SetPixel(100, 100);
  Check(qv_pixel(Lcd, 0, 100, 100) == 1 && qv_pixel(Lcd, 0, 101, 100) == 1, "both dots set one after the other");
  Check(qv_dark(Lcd, 100, 100) == 1, "(100, 100) is dark on the glass");

  qv_glass_free(Lcd);
  printf("libquorvane %s: %s\n", qv_version(), Failures == 0 ? "passed" : "failed");
  return Failures == 0 ? 0 : 1;
}
