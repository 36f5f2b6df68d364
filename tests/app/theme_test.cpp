// The window under a light and a dark application palette: labels and boxes
// stay readable (WCAG contrast of at least 4.5:1).
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "caption_layout.h"
#include "caption_widgets.h"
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

// The box the style gives a button's label, less the margin it keeps beside
// the caption.
QRect label_box(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.text = button.text();
  const int margin = button.style()->pixelMetric(QStyle::PM_ButtonMargin, &option, &button) / 2;
  return button.style()
      ->subElementRect(QStyle::SE_PushButtonContents, &option, &button)
      .adjusted(margin, 0, -margin, 0);
}

struct DrawnCaption {
  QStringList lines;
  QFont font;
};

// The lines a button draws: a wrapping button's own, Qt's push button's one
// line at its font.
DrawnCaption drawn_caption(QPushButton& button) {
  if (auto* wrapping = qobject_cast<WrappingButton*>(&button)) {
    const CaptionLayout layout = wrapping->caption_layout();
    return {layout.lines, layout.font};
  }
  return {{button.text()}, button.font()};
}

// The lines a word-wrapped label draws: a wrapped label's own, else as
// Qt's text layout breaks them.
QStringList drawn_lines(QLabel& label) {
  if (auto* wrapped = qobject_cast<WrappedLabel*>(&label)) return wrapped->caption_lines();
  QStringList lines;
  for (const QString& paragraph : label.text().split(QStringLiteral("\r\n"))) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);  // as QLabel wraps
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(label.contentsRect().width());
      lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
  }
  return lines;
}

// The caption's characters all drawn, in order, and none of its words
// broken across lines.
bool words_whole(const QString& caption, const QStringList& lines) {
  QString expected = caption;
  expected.removeIf([](QChar c) { return c.isSpace(); });
  if (lines.join(QString()).remove(u' ') != expected) {
    qWarning() << "drawn" << lines << "for" << caption;
    return false;
  }
  const QString joined = lines.join(u'\n');
  for (const QString word : {"转换", "粘贴", "复制", "自动", "汉字", "编码", "解码", "Unicode",
                             "ASCII", "UTF-8", "URL"}) {
    for (qsizetype at = 1; at < word.size(); ++at) {
      if (joined.contains(word.first(at) + u'\n' + word.sliced(at))) {
        qWarning() << "the word" << word << "broken in" << lines;
        return false;
      }
    }
  }
  return true;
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

  // Themes with a larger default font (GTK's, a raised font setting, GNOME's
  // Large Text). Desktops give the font in points: 14 pt is 18.7 px at
  // 96 dpi, far above the 15 px up to which captions were once checked.
  static void larger_fonts() {
    QTest::addColumn<QFont>("font");
    QTest::addColumn<int>("at_least_pixels");
    for (const int pixels : {12, 15, 18, 22}) {
      QFont font = QApplication::font();
      font.setPixelSize(pixels);
      QTest::newRow(qPrintable(QString("%1 px").arg(pixels))) << font << pixels;
    }
    for (const int points : {9, 11, 12, 14, 16}) {
      QFont font = QApplication::font();
      font.setPointSize(points);
      QTest::newRow(qPrintable(QString("%1 pt").arg(points))) << font << points * 96 / 72;
    }
  }
  bool open_with(const QFont& font) {
    const QFont previous = QApplication::font();
    QApplication::setFont(font);
    const bool opened = fixture_.open();
    QApplication::setFont(previous);
    return opened;
  }

  // Every caption is drawn whole inside the style's label box of its
  // button, broken between words only.
  void button_captions_fit_larger_fonts_data() { larger_fonts(); }
  void button_captions_fit_larger_fonts() {
    QFETCH(QFont, font);
    QFETCH(int, at_least_pixels);
    QVERIFY(open_with(font));
    for (const ControlDescription& control : main_window_description().controls) {
      if (control.kind != ControlKind::kPushButton) continue;
      auto* button = qobject_cast<QPushButton*>(fixture_.control(control.name));
      QVERIFY(button != nullptr);
      QVERIFY(QFontInfo(button->font()).pixelSize() >= at_least_pixels);
      const DrawnCaption caption = drawn_caption(*button);
      const QRect box = label_box(*button);
      const QFontMetricsF metrics(caption.font);
      for (const QString& line : caption.lines) {
        QVERIFY2(metrics.horizontalAdvance(line) <= box.width(),
                 qPrintable(QString("%1: \"%2\" needs %3 px, has %4")
                                .arg(button->text(), line)
                                .arg(metrics.horizontalAdvance(line))
                                .arg(box.width())));
      }
      const qreal height = caption_height(caption.lines, caption.font);
      QVERIFY2(height <= box.height(), qPrintable(QString("%1: %2 lines need %3 px, have %4")
                                                      .arg(button->text())
                                                      .arg(caption.lines.size())
                                                      .arg(height)
                                                      .arg(box.height())));
      // Where no wrapping fits, smaller, but never below half the size.
      QVERIFY(QFontInfo(caption.font).pixelSize() * 2 >= at_least_pixels - 1);
      QVERIFY(words_whole(button->text(), caption.lines));
    }
  }

  // Every label's lines fit, growing into free space, a wrapped label's
  // broken between words only; and nothing overlaps.
  void labels_fit_larger_fonts_data() { larger_fonts(); }
  void labels_fit_larger_fonts() {
    QFETCH(QFont, font);
    QVERIFY(open_with(font));
    std::vector<QRect> shown;
    for (const ControlDescription& control : main_window_description().controls) {
      if (control.kind == ControlKind::kScriptComponent) continue;
      QWidget* widget = fixture_.control(control.name);
      QVERIFY(widget != nullptr);
      for (const QRect& other : shown) {
        QVERIFY2(!widget->geometry().intersects(other), qPrintable(widget->objectName()));
      }
      shown.push_back(widget->geometry());
      auto* label = qobject_cast<QLabel*>(widget);
      if (label == nullptr) continue;
      const int needed =
          label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
      QVERIFY2(needed <= label->height(), qPrintable(QString("%1 needs %2 px, has %3")
                                                         .arg(label->objectName())
                                                         .arg(needed)
                                                         .arg(label->height())));
      if (label->wordWrap()) QVERIFY(words_whole(label->text(), drawn_lines(*label)));
    }
  }

  // Where the caption fits on one line, a wrapping button is drawn as Qt's
  // own push button: bevel, caption and focus, in both palettes.
  void wrapping_button_looks_as_qt_draws_data() {
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("focused");
    QTest::newRow("light") << QApplication::palette() << false;
    QTest::newRow("light, focused") << QApplication::palette() << true;
    QTest::newRow("dark, focused") << dark_palette() << true;
  }
  void wrapping_button_looks_as_qt_draws() {
    QFETCH(QPalette, palette);
    QFETCH(bool, focused);
    QWidget window;
    window.setPalette(palette);
    auto* ours = new WrappingButton(QStringLiteral("URL编码"), &window);
    auto* qts = new QPushButton(QStringLiteral("URL编码"), &window);
    ours->setGeometry(10, 10, 110, 32);
    qts->setGeometry(10, 60, 110, 32);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.setFocus();  // the first button took it
    QTRY_VERIFY(!ours->hasFocus() && !qts->hasFocus());
    const QImage unfocused = ours->grab().toImage();
    if (focused) QTest::keyClick(&window, Qt::Key_Tab);  // the focus shows from the keyboard
    QTRY_VERIFY(!focused || ours->hasFocus());
    const QImage drawn = ours->grab().toImage();
    QCOMPARE(drawn != unfocused, focused);  // the focus shows
    if (focused) QTest::keyClick(ours, Qt::Key_Tab);
    QTRY_VERIFY(!focused || qts->hasFocus());
    QCOMPARE(drawn, qts->grab().toImage());
  }

  // The breaks alone, at widths that force them.
  void caption_breaks_between_words_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("转换为Unicode")
        << QString("转换为Unicode") << 60 << QStringList{"转换为", "Unicode"};
    QTest::newRow("narrower") << QString("转换为Unicode") << 30
                              << QStringList{"转换", "为", "Unicode"};
    QTest::newRow("arrows keep to their words")
        << QString("↑转回汉字↑") << 30 << QStringList{"↑转", "回", "汉字↑"};
    QTest::newRow("punctuation stays at the line's end")
        << QString("粘贴，转换，复制") << 40 << QStringList{"粘贴，", "转换，", "复制"};
    QTest::newRow("CR LF, an empty line kept")
        << QString("自动：\r\n\r\n粘贴") << 200 << QStringList{"自动：", "", "粘贴"};
    QTest::newRow("a word wider than the width stays whole")
        << QString("UTF-8") << 5 << QStringList{"UTF-8"};
  }
  void caption_breaks_between_words() {
    QFETCH(QString, caption);
    QFETCH(int, width);
    QFETCH(QStringList, lines);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    QCOMPARE(wrap_caption(caption, font, width), lines);
  }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
