// quorvane-view's window: the trace as it arrives, its replay onto the glass, the keys and the
// status line.
#include "tools/viewer/Viewer.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>
#include <cstring>

TViewerForm* ViewerForm = nullptr;

namespace {

// Comes before the name of the trace in the title.
constexpr const char* TitleStart = "Quorvane viewer";
// Playback at a rate runs in batches, one per tick: the same spacing as the repaints.
constexpr unsigned PlaybackTickMs = 16;
constexpr std::uint16_t CommandFlag = 0x100;  // in a stored cycle: a command byte

// How each layer's pixels look when on, and which surface of the stack shows the layer.
struct TLayerLook {
  int Surface;  // index in the view's stack, bottom first
  TColor On;
};
constexpr TLayerLook LayerLooks[LayerCount] = {{2, clBlack}, {1, GreyOn}, {0, clBlack}};

// A status line long enough for the window to be as wide as it.
constexpr const char* WidestStatus =
    "28800 of 28800 cycles, waiting for input | last C 46 cursor write | cursor layer 0, "
    "x 312, y 239 | ignored 0 | (319, 239) on: layers 0, 1, 2";

std::string CommandName(std::uint8_t Code) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "C %02X %s", Code,
                Code == CSRW ? "cursor write" : Code == MWRITE ? "memory write" : "ignored");
  return Text;
}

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
        TTimerDesc<TViewerForm>{.Field = &TViewerForm::Timer1, .Name = "Timer1",
                                .Interval = PlaybackTickMs, .Enabled = false,
                                .OnTimer = &TViewerForm::Timer1Timer},
        TTimerDesc<TViewerForm>{.Field = &TViewerForm::Timer2, .Name = "Timer2",
                                .Interval = PlaybackTickMs, .Enabled = false,
                                .OnTimer = &TViewerForm::Timer2Timer},
    },
};

TViewerForm::TViewerForm() : TForm("ViewerForm") {
  GlassView1 = std::make_unique<TGlassView>(*this, "GlassView1", LcdWidth, LcdHeight, 3, LcdBackground);
  GlassView1->OnKeyDown = [this](TObject* Sender, std::uint16_t Key, TShiftState Shift) {
    GlassKeyDown(Sender, Key, Shift);
  };
  GlassView1->OnPointer = [this](TObject* Sender, int X, int Y) { GlassPointer(Sender, X, Y); };
  StatusLine1 = std::make_unique<TStatusLine>(*this, "StatusLine1");
  AskSaveName = [this](const std::string& Suggested) {
    return PromptSaveFileName(*this, "Save the glass as PNG", Suggested, "PNG pictures (*.png)");
  };
  Glass = this;
  Replayer.Restart();  // the controller at power-on
  Layout();
}

TViewerForm::~TViewerForm() {
  if (Glass == this) Glass = nullptr;
}

TPixelSurface& TViewerForm::Surface(TLayerSurface Which) { return GlassView1->Surface(int(Which)); }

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
  GlassView1->SetZoom(Zoom);
  Layout();
  StatusChanged();
}

// The glass at the top-left, the status line below it, the window just large enough.
void TViewerForm::Layout() {
  const int Width = std::max(GlassView1->Width(), StatusLine1->TextWidth(WidestStatus));
  const int Line = StatusLine1->LineHeight();
  GlassView1->SetPosition(0, 0);
  StatusLine1->SetBounds(0, GlassView1->Height(), Width, Line);
  SetClientSize(Width, GlassView1->Height() + Line);
}

// ---------------------------------------------------------------------------------------
// Input

void TViewerForm::Listen(int Descriptor) {
  Input1 = std::make_unique<TInputPipe>("Input1", Descriptor);
  Input1->OnData = [this](const char* Bytes, std::size_t Count) { Feed(Bytes, Count); };
  Input1->OnEnd = [this](const std::string& Why) { EndOfInput(Why); };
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
  if (Input1) Input1->Close();
  PlayAvailable();
  StatusChanged();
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
      Error = std::to_string(Splitter.LineNumber()) + ": " + Line.Reason;
      InputEnded_ = true;
      if (Input1) Input1->Close();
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
  if (!Timer1) return;
  const bool Run = Playing_ && Rate_ > 0 && Replayed_ < Cycles.size();
  if (Run == Timer1->Enabled()) return;
  if (Run) {
    LastTick = std::chrono::steady_clock::now();
    Due = 0;
  }
  Timer1->SetEnabled(Run);
}

// A tick of playback at the rate: the cycles that the time since the last tick is worth.
void TViewerForm::Timer1Timer(TObject* /*Sender*/) {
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
  GlassView1->Clear();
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

void TViewerForm::GlassKeyDown(TObject* /*Sender*/, std::uint16_t Key, TShiftState Shift) {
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
      if (!Ctrl) GlassView1->SetGrid(!GlassView1->Grid());
      break;
    case 'S':
      if (Ctrl) Save();
      break;
    default: break;
  }
  StatusChanged();
}

void TViewerForm::GlassPointer(TObject* /*Sender*/, int X, int Y) {
  PointerX = X;
  PointerY = Y;
  StatusChanged();
}

void TViewerForm::StatusChanged() {
  if (Timer2 && !Timer2->Enabled()) Timer2->SetEnabled(true);
}

void TViewerForm::Timer2Timer(TObject* /*Sender*/) {
  Timer2->SetEnabled(false);
  StatusLine1->SetText(StatusText());
}

std::string TViewerForm::StatusText() const {
  std::string S;
  if (!Error.empty()) S += Error + " | ";
  S += std::to_string(Replayed_) + " of " + std::to_string(Cycles.size()) + " cycles, ";
  if (!Playing_) S += "paused";
  else if (Replayed_ < Cycles.size()) S += "playing";
  else S += InputEnded_ ? "at the end" : "waiting for input";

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
      const TBitmap* Picture = GlassView1->Surface(LayerLooks[Layer].Surface).Picture();
      if (Picture && Picture->Pixel(PointerX, PointerY) == LayerLooks[Layer].On)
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
  const std::vector<std::uint32_t> Composed = GlassView1->Composed();
  QImage Picture(LcdWidth, LcdHeight, QImage::Format_RGB32);
  for (int Y = 0; Y < LcdHeight; ++Y)
    std::memcpy(Picture.scanLine(Y), &Composed[std::size_t(Y) * LcdWidth], LcdWidth * sizeof(std::uint32_t));
  // A temporary file beside the target, renamed over it only once it is complete.
  QSaveFile File(QString::fromLocal8Bit(Path.c_str()));
  if (!File.open(QIODevice::WriteOnly)) {
    Why = File.errorString().toStdString();
    return false;
  }
  QImageWriter Writer(&File, "png");
  if (!Writer.write(Picture)) {
    Why = (File.error() != QFileDevice::NoError ? File.errorString() : Writer.errorString()).toStdString();
    File.cancelWriting();
    return false;
  }
  if (!File.commit()) {
    Why = File.errorString().toStdString();
    return false;
  }
  return true;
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
