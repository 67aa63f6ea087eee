// quorvane-view's window: a bus trace replayed through the controller emulation onto an
// enlarged glass, to watch and step through, with one status line below the glass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/FormGlass.h"
#include "display/Unit2.h"
#include "platform/Forms.h"
#include "platform/InputPipe.h"
#include "platform/StatusLine.h"
#include "tools/trace/Replayer.h"

// The window: the glass as the program's window shows it (a panel with the three layer
// images), enlarged, and a status line below it.
class TViewerForm : public TForm, public TFormGlass {
 public:
  TPanel* GlassPanel = nullptr;
  TImage* Layer2Image = nullptr;  // bottom of the stack, as Image1 in the program
  TImage* Layer1Image = nullptr;
  TImage* Layer0Image = nullptr;  // top
  TTimer* PlaybackTimer = nullptr;  // playback at a rate: a batch of cycles per tick
  TTimer* StatusTimer = nullptr;    // brings the status line up to date, at most once a tick
  void PlaybackTimerTimer(TObject* Sender);
  void StatusTimerTimer(TObject* Sender);
  void FormKeyDown(TObject* Sender, std::uint16_t Key, TShiftState Shift);
  void GlassPanelPointer(TObject* Sender, int X, int Y);

  TViewerForm();
  ~TViewerForm() override;
  static const TFormDesc<TViewerForm> Description;


  // Where the trace comes from, for the title: a file name, or "-" for standard input.
  void SetSource(const std::string& Name);
  // Cycles per second while playing; 0 plays every cycle as soon as it is there.
  void SetRate(long CyclesPerSecond);
  long Rate() const { return Rate_; }
  void SetZoom(int Zoom);
  int Zoom() const { return GlassPanel->Zoom(); }

  // Trace text as it arrives, in pieces of any size; lines are taken as they complete.
  void Feed(const char* Bytes, std::size_t Count);
  void Feed(const std::string& Text) { Feed(Text.data(), Text.size()); }
  // The end of the input: a last line without its newline is taken. Error, if not empty,
  // says why reading stopped.
  void EndOfInput(const std::string& Error = "");
  // Reads the trace from Descriptor as it arrives, on the event loop.
  void Listen(int Descriptor);
  // A logic-analyser capture, read whole: its writes become the cycles, each with its time.
  void LoadCapture(const std::vector<TCapturedWrite>& Writes);

  // Playback: Space, Right, Shift+Right, Home and End.
  void PlayOrPause();
  void StepCycle();
  void StepToMark();
  void StartAgain();
  void GoToEnd();
  bool Playing() const { return Playing_; }
  std::uint64_t Replayed() const { return Replayed_; }
  std::uint64_t Total() const { return Cycles.size(); }
  bool InputEnded() const { return InputEnded_; }

  // The status line as it reads now.
  std::string StatusText() const;
  // Writes the glass, composed at 1:1 as quorvane-snap --replay writes it, to Path as a PNG:
  // completely or not at all. False, with the reason in Error, when it cannot.
  bool SaveGlass(const std::string& Path, std::string& Error) const;
  // Asks where Ctrl+S saves; empty cancels. A file dialog unless replaced.
  std::function<std::string(const std::string& Suggested)> AskSaveName;

  const TStatusLine& Status() const { return *StatusLine; }

 protected:
  // The description sets a size of its own: lay out again for the zoom.
  void Loaded() override;

 private:
  void TakeLine(const TTraceLine& Line);
  void Apply(std::uint64_t Upto);
  void PlayAvailable();
  void UpdateTimer();
  void StatusChanged();
  void Layout();
  void Save();

  std::unique_ptr<TStatusLine> StatusLine;
  std::unique_ptr<TInputPipe> Input;

  // The trace read so far: each cycle as its byte, with 0x100 set for a command.
  std::vector<std::uint16_t> Cycles;
  // For a capture: the time of each cycle, in seconds from the capture's start.
  std::vector<double> Times;
  // The comment lines: how many cycles stand before each, and its text.
  struct TMark {
    std::uint64_t At;
    std::string Text;
  };
  std::vector<TMark> Marks;
  TTraceSplitter Splitter;
  std::string Error;         // "LINE: reason" of the malformed line that stopped the reading
  bool InputEnded_ = false;

  TTraceReplayer Replayer;
  std::uint64_t Replayed_ = 0;
  bool Playing_ = true;
  long Rate_ = 0;
  double Due = 0;  // cycles owed to the rate since the last tick
  std::chrono::steady_clock::time_point LastTick;

  std::string Source = "-";
  int PointerX = -1, PointerY = -1;
  std::string Notice;  // the outcome of the last save
};

extern TViewerForm* ViewerForm;
