// The application object: the Qt application, the forms it creates, and the error box for
// errors that escape event handlers (reported as ApplicationShared.cpp says).
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Forms.h"

TApplication* Application = nullptr;

struct TApplication::TImpl {
  std::unique_ptr<QApplication> App;
};

namespace {

// Messages that Qt gives while the application is being made, held back: when no display
// can be opened Qt ends with a fatal message and an abort, and the user should see one line
// that names the problem instead, and no core file.
struct THeldMessages {
  QtMessageHandler Previous = nullptr;
  struct TMessage {
    QtMsgType Type;
    QByteArray Category;
    QString Text;
  };
  std::vector<TMessage> Held;
  QString Program;
};
THeldMessages StartupMessages;

void HoldStartupMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
  if (Type != QtFatalMsg) {
    StartupMessages.Held.push_back({Type, QByteArray(Context.category), Text});
    return;
  }
  // The first message names the cause ("could not connect to display :5"); the fatal one
  // only says that no platform could be started.
  QString Reason = StartupMessages.Held.empty() ? Text : StartupMessages.Held.front().Text;
  Reason = Reason.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (Reason.contains(QLatin1String("display")) && qEnvironmentVariableIsEmpty("DISPLAY") &&
      qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    Reason += QLatin1String(" (DISPLAY is not set)");
  std::fprintf(stderr, "%s: cannot open a display: %s\n", qPrintable(StartupMessages.Program), qPrintable(Reason));
  std::fflush(stderr);
  std::_Exit(1);
}

// A scale factor rounded to a whole number, at least 1: "1.5" gives "2".
QByteArray RoundedFactor(const QByteArray& Factor) {
  bool Number = false;
  const double Value = Factor.trimmed().toDouble(&Number);
  if (!Number || !(Value > 0) || Value > 1e6) return Factor;  // Qt's to judge
  return QByteArray::number(std::max(1L, std::lround(Value)));
}

// The factors that a desktop or a user sets by hand multiply the screen's density after Qt
// has rounded it, and Qt does not round them: each is rounded here the same way, before Qt
// reads them. QT_SCALE_FACTOR holds one factor, QT_SCREEN_SCALE_FACTORS one for each screen
// ("1.5;1" or "HDMI-1=1.5;DP-2=1.25"). A policy asked for in QT_SCALE_FACTOR_ROUNDING_POLICY
// would leave the screen's own density unrounded, so it goes.
void RoundScaleFactors() {
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
    qputenv("QT_SCALE_FACTOR", RoundedFactor(qgetenv("QT_SCALE_FACTOR")));
  if (qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS")) {
    QList<QByteArray> Screens = qgetenv("QT_SCREEN_SCALE_FACTORS").split(';');
    for (QByteArray& Screen : Screens) {
      const qsizetype Equals = Screen.lastIndexOf('=');
      Screen = Screen.left(Equals + 1) + RoundedFactor(Screen.mid(Equals + 1));
    }
    qputenv("QT_SCREEN_SCALE_FACTORS", Screens.join(';'));
  }
  qunsetenv("QT_SCALE_FACTOR_ROUNDING_POLICY");
}

// Windows grow with the device-pixel ratio rounded to a whole number (1.25 to 1, 1.5 and 1.75
// to 2), whatever sets it, so that the LCD's pixels can be drawn as whole squares of device
// pixels and every window fits what it shows exactly.
QApplication* MakeApplication(int& Argc, char** Argv) {
  RoundScaleFactors();
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
  StartupMessages.Program = QFileInfo(QString::fromLocal8Bit(Argc > 0 ? Argv[0] : "")).fileName();
  StartupMessages.Previous = qInstallMessageHandler(HoldStartupMessage);
  auto* App = new QApplication(Argc, Argv);
  qInstallMessageHandler(StartupMessages.Previous);
  for (const THeldMessages::TMessage& M : StartupMessages.Held) {
    const QMessageLogContext Context(nullptr, 0, nullptr, M.Category.constData());
    if (StartupMessages.Previous)
      StartupMessages.Previous(M.Type, Context, M.Text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(M.Text));
  }
  StartupMessages.Held.clear();
  return App;
}

}  // namespace

TApplication::TApplication(int& Argc, char** Argv) : TComponent("Application"), Impl(new TImpl) {
  Impl->App.reset(MakeApplication(Argc, Argv));
  Title = QFileInfo(QString::fromLocal8Bit(Argc > 0 ? Argv[0] : "")).completeBaseName().toStdString();
  Application = this;
}

TApplication::~TApplication() {
  // Forms go before the Qt application that their windows need.
  Carriers_.clear();
  while (!Forms_.empty()) Forms_.pop_back();
  MainForm = nullptr;
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { QApplication::setQuitOnLastWindowClosed(true); }

int TApplication::Run() {
  if (MainForm == nullptr) return 0;
  MainForm->Show();
  return QApplication::exec();
}

void TApplication::ShowException(const std::exception& E) {
  QWidget* Owner = MainForm && MainForm->Visible() ? MainForm->Widget() : nullptr;
  QMessageBox Box(QMessageBox::Critical, QString::fromStdString(Title),
                  QString::fromLocal8Bit(E.what()) + QLatin1Char('.'), QMessageBox::Ok, Owner);
  Box.setTextFormat(Qt::PlainText);
  Box.exec();  // a nested event loop: timers and repaints go on meanwhile
}
