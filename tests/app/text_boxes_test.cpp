// The edit boxes as users work them, in the built window: keys, input
// methods, the mouse, the clipboard, undo, the context menu, the accessible
// text interface, and wrapping kept right through edits of large texts.
#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextCharFormat>
#include <QTimer>
#include <map>
#include <vector>

#include "window_fixture.h"

using namespace morvane;
using morvane::test::qt_name;

class TextBoxesTest : public QObject {
  Q_OBJECT

 private:
  test::WindowFixture fixture_;

  TextView* view(std::string_view name) const {
    return qobject_cast<TextView*>(fixture_.control(name));
  }
  TextView* view(const QString& name) const { return view(name.toStdString()); }
  TextBox& box(const QString& name) const { return fixture_.box(name.toStdString()); }

  // The view's line starts as they stand.
  static std::vector<qsizetype> line_starts(const TextView& view) {
    std::vector<qsizetype> starts;
    for (qsizetype line = 0; line < view.line_count(); ++line) {
      starts.push_back(view.line_start(line));
    }
    return starts;
  }

  // A point inside the viewport just left of the character at `position`.
  static QPoint point_before(const TextView& view, qsizetype position) {
    const QRect rect = view.character_rect(position);
    return {rect.left() + 1, rect.center().y()};
  }

  // What a screen reader reads of a text, walking it to its end: the
  // attribute runs, the characters and the lines, each as [start, end) and
  // text, and the run at the end of the text where the caret may stand.
  static QStringList screen_reader_walk(QAccessibleTextInterface& text) {
    QStringList read;
    const int count = text.characterCount();
    const auto walk = [&](const char* what, auto&& item) {
      for (int offset = 0; offset < count;) {
        int start = -1;
        int end = -1;
        const QString got = item(offset, &start, &end);
        read << QString("%1 %2 [%3, %4) %5").arg(what).arg(offset).arg(start).arg(end).arg(got);
        // A run that does not cover its offset leaves the reader stuck.
        if (start > offset || end <= offset) break;
        offset = end;
      }
    };
    walk("run", [&](int offset, int* start, int* end) {
      text.attributes(offset, start, end);
      return text.text(*start, *end);
    });
    walk("character", [&](int offset, int* start, int* end) {
      return text.textAtOffset(offset, QAccessible::CharBoundary, start, end);
    });
    walk("line", [&](int offset, int* start, int* end) {
      return text.textAtOffset(offset, QAccessible::LineBoundary, start, end);
    });
    int start = -1;
    int end = -1;
    text.attributes(count, &start, &end);
    read << QString("run at the end [%1, %2)").arg(start).arg(end);
    return read;
  }

 private Q_SLOTS:
  void initTestCase() { test::install_offscreen_notice_filter(); }
  void init() { QVERIFY(fixture_.open()); }
  void cleanup() { fixture_.close(); }

  // Keys from a starting text and selection to the text, anchor and caret
  // they leave.
  void keys_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("want_text");
    QTest::addColumn<int>("want_anchor");
    QTest::addColumn<int>("want_caret");
    using K = QKeySequence;
    const QString abcd = "ab cd";
    const QString astral = QString("a") + QString::fromUcs4(U"\U0001F600") + "b";
    const QString combining = QString("a") + QChar(0x0301) + "b";
    const QString crlf = "a\r\nb";
    const QString nul = QString("a") + QChar(0) + "b";
    struct Row {
      const char* name;
      QString text;
      int anchor;
      int caret;
      QList<QKeySequence> keys;
      QString typed;
      QString want_text;
      int want_anchor;
      int want_caret;
    };
    const std::vector<Row> both{
        {"Right", abcd, 0, 0, {K(Qt::Key_Right)}, "", abcd, 1, 1},
        {"Left", abcd, 2, 2, {K(Qt::Key_Left)}, "", abcd, 1, 1},
        {"Right ends a selection", abcd, 1, 3, {K(Qt::Key_Right)}, "", abcd, 3, 3},
        {"Shift+Right twice",
         abcd,
         0,
         0,
         {K(Qt::SHIFT | Qt::Key_Right), K(Qt::SHIFT | Qt::Key_Right)},
         "",
         abcd,
         0,
         2},
        {"Shift+Left", abcd, 3, 3, {K(Qt::SHIFT | Qt::Key_Left)}, "", abcd, 3, 2},
        {"Home", abcd, 4, 4, {K(Qt::Key_Home)}, "", abcd, 0, 0},
        {"End", abcd, 1, 1, {K(Qt::Key_End)}, "", abcd, 5, 5},
        {"Shift+End", abcd, 1, 1, {K(Qt::SHIFT | Qt::Key_End)}, "", abcd, 1, 5},
        {"Shift+Home", abcd, 4, 4, {K(Qt::SHIFT | Qt::Key_Home)}, "", abcd, 4, 0},
        {"Ctrl+End", abcd, 0, 0, {K(Qt::CTRL | Qt::Key_End)}, "", abcd, 5, 5},
        {"Ctrl+Home", abcd, 5, 5, {K(Qt::CTRL | Qt::Key_Home)}, "", abcd, 0, 0},
        {"Ctrl+Right", abcd, 0, 0, {K(Qt::CTRL | Qt::Key_Right)}, "", abcd, 3, 3},
        {"Ctrl+Left", abcd, 5, 5, {K(Qt::CTRL | Qt::Key_Left)}, "", abcd, 3, 3},
        {"Ctrl+Shift+Left", abcd, 5, 5, {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)}, "", abcd, 5, 3},
        {"Ctrl+Shift+Right", abcd, 0, 0, {K(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)}, "", abcd, 0, 3},
        {"Ctrl+A", abcd, 2, 2, {K(Qt::CTRL | Qt::Key_A)}, "", abcd, 0, 5},
        {"typing over a selection", abcd, 1, 3, {}, "X", "aXcd", 2, 2},
        {"typing Chinese", abcd, 5, 5, {}, "中文", "ab cd中文", 7, 7},
        {"Backspace", abcd, 2, 2, {K(Qt::Key_Backspace)}, "", "a cd", 1, 1},
        {"Backspace on a selection", abcd, 0, 3, {K(Qt::Key_Backspace)}, "", "cd", 0, 0},
        {"Delete", abcd, 0, 0, {K(Qt::Key_Delete)}, "", "b cd", 0, 0},
        {"Ctrl+Backspace", abcd, 5, 5, {K(Qt::CTRL | Qt::Key_Backspace)}, "", "ab ", 3, 3},
        {"Shift+Backspace", abcd, 2, 2, {K(Qt::SHIFT | Qt::Key_Backspace)}, "", "a cd", 1, 1},
        {"Delete on a selection", abcd, 1, 4, {K(Qt::Key_Delete)}, "", "ad", 1, 1},
        {"Ctrl+Delete", abcd, 0, 0, {K(Qt::CTRL | Qt::Key_Delete)}, "", "cd", 0, 0},
        {"Right over a surrogate pair", astral, 1, 1, {K(Qt::Key_Right)}, "", astral, 3, 3},
        {"Backspace over a surrogate pair", astral, 3, 3, {K(Qt::Key_Backspace)}, "", "ab", 1, 1},
        {"Right over a combining mark", combining, 0, 0, {K(Qt::Key_Right)}, "", combining, 2, 2},
        {"Backspace takes the mark only", combining, 2, 2, {K(Qt::Key_Backspace)}, "", "ab", 1, 1},
        {"Right over CR LF", crlf, 1, 1, {K(Qt::Key_Right)}, "", crlf, 3, 3},
        {"Left over CR LF", crlf, 3, 3, {K(Qt::Key_Left)}, "", crlf, 1, 1},
        {"Backspace takes CR LF whole", crlf, 3, 3, {K(Qt::Key_Backspace)}, "", "ab", 1, 1},
        {"typing after CR LF keeps it", crlf, 4, 4, {}, "c", "a\r\nbc", 5, 5},
        {"U+0000 stays", nul, 3, 3, {}, "c", QString(nul) + "c", 4, 4},
        {"Ctrl+X then Ctrl+V at the end",
         abcd,
         0,
         2,
         {K(Qt::CTRL | Qt::Key_X), K(Qt::CTRL | Qt::Key_End), K(Qt::CTRL | Qt::Key_V)},
         "",
         " cdab",
         5,
         5},
        {"Ctrl+C then Ctrl+V over a selection",
         abcd,
         0,
         2,
         {K(Qt::CTRL | Qt::Key_C), K(Qt::SHIFT | Qt::Key_End), K(Qt::CTRL | Qt::Key_V)},
         "",
         "ab",
         2,
         2},
        {"Shift+Insert pastes",
         abcd,
         5,
         5,
         {K(Qt::CTRL | Qt::Key_A), K(Qt::CTRL | Qt::Key_Insert), K(Qt::Key_End),
          K(Qt::SHIFT | Qt::Key_Insert)},
         "",
         "ab cdab cd",
         10,
         10},
    };
    const auto add = [](const QString& box, const Row& row) {
      QTest::newRow(qPrintable(box + ": " + row.name))
          << box << row.text << row.anchor << row.caret << row.keys << row.typed << row.want_text
          << row.want_anchor << row.want_caret;
    };
    const QString source = qt_name(control::kSourceBox);
    const QString result = qt_name(control::kResultBox);
    for (const Row& row : both) {
      add(source, row);
      add(result, row);
    }
    const QString lines = "ab\ncd";
    add(result, {"Enter starts a line", "ab", 1, 1, {K(Qt::Key_Return)}, "", "a\nb", 2, 2});
    add(source, {"Enter is not the box's", "ab", 1, 1, {K(Qt::Key_Return)}, "", "ab", 1, 1});
    add(result, {"Shift+Enter starts a line",
                 "ab",
                 1,
                 1,
                 {K(Qt::SHIFT | Qt::Key_Return)},
                 "",
                 "a\nb",
                 2,
                 2});
    add(result, {"keypad Enter starts a line",
                 "ab",
                 1,
                 1,
                 {K(Qt::KeypadModifier | Qt::Key_Enter)},
                 "",
                 "a\nb",
                 2,
                 2});
    add(result, {"Ctrl+Enter is not the box's",
                 "ab",
                 1,
                 1,
                 {K(Qt::CTRL | Qt::Key_Return)},
                 "",
                 "ab",
                 1,
                 1});
    add(source, {"keypad Enter is not the box's",
                 "ab",
                 1,
                 1,
                 {K(Qt::KeypadModifier | Qt::Key_Enter)},
                 "",
                 "ab",
                 1,
                 1});
    add(result, {"Up", lines, 4, 4, {K(Qt::Key_Up)}, "", lines, 1, 1});
    add(result, {"Down", lines, 1, 1, {K(Qt::Key_Down)}, "", lines, 4, 4});
    add(result, {"Shift+Down", lines, 0, 0, {K(Qt::SHIFT | Qt::Key_Down)}, "", lines, 0, 3});
    add(result, {"End stops before the break", lines, 0, 0, {K(Qt::Key_End)}, "", lines, 2, 2});
    add(source, {"Up does nothing", lines, 4, 4, {K(Qt::Key_Up)}, "", lines, 4, 4});
    add(source, {"End goes past the break", lines, 0, 0, {K(Qt::Key_End)}, "", lines, 5, 5});
  }
  void keys() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(QString, typed);
    QFETCH(QString, want_text);
    QFETCH(int, want_anchor);
    QFETCH(int, want_caret);
    TextView* edit = view(box);
    edit->set_text(text, false);
    edit->setFocus();
    edit->set_selection(anchor, caret);
    for (const QKeySequence& key : keys) QTest::keySequence(edit, key);
    if (!typed.isEmpty()) {
      // What a keyboard layout for the text would send; QTest spells ASCII only.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
      QApplication::sendEvent(edit, &press);
    }
    QCOMPARE(edit->text(), want_text);
    QCOMPARE(edit->anchor(), want_anchor);
    QCOMPARE(edit->caret(), want_caret);
  }

  // Each undo step goes back one edit, redo comes forward again, and a new
  // edit forgets what could be redone.
  void undo_history() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->setFocus();
      QTest::keyClicks(edit, "abc");
      QTest::keyClick(edit, Qt::Key_Left);
      QTest::keyClick(edit, Qt::Key_Backspace);
      QCOMPARE(edit->text(), QString("ac"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(edit->text(), QString("abc"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(edit->text(), QString());
      QVERIFY(!edit->can_undo());
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Y));
      QCOMPARE(edit->text(), QString("abc"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
      QCOMPARE(edit->text(), QString("ac"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Z));
      QTest::keyClicks(edit, "x");
      QVERIFY(!edit->can_redo());
    }
  }

  // Big texts replaced again and again: the newest step always stays, older
  // ones only while the history holds no more than its limit, so a few
  // conversions of a big text do not each keep a copy alive.
  void undo_history_of_big_texts() {
    TextView* edit = view(control::kResultBox);
    const QString a(morvane::kUndoUnits / 2 + 1, u'a');
    const QString b(morvane::kUndoUnits / 2 + 1, u'b');
    edit->set_text("start", false);
    edit->set_text(a, true);
    edit->set_text("c", true);
    edit->undo();
    QVERIFY(edit->text() == a);
    edit->undo();
    QCOMPARE(edit->text(), QString("start"));

    edit->set_text(a, true);
    edit->set_text(b, true);
    edit->set_text("c", true);
    edit->undo();
    QVERIFY(edit->text() == b);
    QVERIFY(!edit->can_undo());
  }

  // Composing shows the preedit at the caret without changing the text;
  // committing inserts it as typing does, in place of a selection.
  void input_method_preedit_and_commit() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->set_text("ab", false);
      edit->setFocus();
      edit->set_selection(1, 1);
      const QRect caret_before = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      const QRect b_before = edit->character_rect(1);

      QTextCharFormat underline;
      underline.setFontUnderline(true);
      QInputMethodEvent compose("zhong", {{QInputMethodEvent::TextFormat, 0, 5, underline},
                                          {QInputMethodEvent::Cursor, 5, 1, QVariant()}});
      QApplication::sendEvent(edit, &compose);
      QCOMPARE(edit->text(), QString("ab"));
      QCOMPARE(edit->preedit(), QString("zhong"));
      // The candidate window goes where the composing caret is: past the preedit.
      const QRect caret_composing = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
      QVERIFY(caret_composing.left() > caret_before.left());
      QCOMPARE(caret_composing.top(), caret_before.top());
      QVERIFY(edit->rect().contains(caret_composing.center()));
      // The character after the caret stands past the whole preedit, wherever
      // the composing caret is in it.
      QInputMethodEvent caret_at_start("zhong", {{QInputMethodEvent::Cursor, 0, 1, QVariant()}});
      QApplication::sendEvent(edit, &caret_at_start);
      QVERIFY(edit->character_rect(1).left() > b_before.right());

      QInputMethodEvent commit;
      commit.setCommitString("中");
      QApplication::sendEvent(edit, &commit);
      QCOMPARE(edit->text(), QString("a中b"));
      QCOMPARE(edit->preedit(), QString());
      QCOMPARE(edit->caret(), 2);
      QCOMPARE(edit->inputMethodQuery(Qt::ImSurroundingText).toString(), QString("a中b"));
      QCOMPARE(edit->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);

      edit->set_selection(0, 1);
      QInputMethodEvent over_selection;
      over_selection.setCommitString("文");
      QApplication::sendEvent(edit, &over_selection);
      QCOMPARE(edit->text(), QString("文中b"));

      // Replacing the character before the caret, as some input methods do.
      QInputMethodEvent replace;
      replace.setCommitString("X", -1, 1);
      QApplication::sendEvent(edit, &replace);
      QCOMPARE(edit->text(), QString("X中b"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(edit->text(), QString("文中b"));
    }
  }

  // The candidate window stays at the caret in a long text, wherever it is.
  void caret_rectangle_follows_the_caret_in_long_text() {
    const QString long_text = QString("中A😀b\r\n").repeated(20'000);
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->set_text(long_text, false);
      edit->setFocus();
      for (const qsizetype position : {qsizetype{0}, long_text.size() / 2, long_text.size()}) {
        edit->set_selection(position, position);
        const QRect caret = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QVERIFY2(edit->rect().contains(caret.center()), qPrintable(QString::number(position)));
        QCOMPARE(edit->inputMethodQuery(Qt::ImAbsolutePosition).toLongLong(), position);
      }
    }
  }

  void mouse_selection() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      QWidget* area = edit->viewport();
      edit->set_text("ab cd ef", false);
      edit->setFocus();
      QTest::mouseClick(area, Qt::LeftButton, {}, point_before(*edit, 4));
      QCOMPARE(edit->caret(), 4);
      QVERIFY(!edit->has_selection());

      QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, point_before(*edit, 7));
      QCOMPARE(edit->anchor(), 4);
      QCOMPARE(edit->caret(), 7);

      QTest::mousePress(area, Qt::LeftButton, {}, point_before(*edit, 1));
      QTest::mouseMove(area, point_before(*edit, 5));
      QTest::mouseRelease(area, Qt::LeftButton, {}, point_before(*edit, 5));
      QCOMPARE(edit->anchor(), 1);
      QCOMPARE(edit->caret(), 5);

      QTest::mouseDClick(area, Qt::LeftButton, {}, point_before(*edit, 4));
      QCOMPARE(edit->selection_start(), 3);
      QCOMPARE(edit->selection_end(), 5);
      QCOMPARE(edit->selected_text(), QString("cd"));
    }
  }

  // A third click soon after a double-click, in the same place, selects the
  // line with its break in the result box, and everything in the source box.
  void triple_click_selects_the_line_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("selected");
    QTest::newRow("result, middle line")
        << qt_name(control::kResultBox) << "ab\r\ncd ef\r\ngh" << 5 << "cd ef\r\n";
    QTest::newRow("result, last line")
        << qt_name(control::kResultBox) << "ab\ncd ef" << 4 << "cd ef";
    QTest::newRow("source, all of it")
        << qt_name(control::kSourceBox) << "ab\ncd ef" << 4 << "ab\ncd ef";
  }
  void triple_click_selects_the_line() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(int, at);
    QFETCH(QString, selected);
    TextView* edit = view(box);
    edit->set_text(text, false);
    edit->setFocus();
    const QPoint point = point_before(*edit, at);
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(edit->selected_text(),
             text.mid(edit->word_at(at).first, edit->word_at(at).second - edit->word_at(at).first));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(edit->selected_text(), selected);
    // A fourth click is a click again.
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    QVERIFY(!edit->has_selection());
    QCOMPARE(edit->caret(), at);
  }

  // Text dragged in from another program drops at the drop point as a copy,
  // the caret after it, one undo step; anything without text is refused.
  void drop_from_another_program_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("want");
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      const QString box = qt_name(name);
      QTest::addRow("%s, text", box.toUtf8().constData())
          << box << "text/plain" << QByteArray("中X") << "ab 中Xcd";
      QTest::addRow("%s, an image", box.toUtf8().constData())
          << box << "image/png" << QByteArray("\x89PNG\r\n") << "ab cd";
      QTest::addRow("%s, no data", box.toUtf8().constData())
          << box << "" << QByteArray() << "ab cd";
    }
  }
  void drop_from_another_program() {
    QFETCH(QString, box);
    QFETCH(QString, format);
    QFETCH(QByteArray, data);
    QFETCH(QString, want);
    TextView* edit = view(box);
    edit->set_text("ab cd", false);
    edit->set_selection(0, 1);
    QMimeData mime;
    if (!format.isEmpty()) mime.setData(format, data);
    const bool text = mime.hasText();
    const QPoint point = point_before(*edit, 3);
    // Proposed as a move, as another program may: the box copies.
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(edit->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), text);
    QDropEvent drop(point, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(edit->viewport(), &drop);
    QCOMPARE(drop.isAccepted(), text);
    QCOMPARE(edit->text(), want);
    if (!text) return;
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    QVERIFY(!edit->has_selection());
    QCOMPARE(edit->caret(), 5);
    edit->undo();
    QCOMPARE(edit->text(), QString("ab cd"));
  }

  // A press inside the selection that does not move far enough is a click:
  // the caret goes there on release.
  void click_inside_the_selection() {
    TextView* edit = view(control::kResultBox);
    edit->set_text("ab cd ef", false);
    edit->setFocus();
    edit->set_selection(0, 8);
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, point_before(*edit, 4));
    QCOMPARE(edit->selected_text(), QString("ab cd ef"));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, point_before(*edit, 4));
    QVERIFY(!edit->has_selection());
    QCOMPARE(edit->caret(), 4);
  }

  // A selection dragged below the result box and held there goes on
  // scrolling and growing without further moves, and stops on release.
  void drag_held_past_the_edge_scrolls_on() {
    TextView* result = view(control::kResultBox);
    QWidget* area = result->viewport();
    QString text;
    for (int line = 0; line < 400; ++line) text += QString("line %1\n").arg(line);
    result->set_text(text, false);
    result->setFocus();
    QTest::mousePress(area, Qt::LeftButton, {}, point_before(*result, 0));
    const QPoint below(area->width() / 2, area->height() + 20);
    QMouseEvent held(QEvent::MouseMove, below, area->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &held);
    const qsizetype first_after_move = result->first_visible_line();
    QTRY_VERIFY_WITH_TIMEOUT(result->first_visible_line() > first_after_move + 3, 5000);
    QVERIFY(result->caret() > result->anchor());
    QCOMPARE(result->anchor(), 0);
    QTest::mouseRelease(area, Qt::LeftButton, {}, below);
    const qsizetype first_after_release = result->first_visible_line();
    QTest::qWait(300);
    QCOMPARE(result->first_visible_line(), first_after_release);
  }

  void wheel_and_scroll_bar_scroll_the_result() {
    TextView* result = view(control::kResultBox);
    result->set_text(QString("line\n").repeated(500), false);
    QScrollBar* bar = result->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(result->first_visible_line(), 0);
    QWheelEvent wheel(QPointF(50, 50), result->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(result->viewport(), &wheel);
    QVERIFY(result->first_visible_line() > 0);
    bar->setValue(100);
    QCOMPARE(result->first_visible_line(), 100);
    QCOMPARE(result->first_visible_position(), 500);
  }

  // Page keys move the view and the caret by what the box shows; Ctrl+End
  // shows the last line.
  void paging_and_document_end() {
    TextView* result = view(control::kResultBox);
    result->set_text(QString("x").repeated(200'000), false);
    result->setFocus();
    const qsizetype lines = result->line_count();
    QVERIFY(lines > 100);
    QTest::keyClick(result, Qt::Key_PageDown);
    const qsizetype page = result->line_of(result->caret());
    QVERIFY(page > 1);
    QCOMPARE(result->first_visible_line(), page);
    QTest::keyClick(result, Qt::Key_PageUp);
    QCOMPARE(result->line_of(result->caret()), 0);
    QCOMPARE(result->first_visible_line(), 0);
    QTest::keyClick(result, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(result->caret(), 200'000);
    QVERIFY(!result->character_rect(199'999).isEmpty());
    // End on a wrapped line stays on it.
    QTest::keyClick(result, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(result, Qt::Key_End);
    QCOMPARE(result->line_of(result->caret()), 0);
    QCOMPARE(result->caret(), result->line_start(1) - 1);
  }

  // Wrapping anywhere: no line starts inside a character, and edits leave
  // the breaks that wrapping the whole text afresh gives.
  void wrapping_survives_edits() {
    TextView* result = view(control::kResultBox);
    const QString piece = QString("中文ab\\u4e2d") + QString::fromUcs4(U"\U0001F600") + "e" +
                          QChar(0x0301) + QChar(0x0301) + "שלום x\r\n" + QString("y").repeated(90);
    const QString text = piece.repeated(2'000);
    result->set_text(text, false);
    for (qsizetype line = 1; line < result->line_count(); ++line) {
      const qsizetype start = result->line_start(line);
      QVERIFY(!text[start].isLowSurrogate());
      QVERIFY(text[start].category() != QChar::Mark_NonSpacing);
      QVERIFY(!(text[start] == u'\n' && text[start - 1] == u'\r'));
    }
    struct Change {
      qsizetype start;
      qsizetype end;
      QString inserted;
    };
    const std::vector<Change> changes{
        {10, 10, "x"},
        {5'000, 5'003, ""},
        {70'000, 70'000, QString("\n")},
        {100, 40'000, "z"},
        {0, 0, QString("w").repeated(300)},
        {1'000, 1'000, QString(QChar(0x0301))},
        {120'000, 120'000, QString("中").repeated(77)},
    };
    for (const Change& change : changes) {
      result->replace_range(change.start, change.end, change.inserted);
      const std::vector<qsizetype> edited = line_starts(*result);
      const QString now = result->text();
      result->set_text(now, false);
      QCOMPARE(line_starts(*result), edited);
    }
  }

  // A letter carrying 400 000 marks is one character to the caret and is
  // drawn.
  void letter_with_many_marks() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      const QString marks = QString("a") + QString(QChar(0x0301)).repeated(400'000) + "b";
      edit->set_text(marks, false);
      QVERIFY(!edit->character_rect(0).isEmpty());
      edit->setFocus();
      QTest::keyClick(edit, Qt::Key_Right);
      QCOMPARE(edit->caret(), 400'001);
      QVERIFY(edit->viewport()->rect().contains(edit->caret_rect().center()));
      // The "b" after the marks is drawn where the caret stands.
      QVERIFY2(!edit->character_rect(400'001).isEmpty(), qPrintable(qt_name(name)));
      QCOMPARE(edit->text(), marks);
    }
  }

  // Each character's rectangle, as assistive tools ask for it, is its own box
  // on screen, also where a right-to-left run meets left-to-right text.
  void character_rectangles_in_mixed_directions_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    const std::vector<std::pair<const char*, QString>> texts{
        {"right-to-left run inside", QStringLiteral("ab \u05D0\u05D1\u05D2 cd")},
        {"right-to-left run first", QStringLiteral("\u05D0\u05D1\u05D2 ab")},
        {"right-to-left only", QStringLiteral("\u05D0\u05D1\u05D2 \u05D3\u05D4")},
        {"points on the letters", QStringLiteral("ab \u05D0\u05B8\u05D1\u05D2\u05BC cd")},
        // Lam and alef are drawn as one glyph, and so are "ffi" in many fonts.
        {"right-to-left ligature", QStringLiteral("ab \u0633\u0644\u0627\u0645 cd")},
        {"left-to-right ligature", QStringLiteral("office \u05D0\u05D1")},
    };
    for (const std::string_view box : {control::kSourceBox, control::kResultBox}) {
      for (const auto& [name, text] : texts) {
        QTest::newRow(qPrintable(qt_name(box) + ": " + name)) << qt_name(box) << text;
      }
    }
  }
  void character_rectangles_in_mixed_directions() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    TextView* edit = view(box);
    edit->set_text(text, false);
    QAccessibleTextInterface* accessible =
        QAccessible::queryAccessibleInterface(edit)->textInterface();
    std::vector<QRect> rects;
    for (int i = 0; i < text.size(); ++i) rects.push_back(accessible->characterRect(i));
    qsizetype previous_letter = -1;
    for (int i = 0; i < text.size(); ++i) {
      const QString at = QString("character %1").arg(i);
      const QRect& rect = rects[static_cast<std::size_t>(i)];
      QVERIFY2(!rect.isEmpty(), qPrintable(at));
      // A mark has no width of its own: it stays on its letter.
      if (text[i].isMark()) {
        QVERIFY2(rects[static_cast<std::size_t>(i - 1)].contains(rect), qPrintable(at));
        continue;
      }
      QCOMPARE(accessible->offsetAtPoint(rect.center()), i);
      for (int j = 0; j < i; ++j) {
        if (text[j].isMark() || edit->line_of(j) != edit->line_of(i)) continue;
        QVERIFY2(!rect.intersects(rects[static_cast<std::size_t>(j)]),
                 qPrintable(at + QString(" overlaps %1").arg(j)));
      }
      if (text[i].isLetter() &&
          (text[i].direction() == QChar::DirR || text[i].direction() == QChar::DirAL)) {
        if (previous_letter >= 0) {
          QVERIFY2(rect.right() < rects[static_cast<std::size_t>(previous_letter)].left(),
                   qPrintable(at));
        }
        previous_letter = i;
      }
    }
  }

  // A box without the focus draws no selection; with it, it does.
  void selection_drawn_only_with_focus() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->set_text("some text", false);
      fixture_.control(control::kCopyButton)->setFocus();
      const QImage plain = edit->viewport()->grab().toImage();
      edit->set_selection(0, 9);
      QCOMPARE(edit->viewport()->grab().toImage(), plain);
      edit->setFocus();
      const QImage focused = edit->viewport()->grab().toImage();
      edit->set_selection(9, 9);
      QVERIFY(edit->viewport()->grab().toImage() != focused);
    }
  }

  // The caret blinks while a box has the focus, shows at once after a key,
  // and is not drawn without the focus.
  void caret_blinks_with_focus() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->setFocus();
      QVERIFY(edit->caret_shown());
      QTRY_VERIFY_WITH_TIMEOUT(!edit->caret_shown(), 5000);
      QTRY_VERIFY_WITH_TIMEOUT(edit->caret_shown(), 5000);
      QTRY_VERIFY_WITH_TIMEOUT(!edit->caret_shown(), 5000);
      QTest::keyClick(edit, Qt::Key_A);
      QVERIFY(edit->caret_shown());
      fixture_.control(control::kCopyButton)->setFocus();
      QVERIFY(!edit->caret_shown());
    }
  }

  // The menu offers the editing actions as they apply, and they act.
  void context_menu() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->set_text("ab cd", false);
      edit->setFocus();
      edit->set_selection(0, 3);
      QGuiApplication::clipboard()->clear();
      QStringList enabled;
      QTimer::singleShot(0, this, [&enabled] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr) return;
        QAction* cut = nullptr;
        for (QAction* action : menu->actions()) {
          if (action->isSeparator()) continue;
          const QString text = action->text().remove(u'&');
          if (action->isEnabled()) enabled << text;
          if (text == "Cut") cut = action;
        }
        menu->close();
        if (cut != nullptr) cut->trigger();
      });
      QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                              edit->viewport()->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(edit->viewport(), &event);
      QCOMPARE(enabled, (QStringList{"Cut", "Copy", "Delete", "Select All"}));
      QCOMPARE(edit->text(), QString("cd"));
      QCOMPARE(QGuiApplication::clipboard()->text(), QString("ab "));
    }
  }

  // Assistive tools read and edit the boxes through the text interface.
  void accessible_text_interface() {
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      TextView* edit = view(name);
      edit->set_text("ab cd\r\nef", false);
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
      QVERIFY(accessible != nullptr);
      QCOMPARE(accessible->role(), QAccessible::EditableText);
      QVERIFY(accessible->state().editable);
      QCOMPARE(bool(accessible->state().multiLine), name == control::kResultBox);
      QCOMPARE(accessible->text(QAccessible::Name), edit->accessibleName());
      QCOMPARE(accessible->text(QAccessible::Value), QString("ab cd\r\nef"));

      QAccessibleTextInterface* text = accessible->textInterface();
      QVERIFY(text != nullptr);
      QCOMPARE(text->characterCount(), 9);
      QCOMPARE(text->text(1, 4), QString("b c"));
      edit->set_selection(1, 4);
      QCOMPARE(text->cursorPosition(), 4);
      QCOMPARE(text->selectionCount(), 1);
      int start = -1;
      int end = -1;
      text->selection(0, &start, &end);
      QCOMPARE(start, 1);
      QCOMPARE(end, 4);
      text->setSelection(0, 3, 5);
      QCOMPARE(edit->selected_text(), QString("cd"));
      text->removeSelection(0);
      QCOMPARE(text->selectionCount(), 0);
      text->setCursorPosition(2);
      QCOMPARE(edit->caret(), 2);
      QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QString("cd"));
      QCOMPARE(start, 3);
      QCOMPARE(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end), QString("b"));
      QCOMPARE(text->textAfterOffset(1, QAccessible::CharBoundary, &start, &end), QString(" "));
      QCOMPARE(text->textBeforeOffset(1, QAccessible::CharBoundary, &start, &end), QString("a"));
      QCOMPARE(text->textAtOffset(8, QAccessible::ParagraphBoundary, &start, &end), QString("ef"));
      QCOMPARE(text->textAtOffset(0, QAccessible::NoBoundary, &start, &end), edit->text());
      const QRect rect = text->characterRect(0);
      QVERIFY(!rect.isEmpty());
      QCOMPARE(text->offsetAtPoint(QPoint(rect.left() + 1, rect.center().y())), 0);

      QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
      QVERIFY(editable != nullptr);
      editable->insertText(0, "X");
      editable->replaceText(1, 3, "Y");
      editable->deleteText(2, 5);
      QCOMPARE(edit->text(), QString("XY\r\nef"));
      QTest::keySequence(edit, QKeySequence(Qt::CTRL | Qt::Key_Z));
      QCOMPARE(edit->text(), QString("XY cd\r\nef"));
    }
  }
  // Attribute runs follow one another to the end of the text, each a line's
  // text or its break, cut in long lines but never inside a surrogate pair.
  void attribute_runs_cover_the_text() {
    TextView* edit = view(control::kResultBox);
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString text = "ab\r\ncd\n" + QString(65528, u'x') + emoji + "y";
    QCOMPARE(text.indexOf(emoji), 65535);
    edit->set_text(text, false);
    QAccessibleTextInterface* accessible =
        QAccessible::queryAccessibleInterface(edit)->textInterface();
    QList<std::pair<int, int>> runs;
    for (int offset = 0; offset < text.size();) {
      int start = -1;
      int end = -1;
      accessible->attributes(offset, &start, &end);
      runs.push_back({start, end});
      if (start > offset || end <= offset) break;
      offset = end;
    }
    const QList<std::pair<int, int>> want{{0, 2}, {2, 4},     {4, 6},
                                          {6, 7}, {7, 65537}, {65537, 65538}};
    QCOMPARE(runs, want);
    int start = -1;
    int end = -1;
    accessible->attributes(3, &start, &end);  // the LF of CR LF: the whole break
    QCOMPARE(std::pair(start, end), std::pair(2, 4));
    edit->set_text({}, false);
    accessible->attributes(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(-1, -1));
  }

  // A screen reader walks a box as it walks a stock plain-text edit holding
  // the same text, and gets the same runs, characters and lines.
  void screen_reader_reads_as_from_a_stock_edit_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    for (const std::string_view name : {control::kSourceBox, control::kResultBox}) {
      for (const char* text : {"hello world", "中文A"}) {
        QTest::addRow("%s, %s", std::string(name).c_str(), text) << qt_name(name) << text;
      }
    }
  }
  void screen_reader_reads_as_from_a_stock_edit() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    TextView* edit = view(box);
    edit->set_text(text, false);
    QPlainTextEdit stock(text);
    stock.setFont(edit->font());
    stock.resize(edit->size());
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stock));
    QAccessibleTextInterface* ours = QAccessible::queryAccessibleInterface(edit)->textInterface();
    QAccessibleTextInterface* theirs =
        QAccessible::queryAccessibleInterface(&stock)->textInterface();
    const QStringList read = screen_reader_walk(*ours);
    QCOMPARE(read, screen_reader_walk(*theirs));
    // The run says how the text looks in the stock edit's terms; the size in
    // points where the stock edit, given a font in pixels, says -1pt.
    const auto attributes = [](QAccessibleTextInterface& text) {
      int start = 0;
      int end = 0;
      std::map<QString, QString> found;
      for (const QString& pair : text.attributes(0, &start, &end).split(u';', Qt::SkipEmptyParts)) {
        found[pair.section(u':', 0, 0)] = pair.section(u':', 1);
      }
      return found;
    };
    std::map<QString, QString> said = attributes(*ours);
    QVERIFY(said["font-size"].endsWith("pt") && said["font-size"].chopped(2).toInt() > 0);
    QCOMPARE(said["color"], QString("rgb(0,0,0)"));
    QCOMPARE(said["background-color"], QString("rgb(255,255,255)"));
    for (const auto& [key, value] : attributes(*theirs)) {
      if (key != "font-size") QCOMPARE(said[key], value);
    }
  }
};

QTEST_MAIN(TextBoxesTest)
#include "text_boxes_test.moc"
