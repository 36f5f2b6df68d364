// Start-up: the platform layer, the window, the message loop. The program
// reads no files or settings; of its arguments only -h, --help and --version
// mean anything, and they need no display.
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "main_window.h"
#include "qt_translations.h"

namespace {

// The only failure exit: the shell sees 255.
constexpr int kExitWindowNotBuilt = -1;

QByteArray first_startup_message;
bool application_started = false;

[[noreturn]] void fail_start(const char* reason) {
  std::fprintf(stderr, "morvane: cannot open the window: %s\n", reason);
  std::fflush(stderr);
  std::_Exit(kExitWindowNotBuilt & 0xFF);
}

// Qt aborts (status 134, a core dump) when no platform plugin starts. Until
// the application object stands, its messages are held back and a fatal one
// ends the program with one line that says why.
void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (application_started) {
    if (type == QtFatalMsg) fail_start(qPrintable(message.section(u'\n', 0, 0).trimmed()));
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    return;
  }
  if (type == QtFatalMsg) {
    // The first warning names the cause ("could not connect to display");
    // the fatal message only says that no plugin could start.
    fail_start(first_startup_message.isEmpty() ? qPrintable(message.section(u'\n', 0, 0).trimmed())
                                               : first_startup_message.constData());
  }
  if (first_startup_message.isEmpty())
    first_startup_message = message.section(u'\n', 0, 0).trimmed().toUtf8();
}

constexpr const char* kHelp =
    "usage: morvane [-h | --help | --version]\n"
    "Opens the Morvane window, which converts text between plain characters and\n"
    "\\u escapes, character references and URL encoding. Other arguments are\n"
    "ignored. For files and pipes, use morvane-convert.\n";

// The first --help or --version answers without a window; nothing else on
// the command line is read.
bool answered_from_command_line(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
      return true;
    }
    if (argument == "--version") {
      std::fputs("morvane " MORVANE_VERSION "\n", stdout);
      return true;
    }
  }
  return false;
}

// Qt prefers its Wayland plugin whenever WAYLAND_DISPLAY is set, where no
// client may place itself and the window could not be centred. Where an X
// server is reachable (XWayland included) it is used, unless the user chose a
// platform.
void prefer_x11_where_reachable() {
  if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) return;
  if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
  qputenv("QT_QPA_PLATFORM", "xcb");
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_from_command_line(argc, argv)) return std::fflush(stdout) == 0 ? 0 : 1;
  qInstallMessageHandler(on_qt_message);
  prefer_x11_where_reachable();
  // Qt sees the program's name only: no command-line option reaches it.
  int qt_argc = argc > 0 ? 1 : 0;
  char* qt_argv[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication application(qt_argc, qt_argv);
  application_started = true;
  // Ties the window to the installed desktop entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("morvane"));
  morvane::install_qt_translations(application);

  const std::unique_ptr<morvane::MainWindow> window = morvane::create_main_window();
  if (window == nullptr) fail_start("the window could not be built");
  morvane::show_main_window(*window);
  return QApplication::exec();
}
