// quorvane-view's window: the trace as it arrives, its replay onto the glass, the keys and the
// status line.
#include "tools/viewer/Viewer.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "platform/Dialogs.h"
#include "platform/Png.h"

TViewerForm* ViewerForm = nullptr;

namespace {

// Comes before the name of the trace in the title.
constexpr const char* TitleStart = "Quorvane viewer";
// Playback at a rate runs in batches, one per tick: the same spacing as the repaints.
constexpr unsigned PlaybackTickMs = 16;
constexpr std::uint16_t CommandFlag = 0x100;  // in a stored cycle: a command byte

// A status line long enough for the window to be as wide as it.
constexpr const char* WidestStatus =
    "28800 of 28800 cycles, waiting for input | last C 46 cursor write | cursor layer 0, "
    "x 312, y 239 | ignored 0 | (319, 239) on: layers 0, 1, 2";

std::string CommandName(std::uint8_t Code) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "C %02X %s", Code, CommandMeaning(Code));
  return Text;
}

// Repaints of the glass: at most about sixty a second.
constexpr int RepaintSpacingMs = 16;

}  // namespace

const TFormDesc<TViewerForm> TViewerForm::Description = {
    .Name = "ViewerForm",
    .Caption = TitleStart,
    .ClientWidth = 322,   // until the layout fits the window to the glass and status line
    .ClientHeight = 262,
    .BorderStyle = bsSizeable,
    .Position = poScreenCenter,
    .HorzScrollBarVisible = false,
    .VertScrollBarVisible = false,
    .Color = clBtnFace,
    .Components = {
        TPanelDesc<TViewerForm>{.Field = &TViewerForm::GlassPanel, .Name = "GlassPanel",
                                .Left = 0, .Top = 0, .Width = 322, .Height = 242,
                                .BevelOuter = bvLowered, .Color = LcdBackground},
        TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer2Image, .Name = "Layer2Image",
                                .Parent = &TViewerForm::GlassPanel, .Left = 1, .Top = 1,
                                .Width = LcdWidth, .Height = LcdHeight, .Transparent = true, .Enabled = false},
        TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer1Image, .Name = "Layer1Image",
                                .Parent = &TViewerForm::GlassPanel, .Left = 1, .Top = 1,
                                .Width = LcdWidth, .Height = LcdHeight, .Transparent = true, .Enabled = false},
        TImageDesc<TViewerForm>{.Field = &TViewerForm::Layer0Image, .Name = "Layer0Image",
                                .Parent = &TViewerForm::GlassPanel, .Left = 1, .Top = 1,
                                .Width = LcdWidth, .Height = LcdHeight, .Transparent = true, .Enabled = false},
        TTimerDesc<TViewerForm>{.Field = &TViewerForm::PlaybackTimer, .Name = "PlaybackTimer",
                                .Interval = PlaybackTickMs, .Enabled = false,
                                .OnTimer = &TViewerForm::PlaybackTimerTimer},
        TTimerDesc<TViewerForm>{.Field = &TViewerForm::StatusTimer, .Name = "StatusTimer",
                                .Interval = PlaybackTickMs, .Enabled = false,
                                .OnTimer = &TViewerForm::StatusTimerTimer},
    },
};

TViewerForm::TViewerForm() : TForm("ViewerForm") {
  StatusLine = std::make_unique<TStatusLine>(*this, "StatusLine");
  AskSaveName = [this](const std::string& Suggested) {
    return PromptSaveFileName(*this, "Save the glass as PNG", Suggested, "PNG pictures (*.png)");
  };
  OnKeyDown = [this](TObject* Sender, std::uint16_t Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
  Glass = this;
  Replayer.Restart();  // the controller at power-on
}

TViewerForm::~TViewerForm() {
  if (Glass == this) Glass = nullptr;
}

void TViewerForm::Loaded() {
  SetGlass(*GlassPanel, *Layer2Image, *Layer1Image, *Layer0Image);
  GlassPanel->SetRepaintSpacing(RepaintSpacingMs);
  GlassPanel->SetOnPointer([this](TObject* Sender, int X, int Y) { GlassPanelPointer(Sender, X, Y); });
  Layout();
}

void TViewerForm::SetSource(const std::string& Name) {
  Source = Name;
  const std::string Shown =
      Name == "-" ? "standard input" : QFileInfo(QString::fromLocal8Bit(Name.c_str())).fileName().toStdString();
  SetCaption(std::string(TitleStart) + " - " + Shown);
}

void TViewerForm::SetRate(long CyclesPerSecond) {
  Rate_ = std::max(0L, CyclesPerSecond);
  PlayAvailable();
}

void TViewerForm::SetZoom(int Zoom) {
  GlassPanel->SetZoom(Zoom);
  Layout();
  StatusChanged();
}

// The glass at the top-left, the status line below it, the window just large enough.
void TViewerForm::Layout() {
  if (!GlassPanel) return;  // before the description is loaded
  const int PanelWidth = GlassPanel->FitWidth(), PanelHeight = GlassPanel->FitHeight();
  const int Width = std::max(PanelWidth, StatusLine->TextWidth(WidestStatus));
  const int Line = StatusLine->LineHeight();
  GlassPanel->SetBounds(0, 0, PanelWidth, PanelHeight);
  StatusLine->SetBounds(0, PanelHeight, Width, Line);
  SetClientSize(Width, PanelHeight + Line);
}

// ---------------------------------------------------------------------------------------
// Input

void TViewerForm::Listen(int Descriptor) {
  Input = std::make_unique<TInputPipe>("Input", Descriptor);
  Input->OnData = [this](const char* Bytes, std::size_t Count) { Feed(Bytes, Count); };
  Input->OnEnd = [this](const std::string& Why) { EndOfInput(Why); };
}

void TViewerForm::Feed(const char* Bytes, std::size_t Count) {
  if (!InputEnded_) Splitter.Feed(Bytes, Count, [this](const TTraceLine& Line) { TakeLine(Line); });
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::EndOfInput(const std::string& Why) {
  if (!InputEnded_) Splitter.End([this](const TTraceLine& Line) { TakeLine(Line); });
  InputEnded_ = true;
  if (!Why.empty()) Notice = "reading stopped: " + Why;
  if (Input) Input->Close();
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::LoadCapture(const std::vector<TCapturedWrite>& Writes) {
  for (const TCapturedWrite& Write : Writes) {
    Cycles.push_back(std::uint16_t((Write.Cycle == TBusCycle::Command ? CommandFlag : 0) | Write.Byte));
    Times.push_back(Write.Seconds);
  }
  EndOfInput();
}

// One whole line of the trace, read as quorvane-snap --replay reads it.
void TViewerForm::TakeLine(const TTraceLine& Line) {
  switch (Line.Kind) {
    case TTraceLineKind::Command: Cycles.push_back(CommandFlag | Line.Byte); break;
    case TTraceLineKind::Data: Cycles.push_back(Line.Byte); break;
    case TTraceLineKind::Comment: Marks.push_back({Cycles.size(), std::string(Line.Comment)}); break;
    case TTraceLineKind::Blank: break;
    case TTraceLineKind::Malformed:
      // Playback stops here: nothing after this line is read.
      Error = std::to_string(Splitter.LineNumber()) + ": " + DescribeMalformed(Line);
      InputEnded_ = true;
      if (Input) Input->Close();
      break;
  }
}

// ---------------------------------------------------------------------------------------
// Playback

void TViewerForm::Apply(std::uint64_t Upto) {
  Upto = std::min<std::uint64_t>(Upto, Cycles.size());
  for (; Replayed_ < Upto; ++Replayed_) {
    const std::uint16_t Cycle = Cycles[Replayed_];
    Replayer.Feed(Cycle & CommandFlag ? TBusCycle::Command : TBusCycle::Data, std::uint8_t(Cycle));
  }
  StatusChanged();
}

// While playing: every cycle there is at once, or the timer at the rate.
void TViewerForm::PlayAvailable() {
  if (Playing_ && Rate_ == 0) Apply(Cycles.size());
  UpdateTimer();
}

void TViewerForm::UpdateTimer() {
  if (!PlaybackTimer) return;
  const bool Run = Playing_ && Rate_ > 0 && Replayed_ < Cycles.size();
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
  const std::uint64_t Left = Cycles.size() - Replayed_;
  const std::uint64_t Batch = std::min<std::uint64_t>(Left, std::uint64_t(Due));
  Due -= double(Batch);
  Apply(Replayed_ + Batch);
  UpdateTimer();
}

void TViewerForm::PlayOrPause() {
  Playing_ = !Playing_;
  PlayAvailable();
  StatusChanged();
}

void TViewerForm::StepCycle() {
  Playing_ = false;
  UpdateTimer();
  Apply(Replayed_ + 1);
}

void TViewerForm::StepToMark() {
  Playing_ = false;
  UpdateTimer();
  const auto Next = std::find_if(Marks.begin(), Marks.end(), [&](const TMark& M) { return M.At > Replayed_; });
  Apply(Next == Marks.end() ? Cycles.size() : Next->At);
}

// A fresh glass, the controller at power-on, and no cycle replayed.
void TViewerForm::StartAgain() {
  Playing_ = false;
  UpdateTimer();
  for (TImage* Layer : {Layer0Image, Layer1Image, Layer2Image}) Layer->ClearPicture();
  Replayer.Restart();
  Replayed_ = 0;
  StatusChanged();
}

void TViewerForm::GoToEnd() {
  Apply(Cycles.size());
  UpdateTimer();
}

// ---------------------------------------------------------------------------------------
// Keys, pointer, status line

void TViewerForm::FormKeyDown(TObject* /*Sender*/, std::uint16_t Key, TShiftState Shift) {
  const bool Ctrl = Shift & ssCtrl;
  Notice.clear();
  switch (Key) {
    case VK_SPACE: PlayOrPause(); break;
    case VK_RIGHT:
      if (Shift & ssShift) StepToMark();
      else StepCycle();
      break;
    case VK_HOME: StartAgain(); break;
    case VK_END: GoToEnd(); break;
    case VK_OEM_PLUS:
      if (Ctrl) SetZoom(Zoom() + 1);
      break;
    case VK_OEM_MINUS:
      if (Ctrl) SetZoom(Zoom() - 1);
      break;
    case 'G':
      if (!Ctrl) GlassPanel->SetGrid(!GlassPanel->Grid());
      break;
    case 'S':
      if (Ctrl) Save();
      break;
    default: break;
  }
  StatusChanged();
}

void TViewerForm::GlassPanelPointer(TObject* /*Sender*/, int X, int Y) {
  PointerX = X;
  PointerY = Y;
  StatusChanged();
}

void TViewerForm::StatusChanged() {
  if (StatusTimer && !StatusTimer->Enabled()) StatusTimer->SetEnabled(true);
}

void TViewerForm::StatusTimerTimer(TObject* /*Sender*/) {
  StatusTimer->SetEnabled(false);
  StatusLine->SetText(StatusText());
}

std::string TViewerForm::StatusText() const {
  std::string S;
  if (!Error.empty()) S += Error + " | ";
  S += std::to_string(Replayed_) + " of " + std::to_string(Cycles.size()) + " cycles, ";
  if (!Playing_) S += "paused";
  else if (Replayed_ < Cycles.size()) S += "playing";
  else S += InputEnded_ ? "at the end" : "waiting for input";
  // A capture's time of the cycle replayed last.
  if (Replayed_ > 0 && Replayed_ <= Times.size() && Times[Replayed_ - 1] >= 0)
    S += ", " + DescribeCaptureTime(Times[Replayed_ - 1]);

  S += " | last ";
  S += Replayer.AnyCommand() ? CommandName(Replayer.LastCommand()) : "command: none";

  if (CursorAddr < MemoryBytes) {
    const int Layer = CursorAddr / LayerBytes, Offset = CursorAddr % LayerBytes;
    S += " | cursor layer " + std::to_string(Layer) + ", x " + std::to_string(Offset % BytesPerRow * 8) +
         ", y " + std::to_string(Offset / BytesPerRow);
  } else {
    S += " | cursor " + std::to_string(CursorAddr) + ", past the layers";
  }
  S += " | ignored " + std::to_string(Replayer.Ignored());

  // The last comment passed: which step or frame this is.
  const auto Next = std::find_if(Marks.begin(), Marks.end(), [&](const TMark& M) { return M.At > Replayed_; });
  if (Next != Marks.begin()) {
    std::string_view Text = std::prev(Next)->Text;
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
    if (!Text.empty()) S += " | # " + std::string(Text.substr(0, 40));
  }

  if (PointerX >= 0) {
    S += " | (" + std::to_string(PointerX) + ", " + std::to_string(PointerY) + ") on: ";
    std::string On;
    for (int Layer = 0; Layer < LayerCount; ++Layer) {
      const TBitmap* Picture = Image(LayerMap[Layer].Surface).Picture();
      if (Picture && Picture->Pixel(PointerX, PointerY) == LayerMap[Layer].OnColor)
        On += (On.empty() ? "layers " : ", ") + std::to_string(Layer);
    }
    S += On.empty() ? "no layer" : On;
  }
  if (!Notice.empty()) S += " | " + Notice;
  return S;
}

// ---------------------------------------------------------------------------------------
// Saving

bool TViewerForm::SaveGlass(const std::string& Path, std::string& Why) const {
  const std::vector<std::uint32_t> Composed = GlassPanel->Composed();
  return WritePngFile(Composed.data(), GlassPanel->GlassWidth(), GlassPanel->GlassHeight(), GlassPanel->GlassWidth(),
                      Path, Why);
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
  Notice = SaveGlass(Path, Why) ? "saved " + Path : "not saved: " + Why;
  StatusChanged();
}
