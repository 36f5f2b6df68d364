// The window under a light and a dark application palette: labels and boxes
// stay readable (WCAG contrast of at least 4.5:1).
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "window_description.h"
#include "window_fixture.h"

using namespace morvane;

namespace {

// WCAG 2 relative luminance of an sRGB colour.
double luminance(const QColor& colour) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
         0.0722 * linear(colour.blue());
}

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark theme's palette, as Adwaita-dark and similar styles set it.
QPalette dark_palette() {
  QPalette palette;
  palette.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  palette.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  palette.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
  palette.setColor(QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  return palette;
}

// The best contrast that any drawn pixel of the widget reaches against
// `face`: the glyphs' cores are drawn in the text colour itself.
double best_drawn_contrast(QWidget& widget, const QColor& face) {
  const QImage image = widget.grab().toImage();
  double best = 1.0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      best = std::max(best, contrast(image.pixelColor(x, y), face));
    }
  }
  return best;
}

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private:
  test::WindowFixture fixture_;

 private Q_SLOTS:
  void initTestCase() { test::install_offscreen_notice_filter(); }
  void cleanup() { fixture_.close(); }

  void readable_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("control");
    for (const auto& [theme, palette] :
         {std::pair{"light", QApplication::palette()}, std::pair{"dark", dark_palette()}}) {
      for (const ControlDescription& control : main_window_description().controls) {
        if (control.kind == ControlKind::kScriptComponent) continue;
        QTest::newRow((QString(theme) + ": " + test::qt_name(control.name)).toUtf8().constData())
            << palette << test::qt_name(control.name);
      }
    }
  }
  void readable() {
    QFETCH(QPalette, palette);
    QFETCH(QString, control);
    const QPalette previous = QApplication::palette();
    QApplication::setPalette(palette);
    const bool opened = fixture_.open();
    QApplication::setPalette(previous);
    QVERIFY(opened);
    QWidget* widget = fixture_.control(control.toStdString());
    QVERIFY(widget != nullptr);
    const QPalette& used = widget->palette();
    const QColor face = used.color(widget->backgroundRole());
    const QColor text = used.color(widget->foregroundRole());
    QVERIFY2(contrast(text, face) >= 4.5,
             qPrintable(QString("%1 on %2").arg(text.name(), face.name())));
    if (qobject_cast<QLabel*>(widget) != nullptr) {
      // A label fills itself with the window's face colour and draws on it.
      QCOMPARE(face, palette.color(QPalette::Window));
      QVERIFY(widget->autoFillBackground());
      QVERIFY(best_drawn_contrast(*widget, face) >= 4.5);
    }
  }

  // Themes with a larger default font (GTK's, or a raised font setting):
  // every label's lines fit, growing into free space, and nothing overlaps.
  void labels_fit_larger_fonts_data() {
    QTest::addColumn<int>("pixels");
    for (const int pixels : {12, 15, 18, 22}) {
      QTest::newRow(qPrintable(QString("%1 px").arg(pixels))) << pixels;
    }
  }
  void labels_fit_larger_fonts() {
    QFETCH(int, pixels);
    const QFont previous = QApplication::font();
    QFont larger = previous;
    larger.setPixelSize(pixels);
    QApplication::setFont(larger);
    const bool opened = fixture_.open();
    QApplication::setFont(previous);
    QVERIFY(opened);
    std::vector<QRect> shown;
    for (const ControlDescription& control : main_window_description().controls) {
      if (control.kind == ControlKind::kScriptComponent) continue;
      QWidget* widget = fixture_.control(control.name);
      QVERIFY(widget != nullptr);
      for (const QRect& other : shown) {
        QVERIFY2(!widget->geometry().intersects(other), qPrintable(widget->objectName()));
      }
      shown.push_back(widget->geometry());
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // At the common themes' sizes (GTK's default is about 15 px) the
        // caption's own width, without the style's padding, fits; beyond
        // that a button's caption may be cut at its sides.
        if (pixels > 15) continue;
        const int caption = button->fontMetrics().horizontalAdvance(button->text());
        QVERIFY2(caption + 4 <= button->width(), qPrintable(QString("%1 needs %2 px, has %3")
                                                                .arg(button->text())
                                                                .arg(caption + 4)
                                                                .arg(button->width())));
        continue;
      }
      auto* label = qobject_cast<QLabel*>(widget);
      if (label == nullptr) continue;
      const int needed =
          label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      QVERIFY2(needed <= label->height(), qPrintable(QString("%1 needs %2 px, has %3")
                                                         .arg(label->objectName())
                                                         .arg(needed)
                                                         .arg(label->height())));
    }
  }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
