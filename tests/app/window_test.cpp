// The main window offscreen: built from its description, its keys and focus,
// and the box operations the commands rely on.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <memory>
#include <vector>

#include "commands.h"
#include "main_window.h"
#include "placement.h"
#include "window_description.h"
#include "window_fixture.h"

using namespace morvane;
using morvane::test::bytes_of;
using morvane::test::qt_name;

namespace {

// The focus order, written out as the window is meant to cycle.
QStringList focus_order() {
  QStringList order;
  for (const std::string_view name :
       {control::kSourceBox, control::kUnicodeButton, control::kResultBox, control::kCopyButton,
        control::kPasteButton, control::kAsciiButton, control::kUtf8Button,
        control::kReconvertButton, control::kEncodeUrlButton, control::kDecodeUrlButton,
        control::kUtf8ChainButton, control::kAsciiChainButton, control::kUnicodeChainButton}) {
    order << qt_name(name);
  }
  return order;
}

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private:
  test::WindowFixture fixture_;
  MainWindow* window_ = nullptr;

  QWidget* control(std::string_view name) const { return fixture_.control(name); }
  static QString focused_name() { return test::WindowFixture::focused_name(); }
  TextBox& box(std::string_view name) const { return fixture_.box(name); }
  std::optional<std::string> read_box_text(std::string_view name) const {
    return fixture_.read_box(name);
  }
  void write_box_text(std::string_view name, std::optional<std::string_view> utf8) {
    fixture_.write_box(name, utf8);
  }

 private Q_SLOTS:
  void initTestCase() { test::install_offscreen_notice_filter(); }

  void init() {
    QVERIFY(fixture_.open());
    window_ = &fixture_.window();
    QVERIFY(QTest::qWaitForWindowActive(window_));
  }
  void cleanup() {
    fixture_.close();
    window_ = nullptr;
  }

  void window_settings() {
    QCOMPARE(window_->windowTitle(), qt_name(main_window_description().caption));
    QCOMPARE(window_->frameGeometry().size(), QSize(800, 500));
    QCOMPARE(window_->minimumSize(), window_->maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Point place = centred_place({screen.width(), screen.height()}, {800, 500});
    QCOMPARE(window_->frameGeometry().topLeft(), screen.topLeft() + QPoint(place.x, place.y));
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(window_->windowType(), Qt::Window);
    QVERIFY(window_->parentWidget() == nullptr);
    QVERIFY(!window_->windowIcon().pixmap(32).isNull());
  }

  void controls_in_creation_order() {
    QStringList expected;
    for (const std::string_view name :
         {control::kSourceBox, control::kScriptComponent, control::kUnicodeButton,
          control::kSourceLabel, control::kResultBox, control::kCopyButton, control::kPasteButton,
          control::kAsciiButton, control::kUtf8Button, control::kReconvertButton,
          control::kEncodeUrlButton, control::kDecodeUrlButton, control::kChainLabel,
          control::kUtf8ChainButton, control::kAsciiChainButton, control::kUnicodeChainButton}) {
      expected << qt_name(name);
    }
    QStringList names;
    for (const QObject* child : window_->children()) {
      if (!child->objectName().isEmpty()) names << child->objectName();
    }
    QCOMPARE(names, expected);
  }

  void control_data() {
    QTest::addColumn<int>("index");
    const auto controls = main_window_description().controls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
      QTest::newRow(std::string(controls[i].name).c_str()) << static_cast<int>(i);
    }
  }
  void control() {
    QFETCH(int, index);
    const ControlDescription& described =
        main_window_description().controls[static_cast<std::size_t>(index)];
    const QString name = qt_name(described.name);
    QObject* object = window_->findChild<QObject*>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(object != nullptr);
    const QString text = qt_name(described.text);

    if (described.kind == ControlKind::kScriptComponent) {
      QVERIFY(qobject_cast<ScriptComponent*>(object) != nullptr);
      QVERIFY(!object->isWidgetType());  // shows nothing
      return;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    QVERIFY(widget != nullptr);
    const Place& place = described.place;
    const QRect described_rect(place.left, place.top, place.width, place.height);
    if (qobject_cast<QLabel*>(widget) != nullptr) {
      // A label whose lines need more height takes free space around it.
      QVERIFY(widget->geometry().contains(described_rect));
      QCOMPARE(widget->geometry().width(), place.width);
    } else {
      QCOMPARE(widget->geometry(), described_rect);
    }
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());
    QCOMPARE(widget->focusPolicy(), described.takes_focus ? Qt::StrongFocus : Qt::NoFocus);

    switch (described.kind) {
      case ControlKind::kOneLineEditBox: {
        auto* box = qobject_cast<TextBox*>(widget);
        QVERIFY(box != nullptr);
        QVERIFY(box->text().isEmpty());
        QVERIFY(!box->wraps());
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(box->testAttribute(Qt::WA_InputMethodEnabled));
        break;
      }
      case ControlKind::kMultiLineEditBox: {
        auto* box = qobject_cast<TextBox*>(widget);
        QVERIFY(box != nullptr);
        QVERIFY(box->text().isEmpty());
        QVERIFY(box->wraps());
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(box->testAttribute(Qt::WA_InputMethodEnabled));
        break;
      }
      case ControlKind::kPushButton: {
        auto* button = qobject_cast<QPushButton*>(widget);
        QVERIFY(button != nullptr);
        QCOMPARE(button->text(), text);
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(button->icon().isNull());
        QVERIFY(!text.contains(u'&'));  // no mnemonic
        break;
      }
      case ControlKind::kLabel:
      case ControlKind::kMultiLineLabel: {
        auto* label = qobject_cast<QLabel*>(widget);
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->wordWrap(), described.kind == ControlKind::kMultiLineLabel);
        QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
        QVERIFY(label->alignment().testFlag(described.kind == ControlKind::kLabel ? Qt::AlignVCenter
                                                                                  : Qt::AlignTop));
        break;
      }
      case ControlKind::kScriptComponent:
        break;
    }

    const QFont font = widget->font();
    if (described.font == ControlFont::kBoxFont) {
      QCOMPARE(font.pixelSize(), 16);
      QCOMPARE(font.weight(), QFont::Normal);
      QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
      QCOMPARE(font.family(), QApplication::font().family());
    } else {
      QCOMPARE(font, QApplication::font(widget));
    }
  }

  void window_is_a_window_to_assistive_technology() {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window_);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::Window);
    QCOMPARE(accessible->text(QAccessible::Name), qt_name(main_window_description().caption));
  }

  void accessible_texts_data() { control_data(); }
  void accessible_texts() {
    QFETCH(int, index);
    const ControlDescription& described =
        main_window_description().controls[static_cast<std::size_t>(index)];
    QObject* object =
        window_->findChild<QObject*>(qt_name(described.name), Qt::FindDirectChildrenOnly);
    QVERIFY(object != nullptr);
    const QString name = qt_name(described.accessible_name);
    const QString description = qt_name(described.accessible_description);
    if (described.kind == ControlKind::kScriptComponent) {
      // It shows nothing, so there is nothing to name or explain.
      QVERIFY(name.isEmpty() && description.isEmpty() && described.tooltip.empty());
      return;
    }
    QVERIFY(!name.isEmpty());
    QVERIFY(!description.isEmpty());
    for (const QChar c : name + description) QVERIFY(c != u'\r' && c != u'\n');

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), description);
    QVERIFY(accessible->parent() != nullptr);
    QCOMPARE(accessible->parent()->object(), window_);

    switch (described.kind) {
      case ControlKind::kOneLineEditBox:
      case ControlKind::kMultiLineEditBox:
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(described.tooltip.empty());
        break;
      case ControlKind::kPushButton: {
        QCOMPARE(accessible->role(), QAccessible::Button);
        // The spoken name holds the visible caption's words.
        QString caption = qt_name(described.text);
        caption.removeIf([](QChar c) { return c.isSymbol(); });
        QVERIFY2(name.contains(caption), qPrintable(name));
        QCOMPARE(qobject_cast<QWidget*>(object)->toolTip(), qt_name(described.tooltip));
        QVERIFY(!described.tooltip.empty());
        break;
      }
      case ControlKind::kLabel:
      case ControlKind::kMultiLineLabel:
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QVERIFY(described.tooltip.empty());
        break;
      case ControlKind::kScriptComponent:
        break;
    }
  }

  // The chain buttons say that they paste, convert and copy; every button's
  // name and description tell it apart from the others.
  void button_names_say_what_they_do() {
    const WindowDescription& description = main_window_description();
    const auto name_of = [&](std::string_view control) {
      return qt_name(find_control(description, control)->accessible_name);
    };
    for (const std::string_view chain :
         {control::kUnicodeChainButton, control::kAsciiChainButton, control::kUtf8ChainButton}) {
      const QString name = name_of(chain);
      QVERIFY(name.contains(name_of(control::kPasteButton)));
      QVERIFY(name.contains(name_of(control::kCopyButton)));
      QVERIFY(name.indexOf(name_of(control::kPasteButton)) <
              name.indexOf(name_of(control::kCopyButton)));
    }
    QCOMPARE(name_of(control::kSourceBox), name_of(control::kSourceLabel));
    QStringList names;
    QStringList descriptions;
    for (const ControlDescription& control : description.controls) {
      if (control.kind != ControlKind::kPushButton) continue;
      names << qt_name(control.accessible_name);
      descriptions << qt_name(control.accessible_description);
    }
    QCOMPARE(names.size(), 11);
    names.removeDuplicates();
    descriptions.removeDuplicates();
    QCOMPARE(names.size(), 11);
    QCOMPARE(descriptions.size(), 11);
  }

  void visible_controls_do_not_overlap() {
    std::vector<QRect> places;
    for (const ControlDescription& control : main_window_description().controls) {
      if (control.kind == ControlKind::kScriptComponent) continue;
      const QRect place(control.place.left, control.place.top, control.place.width,
                        control.place.height);
      QVERIFY(place.right() < 780 && place.bottom() < 455);
      for (const QRect& other : places) QVERIFY(!place.intersects(other));
      places.push_back(place);
    }
  }

  // The chain label is three lines, the middle one empty, broken by CR LF.
  void chain_label_has_three_lines() {
    const QString text = qobject_cast<QLabel*>(control(control::kChainLabel))->text();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 3);
    QVERIFY(!lines[0].isEmpty() && lines[1].isEmpty() && !lines[2].isEmpty());
  }

  void initial_focus_and_caret() {
    QCOMPARE(focused_name(), qt_name(control::kSourceBox));
    TextBox& source = box(control::kSourceBox);
    QCOMPARE(source.selection_start(), 0);
    QCOMPARE(source.selection_length(), 0);
    QTest::keyClicks(QApplication::focusWidget(), "typed");
    QCOMPARE(source.text(), QString("typed"));
  }

  void created_handler_puts_caret_at_end() {
    write_box_text(control::kSourceBox, "abc");
    on_main_window_created(*window_);
    QCOMPARE(box(control::kSourceBox).selection_start(), 3);
    QCOMPARE(box(control::kSourceBox).selection_length(), 0);
  }

  void tab_cycles_forward() {
    const QStringList kFocusOrder = focus_order();
    QStringList visited{focused_name()};
    for (qsizetype i = 0; i < kFocusOrder.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << focused_name();
    }
    QCOMPARE(visited, focus_order() + QStringList{qt_name(control::kSourceBox)});
  }

  void shift_tab_cycles_backward() {
    const QStringList kFocusOrder = focus_order();
    QStringList visited{focused_name()};
    for (qsizetype i = 0; i < kFocusOrder.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      visited << focused_name();
    }
    QStringList expected{qt_name(control::kSourceBox)};
    for (qsizetype i = kFocusOrder.size() - 1; i >= 0; --i) expected << kFocusOrder[i];
    QCOMPARE(visited, expected);
  }

  void tab_inserts_nothing() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      control(name)->setFocus();
      QTest::keyClick(control(name), Qt::Key_Tab);
      QVERIFY(!read_box_text(name).has_value());
    }
  }

  void escape_closes_data() {
    QTest::addColumn<QString>("focused");
    QTest::newRow("source box") << qt_name(control::kSourceBox);
    QTest::newRow("result box") << qt_name(control::kResultBox);
    QTest::newRow("button") << qt_name(control::kEncodeUrlButton);
  }
  void escape_closes() {
    QFETCH(QString, focused);
    QWidget* widget = control(focused.toStdString());
    widget->setFocus();
    QTest::keyClicks(widget, "some text");
    QTest::keyClick(widget, Qt::Key_Escape);
    QVERIFY(!window_->isVisible());
  }

  void enter_in_result_box_starts_a_line() {
    QWidget* result = control(control::kResultBox);
    result->setFocus();
    QTest::keyClicks(result, "ab");
    QTest::keyClick(result, Qt::Key_Return);
    QTest::keyClicks(result, "cd");
    QCOMPARE(bytes_of(read_box_text(control::kResultBox)), QByteArray("ab\ncd"));
    QCOMPARE(focused_name(), qt_name(control::kResultBox));
  }

  void enter_elsewhere_does_nothing_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    for (const std::string_view name : {control::kSourceBox, control::kUnicodeButton,
                                        control::kCopyButton, control::kUnicodeChainButton}) {
      QTest::newRow(qPrintable(qt_name(name) + " Return")) << qt_name(name) << int(Qt::Key_Return);
      QTest::newRow(qPrintable(qt_name(name) + " Enter")) << qt_name(name) << int(Qt::Key_Enter);
    }
  }
  void enter_elsewhere_does_nothing() {
    QFETCH(QString, focused);
    QFETCH(int, key);
    write_box_text(control::kSourceBox, "abc");
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QAbstractButton* button : window_->findChildren<QAbstractButton*>()) {
      clicks.push_back(std::make_unique<QSignalSpy>(button, &QAbstractButton::clicked));
    }
    control(focused.toStdString())->setFocus();
    QTest::keyClick(control(focused.toStdString()), static_cast<Qt::Key>(key));
    QCOMPARE(focused_name(), focused);
    QCOMPARE(bytes_of(read_box_text(control::kSourceBox)), QByteArray("abc"));
    QVERIFY(!read_box_text(control::kResultBox).has_value());
    for (const auto& spy : clicks) QCOMPARE(spy->count(), 0);
    QVERIFY(window_->isVisible());
  }

  void f1_does_nothing() {
    for (const std::string_view name :
         {control::kSourceBox, control::kResultBox, control::kPasteButton}) {
      control(name)->setFocus();
      QTest::keyClick(control(name), Qt::Key_F1);
      QCOMPARE(focused_name(), qt_name(name));
    }
    QVERIFY(window_->isVisible());
    QVERIFY(!read_box_text(control::kSourceBox).has_value());
    QVERIFY(!read_box_text(control::kResultBox).has_value());
  }

  void focus_returns_after_reactivation() {
    control(control::kAsciiButton)->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    QCOMPARE(focused_name(), qt_name(control::kAsciiButton));
  }

  void selection_hidden_without_focus() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      QWidget* widget = control(name);
      widget->setFocus();
      QVERIFY(widget->palette().color(QPalette::Highlight) !=
              widget->palette().color(QPalette::Base));
      control(control::kCopyButton)->setFocus();
      for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        QCOMPARE(widget->palette().color(group, QPalette::Highlight),
                 widget->palette().color(group, QPalette::Base));
        QCOMPARE(widget->palette().color(group, QPalette::HighlightedText),
                 widget->palette().color(group, QPalette::Text));
      }
    }
  }

  void result_box_wraps_long_lines() {
    write_box_text(control::kResultBox, std::string(20'000, 'x'));
    auto* result = qobject_cast<TextBox*>(control(control::kResultBox));
    QVERIFY(result->verticalScrollBar()->maximum() > 0);
    QVERIFY(!result->horizontalScrollBar()->isVisible());
    QCOMPARE(result->horizontalScrollBar()->maximum(), 0);
  }

  // Box operations, both boxes alike.
  void text_kept_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("narrow");
    std::string long_text;
    while (long_text.size() < 40'000 * 2) long_text += "中A😀b\r\n";  // astral, CR LF
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      const auto row = [&](const char* what) { return (qt_name(name) + ": " + what).toUtf8(); };
      QTest::newRow(row("ASCII").constData()) << qt_name(name) << QByteArray("abc");
      QTest::newRow(row("leading U+FEFF").constData()) << qt_name(name)
                                                       << QByteArray(
                                                              "\xEF\xBB\xBF"
                                                              "abc");
      QTest::newRow(row("only U+FEFF").constData()) << qt_name(name) << QByteArray("\xEF\xBB\xBF");
      QTest::newRow(row("CR LF, lone CR and LF").constData())
          << qt_name(name) << QByteArray("a\r\nb\rc\nd");
      QTest::newRow(row("NBSP and U+2029").constData()) << qt_name(name)
                                                        << QByteArray(
                                                               "a\xC2\xA0"
                                                               "b\xE2\x80\xA9"
                                                               "c");
      QTest::newRow(row("Chinese and emoji").constData()) << qt_name(name)
                                                          << QByteArray(
                                                                 "中文\xF0\x9F\x98\x80"
                                                                 "z");
      QTest::newRow(row("more than 40000 characters").constData())
          << qt_name(name)
          << QByteArray(long_text.data(), static_cast<qsizetype>(long_text.size()));
      // Past the size where a replacement stops adding to the undo history.
      QTest::newRow(row("more than 300000 characters").constData())
          << qt_name(name)
          << QByteArray(long_text.data(), static_cast<qsizetype>(long_text.size())).repeated(6);
    }
  }
  void text_kept() {
    QFETCH(QString, box);
    QFETCH(QByteArray, narrow);
    const std::string name = box.toStdString();
    write_box_text(name, test::view_of(narrow));
    QCOMPARE(bytes_of(read_box_text(name)), narrow);
  }

  void forty_thousand_characters_kept_whole() {
    QString text;
    for (int i = 0; i < 40'000; ++i) text += QChar(u'一' + i % 1000);
    const std::string narrow = text.toStdString();
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      write_box_text(name, narrow);
      QCOMPARE(box(name).text().size(), 40'000);
      QVERIFY(read_box_text(name) == narrow);
    }
  }

  void no_text_empties_the_box() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      QVERIFY(!read_box_text(name).has_value());
      write_box_text(name, "x");
      write_box_text(name, std::nullopt);
      QVERIFY(!read_box_text(name).has_value());
      write_box_text(name, "x");
      write_box_text(name, "");
      QVERIFY(!read_box_text(name).has_value());
    }
  }

  // The box hands back exactly what it holds; the host replaces a lone
  // surrogate when it runs a procedure.
  void lone_surrogate_is_kept() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      const std::u16string text{u'a', char16_t{0xD800}, u'b'};
      window_->set_box_text(name, text);
      QVERIFY(window_->box_text(name) == text);
    }
  }

  void user_edits_are_read() {
    write_box_text(control::kResultBox, "a\r\nb");
    QWidget* result = control(control::kResultBox);
    result->setFocus();
    QTest::keyClick(result, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(result, "c");
    QCOMPARE(bytes_of(read_box_text(control::kResultBox)), QByteArray("a\r\nbc"));
  }

  void caret_at_end_on_abc() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      write_box_text(name, "abc");
      box(name).select(0, 2);
      window_->put_caret_at_end(name);
      QCOMPARE(box(name).selection_start(), 3);
      QCOMPARE(box(name).selection_length(), 0);
    }
  }

  void incomplete_description_fails_the_build() {
    WindowDescription without_result_box = main_window_description();
    without_result_box.controls = without_result_box.controls.first(4);
    without_result_box.bindings = {};  // nothing else to miss
    QVERIFY(create_main_window(without_result_box) == nullptr);

    const std::array unknown_button{
        EventBinding{"no such button", Event::kClick, on_main_window_created}};
    WindowDescription dangling_binding = main_window_description();
    dangling_binding.bindings = unknown_button;
    QVERIFY(create_main_window(dangling_binding) == nullptr);
  }

  void script_component_owns_an_available_host() {
    QVERIFY(window_->script_host().available());
    QVERIFY(window_->script_host().procedures().empty());
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
