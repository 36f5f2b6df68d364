// The main window at a chosen desktop font size, as a picture: the platform
// theme's font replaced by the default face at that size, the way a raised
// desktop font reaches the program.
// usage: font_screenshot POINTS OUTPUT.png   (under any Qt platform, e.g. Xvfb)
#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QTest>
#include <cstdio>

#include "main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  bool number = false;
  const double points = arguments.size() == 3 ? arguments[1].toDouble(&number) : 0;
  if (!number || points <= 0) {
    std::fputs("usage: font_screenshot POINTS OUTPUT.png\n", stderr);
    return 2;
  }
  QFont font = QApplication::font();
  font.setPointSizeF(points);
  QApplication::setFont(font);
  const std::unique_ptr<morvane::MainWindow> window = morvane::create_main_window();
  if (window == nullptr) return 1;
  morvane::show_main_window(*window);
  if (!QTest::qWaitForWindowExposed(window.get())) return 1;
  window->set_box_text(morvane::control::kSourceBox, u"中文 Morvane");
  return window->grab().save(arguments[2]) ? 0 : 1;
}
