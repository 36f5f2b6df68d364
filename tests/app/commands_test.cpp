// The buttons' commands offscreen, clicked as a user would, with the
// in-process clipboard; and the paste commands against a window double whose
// clipboard read can be made to fail, which the real clipboard cannot do
// in-process.
#include "commands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QToolTip>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "script_host.h"
#include "window_description.h"
#include "window_fixture.h"
#include "window_layer.h"

using namespace morvane;

namespace {

using test::bytes_of;
using test::qt_name;
using test::view_of;

// The clipboard's text as UTF-8 bytes; a clipboard without text gives an empty array.
QByteArray clipboard_bytes() {
  return QGuiApplication::clipboard()->text(QClipboard::Clipboard).toUtf8();
}

// Sets the clipboard's text from UTF-8 bytes, as a user's copy from another program would.
void set_clipboard(const QByteArray& utf8) {
  QGuiApplication::clipboard()->setText(qstring_from_utf8(view_of(utf8)), QClipboard::Clipboard);
}

// A window layer with plain boxes and a scripted clipboard read.
class FakeWindow final : public WindowLayer {
 public:
  // Returned unchanged by every clipboard read; each test row sets it before calling a handler.
  ClipboardRead next_read;
  // std::less<> lets a string_view look up a box without building a string; a box never written
  // reads as empty.
  std::map<std::string, std::u16string, std::less<>> boxes;
  // Starts as "before", so a command that does not copy leaves this value for the test to compare.
  std::u16string clipboard = u"before";
  // Counts clipboard reads, so a test can require exactly one read per command.
  int reads = 0;

  ScriptHost& script_host() override { return host_; }
  [[nodiscard]] std::u16string box_text(std::string_view box) const override {
    const auto found = boxes.find(box);
    return found == boxes.end() ? std::u16string() : found->second;
  }
  void set_box_text(std::string_view box, std::u16string_view text) override {
    boxes[std::string(box)] = std::u16string(text);
  }
  void put_caret_at_end(std::string_view) override {}
  ClipboardRead clipboard_text() override {
    ++reads;
    return next_read;
  }
  void set_clipboard_text(std::u16string_view text) override { clipboard = std::u16string(text); }
  // Each failure shown, in order, as the box and its message.
  void show_failure(std::string_view box, std::u16string_view message) override {
    failures.emplace_back(std::string(box), std::u16string(message));
  }
  std::vector<std::pair<std::string, std::u16string>> failures;

 private:
  ScriptHost host_;
};

// The handler of the first click binding for `button` in the main window's description, or nullptr
// when it has none.
Handler click_handler(std::string_view button) {
  for (const EventBinding& binding : main_window_description().bindings) {
    if (binding.event == Event::kClick && binding.source == button) return binding.handler;
  }
  return nullptr;
}

// UTF-8 of a box's text, with U+FFFD for lone surrogates, so results compare as bytes.
QByteArray utf8_of(std::u16string_view text) {
  return QByteArray::fromStdString(convert_utf16_to_utf8_with_replacement(text).text);
}

}  // namespace

// Registers ClipboardState so it can be a column of test data.
Q_DECLARE_METATYPE(ClipboardState)

class CommandsTest : public QObject {
  Q_OBJECT

 private:
  test::WindowFixture fixture_;

  // A missing button fails the running test through QVERIFY2 and skips the click.
  void click(std::string_view button) {
    auto* widget = qobject_cast<QAbstractButton*>(fixture_.control(button));
    QVERIFY2(widget != nullptr, std::string(button).c_str());
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  QString tooltip(std::string_view button) const {
    const QWidget* widget = fixture_.control(button);
    return widget != nullptr ? widget->toolTip() : QString();
  }
  // The tests expect nothing for an empty box, as empty_source_empties_the_result shows.
  std::optional<std::string> source() const { return fixture_.read_box(control::kSourceBox); }
  std::optional<std::string> result() const { return fixture_.read_box(control::kResultBox); }
  void set_source(std::optional<std::string_view> utf8) {
    fixture_.write_box(control::kSourceBox, utf8);
  }
  void set_result(std::optional<std::string_view> utf8) {
    fixture_.write_box(control::kResultBox, utf8);
  }

 private Q_SLOTS:
  void initTestCase() { test::install_offscreen_notice_filter(); }

  // Each test starts with a freshly opened window and an empty clipboard, which tests such as
  // paste_without_text_empties rely on.
  void init() {
    QVERIFY(fixture_.open());
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
  }
  void cleanup() { fixture_.close(); }

  void conversion_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // U+4E2D is 20013 and 'A' is 65, so decimal references give "&#20013;&#65;".
    QTest::newRow("Unicode") << QByteArray::fromStdString(std::string(control::kUnicodeButton))
                             << QByteArray("中A") << QByteArray("&#20013;&#65;");
    QTest::newRow("ASCII") << QByteArray::fromStdString(std::string(control::kAsciiButton))
                           << QByteArray("中A") << QByteArray("\\u4e2d\\u0041");
    // U+1F600 is above U+FFFF, so it is written as the pair D83D DE00.
    QTest::newRow("ASCII emoji as a pair")
        << QByteArray::fromStdString(std::string(control::kAsciiButton))
        << QByteArray("\xF0\x9F\x98\x80") << QByteArray("\\ud83d\\ude00");
    // A leading U+FEFF is escaped like any character, not dropped.
    QTest::newRow("ASCII leading U+FEFF")
        << QByteArray::fromStdString(std::string(control::kAsciiButton))
        << QByteArray(
               "\xEF\xBB\xBF"
               "a")
        << QByteArray("\\ufeff\\u0061");
    // Hex references padded to four digits: 'A' becomes &#x0041;.
    QTest::newRow("UTF-8") << QByteArray::fromStdString(std::string(control::kUtf8Button))
                           << QByteArray("中A") << QByteArray("&#x4e2d;&#x0041;");
    QTest::newRow("back to characters")
        << QByteArray::fromStdString(std::string(control::kReconvertButton))
        << QByteArray("\\u4e2d&#25991;&#x41;") << QByteArray("中文A");
    // 128512 is U+1F600 and 65601 is U+10041, whose UTF-8 is F0 90 81 81.
    QTest::newRow("back to characters, decimal references above U+FFFF")
        << QByteArray::fromStdString(std::string(control::kReconvertButton))
        << QByteArray("&#128512;&#65601;") << QByteArray("\xF0\x9F\x98\x80\xF0\x90\x81\x81");
    // Uppercase hex for each UTF-8 byte of 中, and space and '&' escaped as %20 and %26.
    QTest::newRow("URL encode") << QByteArray::fromStdString(std::string(control::kEncodeUrlButton))
                                << QByteArray("中 a&b") << QByteArray("%E4%B8%AD%20a%26b");
    QTest::newRow("URL decode") << QByteArray::fromStdString(std::string(control::kDecodeUrlButton))
                                << QByteArray("%E4%B8%AD%20a%26b") << QByteArray("中 a&b");
    QTest::newRow("URL encode CR LF")
        << QByteArray::fromStdString(std::string(control::kEncodeUrlButton)) << QByteArray("a\r\nb")
        << QByteArray("a%0D%0Ab");
  }
  // The result box holds "old result" before each press, so a conversion must replace it; the
  // source must come back unchanged.
  void conversion() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    set_source(view_of(input));
    set_result("old result");
    click(view_of(button));
    QCOMPARE(bytes_of(result()), expected);
    QCOMPARE(bytes_of(source()), input);  // the source stays
    // Twice in a row replaces the result, it does not append.
    click(view_of(button));
    QCOMPARE(bytes_of(result()), expected);
  }

  // Each conversion button's tooltip shows a sample as "input → output"; the
  // button itself, through the host, must turn the input into the output.
  void conversion_tooltip_is_what_the_button_does_data() {
    QTest::addColumn<QByteArray>("button");
    for (const std::string_view button :
         {control::kUnicodeButton, control::kAsciiButton, control::kUtf8Button,
          control::kReconvertButton, control::kEncodeUrlButton, control::kDecodeUrlButton}) {
      QTest::newRow(std::string(button).c_str()) << QByteArray::fromStdString(std::string(button));
    }
  }
  void conversion_tooltip_is_what_the_button_does() {
    QFETCH(QByteArray, button);
    // A tooltip must split on the arrow into exactly two non-empty sides, the sample input and its
    // output.
    const QStringList sides = tooltip(view_of(button)).split(qt_name(kTooltipArrow));
    QCOMPARE(sides.size(), 2);
    QVERIFY(!sides[0].isEmpty() && !sides[1].isEmpty());
    set_source(view_of(sides[0].toUtf8()));
    click(view_of(button));
    QCOMPARE(bytes_of(result()), sides[1].toUtf8());
  }

  // A chain button's tooltip: clipboard → input → output → clipboard.
  void chain_tooltip_is_what_the_button_does_data() {
    QTest::addColumn<QByteArray>("button");
    for (const std::string_view button :
         {control::kUnicodeChainButton, control::kAsciiChainButton, control::kUtf8ChainButton}) {
      QTest::newRow(std::string(button).c_str()) << QByteArray::fromStdString(std::string(button));
    }
  }
  void chain_tooltip_is_what_the_button_does() {
    QFETCH(QByteArray, button);
    // Four steps: the clipboard symbol, the input, the output and the clipboard symbol again; the
    // input goes onto the clipboard, and the source box and clipboard must end up holding input
    // and output.
    const QStringList steps = tooltip(view_of(button)).split(qt_name(kTooltipArrow));
    QCOMPARE(steps.size(), 4);
    QCOMPARE(steps[0], qt_name(kClipboardSymbol));
    QCOMPARE(steps[3], qt_name(kClipboardSymbol));
    set_clipboard(steps[1].toUtf8());
    click(view_of(button));
    QCOMPARE(bytes_of(source()), steps[1].toUtf8());
    QCOMPARE(clipboard_bytes(), steps[2].toUtf8());
  }

  // Paste and copy show only which way the text goes.
  void paste_and_copy_tooltips_show_the_direction() {
    // The arrow is trimmed and joined with single spaces, so each tooltip is the clipboard symbol
    // and the arrow with one space between them.
    const QString arrow = qt_name(kTooltipArrow).trimmed();
    const QString clipboard = qt_name(kClipboardSymbol);
    QCOMPARE(tooltip(control::kPasteButton), clipboard + u' ' + arrow);
    QCOMPARE(tooltip(control::kCopyButton), arrow + u' ' + clipboard);
  }

  // Paste and a conversion are one undo step each in their box.
  void undo_and_redo_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("erased");  // backspaces after typing
    QTest::addColumn<QKeySequence>("undo");
    QTest::addColumn<QKeySequence>("redo");
    const auto name = [](std::string_view text) {
      return QByteArray::fromStdString(std::string(text));
    };
    const QKeySequence undo(Qt::CTRL | Qt::Key_Z);
    const QKeySequence redo_y(Qt::CTRL | Qt::Key_Y);
    const QKeySequence redo_shift_z(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    // Every row is made twice, once per redo shortcut.
    for (const auto& [redo_name, redo] :
         {std::pair{"Ctrl+Y", redo_y}, std::pair{"Ctrl+Shift+Z", redo_shift_z}}) {
      const auto row = [&](const char* what) {
        return (QString(what) + ", " + redo_name).toUtf8();
      };
      QTest::newRow(row("paste over typed text").constData())
          << name(control::kPasteButton) << name(control::kSourceBox) << "typed" << 0 << undo
          << redo;
      // Typing "ab" and erasing two characters leaves an empty box that has undo history.
      QTest::newRow(row("paste into an emptied box").constData())
          << name(control::kPasteButton) << name(control::kSourceBox) << "ab" << 2 << undo << redo;
      QTest::newRow(row("paste into a box never typed in").constData())
          << name(control::kPasteButton) << name(control::kSourceBox) << "" << 0 << undo << redo;
      QTest::newRow(row("conversion over edited result").constData())
          << name(control::kUnicodeButton) << name(control::kResultBox) << "a\nb" << 0 << undo
          << redo;
      QTest::newRow(row("conversion into an emptied result").constData())
          << name(control::kEncodeUrlButton) << name(control::kResultBox) << "ab" << 2 << undo
          << redo;
    }
  }
  // Text is typed key by key, a newline as Return, so the box has edits of its own before the
  // press; undo, redo and undo again must return to the text before, then after, then before.
  void undo_and_redo() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, box);
    QFETCH(QString, typed);
    QFETCH(int, erased);
    QFETCH(QKeySequence, undo);
    QFETCH(QKeySequence, redo);
    set_clipboard("中 A");
    QWidget* widget = fixture_.control(view_of(box));
    widget->setFocus();
    for (const QChar c : typed) {
      if (c == u'\n') {
        QTest::keyClick(widget, Qt::Key_Return);
      } else {
        QTest::keyClicks(widget, QString(c));
      }
    }
    for (int i = 0; i < erased; ++i) QTest::keyClick(widget, Qt::Key_Backspace);
    // Rows on the result box need a source to convert; paste rows fill the source themselves.
    if (view_of(box) != control::kSourceBox) set_source("中 A");
    const QByteArray before = bytes_of(fixture_.read_box(view_of(box)));

    click(view_of(button));
    const QByteArray after = bytes_of(fixture_.read_box(view_of(box)));
    // The press must change the box to something non-empty, or undoing it could not be told apart.
    QVERIFY(after != before);
    QVERIFY(!after.isEmpty());

    widget->setFocus();
    QTest::keySequence(widget, undo);
    QCOMPARE(bytes_of(fixture_.read_box(view_of(box))), before);
    QTest::keySequence(widget, redo);
    QCOMPARE(bytes_of(fixture_.read_box(view_of(box))), after);
    QTest::keySequence(widget, undo);
    QCOMPARE(bytes_of(fixture_.read_box(view_of(box))), before);
  }

  // Each press is its own step: undo goes back one press at a time.
  void undo_steps_back_one_press_at_a_time() {
    // Two conversions in a row: one undo leaves the first result, "&#97;" for "a", not an empty
    // box.
    set_source("a");
    click(control::kUnicodeButton);
    set_source("b");
    click(control::kUnicodeButton);
    QWidget* result = fixture_.control(control::kResultBox);
    result->setFocus();
    QTest::keySequence(result, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(bytes_of(this->result()), QByteArray("&#97;"));

    // The same for two pastes: one undo leaves "one".
    set_clipboard("one");
    click(control::kPasteButton);
    set_clipboard("two");
    click(control::kPasteButton);
    QWidget* source_box = fixture_.control(control::kSourceBox);
    source_box->setFocus();
    QTest::keySequence(source_box, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(bytes_of(source()), QByteArray("one"));
  }

  // A conversion whose old and new text pass 256 Ki units is one undo step
  // like any other, and the small steps before it stay.
  void big_conversion_undoes() {
    QWidget* source_box = fixture_.control(control::kSourceBox);
    source_box->setFocus();
    QTest::keyClicks(source_box, "x");
    click(control::kUnicodeButton);
    QCOMPARE(bytes_of(result()), QByteArray("&#120;"));
    // 40000 copies of U+4E2D convert to "&#20013;" each, 8 units apiece or 320000 in all; with the
    // 40000-unit old text that passes 262144, which is 256 Ki.
    const QString big(40'000, QChar(0x4E2D));
    QGuiApplication::clipboard()->setText(big, QClipboard::Clipboard);
    click(control::kPasteButton);
    click(control::kUnicodeButton);
    TextBox& result_box = fixture_.box(control::kResultBox);
    QVERIFY(result_box.text().size() + big.size() > qsizetype{256} << 10);
    QVERIFY(result_box.can_undo());

    result_box.setFocus();
    QTest::keySequence(&result_box, QKeySequence(Qt::CTRL | Qt::Key_Z));
    // Undo returns to the result of "x", which is 120.
    QCOMPARE(bytes_of(result()), QByteArray("&#120;"));
    QTest::keySequence(&result_box, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QCOMPARE(result_box.text(), QString("&#20013;").repeated(40'000));
    source_box->setFocus();
    // The typed "x" in the source survives the big paste as its own undo step.
    QTest::keySequence(source_box, QKeySequence(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(bytes_of(source()), QByteArray("x"));
  }

  void empty_source_empties_the_result_data() {
    QTest::addColumn<QByteArray>("button");
    for (const std::string_view button :
         {control::kUnicodeButton, control::kAsciiButton, control::kUtf8Button,
          control::kReconvertButton, control::kEncodeUrlButton, control::kDecodeUrlButton}) {
      QTest::newRow(std::string(button).c_str()) << QByteArray::fromStdString(std::string(button));
    }
  }
  // Each button is pressed with no source, and must empty the result even though it held "old
  // result".
  void empty_source_empties_the_result() {
    QFETCH(QByteArray, button);
    set_result("old result");
    click(view_of(button));
    QVERIFY(!result().has_value());
  }

  void failure_empties_then_next_press_works_data() {
    QTest::addColumn<QByteArray>("bad");
    // Each input fails URL decoding: a UTF-8 sequence cut short, a lone %, a % without two hex
    // digits, and the UTF-8 form of U+D800, which UTF-8 does not allow.
    QTest::newRow("truncated UTF-8 sequence") << QByteArray("%E4%B8");
    QTest::newRow("lone percent") << QByteArray("%");
    QTest::newRow("percent without hex digits") << QByteArray("%G1");
    QTest::newRow("encoded lone surrogate") << QByteArray("%ED%A0%80");
  }
  void failure_empties_then_next_press_works() {
    QFETCH(QByteArray, bad);
    set_result("old result");
    set_source(view_of(bad));
    click(control::kDecodeUrlButton);
    QVERIFY(!result().has_value());
    // A failure shows no modal message box.
    QVERIFY(QApplication::activeModalWidget() == nullptr);  // no message box
    set_source("%41");
    click(control::kDecodeUrlButton);
    QCOMPARE(bytes_of(result()), QByteArray("A"));
  }

  // A command that throws (out of memory on a huge text, say) ends there:
  // the boxes keep what it left, nothing reaches Qt's event loop, and a press
  // queued behind it and the presses after it still run.
  void throwing_command_changes_nothing_further() {
    set_source("中");
    set_result("before");
    // The first command runs the real Unicode handler and then throws; the result keeps what the
    // handler wrote and the test carries on, so the throw never left run_command.
    fixture_.window().run_command([](WindowLayer& window) {
      dynamic_cast<MainWindow&>(window).run_command(click_handler(control::kUnicodeButton));
      throw std::bad_alloc();
    });
    QCOMPARE(bytes_of(result()), QByteArray("&#20013;"));
    // A command that throws without touching anything leaves both boxes as they were.
    fixture_.window().run_command([](WindowLayer&) { throw std::length_error("too long"); });
    QCOMPARE(bytes_of(result()), QByteArray("&#20013;"));
    QCOMPARE(bytes_of(source()), QByteArray("中"));
    set_source("A");
    click(control::kUnicodeButton);
    QCOMPARE(bytes_of(result()), QByteArray("&#65;"));
  }

  void lone_surrogate_crosses_as_replacement() {
    // The host hands a lone surrogate to the procedure as U+FFFD.
    fixture_.window().set_box_text(control::kSourceBox, std::u16string(1, char16_t{0xD800}));
    click(control::kEncodeUrlButton);
    // EF BF BD are the UTF-8 bytes of U+FFFD.
    QCOMPARE(bytes_of(result()), QByteArray("%EF%BF%BD"));
  }

  void each_press_adds_the_procedure() {
    // The window is fresh, so no procedure has been added yet; two presses then give exactly two.
    QVERIFY(fixture_.window().script_host().procedures().empty());
    set_source("a");
    click(control::kUtf8Button);
    click(control::kAsciiButton);
    QCOMPARE(fixture_.window().script_host().procedures().size(), std::size_t{2});
  }

  void keyboard_activation_clicks() {
    set_source("A");
    auto* button = qobject_cast<QAbstractButton*>(fixture_.control(control::kAsciiButton));
    button->setFocus();
    // Space on a focused button must run its command like a mouse click.
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(bytes_of(result()), QByteArray("\\u0041"));
  }

  void paste_data() {
    QTest::addColumn<QByteArray>("clipboard");
    QTest::newRow("Chinese") << QByteArray("中文");
    QTest::newRow("emoji") << QByteArray("a\xF0\x9F\x98\x80");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n");
    QTest::newRow("leading U+FEFF") << QByteArray(
        "\xEF\xBB\xBF"
        "abc");
    QByteArray long_text;
    while (long_text.size() < 120'000) long_text += "中a😀\r\n";
    QTest::newRow("more than 40000 characters") << long_text;
  }
  void paste() {
    QFETCH(QByteArray, clipboard);
    set_source("old source");
    set_clipboard(clipboard);
    click(control::kPasteButton);
    // The paste replaces "old source" byte for byte, keeping U+FEFF and CR LF.
    QCOMPARE(bytes_of(source()), clipboard);
  }

  void paste_without_text_empties() {
    set_source("old source");
    // With no text on the clipboard, the source box is emptied rather than kept.
    click(control::kPasteButton);  // the clipboard was cleared
    QVERIFY(!source().has_value());
    set_source("old source");
    auto* image_only = new QMimeData;
    image_only->setData("image/png", QByteArray("\x89PNG", 4));
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(image_only, QClipboard::Clipboard);
    click(control::kPasteButton);
    QVERIFY(!source().has_value());
  }

  // An image on the clipboard survives every chain: only text is replaced.
  void chain_keeps_an_image_on_the_clipboard() {
    // For each chain: with only an image on the clipboard, the source is emptied, the image stays
    // and no text is added.
    for (const std::string_view chain :
         {control::kUnicodeChainButton, control::kAsciiChainButton, control::kUtf8ChainButton}) {
      auto* image_only = new QMimeData;
      image_only->setData("image/png", QByteArray("\x89PNG", 4));
      QGuiApplication::clipboard()->setMimeData(image_only, QClipboard::Clipboard);
      set_source("old source");
      click(chain);
      QVERIFY(!source().has_value());
      const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
      QVERIFY(data != nullptr);
      QCOMPARE(data->data("image/png"), QByteArray("\x89PNG", 4));
      QVERIFY(!data->hasText());
    }
  }

  // What each paste command leaves after each kind of clipboard read.
  void paste_commands_by_read_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<ClipboardState>("state");
    QTest::addColumn<QString>("read_text");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QByteArray>("clipboard");
    const auto name = [](std::string_view button) {
      return QByteArray::fromStdString(std::string(button));
    };
    const QByteArray paste = name(control::kPasteButton);
    const QByteArray chain = name(control::kAsciiChainButton);
    // The read text is used only with ClipboardState::kText; the other states carry an empty
    // string.
    QTest::newRow("paste, text") << paste << ClipboardState::kText << QString("中")
                                 << QByteArray("中") << QByteArray("old result")
                                 << QByteArray("before");
    QTest::newRow("paste, empty text")
        << paste << ClipboardState::kText << QString() << QByteArray() << QByteArray("old result")
        << QByteArray("before");
    QTest::newRow("paste, no text") << paste << ClipboardState::kNoText << QString() << QByteArray()
                                    << QByteArray("old result") << QByteArray("before");
    // A failed read leaves the typed source, the old result and the clipboard as they were.
    QTest::newRow("paste, failed read keeps the box")
        << paste << ClipboardState::kFailed << QString() << QByteArray("typed")
        << QByteArray("old result") << QByteArray("before");
    QTest::newRow("chain, text") << chain << ClipboardState::kText << QString("中")
                                 << QByteArray("中") << QByteArray("\\u4e2d")
                                 << QByteArray("\\u4e2d");
    // A chain over empty text empties the source, the result and the clipboard.
    QTest::newRow("chain, empty text") << chain << ClipboardState::kText << QString()
                                       << QByteArray() << QByteArray() << QByteArray();
    // With no text, a chain empties both boxes but does not copy, so the clipboard keeps "before".
    QTest::newRow("chain, no text keeps the clipboard")
        << chain << ClipboardState::kNoText << QString() << QByteArray() << QByteArray()
        << QByteArray("before");
    QTest::newRow("chain, failed read stops before converting and copying")
        << chain << ClipboardState::kFailed << QString() << QByteArray("typed")
        << QByteArray("old result") << QByteArray("before");
    QTest::newRow("Unicode chain, failed read")
        << name(control::kUnicodeChainButton) << ClipboardState::kFailed << QString()
        << QByteArray("typed") << QByteArray("old result") << QByteArray("before");
    QTest::newRow("UTF-8 chain, failed read")
        << name(control::kUtf8ChainButton) << ClipboardState::kFailed << QString()
        << QByteArray("typed") << QByteArray("old result") << QByteArray("before");
  }
  // A failed conversion empties the result box as ever and says why beside
  // it; a conversion that works says nothing.
  void failed_conversion_says_why_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("message");
    const auto name = [](std::string_view button) {
      return QByteArray::fromStdString(std::string(button));
    };
    QTest::newRow("not two hex digits")
        << name(control::kDecodeUrlButton) << QByteArray("ab%ZZ")
        << QByteArray("URL解码失败：第 3 个字符处的 % 后面不是两位十六进制数字");
    QTest::newRow("UTF-8 cut short") << name(control::kDecodeUrlButton) << QByteArray("%E4%B8")
                                     << QByteArray("URL解码失败：第 7 个字符处的 UTF-8 字符不完整");
    QTest::newRow("not a lead byte")
        << name(control::kDecodeUrlButton) << QByteArray("a%80")
        << QByteArray("URL解码失败：第 2 个字符处的 %XX 不能作为 UTF-8 字符的开头");
    QTest::newRow("decodes") << name(control::kDecodeUrlButton) << QByteArray("%41")
                             << QByteArray();
    // The reconvert button leaves "%ZZ" as it is and reports nothing.
    QTest::newRow("never fails") << name(control::kReconvertButton) << QByteArray("%ZZ")
                                 << QByteArray();
  }
  // Runs the handler on the window double: a row without a message must record no failure, and any
  // other row an empty result box and exactly one failure at the result box with that message.
  void failed_conversion_says_why() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, message);
    FakeWindow window;
    window.boxes[std::string(control::kSourceBox)] =
        convert_utf8_to_utf16_with_replacement(test::view_of(input));
    click_handler(test::view_of(button))(window);
    if (message.isEmpty()) {
      QVERIFY(window.failures.empty());
      return;
    }
    QCOMPARE(utf8_of(window.box_text(control::kResultBox)), QByteArray());
    QCOMPARE(window.failures.size(), std::size_t{1});
    QCOMPARE(window.failures[0].first, std::string(control::kResultBox));
    QCOMPARE(utf8_of(window.failures[0].second), message);
  }

  // In the window: a tip at the result box, and the same words as its
  // description for screen readers until the next command.
  void failure_tip_in_the_window() {
    QWidget* box = fixture_.control(control::kResultBox);
    // The box's usual description, which must come back after the next command that works.
    const QString described = box->accessibleDescription();
    set_source("%ZZ");
    click(control::kDecodeUrlButton);
    QCOMPARE(result(), std::optional<std::string>());
    const QString message =
        QString::fromUtf8("URL解码失败：第 1 个字符处的 % 后面不是两位十六进制数字");
    QCOMPARE(box->accessibleDescription(), message);
    // QTRY_VERIFY waits for the tooltip, which may appear after the click returns.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), message);
    set_source("%41");
    click(control::kDecodeUrlButton);
    QCOMPARE(result(), std::optional<std::string>("A"));
    QCOMPARE(box->accessibleDescription(), described);
    QVERIFY(!QToolTip::isVisible());
  }

  // Every paste command, chains included, must read the clipboard exactly once and leave the boxes
  // and clipboard given by its row.
  void paste_commands_by_read() {
    QFETCH(QByteArray, button);
    QFETCH(ClipboardState, state);
    QFETCH(QString, read_text);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, clipboard);
    const Handler handler = click_handler(view_of(button));
    QVERIFY(handler != nullptr);
    FakeWindow window;
    window.boxes[std::string(control::kSourceBox)] = u"typed";
    window.boxes[std::string(control::kResultBox)] = u"old result";
    window.next_read = {state, std::u16string(utf16_view(read_text))};
    handler(window);
    QCOMPARE(window.reads, 1);
    QCOMPARE(utf8_of(window.box_text(control::kSourceBox)), source);
    QCOMPARE(utf8_of(window.box_text(control::kResultBox)), result);
    QCOMPARE(utf8_of(window.clipboard), clipboard);
  }

  void copy_puts_plain_text() {
    // U+FEFF, CR LF and an emoji must reach the clipboard unchanged, as plain text without HTML.
    set_result("\xEF\xBB\xBF中\r\n😀");
    click(control::kCopyButton);
    QCOMPARE(clipboard_bytes(), QByteArray("\xEF\xBB\xBF中\r\n😀"));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QVERIFY(data->hasText());
    QVERIFY(!data->hasHtml());
  }

  void copy_of_empty_box_empties_the_clipboard() {
    set_clipboard("before");
    // Copying an empty result box replaces "before" with empty text.
    click(control::kCopyButton);
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString());
  }

  void copy_takes_the_users_edits() {
    set_result("ab");
    QWidget* box = fixture_.control(control::kResultBox);
    box->setFocus();
    // Ctrl+End puts the caret at the end before typing, so the copy must take the box as edited.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(box, "c");
    click(control::kCopyButton);
    QCOMPARE(clipboard_bytes(), QByteArray("abc"));
  }

  void chain_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("clipboard");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("Unicode") << QByteArray::fromStdString(std::string(control::kUnicodeChainButton))
                             << QByteArray("中") << QByteArray("&#20013;");
    QTest::newRow("ASCII") << QByteArray::fromStdString(std::string(control::kAsciiChainButton))
                           << QByteArray("中") << QByteArray("\\u4e2d");
    QTest::newRow("UTF-8") << QByteArray::fromStdString(std::string(control::kUtf8ChainButton))
                           << QByteArray("中") << QByteArray("&#x4e2d;");
    QTest::newRow("ASCII with U+FEFF and CR LF")
        << QByteArray::fromStdString(std::string(control::kAsciiChainButton))
        << QByteArray("\xEF\xBB\xBF\r\n") << QByteArray("\\ufeff\\u000d\\u000a");
    QTest::newRow("empty clipboard")
        << QByteArray::fromStdString(std::string(control::kUnicodeChainButton)) << QByteArray()
        << QByteArray();
  }
  void chain() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, clipboard);
    QFETCH(QByteArray, escaped);
    set_source("old source");
    set_result("old result");
    // The empty row leaves the clipboard as init cleared it, so the chain must empty the source,
    // result and clipboard.
    if (!clipboard.isEmpty()) set_clipboard(clipboard);
    click(view_of(button));
    QCOMPARE(bytes_of(source()), clipboard);
    QCOMPARE(bytes_of(result()), escaped);
    QCOMPARE(clipboard_bytes(), escaped);
  }
};

QTEST_MAIN(CommandsTest)
#include "commands_test.moc"
