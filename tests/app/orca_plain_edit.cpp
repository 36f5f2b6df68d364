// Qt's own QPlainTextEdit holding TEXT, beside a button that has the focus
// at first: what a screen reader says of it is what our boxes should match.
// usage: orca_plain_edit TEXT   (the box at 10,10 300x30 in the client area)
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList arguments = QApplication::arguments();
  if (arguments.size() != 2) {
    std::fputs("usage: orca_plain_edit TEXT\n", stderr);
    return 2;
  }
  QWidget window;
  window.setWindowTitle(QStringLiteral("Plain edit"));
  window.setFixedSize(400, 100);
  QPlainTextEdit box(arguments[1], &window);
  box.setGeometry(10, 10, 300, 30);
  QPushButton button(QStringLiteral("OK"), &window);
  button.setGeometry(10, 60, 100, 30);
  button.setFocus();
  window.show();
  return QApplication::exec();
}
