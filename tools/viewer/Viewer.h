// quorvane-view's window: a bus trace replayed through the controller emulation onto an
// enlarged glass, to watch and step through, with one status line below the glass.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/Unit2.h"
#include "platform/Forms.h"
#include "platform/GlassView.h"
#include "platform/InputPipe.h"
#include "tools/trace/Replayer.h"

class TViewerForm : public TForm, public TLcdGlass {
 public:
  TTimer* Timer1 = nullptr;  // playback at a rate: a batch of cycles per tick
  TTimer* Timer2 = nullptr;  // brings the status line up to date, at most once a tick
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void GlassKeyDown(TObject* Sender, std::uint16_t Key, TShiftState Shift);
  void GlassPointer(TObject* Sender, int X, int Y);

  TViewerForm();
  ~TViewerForm() override;
  static const TFormDesc<TViewerForm> Description;

  // The glass the controller paints: layer 2 at the bottom of the stack, layer 0 on top.
  TPixelSurface& Surface(TLayerSurface Which) override;
  TColor PanelColor() const override { return LcdBackground; }

  // Where the trace comes from, for the title: a file name, or "-" for standard input.
  void SetSource(const std::string& Name);
  // Cycles per second while playing; 0 plays every cycle as soon as it is there.
  void SetRate(long CyclesPerSecond);
  long Rate() const { return Rate_; }
  void SetZoom(int Zoom);
  int Zoom() const { return GlassView1->Zoom(); }

  // Trace text as it arrives, in pieces of any size; lines are taken as they complete.
  void Feed(const char* Bytes, std::size_t Count);
  void Feed(const std::string& Text) { Feed(Text.data(), Text.size()); }
  // The end of the input: a last line without its newline is taken. Error, if not empty,
  // says why reading stopped.
  void EndOfInput(const std::string& Error = "");
  // Reads the trace from Descriptor as it arrives, on the event loop.
  void Listen(int Descriptor);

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

  TGlassView& View() { return *GlassView1; }
  const TGlassView& View() const { return *GlassView1; }
  const TStatusLine& Status() const { return *StatusLine1; }

 protected:
  // The description sets a size of its own: lay out again for the zoom.
  void Loaded() override { Layout(); }

 private:
  void TakeLine(const TTraceLine& Line);
  void Apply(std::uint64_t Upto);
  void PlayAvailable();
  void UpdateTimer();
  void StatusChanged();
  void Layout();
  void Save();

  std::unique_ptr<TGlassView> GlassView1;
  std::unique_ptr<TStatusLine> StatusLine1;
  std::unique_ptr<TInputPipe> Input1;

  // The trace read so far: each cycle as its byte, with 0x100 set for a command.
  std::vector<std::uint16_t> Cycles;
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
