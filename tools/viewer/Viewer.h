// quorvane-view's window: a bus trace replayed through the controller emulation onto an
// enlarged glass, to watch, step through in both directions and debug: who drew a pixel, the
// decoded bus beside the glass, a timeline below it, and a status text below that.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bus/Replayer.h"
#include "bus/StreamInput.h"
#include "platform/FormGlass.h"
#include "platform/Forms.h"
#include "platform/InputPipe.h"
#include "platform/ListBox.h"
#include "platform/StatusLine.h"
#include "platform/Timeline.h"
#include "tools/viewer/History.h"
#include "tools/viewer/Meanings.h"

// The window: the glass drawn from the controller (a panel with the three layer images, sized
// as the controller's SYSTEM SET makes the glass), enlarged; a timeline below it, the bus pane
// beside it, the status below them.
class TViewerForm : public TForm, public TFormGlass {
 public:
  TPanel* GlassPanel = nullptr;
  TImage* Layer2Image = nullptr;  // bottom of the stack, as Image1 in the program
  TImage* Layer1Image = nullptr;
  TImage* Layer0Image = nullptr;    // top
  TTimer* PlaybackTimer = nullptr;  // playback at a rate: a batch of cycles per tick
  TTimer* StatusTimer = nullptr;    // brings the glass, status, timeline and pane up to date, once a tick
  TTimer* FlashTimer = nullptr;     // while blocks or the cursor flash: the glass at their phase
  void PlaybackTimerTimer(TObject* Sender);
  void StatusTimerTimer(TObject* Sender);
  void FlashTimerTimer(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t Key, TShiftState Shift);
  void GlassPanelPointer(TObject* Sender, int X, int Y);
  void GlassPanelClick(TObject* Sender, int X, int Y);

  TViewerForm();
  ~TViewerForm() override;
  static const TFormDesc<TViewerForm> Description;

  // Where the trace comes from, for the title: a file name, or "-" for standard input.
  void SetSource(const std::string& Name);
  // How a capture arriving through Listen or Feed is wired to the bus; before its first byte.
  void SetCaptureOptions(const TCaptureOptions& Options) { Stream.SetOptions(Options); }
  // Told once, with the words for standard error, when a capture's stream ends or stops, or
  // a stream is refused (a session file on a pipe, a trace for a capture's options).
  std::function<void(const std::string& Words)> OnCaptureEnd;
  // Cycles per second while playing; 0 plays every cycle as soon as it is there.
  void SetRate(long CyclesPerSecond);
  long Rate() const { return Rate_; }
  // The zoom asked for; the window shows the largest zoom up to it that fits on the screen.
  void SetZoom(int Zoom);
  int Zoom() const { return GlassPanel->Zoom(); }
  // The controller that replays the input: the whole controller (by default, ready or cold)
  // or the program's profile. Set before any input; the history kept so far starts afresh.
  void SetController(TMachineSetup Setup);
  const TMachineSetup& Controller() const { return History.Setup(); }
  // How the glass looks: layers (default), panel or keyed; L toggles layers and panel.
  void SetGlassLook(TGlassLook Look);
  TGlassLook GlassLook() const { return Look_; }
  // M: the glass shows the layers as memory holds them, whatever the display's state (off,
  // asleep, blocks off or flashing), as a driver drawing with the display off has them; the
  // status says so. Off again: the glass as the registers make it.
  void ShowMemory(bool All);
  bool MemoryShown() const { return MemoryShown_; }
  // The clock that blocks and the cursor flash by, in seconds. The steady clock unless replaced.
  std::function<double()> FlashClock;
  // The glass as it shows now, brought up to date: 1:1, 0xFFRRGGBB words, row by row.
  std::vector<std::uint32_t> Composed();
  // The most bytes the kept history of cycles and marks may take.
  void SetMemoryBudget(std::size_t Bytes) { History.SetBudget(Bytes); }
  const TTraceHistory& Kept() const { return History; }

  // Trace text, or a value change dump, as it arrives, in pieces of any size, told apart by its
  // first bytes; lines are taken as they complete, a dump's writes and reads as they end.
  void Feed(const char* Bytes, std::size_t Count);
  void Feed(const std::string& Text) { Feed(Text.data(), Text.size()); }
  // The end of the input: a last line without its newline is taken. Error, if not empty,
  // says why reading stopped.
  void EndOfInput(const std::string& Error = "");
  // Reads the trace or dump from Descriptor as it arrives, on the event loop.
  void Listen(int Descriptor);
  // What any source gives: a cycle (a read with the byte the board read), and a "#" mark
  // standing before the next cycle.
  void TakeCycle(TBusCycle Cycle, std::uint8_t Byte) { History.Add(Cycle, Byte); }
  void TakeMark(std::string_view Text) { History.AddMark(Text); }
  // A capture's cycle, with its time.
  void TakeCycle(const TCapturedCycle& Cycle) { History.Add(Cycle.Cycle, Cycle.Byte, Cycle.Seconds); }
  // A logic-analyser capture, read whole: its cycles become the history's, each with its time;
  // or read before the window into a history of its own (within the budget as it is read),
  // which becomes this window's.
  void LoadCapture(const std::vector<TCapturedCycle>& Cycles);
  void LoadCapture(TTraceHistory&& Read);

  // Playback: Space, Right, Shift+Right, Left, Shift+Left, Home and End.
  void PlayOrPause();
  void StepCycle();
  void StepToMark();
  void StepBack();
  void StepBackToMark();
  void StartAgain();
  void GoToEnd();
  // Moves playback to Position (clamped to what is kept) and pauses there.
  void GoTo(std::uint64_t Position);
  // Ctrl+G's answer: a cycle number, a trace line ("L5176": just after its cycle, as
  // quorvane-snap names a differing read by its line), or text that a "#" step holds (the next
  // one after the position, from the start again if none). False, with the reason in the
  // status, if none.
  bool GoToText(const std::string& Text);
  // R and Shift+R: just after the next read after the position whose byte differs from the
  // board's, or the last one before it. False, with the reason in the status, if none.
  bool GoToDifferingRead(bool Forward);
  // A click on pixel (X, Y): playback to just after the cycle that drew it, paused, the pixel
  // and its byte highlighted. False if no cycle kept drew it.
  bool GoToDrawer(int X, int Y);
  void ShowBus(bool Shown);
  bool BusShown() const { return BusPane->Visible(); }
  bool Playing() const { return Playing_; }
  std::uint64_t Replayed() const { return Machine->At(); }
  // The controller that playback drives, with its counts.
  const TBusMachine& Playback() const { return *Machine; }
  std::uint64_t Total() const { return History.End(); }
  bool InputEnded() const { return InputEnded_; }

  // The status as it reads now.
  std::string StatusText() const;
  // What the status tells of pixel (X, Y): per layer on or off, the block, address and bit
  // (for a text dot the character's address and the generator's row), and the cycles that
  // last wrote them with the "#" step that holds each.
  std::string PixelStory(int X, int Y) const;
  // Writes the glass, composed at 1:1 as quorvane-snap --replay writes it (flashing blocks and
  // cursor in their on phase), to Path as a PNG:
  // completely or not at all. False, with the reason in Error, when it cannot, when Path is
  // the trace's own file (the source, or standard input that is a file), or when Path names
  // something that is not a regular file (a named pipe would hold the window until a reader
  // came; a device or a folder is no picture).
  bool SaveGlass(const std::string& Path, std::string& Error);
  // Asks where Ctrl+S saves; empty cancels. A file dialog unless replaced.
  std::function<std::string(const std::string& Suggested)> AskSaveName;
  // Tells why Ctrl+S saved nothing. A message box unless replaced.
  std::function<void(const std::string& Words)> TellNotSaved;
  // Asks where Ctrl+G goes; empty cancels. A small dialog unless replaced.
  std::function<std::string()> AskGoTo;
  // Where the window's client area may lie, in screen coordinates: the largest it may take.
  // The screen's room unless replaced.
  std::function<TRect()> ScreenRoom;

  const TStatusLine& Status() const { return *StatusLine; }
  const TTimeline& Timeline() const { return *TimelineBar; }
  const TListBox& Bus() const { return *BusPane; }
  // Clicks the pane's line Index, as the mouse does.
  void ClickBusLine(int Index);
  // Brings the status, timeline and pane up to date now rather than at the next tick.
  void Refresh();

 protected:
  // The description sets a size of its own: lay out again for the zoom.
  void Loaded() override;

 private:
  // A line of the bus pane and the position a click on it goes to.
  struct TPaneLine {
    std::string Text;
    std::uint64_t Target;
  };

  void TakeLine(const TTraceLine& Line);
  // Once the stream stopped (a malformed line, a dump that cannot be read on, a refusal):
  // nothing after is read, and the status says why.
  void CheckStream();
  void Apply(std::uint64_t Upto);
  // Puts playback at Position from the nearest snapshot: display memory replayed there, then
  // the images painted from it.
  void Jump(std::uint64_t Position);
  void Moved(bool Jumped);
  // Paints the images from the controller, at the flash clock, when due.
  void PaintGlass();
  std::string CycleText(std::uint64_t Cycle) const;
  void Pause();
  void PlayAvailable();
  void UpdateTimer();
  void StatusChanged();
  void Layout();
  void Arrange();
  void Save();
  void AskAndGoTo();
  void ChangeRate(bool Faster);
  void UpdateTimeline();
  void UpdatePane();
  // The cycle a click on (X, Y) goes to: the top layer on there, else the latest write; 0 if
  // none was written.
  std::uint64_t DrawerOf(int X, int Y) const;
  std::string MarkOfCycle(std::uint64_t Cycle) const;
  bool GoToLine(std::uint64_t Line, std::string_view Asked);
  // The number of the differing read that GoToDifferingRead goes to; 0 if none.
  std::uint64_t DifferingRead(bool Forward) const;

  std::unique_ptr<TStatusLine> StatusLine;
  std::unique_ptr<TTimeline> TimelineBar;
  std::unique_ptr<TListBox> BusPane;
  std::unique_ptr<TInputPipe> Input;
  int StatusHeight = 0;
  int Column = 0;  // the glass's column as laid out, the timeline's width
  int ZoomAsked = 1;

  TTraceHistory History;
  TStreamInput Stream{
      {[this](const TTraceLine& Line) { TakeLine(Line); }, [this](const TCapturedCycle& Cycle) { TakeCycle(Cycle); }}};
  std::string Error;  // "LINE: reason" of the malformed line that stopped the reading
  bool InputEnded_ = false;

  // Playback: a controller of its own with who wrote each address; the glass painted from it.
  std::unique_ptr<TBusMachine> Machine = std::make_unique<TBusMachine>();
  TGlassLook Look_ = TGlassLook::Layers;
  bool MemoryShown_ = false;
  bool GlassDue = true;                // the position or the look changed since the glass was painted
  std::uint8_t PaintedAttributes = 0;  // the attributes as the glass was painted, at its flash time
  std::uint64_t NextMark = 0;          // the first mark after the position
  bool Playing_ = true;
  long Rate_ = 0;
  long RateSeed = 1;  // the last rate set: + and - step through its powers of ten
  double Due = 0;     // cycles owed to the rate since the last tick
  std::chrono::steady_clock::time_point LastTick;

  TCycleMeanings Meanings;
  std::vector<TPaneLine> PaneLines;
  std::string PaneSelected;                   // the pane's selected line, as the status shows it
  std::uint64_t TicksFor[3] = {~0ull, 0, 0};  // First, End and EndMark the ticks were made for

  std::string Source = "-";
  int PointerX = -1, PointerY = -1;
  std::string Notice;  // the outcome of the last save, go-to or click
};

extern TViewerForm* ViewerForm;
