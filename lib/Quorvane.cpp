// The C interface over the core: a controller and the headless glass it paints, per handle.
// Handles share nothing, so calls on different glasses never wait on one another.
#include "quorvane/quorvane.h"

#include <new>
#include <string>
#include <vector>

#include "display/controller/Controller.h"
#include "display/glass/HeadlessGlass.h"
#include "io/Golden.h"
#include "io/OutputFile.h"
#include "io/Png.h"
#include "io/ExitStatus.h"
#include "bus/Replayer.h"
#include "quorvane/version.h"

struct qv_glass {
  THeadlessGlass Lcd;
  TController Chip{&Lcd};
  mutable std::string Error;  // why the last failing call failed
};

namespace {

// The statuses are the tools' exit statuses (io/ExitStatus.h), named for the calls.
constexpr int StatusDone = ExitOk;
constexpr int StatusFailed = ExitFailed;        // not written; when comparing: differs
constexpr int StatusBadArgument = ExitUsage;    // a null glass or path, a scale out of range
constexpr int StatusUnusable = ExitBadInput;    // an unusable golden or trace, a diff not written
constexpr int MinScale = 1, MaxScale = 16;  // picture pixels per LCD pixel, each way

// Puts one bus cycle onto G's controller. A surface's picture is made on its first write; if
// that finds no memory, the byte is lost and G's error says so.
void Cycle(qv_glass* G, TBusCycle Kind, std::uint8_t Byte) {
  if (G == nullptr) return;
  try {
    G->Chip.Write(Kind, Byte);
  } catch (const std::exception&) {  // only running out of memory throws here
    G->Error = "out of memory: a data byte was not painted";
  }
}

// Records the outcome of a call on G: its status, with Why as the reason unless it is 0.
int Outcome(const qv_glass* G, int Status, std::string Why = {}) {
  G->Error = Status == StatusDone ? std::string() : std::move(Why);
  return Status;
}

// Whether (X, Y) of Layer is a pixel of the glass.
bool Inside(int Layer, int X, int Y) {
  return Layer >= 0 && Layer < LayerCount && X >= 0 && X < LcdWidth && Y >= 0 && Y < LcdHeight;
}

}  // namespace

extern "C" {

qv_glass* qv_glass_new(void) { return new (std::nothrow) qv_glass; }

void qv_glass_free(qv_glass* g) {
  if (g == nullptr) return;
  delete g;
}

void qv_command(qv_glass* g, uint8_t byte) { Cycle(g, TBusCycle::Command, byte); }

void qv_data(qv_glass* g, uint8_t byte) { Cycle(g, TBusCycle::Data, byte); }

int qv_pixel(const qv_glass* g, int layer, int x, int y) {
  if (g == nullptr || !Inside(layer, x, y)) return -1;
  const TBitmap* Picture = g->Lcd.Layer(layer).Picture();
  return Picture != nullptr && Picture->Pixel(x, y) == LayerMap[layer].OnColor ? 1 : 0;
}

int qv_write_png(const qv_glass* g, const char* path, int scale) {
  if (g == nullptr) return StatusBadArgument;
  if (path == nullptr || *path == '\0') return Outcome(g, StatusBadArgument, "qv_write_png: no file named");
  if (scale < MinScale || scale > MaxScale)
    return Outcome(g, StatusBadArgument, "qv_write_png: scale " + std::to_string(scale) + " is outside 1 to 16");
  try {
    const std::vector<std::uint32_t> Picture = g->Lcd.Snapshot(scale, false, true, TGlassLook::Panel);
    std::string Why;
    const bool Written = WritePngFile(Picture.data(), LcdWidth * scale, LcdHeight * scale, LcdWidth * scale, path, Why);
    return Outcome(g, Written ? StatusDone : StatusFailed, Why);
  } catch (const std::bad_alloc&) {
    return Outcome(g, StatusFailed, std::string("cannot write ") + path + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(g, StatusFailed, std::string("cannot write ") + path + ": " + Error.what());
  }
}

int qv_compare_png(const qv_glass* g, const char* golden, const char* diff_path_or_null) {
  if (g == nullptr) return StatusBadArgument;
  if (golden == nullptr || *golden == '\0') return Outcome(g, StatusBadArgument, "qv_compare_png: no golden named");
  const std::string Diff = diff_path_or_null ? diff_path_or_null : "";
  // The diff picture goes to a file of its own: never standard output (the library prints
  // nothing), never over the golden it is compared with.
  if (Diff == "-")
    return Outcome(g, StatusBadArgument, "qv_compare_png: the diff picture needs a file name, not \"-\"");
  if (!Diff.empty() && TOutputFile::SameFile(Diff, golden))
    return Outcome(g, StatusBadArgument, "qv_compare_png: the diff picture " + Diff + " is the golden picture " +
                                             golden + ": the same file; nothing was written");
  try {
    const std::vector<std::uint32_t> Picture = g->Lcd.Snapshot(1, false, true, TGlassLook::Panel);
    const TGoldenVerdict Verdict = CompareWithGolden(Picture.data(), LcdWidth, LcdHeight, golden, Diff);
    std::string Line = VerdictLine(Verdict, golden);
    if (!Verdict.DiffNotWritten.empty()) Line += "; " + Verdict.DiffNotWritten;
    return Outcome(g, Verdict.Status, std::move(Line));
  } catch (const std::bad_alloc&) {
    return Outcome(g, StatusUnusable, std::string("cannot compare with ") + golden + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(g, StatusUnusable, std::string("cannot compare with ") + golden + ": " + Error.what());
  }
}

int qv_replay_capture(qv_glass* g, const char* path, const char* wiring, int a0_command_low) {
  if (g == nullptr) return StatusBadArgument;
  if (path == nullptr || *path == '\0') return Outcome(g, StatusBadArgument, "qv_replay_file: no file named");
  try {
    TTraceReplayer Replayer(g->Chip);
    const TReplayOutcome Replayed = ReplayFile(path, {wiring ? wiring : "", a0_command_low != 0}, Replayer);
    // A wiring that the capture's channels cannot follow is the caller's when the caller gave
    // one, and the file's when every pin goes by its own name; capture options for a trace are
    // always the caller's.
    const bool Wired = wiring && *wiring;
    const bool Callers = Replayed.Status == TReplayOutcome::BadWiring && (Wired || !Replayed.Capture);
    const int Status = Replayed.Ok() ? StatusDone : Callers ? StatusBadArgument : StatusUnusable;
    return Outcome(g, Status, Replayed.Reason);
  } catch (const std::bad_alloc&) {
    return Outcome(g, StatusUnusable, std::string("cannot read ") + path + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(g, StatusUnusable, std::string("cannot read ") + path + ": " + Error.what());
  }
}

int qv_replay_file(qv_glass* g, const char* path) { return qv_replay_capture(g, path, nullptr, 0); }

const char* qv_error(const qv_glass* g) {
  if (g == nullptr) return "";
  return g->Error.c_str();
}

const char* qv_version(void) { return QUORVANE_VERSION; }

}  // extern "C"
