// The C interface over the core: a whole controller per handle, its glass drawn from its
// memory and registers when a call asks for a picture. Handles share nothing, so calls on
// different glasses never wait on one another.
#include "quorvane/quorvane.h"

#include <new>
#include <string>
#include <vector>

#include "bus/Replayer.h"
#include "core/controller/WholeController.h"
#include "core/glass/Bitmap.h"
#include "io/ExitStatus.h"
#include "io/Golden.h"
#include "io/OutputFile.h"
#include "io/Png.h"
#include "quorvane/version.h"

struct qv_glass {
  TWholeController Chip;
  TGlassLook Look = TGlassLook::Layers;
  mutable std::string Error;  // why the last failing call failed
  std::string Warnings;       // what qv_warnings gave last
};

namespace {

// The statuses are the tools' exit statuses (io/ExitStatus.h), named for the calls.
static_assert(QV_OK == ExitOk && QV_FAILED == ExitFailed && QV_DIFFERS == ExitFailed && QV_BAD_ARGUMENT == ExitUsage &&
              QV_UNUSABLE_INPUT == ExitBadInput);
static_assert(QV_WIDTH == LcdWidth && QV_HEIGHT == LcdHeight && QV_LAYERS == LayerCount &&
              QV_MEMORY_BYTES == TWholeController::MemorySize);
constexpr int MinScale = 1;

// Records the outcome of a call on G: its status, with Why as the reason unless it is QV_OK.
int Outcome(const qv_glass* G, int Status, std::string Why = {}) {
  G->Error = Status == QV_OK ? std::string() : std::move(Why);
  return Status;
}
// A call on G that succeeded: the error of the call before goes.
void Succeeded(const qv_glass* G) {
  if (!G->Error.empty()) G->Error.clear();
}

// Whether (X, Y) is a dot of G's glass; if not, G's error says so for the call Call.
bool Inside(const qv_glass* G, const char* Call, int X, int Y) {
  if (X >= 0 && X < G->Chip.Width() && Y >= 0 && Y < G->Chip.Height()) return true;
  G->Error = std::string(Call) + ": (" + std::to_string(X) + ", " + std::to_string(Y) + ") is outside the " +
             std::to_string(G->Chip.Width()) + " x " + std::to_string(G->Chip.Height()) + " glass";
  return false;
}

int Replay(qv_glass* G, const char* Call, const char* Path, const char* Wiring, int A0CommandLow) {
  if (G == nullptr) return QV_BAD_ARGUMENT;
  if (Path == nullptr || *Path == '\0') return Outcome(G, QV_BAD_ARGUMENT, std::string(Call) + ": no file named");
  try {
    TBusReplayer Replayer(G->Chip);
    const TReplayOutcome Replayed = ReplayFile(Path, {Wiring ? Wiring : "", A0CommandLow != 0}, Replayer);
    if (Replayed.Ok() && Replayer.ReadsDiffering() > 0) return Outcome(G, QV_DIFFERS, Replayer.ReadWarning(Path));
    // A wiring that the capture's channels cannot follow is the caller's when the caller gave
    // one, and the file's when every pin goes by its own name; capture options for a trace are
    // always the caller's.
    const bool Wired = Wiring && *Wiring;
    const bool Callers = Replayed.Status == TReplayOutcome::BadWiring && (Wired || !Replayed.Capture);
    const int Status = Replayed.Ok() ? QV_OK : Callers ? QV_BAD_ARGUMENT : QV_UNUSABLE_INPUT;
    return Outcome(G, Status, Replayed.Reason);
  } catch (const std::bad_alloc&) {
    return Outcome(G, QV_UNUSABLE_INPUT, std::string("cannot read ") + Path + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(G, QV_UNUSABLE_INPUT, std::string("cannot read ") + Path + ": " + Error.what());
  }
}

}  // namespace

extern "C" {

qv_glass* qv_glass_new(void) { return new (std::nothrow) qv_glass; }

void qv_glass_free(qv_glass* g) {
  if (g == nullptr) return;
  delete g;
}

int qv_glass_reset(qv_glass* g, int start) {
  if (g == nullptr) return QV_BAD_ARGUMENT;
  if (start != QV_READY && start != QV_COLD && start != QV_POWER_ON)
    return Outcome(g, QV_BAD_ARGUMENT,
                   "qv_glass_reset: start " + std::to_string(start) + " is none of QV_READY, QV_COLD and QV_POWER_ON");
  g->Chip.Reset(start == QV_POWER_ON ? TWholeStart::PowerOn
                : start == QV_COLD   ? TWholeStart::Cold
                                     : TWholeStart::Ready);
  return Outcome(g, QV_OK);
}

void qv_command(qv_glass* g, uint8_t byte) {
  if (g == nullptr) return;
  g->Chip.Command(byte);
}

void qv_data(qv_glass* g, uint8_t byte) {
  if (g == nullptr) return;
  g->Chip.Data(byte);
}

int qv_read(qv_glass* g) {
  if (g == nullptr) return -1;
  return g->Chip.ReadData();
}

int qv_status(const qv_glass* g) {
  if (g == nullptr) return -1;
  // The whole controller is never busy; a status read changes nothing but the count of cycles
  // that the power-on start keeps (the glass was made by qv_glass_new, never const).
  return const_cast<qv_glass*>(g)->Chip.ReadStatus();
}

int qv_width(const qv_glass* g) {
  if (g == nullptr) return -1;
  return g->Chip.Width();
}

int qv_height(const qv_glass* g) {
  if (g == nullptr) return -1;
  return g->Chip.Height();
}

int qv_peek(const qv_glass* g, uint16_t address) {
  if (g == nullptr) return -1;
  return g->Chip.Memory(address);
}

int qv_cursor(const qv_glass* g) {
  if (g == nullptr) return -1;
  return g->Chip.CursorAddr;
}

int qv_pixel(const qv_glass* g, int layer, int x, int y) {
  if (g == nullptr) return -1;
  if (layer < 0 || layer >= LayerCount) {
    g->Error = "qv_pixel: layer " + std::to_string(layer) + " is outside 0 to 2";
    return -1;
  }
  if (!Inside(g, "qv_pixel", x, y)) return -1;
  Succeeded(g);
  return g->Chip.Layers(x, y) >> layer & 1;
}

int qv_dark(const qv_glass* g, int x, int y) {
  if (g == nullptr || !Inside(g, "qv_dark", x, y)) return -1;
  Succeeded(g);
  return g->Chip.Dark(x, y) ? 1 : 0;
}

int qv_set_look(qv_glass* g, int look) {
  if (g == nullptr) return QV_BAD_ARGUMENT;
  if (look != QV_LOOK_LAYERS && look != QV_LOOK_PANEL)
    return Outcome(g, QV_BAD_ARGUMENT,
                   "qv_set_look: look " + std::to_string(look) + " is neither QV_LOOK_LAYERS nor QV_LOOK_PANEL");
  g->Look = look == QV_LOOK_PANEL ? TGlassLook::Panel : TGlassLook::Layers;
  return Outcome(g, QV_OK);
}

int qv_copy_picture(const qv_glass* g, uint8_t* rgb, size_t size) {
  if (g == nullptr) return QV_BAD_ARGUMENT;
  if (rgb == nullptr) return Outcome(g, QV_BAD_ARGUMENT, "qv_copy_picture: no buffer given");
  const std::size_t Needed = std::size_t(g->Chip.Width()) * std::size_t(g->Chip.Height()) * 3;
  if (size < Needed)
    return Outcome(g, QV_BAD_ARGUMENT,
                   "qv_copy_picture: the picture takes " + std::to_string(Needed) + " bytes, the buffer holds " +
                       std::to_string(size));
  try {
    const std::vector<std::uint32_t> Picture = g->Chip.Picture(g->Look);
    for (const std::uint32_t Word : Picture) {
      *rgb++ = std::uint8_t(Word >> 16);
      *rgb++ = std::uint8_t(Word >> 8);
      *rgb++ = std::uint8_t(Word);
    }
    return Outcome(g, QV_OK);
  } catch (const std::bad_alloc&) {
    return Outcome(g, QV_FAILED, "qv_copy_picture: out of memory");
  }
}

int qv_write_png(const qv_glass* g, const char* path, int scale) {
  if (g == nullptr) return QV_BAD_ARGUMENT;
  if (path == nullptr || *path == '\0') return Outcome(g, QV_BAD_ARGUMENT, "qv_write_png: no file named");
  if (scale < MinScale || scale > QV_MAX_SCALE)
    return Outcome(g, QV_BAD_ARGUMENT, "qv_write_png: scale " + std::to_string(scale) + " is outside 1 to 16");
  try {
    const std::vector<std::uint32_t> Picture = g->Chip.Snapshot(scale, false, g->Look);
    const int Width = g->Chip.Width() * scale, Height = g->Chip.Height() * scale;
    std::string Why;
    const bool Written = WritePngFile(Picture.data(), Width, Height, Width, path, Why);
    return Outcome(g, Written ? QV_OK : QV_FAILED, Why);
  } catch (const std::bad_alloc&) {
    return Outcome(g, QV_FAILED, std::string("cannot write ") + path + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(g, QV_FAILED, std::string("cannot write ") + path + ": " + Error.what());
  }
}

int qv_compare_png(const qv_glass* g, const char* golden, const char* diff_path_or_null) {
  if (g == nullptr) return QV_BAD_ARGUMENT;
  if (golden == nullptr || *golden == '\0') return Outcome(g, QV_BAD_ARGUMENT, "qv_compare_png: no golden named");
  const std::string Diff = diff_path_or_null ? diff_path_or_null : "";
  // The diff picture goes to a file of its own: never standard output (the library prints
  // nothing), never over the golden it is compared with.
  if (Diff == "-") return Outcome(g, QV_BAD_ARGUMENT, "qv_compare_png: the diff picture needs a file name, not \"-\"");
  if (!Diff.empty() && TOutputFile::SameFile(Diff, golden))
    return Outcome(g, QV_BAD_ARGUMENT,
                   "qv_compare_png: the diff picture " + Diff + " is the golden picture " + golden +
                       ": the same file; nothing was written");
  try {
    const std::vector<std::uint32_t> Picture = g->Chip.Picture(g->Look);
    const TGoldenVerdict Verdict = CompareWithGolden(Picture.data(), g->Chip.Width(), g->Chip.Height(), golden, Diff);
    std::string Line = VerdictLine(Verdict, golden);
    if (!Verdict.DiffNotWritten.empty()) Line += "; " + Verdict.DiffNotWritten;
    return Outcome(g, Verdict.Status, std::move(Line));
  } catch (const std::bad_alloc&) {
    return Outcome(g, QV_UNUSABLE_INPUT, std::string("cannot compare with ") + golden + ": out of memory");
  } catch (const std::exception& Error) {
    return Outcome(g, QV_UNUSABLE_INPUT, std::string("cannot compare with ") + golden + ": " + Error.what());
  }
}

int qv_replay_capture(qv_glass* g, const char* path, const char* wiring, int a0_command_low) {
  return Replay(g, "qv_replay_capture", path, wiring, a0_command_low);
}

int qv_replay_file(qv_glass* g, const char* path) { return Replay(g, "qv_replay_file", path, nullptr, 0); }

const char* qv_error(const qv_glass* g) {
  if (g == nullptr) return "";
  return g->Error.c_str();
}

const char* qv_warnings(qv_glass* g) {
  if (g == nullptr) return "";
  g->Warnings.clear();
  for (const std::string& Line : g->Chip.Warnings()) g->Warnings += Line + "\n";
  return g->Warnings.c_str();
}

const char* qv_version(void) { return QUORVANE_VERSION; }

}  // extern "C"
