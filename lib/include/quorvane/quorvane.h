/* libquorvane: Quorvane's LCD controller emulation and glass as a C library, for host-side
 * tests of one's own display driver. A test sends the bytes its driver would put on the
 * controller's bus, then asks which pixels are on, writes the glass as a PNG picture, or
 * compares it with a golden picture, exactly as `quorvane-snap --replay` does.
 *
 * The glass: 320 x 240 pixels, three layers. Display memory holds layer 0 at addresses 0 to
 * 9599, layer 1 at 9600 to 19199 and layer 2 at 19200 to 28799, 40 bytes a row, the leftmost
 * pixel in the most significant bit. The controller acts on two commands: 0x46 (cursor write:
 * the address's low byte, then its high byte) and 0x42 (memory write: each data byte goes to
 * the cursor, which moves on by one); every other command is latched and ignored with its
 * data bytes.
 *
 * Statuses are plain integers, as the command-line tools' exit statuses: 0 done, 1 failed
 * (or, when comparing: differs), 2 a bad argument, 3 an input that cannot be used. No call
 * throws, and nothing allocated inside crosses this interface.
 *
 * Threads: a glass is used by one thread at a time; different glasses may be used on
 * different threads at once, freely: they share nothing, and no call on one waits for a call
 * on another. A string that qv_error returns stays valid until the next call on that glass.
 *
 * Link with -lquorvane (pkg-config quorvane), or in CMake:
 *   find_package(Quorvane 0.1 REQUIRED)  target_link_libraries(TARGET PRIVATE Quorvane::quorvane)
 */
#ifndef QUORVANE_QUORVANE_H
#define QUORVANE_QUORVANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A glass with its own controller: display memory shown on three layers, and the
 * controller's registers (the command last written, the data bytes since, the cursor). */
typedef struct qv_glass qv_glass;

/* A fresh glass: the controller at power-on, nothing written. NULL when out of memory. */
qv_glass* qv_glass_new(void);
/* Frees the glass; NULL is allowed. */
void qv_glass_free(qv_glass* g);

/* One bus cycle: a command byte, a data byte. A NULL glass is ignored. */
void qv_command(qv_glass* g, uint8_t byte);
void qv_data(qv_glass* g, uint8_t byte);

/* Whether pixel (x, y) of layer 0, 1 or 2 is on as the glass shows it: 1 on, 0 off (a pixel
 * never written is off), -1 for a layer outside 0 to 2, x outside 0 to 319, y outside 0 to
 * 239, or a NULL glass. */
int qv_pixel(const qv_glass* g, int layer, int x, int y);

/* Writes the glass as a PNG picture to path, every pixel enlarged to scale x scale (1 to 16):
 * the bytes `quorvane-snap --replay TRACE --scale K -o PATH` writes for the same bus cycles.
 * The file is written whole or not at all (into a temporary file beside it, renamed into
 * place); "-" is standard output. Returns 0 when written; 2 for a NULL glass or path or a
 * scale outside 1 to 16, 1 when the file cannot be written; then nothing was written and
 * qv_error says why ("cannot write x.png: Permission denied"). */
int qv_write_png(const qv_glass* g, const char* path, int scale);

/* Compares the glass at 1:1 with the PNG picture golden, as `quorvane-snap --replay TRACE
 * --compare GOLDEN [--diff D]` does, printing nothing. Returns 0 identical; 1 differ (and
 * qv_error holds the tool's line: "17 pixels differ; the first at (12, 40): #000000 here,
 * #c1e741 in GOLDEN"); 3 when golden is missing, unreadable or not 320 x 240 pixels, or the
 * diff picture cannot be written (qv_error says which); 2 for a NULL glass or golden. With a
 * diff_path that is not NULL, a picture with the differing pixels in red is written there
 * whenever the golden could be read. */
int qv_compare_png(const qv_glass* g, const char* golden, const char* diff_path_or_null);

/* Feeds the bus in the file path ("-": standard input) onto the glass, as
 * `quorvane-snap --replay` reads it. The file is told by its content: a bus trace, one cycle a
 * line, "C 46" a command, "D C9" a data byte, "#" comments and blank lines skipped; or a logic
 * analyser's capture of the parallel bus, a value change dump (VCD) or a sigrok session file
 * (.sr), each pin on the channel of its own name (D0 to D7, A0, WR or E, ...). The glass goes
 * on from where it is (it is not made fresh). Returns 0 when every cycle was fed; 3 when the
 * file cannot be read, a line is malformed, or a capture holds no write or its channels
 * cannot drive the bus: the cycles before were fed, and qv_error names it ("boot.trace:12:
 * ..."); 2 for a NULL glass or path. */
int qv_replay_file(qv_glass* g, const char* path);

/* The same for a capture whose channels are wired otherwise: wiring as quorvane-snap's
 * --wiring takes it ("A0=D8,WR=D9,CS=D10"; NULL or "": every pin by its name), and with
 * a0_command_low not 0, A0 low marks a command byte. Returns as qv_replay_file, but 2 (and
 * qv_error naming the capture's channels) when a wiring was given (not NULL or "") and
 * cannot be followed, and 2 when path holds a trace while a wiring or a0_command_low was
 * given (with a NULL wiring too). */
int qv_replay_capture(qv_glass* g, const char* path, const char* wiring, int a0_command_low);

/* Why the last qv_write_png, qv_compare_png or qv_replay_file call on g did not return 0;
 * "" when it did, when none was made, or for a NULL glass. (A qv_data byte that could not be
 * painted for want of memory also leaves its reason here.) */
const char* qv_error(const qv_glass* g);

/* The library's version, e.g. "0.1.0". */
const char* qv_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_H */
