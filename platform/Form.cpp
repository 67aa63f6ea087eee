// The form: a top-level QWidget that keeps a fixed frame's size, centres itself when asked,
// ends the program when it is the main window and is closed, and passes keys to its handler.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "platform/Forms.h"
#include "platform/QtColor.h"

namespace {

// The key as a virtual-key number, or 0 for a key that no handler here knows.
std::uint16_t VirtualKey(const QKeyEvent& Event) {
  const int Key = Event.key();
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return std::uint16_t('A' + (Key - Qt::Key_A));
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return std::uint16_t('0' + (Key - Qt::Key_0));
  switch (Key) {
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return VK_OEM_PLUS;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return VK_OEM_MINUS;
    default:
      return 0;
  }
}

TShiftState ShiftOf(Qt::KeyboardModifiers Modifiers) {
  TShiftState Shift = 0;
  if (Modifiers & Qt::ShiftModifier) Shift |= ssShift;
  if (Modifiers & Qt::ControlModifier) Shift |= ssCtrl;
  if (Modifiers & Qt::AltModifier) Shift |= ssAlt;
  return Shift;
}

}  // namespace

class TFormWidget : public QWidget {
 public:
  explicit TFormWidget(TForm& Owner) : Owner(Owner) {
    SnapBack.setSingleShot(true);
    QObject::connect(&SnapBack, &QTimer::timeout, [this] { KeepFixedSize(); });
  }

  // The one size of a fixed frame in the normal window state; empty for a sizeable one.
  QSize FixedSize;
  bool CentreOnShow = false;
  QSize Asked;  // the client size the program asked for last

  // Puts a fixed-frame window that is in its normal state back to its size.
  void KeepFixedSize() {
    if (FixedSize.isEmpty() || !isVisible()) return;
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    if (size() != FixedSize) resize(FixedSize);
  }

  void Centre() {
    const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Area = Screen->geometry();
    const QMargins Frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    const QSize Outer = size().grownBy(Frame);
    // The client area's place, frame included in the sum: a position that stands for the
    // frame's corner would be read as the client's by a window manager that has not yet
    // told its frame size at the moment it handles the move.
    const QPoint Client(Area.left() + (Area.width() - Outer.width()) / 2 + Frame.left(),
                        Area.top() + (Area.height() - Outer.height()) / 2 + Frame.top());
    if (QWindow* Window = windowHandle())
      Window->setPosition(Client);
    else
      move(Client);
  }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (Owner.OnResize && Application) Application->Guard([&] { Owner.OnResize(); });
    // A window manager that offers maximise only to windows it may resize also lets the user
    // drag the frame; such a resize is undone shortly after. The short wait lets a change of
    // window state that arrives with the new size be seen first.
    if (!FixedSize.isEmpty() && size() != FixedSize && !SnapBack.isActive()) SnapBack.start(50);
  }

  void changeEvent(QEvent* Event) override {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && !FixedSize.isEmpty()) SnapBack.start(50);
  }

  void showEvent(QShowEvent* Event) override {
    QWidget::showEvent(Event);
    // The frame is unknown before the window manager has taken the window: centre the
    // client area now, and the whole window once the frame is known, at its first expose.
    if (CentreOnShow) Centre();
    FrameCentring = CentreOnShow;
    CentreOnShow = false;
    if (QWindow* Window = windowHandle(); Window && !WatchingExpose) {
      WatchingExpose = true;
      Window->installEventFilter(this);
    }
  }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (WatchingExpose && Event->type() == QEvent::Expose && Watched == windowHandle() && windowHandle()->isExposed()) {
      WatchingExpose = false;
      windowHandle()->removeEventFilter(this);
      if (FrameCentring && !windowHandle()->frameMargins().isNull()) Centre();
      FrameCentring = false;
      // A size asked for while the window manager was taking the window may have been undone
      // by its configuring the window at the size it had when shown: asked again.
      if (FixedSize.isEmpty() && !Asked.isEmpty() && size() != Asked) resize(Asked);
    }
    return QWidget::eventFilter(Watched, Event);
  }

  // Keys that no control took: the form's handler, if it has one.
  void keyPressEvent(QKeyEvent* Event) override {
    const std::uint16_t Key = VirtualKey(*Event);
    if (Key == 0 || !Owner.OnKeyDown) return QWidget::keyPressEvent(Event);
    const TShiftState Shift = ShiftOf(Event->modifiers());
    Application->Guard([&] { Owner.OnKeyDown(&Owner, Key, Shift); });
  }

  void closeEvent(QCloseEvent* Event) override {
    QWidget::closeEvent(Event);
    // Closing the main window ends the program, whatever other windows are open.
    if (Event->isAccepted() && Application && Application->MainForm == &Owner) QCoreApplication::quit();
  }

 private:
  TForm& Owner;
  QTimer SnapBack;
  bool FrameCentring = false;
  bool WatchingExpose = false;  // until the first expose after showing
};

struct TForm::TImpl {
  std::unique_ptr<TFormWidget> Widget;
};

TForm::TForm(std::string Name) : TComponent(std::move(Name)), Impl(new TImpl) {
  Impl->Widget = std::make_unique<TFormWidget>(*this);
}

TForm::~TForm() {
  // Components go before the window that carries them, last created first.
  while (!Components_.empty()) Components_.pop_back();
}

QWidget* TForm::Widget() const { return Impl->Widget.get(); }

std::string TForm::Caption() const { return Impl->Widget->windowTitle().toStdString(); }

void TForm::SetCaption(const std::string& Caption) { Impl->Widget->setWindowTitle(QString::fromStdString(Caption)); }

void TForm::SetClientSize(int Width, int Height) {
  Impl->Widget->Asked = QSize(Width, Height);
  Impl->Widget->resize(Width, Height);
  if (!Impl->Widget->FixedSize.isEmpty()) SetBorderStyle(BorderStyle_, BorderIcons_);
}

void TForm::SetOuterSize(int Width, int Height) {
  // The frame is the window manager's and unknown until the window is shown; the outer size
  // stands for the client size until then.
  if (Width > 0 && Height > 0) SetClientSize(Width, Height);
}

void TForm::SetMinClientSize(int Width, int Height) {
  if (Impl->Widget->FixedSize.isEmpty()) Impl->Widget->setMinimumSize(Width, Height);
}

int TForm::ClientLeft() const { return Impl->Widget->geometry().left(); }
int TForm::ClientTop() const { return Impl->Widget->geometry().top(); }

void TForm::MoveClientTo(int Left, int Top) {
  // A move places the frame: by as much as the client area is to go, whatever the frame's size.
  QWidget& W = *Impl->Widget;
  W.move(W.pos() + (QPoint(Left, Top) - W.geometry().topLeft()));
}

int TForm::ClientWidth() const { return Impl->Widget->width(); }
int TForm::ClientHeight() const { return Impl->Widget->height(); }

void TForm::SetBorderStyle(TBorderStyle Style, TBorderIcons Icons) {
  BorderStyle_ = Style;
  BorderIcons_ = Icons;
  TFormWidget& W = *Impl->Widget;
  Qt::WindowFlags Flags = Qt::Window;
  if (Style == bsNone) {
    Flags |= Qt::FramelessWindowHint;
  } else {
    Flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (Icons & biSystemMenu) Flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (Style != bsDialog && (Icons & biMinimize)) Flags |= Qt::WindowMinimizeButtonHint;
    if (Style != bsDialog && (Icons & biMaximize)) Flags |= Qt::WindowMaximizeButtonHint;
  }
  W.setWindowFlags(Flags);

  const bool Fixed = Style == bsSingle || Style == bsDialog;
  W.FixedSize = Fixed ? W.size() : QSize();
  if (Fixed && Style == bsDialog) {
    W.setFixedSize(W.size());  // no maximise: the window manager may know it as fixed
  } else if (Fixed) {
    // Window managers offer maximise only to a window whose size hints let it grow, so the
    // size is held from below only and anything else is undone in the normal state.
    W.setMinimumSize(W.size());
    W.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    W.setMinimumSize(0, 0);
    W.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
}

void TForm::SetPosition(TPosition Position, int Left, int Top) {
  Position_ = Position;
  Impl->Widget->CentreOnShow = Position == poScreenCenter;
  if (Position == poDesigned) Impl->Widget->move(Left, Top);
}

void TForm::SetColor(TColor Color) {
  Color_ = Color;
  QWidget& W = *Impl->Widget;
  if (Color == clBtnFace) {
    W.setPalette(QPalette());
  } else {
    QPalette P = W.palette();
    P.setColor(QPalette::Window, ToQColor(Color));
    W.setPalette(P);
  }
  W.setAutoFillBackground(true);
}

void TForm::Show() {
  Impl->Widget->show();
  Impl->Widget->raise();
}

void TForm::Close() { Impl->Widget->close(); }

bool TForm::Visible() const { return Impl->Widget->isVisible(); }
