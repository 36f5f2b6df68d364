// The edit box's undo history on its own: steps back and forth in order,
// typing joined into one step, and the size limit that keeps the newest step.
#include <QTest>

#include "undo_history.h"

using UndoHistory = morvane::UndoHistory<QString>;

namespace {

UndoHistory::Step typed(qsizetype position, const QString& text) {
  return {position, {}, text, position, position, true};
}

UndoHistory::Step replaced(qsizetype position, const QString& removed, const QString& inserted) {
  return {position, removed, inserted, position, position, false};
}

}  // namespace

class UndoHistoryTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void undo_and_redo_go_back_and_forth_in_order() {
    UndoHistory history;
    QVERIFY(!history.can_undo());
    QVERIFY(history.undo() == nullptr);
    history.record(replaced(0, "", "one"));
    history.record(replaced(0, "one", "two"));
    const UndoHistory::Step* step = history.undo();
    QVERIFY(step != nullptr);
    QCOMPARE(step->inserted, QString("two"));
    QCOMPARE(step->removed, QString("one"));
    QVERIFY(history.can_redo());
    QCOMPARE(history.undo()->inserted, QString("one"));
    QVERIFY(!history.can_undo());
    QCOMPARE(history.redo()->inserted, QString("one"));
    QCOMPARE(history.redo()->inserted, QString("two"));
    QVERIFY(history.redo() == nullptr);
    // A new edit forgets what could be redone.
    history.undo();
    history.record(replaced(0, "one", "three"));
    QVERIFY(!history.can_redo());
    QCOMPARE(history.undo()->inserted, QString("three"));
  }

  void typing_joins_the_step_it_continues_data() {
    QTest::addColumn<bool>("first_typed");
    QTest::addColumn<qsizetype>("second_position");
    QTest::addColumn<bool>("second_typed");
    QTest::addColumn<bool>("second_removes");
    QTest::addColumn<int>("steps");
    QTest::newRow("typing on at the end") << true << qsizetype{2} << true << false << 1;
    QTest::newRow("typing elsewhere") << true << qsizetype{1} << true << false << 2;
    QTest::newRow("typing over a selection") << true << qsizetype{2} << true << true << 2;
    QTest::newRow("a paste after typing") << true << qsizetype{2} << false << false << 2;
    QTest::newRow("typing after a paste") << false << qsizetype{2} << true << false << 2;
  }
  void typing_joins_the_step_it_continues() {
    QFETCH(bool, first_typed);
    QFETCH(qsizetype, second_position);
    QFETCH(bool, second_typed);
    QFETCH(bool, second_removes);
    QFETCH(int, steps);
    UndoHistory history;
    UndoHistory::Step first = typed(0, "ab");
    first.typing = first_typed;
    history.record(first);
    UndoHistory::Step second = typed(second_position, "c");
    second.typing = second_typed;
    if (second_removes) second.removed = "x";
    history.record(second);
    int counted = 0;
    while (history.undo() != nullptr) ++counted;
    QCOMPARE(counted, steps);
  }

  void joined_typing_undoes_as_one() {
    UndoHistory history;
    history.record(typed(0, "a"));
    history.record(typed(1, "b"));
    history.record(typed(2, "c"));
    const UndoHistory::Step* step = history.undo();
    QCOMPARE(step->position, 0);
    QCOMPARE(step->inserted, QString("abc"));
    QVERIFY(!history.can_undo());
  }

  // A redone step is closed: typing after it is a step of its own.
  void redone_step_is_not_typed_into() {
    UndoHistory history;
    history.record(typed(0, "ab"));
    history.undo();
    history.redo();
    history.record(typed(2, "c"));
    QCOMPARE(history.undo()->inserted, QString("c"));
    QCOMPARE(history.undo()->inserted, QString("ab"));
  }

  void clear_forgets_both_ways() {
    UndoHistory history;
    history.record(replaced(0, "", "a"));
    history.record(replaced(0, "a", "b"));
    history.undo();
    history.clear();
    QVERIFY(!history.can_undo());
    QVERIFY(!history.can_redo());
  }

  // The newest step stays whatever its size; older ones only while the
  // history holds no more than its limit, and the oldest go first.
  void limit_keeps_the_newest_step() {
    const QString half(UndoHistory::kUnits / 2 + 1, u'a');
    UndoHistory history;
    history.record(replaced(0, "", "small"));
    history.record(replaced(0, "small", half));
    history.record(replaced(0, half, "c"));
    // Besides the newest, the steps hold half + 10 units: within the limit.
    QCOMPARE(history.undo()->inserted, QString("c"));
    QVERIFY(history.undo()->inserted == half);
    QCOMPARE(history.undo()->inserted, QString("small"));
    QVERIFY(!history.can_undo());

    history.clear();
    history.record(replaced(0, "", half));
    history.record(replaced(0, half, "b"));
    history.record(replaced(0, "b", "c"));
    // The two older steps would hold 2 * half + 1 units, past the limit: the
    // oldest went.
    QCOMPARE(history.undo()->inserted, QString("c"));
    QCOMPARE(history.undo()->inserted, QString("b"));
    QVERIFY(!history.can_undo());

    const QString whole(UndoHistory::kUnits + 1, u'z');
    history.clear();
    history.record(replaced(0, "", whole));
    QVERIFY(history.undo()->inserted == whole);
  }
};

QTEST_GUILESS_MAIN(UndoHistoryTest)
#include "text_boxes_undo_test.moc"
