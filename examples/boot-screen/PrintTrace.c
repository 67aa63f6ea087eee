/* The example driver's bus trace on standard output, one line per bus cycle: the format that
 * quorvane-snap --replay and quorvane-view read.
 *
 *   ./boot-screen | quorvane-snap --replay - -o boot.png
 */
#include <stdio.h>

#include "BootScreen.h"

void command(uint8_t byte) { printf("C %02X\n", byte); }
void data(uint8_t byte) { printf("D %02X\n", byte); }
void comment(const char* text) { printf("# %s\n", text); }

int main(void) {
  BootScreen();
  return fflush(stdout) == 0 ? 0 : 1;
}
