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
 * data bytes. In detail:
 *   - A fresh glass is the controller at power-on: every pixel of every layer off, the cursor
 *     at 0 and no command latched, so data bytes before the first command are ignored, and
 *     0x42 without a cursor write writes from address 0.
 *   - The cursor counts modulo 65536: after 0xFFFF it wraps to 0. Memory writes at addresses
 *     28800 to 65535 change no pixel, and the cursor moves on all the same.
 *   - A cursor write takes the low byte, then the high byte: a cursor write with only its
 *     low byte (the next command comes first) leaves the cursor at that byte, the high byte
 *     cleared to 0. Data bytes after the second are ignored.
 *
 * Statuses are plain integers, as the command-line tools' exit statuses: 0 done, 1 failed
 * (or, when comparing: differs), 2 a bad argument, 3 an input that cannot be used. No call
 * throws, and nothing allocated inside crosses this interface.
 *
 * The host process's state is left alone: no call prints anything, sets the umask (a new
 * file gets the mode the umask gives, 0666 less it), installs a signal handler or leaves
 * one changed, or leaves libsigrok's log level or log callback other than it found them. A
 * write into a pipe that nobody reads returns 1 ("Broken pipe"); no SIGPIPE reaches the
 * process.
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

/* Whether the layer's own dot at (x, y) of layer 0, 1 or 2 is on: 1 on, 0 off (a pixel
 * never written is off), -1 for a layer outside 0 to 2, x outside 0 to 319, y outside 0 to
 * 239, or a NULL glass. This is the bit in display memory, whether or not the glass shows
 * it: the glass shows layer 0 over layer 1 over layer 2, so a dot that is on under an on
 * dot of a layer above is covered (qv_write_png writes what the glass shows). */
int qv_pixel(const qv_glass* g, int layer, int x, int y);

/* Writes the glass as a PNG picture to path, every pixel enlarged to scale x scale (1 to 16):
 * the bytes `quorvane-snap --replay TRACE --scale K -o PATH` writes for the same bus cycles.
 * The file is written whole or not at all (into a temporary file beside it, renamed into
 * place; a file replaced keeps its mode); "-" is standard output. A symbolic link is written
 * through, a loop of them refused; a device, a named pipe or a socket is written in place,
 * and a named pipe is waited on until it has a reader (a signal that the host handles ends
 * the wait: 1, "Interrupted system call"). Returns 0 when written; 2 for a NULL glass or
 * path or a scale outside 1 to 16, 1 when the file cannot be written; then nothing was
 * written and qv_error says why ("cannot write x.png: Permission denied", "cannot write
 * out/x.png: no file can be made in the folder out: Permission denied"). */
int qv_write_png(const qv_glass* g, const char* path, int scale);

/* Compares the glass at 1:1 with the PNG picture golden, as `quorvane-snap --replay TRACE
 * --compare GOLDEN [--diff D]` does, printing nothing. Returns 0 identical; 1 differ (and
 * qv_error holds the tool's line: "17 pixels differ; the first at (12, 40): #000000 here,
 * #c1e741 in GOLDEN"); 3 when golden is missing, unreadable or not 320 x 240 pixels
 * (qv_error says which); 2 for a NULL glass or golden, or a diff_path that is "-" or names
 * the golden itself (the same file, or a link to it), refused before anything is written.
 * With a diff_path that is not NULL, when the pictures differ, a picture with the differing
 * pixels in red is written there as qv_write_png writes; identical pictures write none. A
 * diff picture that cannot be written leaves the answer 1, and qv_error adds "; the diff
 * picture was not written: cannot write D: ..." to the line. */
int qv_compare_png(const qv_glass* g, const char* golden, const char* diff_path_or_null);

/* Feeds the bus in the file path ("-": standard input) onto the glass, as
 * `quorvane-snap --replay` reads it. The file is told by its content: a bus trace, one cycle a
 * line, "C 46" a command, "D C9" a data byte, "#" comments and blank lines skipped; or a logic
 * analyser's capture of the parallel bus, a value change dump (VCD) or a sigrok session file
 * (.sr), each pin on the channel of its own name (D0 to D7, A0, WR or E, ...). The glass goes
 * on from where it is (it is not made fresh). A session file on standard input is copied
 * for the while into a file of its own in $TMPDIR (or /tmp), removed before the call
 * returns; a TMPDIR that is no folder gives 3. Returns 0 when every cycle was fed; 3 when the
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
