/* libquorvane: Quorvane's LCD controller emulation and glass as a C library, for host-side
 * tests of one's own display driver. A test sends the bytes its driver would put on the
 * controller's bus, reads back what the driver reads, then asks which dots are dark, writes
 * the glass as a PNG picture, or compares it with a golden picture, exactly as
 * `quorvane-snap --replay` does.
 *
 * The controller is the whole controller (docs/controller.md, installed as
 * share/doc/libquorvane-dev/controller.md.gz): 64 KiB of display memory and
 * every command of its table (system set, sleep, display on and off with the attributes,
 * scroll, cursor form and direction, character-generator address, horizontal dot scroll,
 * overlay, cursor and memory writes and reads). A glass starts ready, as if a driver had set
 * it up for the program's map: 320 x 240 dots, three graphics layers with OR, layer 0 at
 * addresses 0 to 9599, layer 1 at 9600 to 19199 and layer 2 at 19200 to 28799, 40 bytes a
 * line, the leftmost dot in the most significant bit; or cold (qv_glass_reset), the display
 * off until the driver's first DISP ON; or as after power-on (QV_POWER_ON), which warns of the
 * set-up a driver forgot (qv_warnings). A SYSTEM SET gives the glass another size.
 * In detail, where drivers most often go wrong:
 *   - A fresh glass has every dot of every layer off, the cursor at 0 and no command latched:
 *     data bytes before the first command are ignored, and 0x42 without a cursor write
 *     writes from address 0.
 *   - The cursor counts modulo 65536: after 0xFFFF it wraps to 0.
 *   - A cursor write (0x46) takes the low byte, then the high byte: one with its low byte
 *     alone (the next command comes first) leaves the cursor at that byte, the high byte
 *     cleared to 0. Data bytes after the second are ignored.
 *
 * Statuses are plain integers, as the command-line tools' exit statuses (QV_OK and the rest
 * below). No call throws, and nothing allocated inside crosses this interface.
 *
 * Errors: qv_error says why the last call on a glass that can fail failed. Those calls are
 * qv_write_png, qv_compare_png, qv_replay_file, qv_replay_capture, qv_copy_picture,
 * qv_set_look, qv_glass_reset, qv_pixel and qv_dark (a dot outside the glass or a layer
 * outside 0 to 2): each sets the reason when it fails and clears it when it succeeds. The
 * calls that cannot fail (qv_command, qv_data, qv_read, qv_status, qv_width, qv_height,
 * qv_peek, qv_cursor, qv_warnings) leave it as it is, so that a message can be printed beside them.
 *
 * The host process's state is left alone: no call prints anything, sets the umask (a new
 * file gets the mode the umask gives, 0666 less it), installs a signal handler or leaves
 * one changed, or leaves libsigrok's log level or log callback other than it found them. A
 * write into a pipe that nobody reads returns 1 ("Broken pipe (EPIPE)"); no SIGPIPE reaches the
 * process.
 *
 * Threads: a glass is used by one thread at a time; different glasses may be used on
 * different threads at once, freely: they share nothing, and no call on one waits for a call
 * on another, but for libsigrok's own reading of a session file or a CSV capture in a library
 * built with it: libsigrok is one per process, and is called by one thread at a time. A
 * string that qv_error returns stays valid until the next call on that glass.
 *
 * Link with -lquorvane (pkg-config quorvane), or in CMake:
 *   find_package(Quorvane 0.4 REQUIRED)  target_link_libraries(TARGET PRIVATE Quorvane::quorvane)
 */
#ifndef QUORVANE_QUORVANE_H
#define QUORVANE_QUORVANE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header; qv_version() gives the library's at run time. */
#define QV_VERSION_MAJOR 0
#define QV_VERSION_MINOR 4
#define QV_VERSION_PATCH 0
#define QV_VERSION_STRING "0.4.0"

/* Statuses. */
#define QV_OK 0             /* done; when comparing: identical */
#define QV_DIFFERS 1        /* compared and the glass differs; a read differed from the board's */
#define QV_FAILED 1         /* could not be done: a file not written */
#define QV_BAD_ARGUMENT 2   /* a NULL glass or path, a value out of range */
#define QV_UNUSABLE_INPUT 3 /* a golden picture or a bus file that cannot be used */

/* The glass as a glass starts (ready): its size in dots, its layers, display memory. */
#define QV_WIDTH 320
#define QV_HEIGHT 240
#define QV_LAYERS 3
#define QV_MEMORY_BYTES 65536
#define QV_MAX_SCALE 16 /* qv_write_png's largest scale */

/* How qv_glass_reset starts the controller. */
#define QV_READY 0 /* set up for the program's map, the display on */
#define QV_COLD 1  /* the same with the display off until the first DISP ON (0x59) */
/* Cold, and every register group (SYSTEM SET, SCROLL, CSRFORM, CGRAM ADR, HDOT SCR, OVLAY,
 * the DISP ON attributes) unset until the driver writes it: the glass shows an unset register
 * with its ready value, and qv_warnings names each one that it depended on while unset. Since
 * 0.4. */
#define QV_POWER_ON 2

/* How pictures (qv_write_png, qv_compare_png, qv_copy_picture) show the glass. */
#define QV_LOOK_LAYERS 0 /* a dark dot in its topmost layer's colour: layer 1 grey, 0 and 2 black */
#define QV_LOOK_PANEL 1  /* as the monochrome panel: every dark dot black */

/* A glass with its own controller: display memory shown on three layers, and the
 * controller's registers (the command last written, the data bytes since, the cursor). */
typedef struct qv_glass qv_glass;

/* A fresh glass: the controller ready (QV_READY), display memory all 0, the layers look.
 * NULL when out of memory. */
qv_glass* qv_glass_new(void);
/* The glass as fresh again, started as start says (QV_READY, QV_COLD or QV_POWER_ON); its
 * look is kept.
 * Returns QV_OK, or QV_BAD_ARGUMENT for a NULL glass or another start. */
int qv_glass_reset(qv_glass* g, int start);
/* Frees the glass; NULL is allowed. */
void qv_glass_free(qv_glass* g);

/* One bus cycle: a command byte, a data byte. A NULL glass is ignored. */
void qv_command(qv_glass* g, uint8_t byte);
void qv_data(qv_glass* g, uint8_t byte);
/* A data read: 0 to 255, what the controller gives (under MREAD 0x43 the byte at the cursor,
 * which then moves in its direction; under CSRR 0x47 the cursor's low, then high byte; else
 * 0); -1 for a NULL glass. */
int qv_read(qv_glass* g);
/* A status read: 0 (never busy); -1 for a NULL glass. */
int qv_status(const qv_glass* g);

/* Looks without disturbing, for a test's own checks (a data read moves the cursor):
 * qv_peek gives the display-memory byte at address, 0 to 255; qv_cursor the cursor's
 * address, 0 to 65535, where the next memory write or read goes. Nothing changes; -1 for a
 * NULL glass. Since 0.3. */
int qv_peek(const qv_glass* g, uint16_t address);
int qv_cursor(const qv_glass* g);

/* The glass's size in dots, as the last SYSTEM SET made it (QV_WIDTH x QV_HEIGHT when
 * ready); -1 for a NULL glass. */
int qv_width(const qv_glass* g);
int qv_height(const qv_glass* g);

/* Whether dot (x, y) of layer 0, 1 or 2 is on: what the layer holds there (its block's
 * graphics bit, or its text's character and cursor dots; nothing where the block is off),
 * whether or not the display shows it. 1 on, 0 off (memory never written is 0), -1 for a
 * layer outside 0 to 2, a dot outside the glass, or a NULL glass. */
int qv_pixel(const qv_glass* g, int layer, int x, int y);
/* Whether dot (x, y) is dark on the glass: the layers combined by the overlay (OR, XOR, AND),
 * nothing while the display is off or asleep. 1 dark, 0 not, -1 outside the glass or a NULL
 * glass. */
int qv_dark(const qv_glass* g, int x, int y);

/* The look of the pictures: QV_LOOK_LAYERS (as a glass starts) or QV_LOOK_PANEL. Returns
 * QV_OK, or QV_BAD_ARGUMENT for a NULL glass or another look. */
int qv_set_look(qv_glass* g, int look);

/* Copies the composed picture, at 1:1 in the glass's look, into rgb: qv_height(g) rows of
 * qv_width(g) dots, each three bytes red, green, blue, rows one after the other with nothing
 * between them. size is rgb's size in bytes. Returns QV_OK; QV_BAD_ARGUMENT for a NULL glass
 * or rgb, or a size under 3 x width x height (qv_error says the size needed). */
int qv_copy_picture(const qv_glass* g, uint8_t* rgb, size_t size);

/* Writes the glass as a PNG picture to path, every dot enlarged to scale x scale (1 to 16):
 * the bytes `quorvane-snap --replay TRACE --scale K -o PATH` writes for the same bus cycles
 * (with --look panel in the panel's look).
 * The file is written whole or not at all (into a temporary file beside it, renamed into
 * place; a file replaced keeps its mode); "-" is standard output. A symbolic link is written
 * through, a loop of them refused; a device, a named pipe or a socket is written in place,
 * and a named pipe is waited on until it has a reader (a signal that the host handles ends
 * the wait: 1, "Interrupted system call (EINTR)"). Returns 0 when written; 2 for a NULL glass or
 * path or a scale outside 1 to 16, 1 when the file cannot be written; then nothing was
 * written and qv_error says why ("cannot write x.png: Permission denied (EACCES)", "cannot write
 * out/x.png: no file can be made in the folder out: Permission denied (EACCES)"). */
int qv_write_png(const qv_glass* g, const char* path, int scale);

/* Compares the glass at 1:1 with the PNG picture golden, as `quorvane-snap --replay TRACE
 * --compare GOLDEN [--diff D]` does, printing nothing. Returns 0 identical; 1 differ (and
 * qv_error holds the tool's line: "17 pixels differ; the first at (12, 40): #000000 here,
 * #c1e741 in GOLDEN"); 3 when golden is missing, unreadable or not the glass's size
 * (qv_error says which); 2 for a NULL glass or golden, or a diff_path that is "-" or names
 * the golden itself (the same file, or a link to it), refused before anything is written.
 * With a diff_path that is not NULL, when the pictures differ, a picture with the differing
 * pixels in red is written there as qv_write_png writes; identical pictures write none. A
 * diff picture that cannot be written leaves the answer 1, and qv_error adds "; the diff
 * picture was not written: cannot write D: ..." to the line. */
int qv_compare_png(const qv_glass* g, const char* golden, const char* diff_path_or_null);

/* Feeds the bus in the file path ("-": standard input) onto the glass, as
 * `quorvane-snap --replay` reads it. The file is told by its content: a bus trace, one cycle a
 * line, "C 46" a command, "D C9" a data byte, "R 5A" a data read and "S 00" a status read
 * with the byte the board read, "#" comments and blank lines skipped; or a logic
 * analyser's capture of the parallel bus, a value change dump (VCD), a sigrok session file
 * (.sr) or the sigrok suite's CSV (the last two in a build with libsigrok), each pin on the
 * channel of its own name (D0 to D7, A0, WR or E, ...); a capture's reads are performed and
 * compared as "R" and "S" lines are, the first that differs named by its time. The glass goes
 * on from where it is (it is not made fresh). A session file on standard input is copied
 * for the while into a file of its own in $TMPDIR (or /tmp), removed before the call
 * returns; a TMPDIR that is no folder gives 3. Returns 0 when every cycle was fed; 3 when the
 * file cannot be read, a line is malformed, or a capture holds no write or its channels
 * cannot drive the bus: the cycles before were fed, and qv_error names it ("boot.trace:12:
 * ..."); 1 (QV_DIFFERS) when every cycle was fed but a read gave another byte than the
 * board read (qv_error names the first: "board.trace:12: the board read 0E, the controller
 * gives 0F (1 of 3 reads differ)"); 2 for a NULL glass or path. */
int qv_replay_file(qv_glass* g, const char* path);

/* The same for a capture whose channels are wired otherwise: wiring as quorvane-snap's
 * --wiring takes it ("A0=D8,WR=D9,CS=D10"; NULL or "": every pin by its name), and with
 * a0_command_low not 0, A0 low marks a command byte. Returns as qv_replay_file, but 2 (and
 * qv_error naming the capture's channels) when a wiring was given (not NULL or "") and
 * cannot be followed, and 2 when path holds a trace while a wiring or a0_command_low was
 * given (with a NULL wiring too). */
int qv_replay_capture(qv_glass* g, const char* path, const char* wiring, int a0_command_low);

/* Why the last call on g that can fail failed (see "Errors" above); "" after such a call
 * succeeded, when none was made, or for a NULL glass. */
const char* qv_error(const qv_glass* g);

/* After qv_glass_reset(g, QV_POWER_ON): what the glass depended on while the driver had not
 * set it up yet, a line each ending in '\n', in the order found, e.g. "warning: HDOT SCR was
 * never set; the glass depended on it from cycle 7 on\n" (cycles count every call of
 * qv_command, qv_data, qv_read and qv_status, and every cycle replayed, from 1); "" when
 * nothing, under any other start, and for a NULL glass. Valid until the next call on g.
 * Since 0.4. */
const char* qv_warnings(qv_glass* g);

/* The library's version, e.g. "0.4.0". */
const char* qv_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUORVANE_QUORVANE_H */
