// quorvane-view's window: the trace as it arrives, kept within a memory budget; its replay
// onto the glass, forwards and back; who drew a pixel; the bus pane, the timeline, the keys
// and the status.
#include "tools/viewer/Viewer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/controller/CommandNames.h"
#include "core/text/Text.h"
#include "io/OutputFile.h"
#include "io/Png.h"
#include "platform/Dialogs.h"
#include "platform/Screen.h"

TViewerForm* ViewerForm = nullptr;

namespace {

// Comes before the name of the trace in the title.
constexpr const char* TitleStart = "Quorvane viewer";
// Playback at a rate runs in batches, one per tick: the same spacing as the repaints.
constexpr unsigned PlaybackTickMs = 16;
// The fastest rate, in cycles a second; + above it plays all at once.
constexpr long FastestRate = 100000000;
// Characters of a mark's text that the status shows beside a pixel's cycle.
constexpr std::size_t StoryMarkLength = 40;
// Stepping through marks one at a time costs a look-up each; past this many, a search.
constexpr int MarkWalkLimit = 64;
// While blocks or the cursor flash, the glass is looked at this often: a 16 Hz flash changes
// every 31 ms.
constexpr unsigned FlashTickMs = 10;

// The status as it reads in a wide case, without the pointer: the window makes room for it.
constexpr const char* StatusSample =
    "28800 of 28800 cycles, waiting for input | 320 x 240, 2 layers: text + graphics, priority OR, display off"
    " | last C 46 CSRW | cursor address FFFF (layer 0 text, column 39, row 29) | reads 12345, 12 differing"
    " | ignored 0 | zoom 16, all at once";
// What the status adds in a wide case once the pointer is on the glass and a step has been
// passed: the window has room for it from the start, rather than growing under the pointer.
constexpr const char* StatusMarkSample = " | # step 12: the trigger symbol and the grid";
constexpr const char* StatusPixelSample =
    "\n(319, 239) layer 0 on, address 9599 bit 0, cycle 1234567890 in # step 12: the trigger symbol"
    " | layer 1 off, address 19199 bit 0, cycle 1234567890 in # step 12: the trigger symbol"
    " | layer 2 off, address 28799 bit 0, cycle 1234567890 in # step 12: the trigger symbol";
// A line of the bus pane in a wide case: the pane is as wide as it where the screen has room.
// A longer line (a read's verdict, a cursor set to a text cell) shows whole as the window
// widens, which the pane follows, and in the status while it is the line selected.
constexpr const char* PaneSample = "1234567890  D 46  MWRITE -> address 28799 (layer 2, x 312-319, y 239)";
// The least of the pane when the screen has no room for its whole width beside the glass at
// zoom 1: the number, the cycle and the start of its meaning.
constexpr const char* PaneLeastSample = "1234567890  D 46  MWRITE -> address";
// The selected line of the pane in the status, in a wide case.
constexpr const char* StatusPaneSample =
    "\n1234567890  R 5A  MREAD 00 <- address 28799 (layer 2, x 312-319, y 239); the board read 5A, differs";
// The glass's column is never narrower than the program's glass at zoom 1, within its bevel:
// the status is laid out for that width, and a narrow glass (a SYSTEM SET makes it as little
// as one dot wide) stands centred in it rather than making the window a sliver of status.
constexpr int MinColumnWidth = LcdWidth + 2;

// A cycle as its trace line says it: "C 46", "D 00", "R 5A", "S 00".
std::string CycleLineText(TStoredCycle Cycle) { return TraceCycleText(Cycle.Kind, Cycle.Byte); }

std::string PaneCycleLine(const TDecodedCycle& Row) {
  char Number[24];
  std::snprintf(Number, sizeof Number, "%10llu  ", static_cast<unsigned long long>(Row.Number));
  return Number + CycleLineText(Row.Cycle) + "  " + Row.Meaning;
}

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool AllDigits(std::string_view Text) {
  return !Text.empty() && std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; });
}

}  // namespace

const TFormDesc<TViewerForm> TViewerForm::Description = {
    .Name = "ViewerForm",
    .Caption = TitleStart,
    .ClientWidth = 322,  // until the layout fits the window to its content
    .ClientHeight = 262,
    .BorderStyle = bsSizeable,
    .Position = poScreenCenter,
    .HorzScrollBarVisible = false,
    .VertScrollBarVisible = false,
    .Color = clBtnFace,
    .Components =
        {
            TPanelDesc<TViewerForm>{.Field = &TViewerForm::GlassPanel,
                                    .Name = "GlassPanel",
                                    .Left = 0,
                                    .Top = 0,
                                    .Width = 322,
                                    .Height = 242,
                                    .BevelOuter = bvLowered,
                                    .Color = LcdBackground},
            TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer2Image,
                                    .Name = "Layer2Image",
                                    .Parent = &TViewerForm::GlassPanel,
                                    .Left = 1,
                                    .Top = 1,
                                    .Width = LcdWidth,
                                    .Height = LcdHeight,
                                    .Transparent = true,
                                    .Enabled = false},
            TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer1Image,
                                    .Name = "Layer1Image",
                                    .Parent = &TViewerForm::GlassPanel,
                                    .Left = 1,
                                    .Top = 1,
                                    .Width = LcdWidth,
                                    .Height = LcdHeight,
                                    .Transparent = true,
                                    .Enabled = false},
            TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer0Image,
                                    .Name = "Layer0Image",
                                    .Parent = &TViewerForm::GlassPanel,
                                    .Left = 1,
                                    .Top = 1,
                                    .Width = LcdWidth,
                                    .Height = LcdHeight,
                                    .Transparent = true,
                                    .Enabled = false},
            TTimerDesc<TViewerForm>{.Field = &TViewerForm::PlaybackTimer,
                                    .Name = "PlaybackTimer",
                                    .Interval = PlaybackTickMs,
                                    .Enabled = false,
                                    .OnTimer = &TViewerForm::PlaybackTimerTimer},
            TTimerDesc<TViewerForm>{.Field = &TViewerForm::StatusTimer,
                                    .Name = "StatusTimer",
                                    .Interval = PlaybackTickMs,
                                    .Enabled = false,
                                    .OnTimer = &TViewerForm::StatusTimerTimer},
            TTimerDesc<TViewerForm>{.Field = &TViewerForm::FlashTimer,
                                    .Name = "FlashTimer",
                                    .Interval = FlashTickMs,
                                    .Enabled = false,
                                    .OnTimer = &TViewerForm::FlashTimerTimer},
        },
};

TViewerForm::TViewerForm() : TForm("ViewerForm") {
  StatusLine = std::make_unique<TStatusLine>(*this, "StatusLine");
  TimelineBar = std::make_unique<TTimeline>(*this, "Timeline");
  TimelineBar->OnScrub = [this](std::uint64_t Position) { GoTo(Position); };
  BusPane = std::make_unique<TListBox>(*this, "BusPane");
  BusPane->SetVisible(false);
  BusPane->OnClick = [this](int Index) { ClickBusLine(Index); };
  AskSaveName = [this](const std::string& Suggested) {
    return PromptSaveFileName(*this, "Save the glass as PNG", Suggested, "PNG pictures (*.png)");
  };
  TellNotSaved = [this](const std::string& Words) { ShowWarning(*this, "Not saved", Words); };
  AskGoTo = [this] {
    return PromptText(*this, "Go to", "Cycle number, trace line (L and its number), or text of a # step:", "");
  };
  ScreenRoom = [this] { return AvailableClientArea(*this); };
  OnResize = [this] { Arrange(); };
  OnKeyDown = [this](TObject* Sender, std::uint16_t Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  FlashClock = SteadySeconds;
}

TViewerForm::~TViewerForm() = default;

void TViewerForm::Loaded() {
  SetGlass(*GlassPanel, *Layer2Image, *Layer1Image, *Layer0Image);
  PaintGlass();
  GlassPanel->SetOnPointer([this](TObject* Sender, int X, int Y) { GlassPanelPointer(Sender, X, Y); });
  GlassPanel->SetOnClick([this](TObject* Sender, int X, int Y) { GlassPanelClick(Sender, X, Y); });
  Layout();
}

void TViewerForm::SetSource(const std::string& Name) {
  Source = Name;
  Stream.SetName(Name == "-" ? "standard input" : Name);
  const std::string Shown =
      Name == "-" ? "standard input" : QFileInfo(QString::fromLocal8Bit(Name.c_str())).fileName().toStdString();
  SetCaption(std::string(TitleStart) + " - " + Shown);
}

void TViewerForm::SetRate(long CyclesPerSecond) {
  Rate_ = std::max(0L, CyclesPerSecond);
  if (Rate_ > 0) RateSeed = Rate_;
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::SetController(TMachineSetup Setup) {
  History = TTraceHistory(History.Budget(), Setup);
  Machine = std::make_unique<TBusMachine>(Setup);
  NextMark = 0;
  TicksFor[0] = ~0ull;
  GlassDue = true;
  if (GlassPanel) PaintGlass();
  StatusChanged();
}

void TViewerForm::SetGlassLook(TGlassLook Look) {
  Look_ = Look;
  GlassDue = true;
  if (GlassPanel) PaintGlass();
  StatusChanged();
}

std::vector<std::uint32_t> TViewerForm::Composed() {
  PaintGlass();
  return GlassPanel->Composed();
}

// The images from the controller: its glass at its size, by the look and at the flash clock.
void TViewerForm::PaintGlass() {
  TLcdController& Chip = Machine->Chip();
  Chip.SetFlashTime(FlashClock ? std::optional<double>(FlashClock()) : std::nullopt);
  Chip.ShowMemory(MemoryShown_);
  if (!GlassDue && Chip.ShownAttributes() == PaintedAttributes) return;
  GlassDue = false;
  const int Width = Chip.Width(), Height = Chip.Height();
  const bool Resized = Width != Layer0Image->Width() || Height != Layer0Image->Height();
  for (TImage* Layer : {Layer0Image, Layer1Image, Layer2Image}) {
    Layer->ClearPicture();
    Layer->SetBounds(1, 1, Width, Height);
  }
  SetLook(Look_);
  Chip.PaintGlass(Look_, static_cast<TFormGlass&>(*this));
  PaintedAttributes = Chip.ShownAttributes();
  if (FlashTimer) FlashTimer->SetEnabled(Chip.Flashing());
  if (Resized) Layout();
}

void TViewerForm::FlashTimerTimer(TObject* /*Sender*/) { PaintGlass(); }

void TViewerForm::ShowMemory(bool All) {
  MemoryShown_ = All;
  GlassDue = true;
  if (GlassPanel) PaintGlass();
  StatusChanged();
}

void TViewerForm::SetZoom(int Zoom) {
  ZoomAsked = std::clamp(Zoom, TPanel::MinZoom, TPanel::MaxZoom);
  Layout();
  StatusChanged();
}

// The glass at the top of its column, centred, the timeline below it, the bus pane (when
// shown) beside them, the status below everything; the window just large enough, at the
// largest zoom up to the one asked for at which it fits on the screen, and moved back within
// the screen's room when it grew past its edge. Where even zoom 1 leaves no room for the
// pane's whole width, the pane takes what is left, down to its least.
void TViewerForm::Layout() {
  if (!GlassPanel) return;  // before the description is loaded
  const TRect Room = ScreenRoom ? ScreenRoom() : TRect{0, 0, 1 << 15, 1 << 15};
  const int RoomWidth = Room.Right - Room.Left, RoomHeight = Room.Bottom - Room.Top;
  const bool Pane = BusShown();
  const int TimelineHeight = TTimeline::PreferredHeight;
  const std::string Sample =
      std::string(StatusSample) + StatusMarkSample + (Pane ? StatusPaneSample : "") + StatusPixelSample;
  int PanelHeight = 0, Width = 0;
  const auto StatusFor = [&](int W) {
    return std::max(StatusLine->HeightFor(Sample, W), StatusLine->HeightFor(StatusText(), W));
  };
  for (int Zoom = ZoomAsked;; --Zoom) {
    GlassPanel->SetZoom(Zoom);
    PanelHeight = GlassPanel->FitHeight();
    Column = std::max(GlassPanel->FitWidth(), MinColumnWidth);
    Width = Column + (Pane ? BusPane->TextWidth(PaneSample) : 0);
    StatusHeight = StatusFor(Width);
    const bool Fits = Width <= RoomWidth && PanelHeight + TimelineHeight + StatusHeight <= RoomHeight;
    if (Fits || Zoom == TPanel::MinZoom) break;
  }
  if (Pane && Width > RoomWidth) {
    Width = Column + std::max(BusPane->TextWidth(PaneLeastSample), RoomWidth - Column);
    StatusHeight = StatusFor(Width);
  }
  const int Height = PanelHeight + TimelineHeight + StatusHeight;
  SetMinClientSize(Width, Height);
  SetClientSize(Width, Height);
  Arrange();
  // Grown past the screen's edge (a larger glass, the pane opened): back within its room.
  if (Visible()) {
    const int Left = std::clamp(ClientLeft(), Room.Left, std::max(Room.Left, Room.Right - Width));
    const int Top = std::clamp(ClientTop(), Room.Top, std::max(Room.Top, Room.Bottom - Height));
    if (Left != ClientLeft() || Top != ClientTop()) MoveClientTo(Left, Top);
  }
}

// The parts within the client area as it is now: what the window has beyond its laid-out
// width goes to the bus pane when it is shown, so that widening the window shows its long
// lines whole, and otherwise to the glass's column, the glass centred in it.
void TViewerForm::Arrange() {
  if (!GlassPanel || Column == 0) return;
  const int Width = ClientWidth(), TimelineHeight = TTimeline::PreferredHeight;
  const int PaneWidth = BusShown() ? std::max(0, Width - Column) : 0, ColumnWidth = Width - PaneWidth;
  const int PanelWidth = GlassPanel->FitWidth(), PanelHeight = GlassPanel->FitHeight();
  GlassPanel->SetBounds((ColumnWidth - PanelWidth) / 2, 0, PanelWidth, PanelHeight);
  TimelineBar->SetBounds(0, PanelHeight, ColumnWidth, TimelineHeight);
  BusPane->SetBounds(ColumnWidth, 0, PaneWidth, PanelHeight + TimelineHeight);
  const int Top = PanelHeight + TimelineHeight;
  StatusLine->SetBounds(0, Top, Width, std::max(StatusHeight, ClientHeight() - Top));
  TicksFor[0] = ~0ull;  // the timeline's ticks again, for its width
}

void TViewerForm::ShowBus(bool Shown) {
  const int Before = Zoom();
  BusPane->SetVisible(Shown);
  PaneSelected.clear();
  Layout();
  if (Zoom() < Before)
    Notice = "zoom " + std::to_string(Zoom()) + " with the bus pane beside the glass, to fit the screen (" +
             std::to_string(Before) + " without it)";
  StatusChanged();
}

// ---------------------------------------------------------------------------------------
// Input

void TViewerForm::Listen(int Descriptor) {
  Input = std::make_unique<TInputPipe>("Input", Descriptor);
  Input->OnData = [this](const char* Bytes, std::size_t Count) { Feed(Bytes, Count); };
  Input->OnEnd = [this](const std::string& Why) { EndOfInput(Why); };
}

void TViewerForm::Feed(const char* Bytes, std::size_t Count) {
  if (!InputEnded_) Stream.Feed(Bytes, Count);
  CheckStream();
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::EndOfInput(const std::string& Why) {
  if (!InputEnded_) {
    Stream.End();
    CheckStream();
    if (!InputEnded_ && Stream.IsCapture() && OnCaptureEnd) OnCaptureEnd(Stream.Name() + ": " + Stream.Word());
  }
  InputEnded_ = true;
  if (!Why.empty()) Notice = "reading stopped: " + Why;
  if (Input) Input->Close();
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::CheckStream() {
  if (!Stream.Stopped() || InputEnded_) return;
  Error = Stream.Error();
  InputEnded_ = true;
  if (Input) Input->Close();
  if ((Stream.IsCapture() || Stream.WiringError()) && OnCaptureEnd)
    OnCaptureEnd(Stream.Message() + (Stream.Word().empty() ? "" : "; " + Stream.Word()));
}

void TViewerForm::LoadCapture(const std::vector<TCapturedCycle>& Cycles) {
  for (const TCapturedCycle& Cycle : Cycles) TakeCycle(Cycle);
  EndOfInput();
}

void TViewerForm::LoadCapture(TTraceHistory&& Read) {
  const std::size_t Budget = History.Budget();
  History = std::move(Read);
  History.SetBudget(Budget);
  if (!(Machine->Setup() == History.Setup())) Machine = std::make_unique<TBusMachine>(History.Setup());
  GlassDue = true;
  NextMark = 0;
  TicksFor[0] = ~0ull;
  EndOfInput();
}

// One whole line of the trace, read as quorvane-snap --replay reads it.
void TViewerForm::TakeLine(const TTraceLine& Line) {
  switch (Line.Kind) {
    case TTraceLineKind::Cycle:
      if (Line.Number != 0) History.NoteLine(Line.Number);
      TakeCycle(Line.Cycle, Line.Byte);
      break;
    case TTraceLineKind::Comment:
      TakeMark(Line.Comment);
      break;
    case TTraceLineKind::Blank:
      break;
    case TTraceLineKind::Malformed:
      break;  // playback stops here: the stream says why (CheckStream)
  }
}

// ---------------------------------------------------------------------------------------
// Playback

void TViewerForm::Apply(std::uint64_t Upto) {
  Upto = std::min(Upto, History.End());
  // A position whose cycles are no longer kept goes on from the oldest kept.
  const bool Jumped = Replayed() < History.First();
  if (Jumped) Jump(History.First());
  if (Upto > Replayed()) {
    TBusMachine& M = *Machine;
    History.ForEachCycle(Replayed(), Upto, [&M](TBusCycle Kind, std::uint8_t Byte) { M.Feed(Kind, Byte); });
  }
  Moved(Jumped);
}

void TViewerForm::Jump(std::uint64_t Position) {
  const TSnapshot& Nearest = History.SnapshotFor(Position);
  TBusMachine& M = *Machine;
  M.Load(Nearest);
  History.ForEachCycle(Nearest.At, Position, [&M](TBusCycle Kind, std::uint8_t Byte) { M.Feed(Kind, Byte); });
}

// After any move: the mark that follows the position, the highlight gone, the status due.
void TViewerForm::Moved(bool Jumped) {
  const std::uint64_t Position = Replayed();
  GlassDue = true;
  NextMark = std::max(NextMark, History.FirstMark());
  for (int Walked = 0; !Jumped && NextMark < History.EndMark() && History.Mark(NextMark).At <= Position; ++NextMark)
    Jumped = ++Walked > MarkWalkLimit;
  if (Jumped || (NextMark > History.FirstMark() && History.Mark(NextMark - 1).At > Position))
    NextMark = History.MarkAfter(Position);
  // The outline of the pixel that a click went to goes, and with it what the status said of it.
  if (!GlassPanel->Highlight().empty()) {
    GlassPanel->SetHighlight({});
    Notice.clear();
  }
  StatusChanged();
}

void TViewerForm::GoTo(std::uint64_t Position) {
  Pause();
  Position = std::clamp(Position, History.First(), History.End());
  // Forwards within the chunk: on from here; otherwise from the nearest snapshot.
  if (Position >= Replayed() && Replayed() >= History.First() && History.SnapshotFor(Position).At <= Replayed()) {
    Apply(Position);
  } else {
    Jump(Position);
    Moved(true);
  }
}

// While playing: every cycle there is at once, or the timer at the rate. A position whose
// cycles the budget took meanwhile (paused, or behind the rate) moves to the oldest kept.
void TViewerForm::PlayAvailable() {
  if (Replayed() < History.First()) {
    Jump(History.First());
    Moved(true);
  }
  if (Playing_ && Rate_ == 0) Apply(History.End());
  UpdateTimer();
}

void TViewerForm::UpdateTimer() {
  if (!PlaybackTimer) return;
  const bool Run = Playing_ && Rate_ > 0 && Replayed() < History.End();
  if (Run == PlaybackTimer->Enabled()) return;
  if (Run) {
    LastTick = std::chrono::steady_clock::now();
    Due = 0;
  }
  PlaybackTimer->SetEnabled(Run);
}

// A tick of playback at the rate: the cycles that the time since the last tick is worth.
void TViewerForm::PlaybackTimerTimer(TObject* /*Sender*/) {
  const auto Now = std::chrono::steady_clock::now();
  Due += double(Rate_) * std::chrono::duration<double>(Now - LastTick).count();
  LastTick = Now;
  const std::uint64_t Left = History.End() - std::min(Replayed(), History.End());
  const std::uint64_t Batch = std::min<std::uint64_t>(Left, std::uint64_t(Due));
  Due -= double(Batch);
  Apply(Replayed() + Batch);
  UpdateTimer();
}

void TViewerForm::Pause() {
  Playing_ = false;
  UpdateTimer();
  StatusChanged();
}

void TViewerForm::PlayOrPause() {
  Playing_ = !Playing_;
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::StepCycle() {
  Pause();
  Apply(Replayed() + 1);
}

void TViewerForm::StepToMark() {
  Pause();
  // The next mark may have gone for the budget since the last move: then the oldest kept.
  NextMark = std::max(NextMark, History.FirstMark());
  Apply(NextMark < History.EndMark() ? History.Mark(NextMark).At : History.End());
}

void TViewerForm::StepBack() { GoTo(Replayed() > History.First() ? Replayed() - 1 : History.First()); }

// Back to the last mark before the position: the start of the step it stands in, or of the
// step before when it stands at a step's start.
void TViewerForm::StepBackToMark() {
  const std::uint64_t Before = History.MarkFrom(Replayed());
  GoTo(Before > History.FirstMark() ? History.Mark(Before - 1).At : History.First());
}

// The oldest position kept: a fresh glass and the controller at power-on, unless older
// cycles had to go for the memory budget.
void TViewerForm::StartAgain() { GoTo(History.First()); }

void TViewerForm::GoToEnd() {
  Apply(History.End());
  UpdateTimer();
}

bool TViewerForm::GoToText(const std::string& Asked) {
  std::string_view Text = TrimWhiteSpace(Asked);
  if (Text.size() > 1 && (Text[0] == 'L' || Text[0] == 'l') && AllDigits(Text.substr(1)))
    return GoToLine(Text.size() > 20 ? ~0ull : std::stoull(std::string(Text.substr(1))), Text);
  if (AllDigits(Text)) {
    const std::uint64_t Position = Text.size() > 19 ? ~0ull : std::stoull(std::string(Text));
    GoTo(Position);
    if (Position < History.First())
      Notice = "cycle " + std::string(Text) + " is no longer kept";
    else if (Position > History.End())
      Notice = "only " + std::to_string(History.End()) + " cycles read";
    return Replayed() == Position;
  }
  if (Text.starts_with('#')) Text = TrimWhiteSpace(Text.substr(1));
  // The next step after the position that holds the text, from the oldest kept again if none.
  const std::uint64_t First = History.FirstMark(), End = History.EndMark(), Count = End - First;
  const std::uint64_t Start = std::clamp(NextMark, First, End);
  for (std::uint64_t I = 0; I < Count; ++I) {
    const std::uint64_t Number = First + (Start - First + I) % Count;
    const TMarkView Mark = History.Mark(Number);
    if (Mark.Text.find(Text) == std::string_view::npos) continue;
    GoTo(Mark.At);
    Notice = "# " + std::string(Mark.Text);
    return true;
  }
  Notice = "no # step holds '" + std::string(Text) + "'";
  StatusChanged();
  return false;
}

bool TViewerForm::GoToLine(std::uint64_t Line, std::string_view Asked) {
  const TTraceHistory::TLinePlace Place = History.LineAt(Line);
  const std::string Named = "line " + std::string(Asked.substr(1));
  switch (Place.Found) {
    case TTraceHistory::TLinePlace::Kept:
      GoTo(Place.Position);
      Notice = Place.Cycle ? Named + " is cycle " + std::to_string(Place.Position)
                           : Named + " holds no cycle: before cycle " + std::to_string(Place.Position + 1);
      return true;
    case TTraceHistory::TLinePlace::NoLines:
      Notice = "no trace lines: a capture's cycles have none";
      break;
    case TTraceHistory::TLinePlace::Gone:
      Notice = Named + " is no longer kept";
      break;
    case TTraceHistory::TLinePlace::Past:
      Notice = Named + " is past the last cycle read, on line " + std::to_string(Place.LastLine);
      break;
  }
  StatusChanged();
  return false;
}

std::uint64_t TViewerForm::DifferingRead(bool Forward) const {
  TBusMachine Scan(History.Setup());
  std::uint64_t Found = 0, Number = 0;
  const auto Feed = [&](TBusCycle Kind, std::uint8_t Byte) {
    const std::uint64_t Before = Scan.Replayer.ReadsDiffering();
    Scan.Feed(Kind, Byte);
    ++Number;
    if (Scan.Replayer.ReadsDiffering() != Before && (!Forward || Found == 0)) Found = Number;
  };
  const std::uint64_t Position = std::clamp(Replayed(), History.First(), History.End());
  if (Forward) {
    // From the position on, a chunk's worth at a time, until one is found.
    const TSnapshot& Start = History.SnapshotFor(Position);
    Scan.Load(Start);
    History.ForEachCycle(Start.At, Position, [&](TBusCycle Kind, std::uint8_t Byte) { Scan.Feed(Kind, Byte); });
    Number = Position;
    for (std::uint64_t From = Position; From < History.End() && Found == 0; From += TTraceHistory::ChunkCycles)
      History.ForEachCycle(From, std::min(History.End(), From + TTraceHistory::ChunkCycles), Feed);
    return Found;
  }
  // Back a snapshot at a time: the last one before the position's cycle, in the chunk before it.
  for (std::uint64_t Limit = Position > History.First() ? Position - 1 : History.First(); Limit > History.First();) {
    const TSnapshot& Start = History.SnapshotFor(Limit - 1);
    Scan.Load(Start);
    Number = Start.At;
    History.ForEachCycle(Start.At, Limit, Feed);
    if (Found != 0) return Found;
    Limit = Start.At;
  }
  return 0;
}

bool TViewerForm::GoToDifferingRead(bool Forward) {
  const std::uint64_t Read = DifferingRead(Forward);
  if (Read == 0) {
    Notice =
        std::string("no differing read ") + (Forward ? "after" : "before") + " cycle " + std::to_string(Replayed());
    StatusChanged();
    return false;
  }
  GoTo(Read);
  const std::uint64_t Line = History.LineOf(Read - 1);
  Notice = "cycle " + std::to_string(Read) + (Line ? " (line " + std::to_string(Line) + ")" : "") +
           ": a read that differs from the board's";
  return true;
}

void TViewerForm::AskAndGoTo() {
  if (!AskGoTo) return;
  const std::string Asked = AskGoTo();
  if (!TrimWhiteSpace(Asked).empty()) GoToText(Asked);
}

// + and - step through one sequence, the last rate set times the powers of ten: ten times
// faster or slower, so that each undoes the other; past the fastest rate all at once, and -
// from there the fastest rate of the sequence.
void TViewerForm::ChangeRate(bool Faster) {
  if (Faster) {
    SetRate(Rate_ == 0 || Rate_ > FastestRate / 10 ? 0 : Rate_ * 10);
  } else if (Rate_ == 0) {
    long Rate = RateSeed;
    while (Rate <= FastestRate / 10) Rate *= 10;
    SetRate(Rate);
  } else if (Rate_ % 10 == 0) {
    SetRate(Rate_ / 10);
  }
}

// ---------------------------------------------------------------------------------------
// Who drew a pixel

std::uint64_t TViewerForm::DrawerOf(int X, int Y) const {
  const TBusMachine& M = *Machine;
  // The latest of the cycles that made the dot: each layer's byte, or character and its row;
  // under the fixed map (no blocks), whose layers show each in its own colour, the topmost
  // layer that is on.
  std::uint64_t Latest = 0;
  TDotSource Sources[3];
  const int Count = M.Chip().DotSources(X, Y, Sources);
  for (int I = 0; I < Count; ++I) {
    const std::uint64_t By = M.WrittenBy(Sources[I].Address);
    if (Sources[I].Block == 0 && Sources[I].On && By != 0) return By;
    Latest = std::max(Latest, By);
    if (Sources[I].Generator == TDotSource::CgRam) Latest = std::max(Latest, M.WrittenBy(Sources[I].RowAddress));
  }
  return Latest;
}

bool TViewerForm::GoToDrawer(int X, int Y) {
  PaintGlass();  // the glass at its size now
  if (X < 0 || Y < 0 || X >= GlassPanel->GlassWidth() || Y >= GlassPanel->GlassHeight()) return false;
  const std::uint64_t Cycle = DrawerOf(X, Y);
  // The cell (or byte) of the dot, before the move changes the set-up.
  const TWholeRegisters& R = Machine->Chip().Registers();
  int Left = X - (X + R.HDot) % (R.FX + 1), Top = Y, CellWidth = std::min(R.FX + 1, 8), CellHeight = 1;
  TDotSource Sources[3];
  const int Count = Machine->Chip().DotSources(X, Y, Sources);
  if (Count > 0 && Sources[0].Text) {
    CellWidth = R.FX + 1;
    CellHeight = R.FY + 1;
    Top = Y - Sources[0].Row;
  }
  const std::string Pixel = "(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
  if (Cycle == 0) {
    Notice = "pixel " + Pixel + " was never written";
  } else if (Cycle < History.First()) {
    Notice = "cycle " + std::to_string(Cycle) + ", which drew " + Pixel + ", is no longer kept";
  } else {
    GoTo(Cycle);
    GlassPanel->SetHighlight({{Left, Top, Left + CellWidth, Top + CellHeight}, {X, Y, X + 1, Y + 1}});
    Notice = "cycle " + std::to_string(Cycle) + " drew " + Pixel;
  }
  StatusChanged();
  return Cycle != 0 && Cycle >= History.First();
}

std::string TViewerForm::MarkOfCycle(std::uint64_t Cycle) const {
  if (Cycle <= History.First()) return ", before the history kept";
  const std::uint64_t After = History.MarkAfter(Cycle - 1);
  if (After == History.FirstMark()) return "";
  const std::string_view Text = History.Mark(After - 1).Text;
  return Text.empty() ? "" : " in # " + std::string(Text.substr(0, StoryMarkLength));
}

// "cycle 12 in # step 2", or "never written".
std::string TViewerForm::CycleText(std::uint64_t Cycle) const {
  return Cycle ? "cycle " + std::to_string(Cycle) + MarkOfCycle(Cycle) : "never written";
}

std::string TViewerForm::PixelStory(int X, int Y) const {
  const TBusMachine& M = *Machine;
  const std::string Dot = "(" + std::to_string(X) + ", " + std::to_string(Y) + ")";
  std::string S = Dot;
  TDotSource Sources[3], Held[3];
  const int Count = M.Chip().DotSources(X, Y, Sources);
  if (Count == 0) return S + " outside the glass";
  // While the display is off (or asleep) a dot that memory holds is told as such.
  const TWholeRegisters& R = M.Chip().Registers();
  const bool DisplayOff = !R.DisplayOn || R.Asleep;
  if (DisplayOff) {
    Machine->Chip().ShowMemory(true);
    M.Chip().DotSources(X, Y, Held);
    Machine->Chip().ShowMemory(MemoryShown_);
  }
  bool Written = false;
  for (int I = 0; I < Count; ++I) {
    const TDotSource& D = Sources[I];
    const char* State = DisplayOff && Held[I].On ? " display off" : D.On ? " on" : " off";
    S += std::string(I == 0 ? " " : TStatusLine::Separator) + "layer " + std::to_string(D.Layer) +
         (D.Block != 0 ? " block " + std::to_string(D.Block) : "") + (D.Text ? " text" : "") + State + ", ";
    Written = Written || M.WrittenBy(D.Address) != 0;
    if (!D.Text) {
      S += "address " + HexAddress(D.Address) + " bit " + std::to_string(D.Bit) + ", " +
           CycleText(M.WrittenBy(D.Address));
      continue;
    }
    S += "character " + Hex(M.Chip().Memory(D.Address)) + " at address " + HexAddress(D.Address) + ", " +
         CycleText(M.WrittenBy(D.Address));
    if (D.Generator == TDotSource::BuiltIn)
      S += "; built-in generator";
    else if (D.Generator == TDotSource::NoGlyph)
      S += "; no glyph";
    else
      S += "; CG RAM address " + HexAddress(D.RowAddress) + " row " + std::to_string(D.Row) + " bit " +
           std::to_string(D.Bit) + ", " + CycleText(M.WrittenBy(D.RowAddress));
    if (D.Cursor) S += "; the cursor";
  }
  // Under the fixed map (no blocks) a dot whose bytes were never written is told in short.
  if (!Written && Sources[0].Block == 0) return Dot + " never written";
  return S;
}

// ---------------------------------------------------------------------------------------
// Keys, pointer, status, timeline, bus pane

void TViewerForm::FormKeyDown(TObject* /*Sender*/, std::uint16_t Key, TShiftState Shift) {
  const bool Ctrl = Shift & ssCtrl, Shifted = Shift & ssShift;
  Notice.clear();
  switch (Key) {
    case VK_SPACE:
      PlayOrPause();
      break;
    case VK_RIGHT:
      Shifted ? StepToMark() : StepCycle();
      break;
    case VK_LEFT:
      Shifted ? StepBackToMark() : StepBack();
      break;
    case VK_HOME:
      StartAgain();
      break;
    case VK_END:
      GoToEnd();
      break;
    case VK_OEM_PLUS:
      Ctrl ? SetZoom(Zoom() + 1) : ChangeRate(true);
      break;
    case VK_OEM_MINUS:
      Ctrl ? SetZoom(Zoom() - 1) : ChangeRate(false);
      break;
    case 'G':
      Ctrl ? AskAndGoTo() : GlassPanel->SetGrid(!GlassPanel->Grid());
      break;
    case 'S':
      if (Ctrl) Save();
      break;
    case 'Q':
    case 'W':
      if (Ctrl) Close();
      break;
    case 'B':
      if (!Ctrl) ShowBus(!BusShown());
      break;
    case 'P':
      if (!Ctrl) GoToDrawer(PointerX, PointerY);
      break;
    case 'R':
      if (!Ctrl) GoToDifferingRead(!Shifted);
      break;
    case 'M':
      if (!Ctrl) ShowMemory(!MemoryShown_);
      break;
    case 'L':
      if (!Ctrl && Look_ != TGlassLook::Keyed)
        SetGlassLook(Look_ == TGlassLook::Layers ? TGlassLook::Panel : TGlassLook::Layers);
      break;
    default:
      break;
  }
  StatusChanged();
}

void TViewerForm::GlassPanelPointer(TObject* /*Sender*/, int X, int Y) {
  PointerX = X;
  PointerY = Y;
  StatusChanged();
}

void TViewerForm::GlassPanelClick(TObject* /*Sender*/, int X, int Y) {
  Notice.clear();
  GoToDrawer(X, Y);
}

void TViewerForm::StatusChanged() {
  if (StatusTimer && !StatusTimer->Enabled()) StatusTimer->SetEnabled(true);
}

void TViewerForm::StatusTimerTimer(TObject* /*Sender*/) {
  StatusTimer->SetEnabled(false);
  Refresh();
}

void TViewerForm::Refresh() {
  PaintGlass();
  UpdatePane();  // before the status, which holds its selected line
  const std::string Text = StatusText();
  StatusLine->SetText(Text);
  if (StatusLine->HeightFor(Text, StatusLine->Width()) > StatusLine->Height()) Layout();  // grows to show it all
  UpdateTimeline();
}

std::string TViewerForm::StatusText() const {
  std::string S;
  if (!Error.empty()) S += Error + " | ";
  const std::uint64_t Position = Replayed();
  S += std::to_string(Position) + " of " + std::to_string(History.End()) + " cycles, ";
  if (!Playing_)
    S += "paused";
  else if (Position < History.End())
    S += "playing";
  else
    S += InputEnded_ ? "at the end" : "waiting for input";
  if (History.First() > 0) S += " | history from cycle " + std::to_string(History.First());
  // A capture's time of the cycle replayed last.
  if (const std::uint64_t At = Replayed(); At > History.First() && At <= History.End())
    if (const std::optional<double> Time = History.Time(At - 1); Time && *Time >= 0)
      S += ", " + DescribeCaptureTime(*Time);
  if (const std::string Word = Stream.Word(); !Word.empty()) S += " | " + Word;  // live, or how it ended

  const TBusMachine& M = *Machine;
  const TBusReplayer& Replayer = M.Replayer;
  if (M.Chip().Profile() == TControllerProfile::Whole) S += " | " + SetupText(M.Chip());
  if (MemoryShown_) S += " | showing memory: every layer as it holds it, whatever the display";
  S += " | last ";
  S += Replayer.AnyCommand()
           ? TraceCycleText(TBusCycle::Command, Replayer.LastCommand()) + " " + CommandName(Replayer.LastCommand())
           : "command: none";
  S += " | cursor " + DescribeAddress(M, M.Decoder().CursorAddr);
  if (Replayer.Reads() > 0)
    S += " | reads " + std::to_string(Replayer.Reads()) + ", " + std::to_string(Replayer.ReadsDiffering()) +
         " differing";
  S += " | ignored " + std::to_string(Replayer.Ignored());
  for (const std::string& Warning : M.Chip().Warnings()) S += " | " + Warning;

  // The last mark passed: which step or frame this is.
  if (NextMark > History.FirstMark() && NextMark <= History.EndMark()) {
    const std::string_view Text = History.Mark(NextMark - 1).Text;
    if (!Text.empty()) S += " | # " + std::string(Text);
  }
  S += " | zoom " + std::to_string(Zoom()) + ", " + (Rate_ == 0 ? "all at once" : std::to_string(Rate_) + " cycles/s");
  if (!PaneSelected.empty()) S += "\n" + PaneSelected;  // whole, however narrow the pane
  if (PointerX >= 0) S += "\n" + PixelStory(PointerX, PointerY);
  if (!Notice.empty()) S += " | " + Notice;
  return S;
}

// The range kept, the position, and a tick for each pixel of the bar that has a mark.
void TViewerForm::UpdateTimeline() {
  const std::uint64_t First = History.First(), End = History.End();
  TimelineBar->SetRange(First, End);
  TimelineBar->SetPosition(Replayed());
  const std::uint64_t Now[3] = {First, End, History.EndMark()};
  if (std::equal(std::begin(Now), std::end(Now), std::begin(TicksFor))) return;
  std::copy(std::begin(Now), std::end(Now), std::begin(TicksFor));
  std::vector<std::uint64_t> Ticks;
  for (std::uint64_t M = History.FirstMark(); M < History.EndMark();) {
    const std::uint64_t At = History.Mark(M).At;
    Ticks.push_back(At);
    // On to the first mark that falls on a later pixel.
    const int Pixel = TimelineBar->PixelOf(At);
    std::uint64_t Low = At + 1, High = End + 1;
    while (Low < High) {
      const std::uint64_t Middle = Low + (High - Low) / 2;
      if (TimelineBar->PixelOf(Middle) > Pixel)
        High = Middle;
      else
        Low = Middle + 1;
    }
    if (Low > End) break;
    M = History.MarkFrom(Low);
  }
  TimelineBar->SetTicks(std::move(Ticks));
}

// The cycles around the position, decoded, with the marks between them; the last cycle
// replayed highlighted.
void TViewerForm::UpdatePane() {
  if (!BusShown()) return;
  const std::uint64_t Lines = std::uint64_t(BusPane->VisibleLines());
  const std::uint64_t Position = Replayed(), First = History.First(), End = History.End();
  std::uint64_t From = std::max(First, Position > Lines / 2 ? Position - Lines / 2 : 0);
  const std::uint64_t To = std::min(End, From + Lines);
  From = std::max(First, To > Lines ? To - Lines : 0);
  const std::vector<TDecodedCycle> Rows = Meanings.Decode(History, From, To);

  std::vector<TPaneLine> All;
  std::uint64_t M = History.MarkFrom(From);
  auto MarksUpTo = [&](std::uint64_t Index) {  // the marks that stand before cycle Index
    for (std::uint64_t Shown = 0; M < History.EndMark() && History.Mark(M).At <= Index; ++M)
      if (++Shown <= Lines) All.push_back({"            # " + std::string(History.Mark(M).Text), History.Mark(M).At});
  };
  int Current = -1;
  for (const TDecodedCycle& Row : Rows) {
    MarksUpTo(Row.Number - 1);
    if (Row.Number == Position) Current = int(All.size());
    All.push_back({PaneCycleLine(Row), Row.Number});
  }
  MarksUpTo(To);
  if (Current < 0)
    for (int I = 0; I < int(All.size()); ++I)
      if (All[std::size_t(I)].Target <= Position) Current = I;

  const int Shown = std::min<int>(int(Lines), int(All.size()));
  const int Begin = std::clamp(Current - Shown / 2, 0, int(All.size()) - Shown);
  PaneLines.assign(All.begin() + Begin, All.begin() + Begin + Shown);
  std::vector<std::string> Texts;
  for (const TPaneLine& Line : PaneLines) Texts.push_back(Line.Text);
  BusPane->SetItems(std::move(Texts));
  BusPane->SetItemIndex(Current < 0 ? -1 : Current - Begin);
  PaneSelected = Current < 0 ? "" : std::string(TrimWhiteSpace(All[std::size_t(Current)].Text));
}

void TViewerForm::ClickBusLine(int Index) {
  if (Index < 0 || Index >= int(PaneLines.size())) return;
  Notice.clear();
  GoTo(PaneLines[std::size_t(Index)].Target);
}

// ---------------------------------------------------------------------------------------
// Saving

bool TViewerForm::SaveGlass(const std::string& Path, std::string& Why) {
  // Never over what is shown: the trace or capture read, named or on standard input.
  if (TOutputFile::SameFile(Path, Source)) {
    Why = Path + " is the input " + (Source == "-" ? "(standard input)" : Source) +
          ": the same file; nothing was written";
    return false;
  }
  // Only over a regular file (a link to one included), or under a new name: opening a named
  // pipe waits for its reader, and the window would stop answering meanwhile.
  if (const QFileInfo Info(QFile::decodeName(Path.c_str())); Info.exists() && !Info.isFile()) {
    Why = Path + " is not a regular file (" + (Info.isDir() ? "a folder" : "a named pipe, a device or a socket") +
          "): a picture goes to a regular file or a new name; nothing was written";
    return false;
  }
  // The glass as quorvane-snap --replay draws it, flashing in its on phase.
  TLcdController& Chip = Machine->Chip();
  Chip.SetFlashTime(std::nullopt);
  Chip.ShowMemory(false);  // as the registers make it, whatever M shows
  const std::vector<std::uint32_t> Picture = Chip.Picture(Look_);
  Chip.ShowMemory(MemoryShown_);
  return WritePngFile(Picture.data(), Chip.Width(), Chip.Height(), Chip.Width(), Path, Why);
}

void TViewerForm::Save() {
  std::string Suggested = "glass.png";
  if (Source != "-") {
    const QFileInfo Info(QString::fromLocal8Bit(Source.c_str()));
    Suggested = (Info.dir().filePath(Info.completeBaseName() + ".png")).toStdString();
  }
  const std::string Path = AskSaveName ? AskSaveName(Suggested) : "";
  if (Path.empty()) return;
  std::string Why;
  const bool Saved = SaveGlass(Path, Why);
  Notice = Saved ? "saved " + Path : "not saved: " + Why;
  StatusChanged();
  if (!Saved && TellNotSaved) TellNotSaved(Why);
}
