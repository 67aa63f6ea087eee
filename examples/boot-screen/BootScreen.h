/* An example of one's own LCD driver: the boot screen of a made-up weather station, drawn as
 * its firmware would draw it. Plain C99, standard library only.
 *
 * The driver reaches the controller through the functions below, which the program that runs
 * it provides: on the board they would drive the bus; the printing program (PrintTrace.c)
 * prints one trace line per bus cycle; a host-side test (examples/host-test) hands each byte
 * to libquorvane's glass. */
#ifndef BOOT_SCREEN_H
#define BOOT_SCREEN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Provided by the program: one bus cycle, a command byte or a data byte. */
void command(uint8_t byte);
void data(uint8_t byte);
/* Provided by the program: marks a step of the drawing ("clear the three layers"); a trace
 * shows it as a "#" line, and a program without a use for it does nothing. */
void comment(const char* text);

/* Draws the whole boot screen: controller set-up, the three layers cleared, the logo and the
 * progress steps, then "READY" on the blinking layer. Starts from an empty frame buffer every
 * time, so a second call sends the same bytes again. */
void BootScreen(void);

#ifdef __cplusplus
}
#endif

#endif
