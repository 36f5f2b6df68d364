// The edit box's line wrapping on its own, with made-up widths: every code
// point one unit wide, CJK ideographs two; the combining diacritical marks
// (U+0300 to U+036F) are the only marks. Breaks fall at the width, after
// line breaks, never inside a character; an edit re-wraps to what wrapping
// the whole text afresh gives.
#include <QTest>
#include <string_view>
#include <vector>

#include "line_wrapper.h"

using morvane::CharacterWidths;
using morvane::LineWrapper;

namespace {

double made_up_width(char32_t c) {
  return c >= 0x4E00 && c <= 0x9FFF ? 2 : 1;
}

bool made_up_mark(char32_t c) {
  return c >= 0x0300 && c <= 0x036F;
}

std::u16string_view units(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

std::vector<qsizetype> starts_of(const LineWrapper& wrapper) {
  std::vector<qsizetype> starts;
  for (qsizetype line = 0; line < wrapper.line_count(); ++line) {
    starts.push_back(wrapper.line_start(line));
  }
  return starts;
}

QString astral(char32_t c) {
  return QString::fromUcs4(&c, 1);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<qsizetype>)

class LineWrapperTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void breaks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<std::vector<qsizetype>>("starts");
    using Starts = std::vector<qsizetype>;
    QTest::newRow("empty") << QString() << qreal{3} << Starts{0};
    QTest::newRow("fits") << QString("abc") << qreal{3} << Starts{0};
    QTest::newRow("at the width") << QString("abcdefg") << qreal{3} << Starts{0, 3, 6};
    QTest::newRow("wide characters") << QString("中文中a") << qreal{4} << Starts{0, 2};
    QTest::newRow("a wide character alone past the width")
        << QString("中中") << qreal{1} << Starts{0, 1};
    QTest::newRow("LF") << QString("ab\ncd") << qreal{10} << Starts{0, 3};
    QTest::newRow("CR LF is one break") << QString("ab\r\ncd") << qreal{10} << Starts{0, 4};
    QTest::newRow("lone CR") << QString("ab\rcd") << qreal{10} << Starts{0, 3};
    QTest::newRow("line and paragraph separators")
        << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c" << qreal{10} << Starts{0, 2, 4};
    QTest::newRow("break at the end") << QString("ab\n") << qreal{10} << Starts{0, 3};
    QTest::newRow("marks stay with their letter")
        << QString("abc") + QChar(0x0301) + "d" << qreal{3} << Starts{0, 4};
    QTest::newRow("a joiner stays with what it joins")
        << QString("ab") + QChar(0x200D) + "c" << qreal{2} << Starts{0, 3};
    QTest::newRow("surrogate pair whole")
        << QString("a") + astral(U'\U0001F600') + "b" << qreal{1} << Starts{0, 1, 3};
    QTest::newRow("skin tone stays with its emoji")
        << QString("a") + astral(U'\U0001F44D') + astral(U'\U0001F3FD') << qreal{0.5}
        << Starts{0, 1};
    QTest::newRow("tab as wide as eight spaces") << QString("a\tb") << qreal{5} << Starts{0, 1, 2};
    QTest::newRow("marks past the longest line")
        << QString("a") + QString(QChar(0x0301)).repeated(5'000) << qreal{100}
        << Starts{0, morvane::kMaxLineUnits};
  }
  void breaks() {
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFETCH(std::vector<qsizetype>, starts);
    const CharacterWidths widths(made_up_width, made_up_mark);
    LineWrapper wrapper(widths);
    wrapper.wrap_all(units(text), width);
    QCOMPARE(starts_of(wrapper), starts);
  }

  void lines_and_their_ends() {
    const CharacterWidths widths(made_up_width, made_up_mark);
    LineWrapper wrapper(widths);
    const QString text = "abcd\r\nef\ngh";
    wrapper.wrap_all(units(text), 3);
    QCOMPARE(starts_of(wrapper), (std::vector<qsizetype>{0, 3, 6, 9}));
    QCOMPARE(wrapper.line_of(0), 0);
    QCOMPARE(wrapper.line_of(4), 1);
    QCOMPARE(wrapper.line_of(6), 2);
    QCOMPARE(wrapper.line_of(100), 3);
    // A wrapped line ends where the next starts; a broken one before its break.
    QCOMPARE(wrapper.line_text_end(units(text), 0), 3);
    QCOMPARE(wrapper.line_text_end(units(text), 1), 4);
    QCOMPARE(wrapper.line_text_end(units(text), 2), 8);
    QCOMPARE(wrapper.line_text_end(units(text), 3), 11);
    QCOMPARE(wrapper.line_start(-1), 0);
    QCOMPARE(wrapper.line_start(10), 9);
  }

  // Edits anywhere leave the breaks that wrapping the whole text afresh gives.
  void rewrap_matches_a_fresh_wrap() {
    const CharacterWidths widths(made_up_width, made_up_mark);
    const QString piece = QString("中文ab\\u4e2d") + astral(U'\U0001F600') + "e" + QChar(0x0301) +
                          QChar(0x0301) + "x\r\n" + QString("y").repeated(90);
    QString text = piece.repeated(2'000);
    constexpr qreal kWidth = 37;
    LineWrapper edited(widths);
    edited.wrap_all(units(text), kWidth);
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
        {text.size() - 300, text.size() - 300, "end"},
    };
    for (const Change& change : changes) {
      text.replace(change.start, change.end - change.start, change.inserted);
      edited.rewrap(units(text), kWidth, change.start, change.end - change.start,
                    change.inserted.size());
      LineWrapper fresh(widths);
      fresh.wrap_all(units(text), kWidth);
      QCOMPARE(starts_of(edited), starts_of(fresh));
    }
  }

  void characters_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("from");
    QTest::addColumn<qsizetype>("next");
    QTest::addColumn<qsizetype>("previous_of_next");
    QTest::newRow("letter") << QString("ab") << qsizetype{0} << qsizetype{1} << qsizetype{0};
    QTest::newRow("CR LF") << QString("a\r\nb") << qsizetype{1} << qsizetype{3} << qsizetype{1};
    QTest::newRow("surrogate pair") << QString("a") + astral(U'\U0001F600') + "b" << qsizetype{1}
                                    << qsizetype{3} << qsizetype{1};
    QTest::newRow("letter with marks") << QString("e") + QChar(0x0301) + QChar(0x0323) + "x"
                                       << qsizetype{0} << qsizetype{3} << qsizetype{0};
    QTest::newRow("lone high surrogate")
        << QString(QChar(0xD800)) + "a" << qsizetype{0} << qsizetype{1} << qsizetype{0};
    QTest::newRow("at the end") << QString("ab") << qsizetype{2} << qsizetype{2} << qsizetype{1};
  }
  void characters() {
    QFETCH(QString, text);
    QFETCH(qsizetype, from);
    QFETCH(qsizetype, next);
    QFETCH(qsizetype, previous_of_next);
    const CharacterWidths widths(made_up_width, made_up_mark);
    QCOMPARE(static_cast<qsizetype>(widths.next_character(units(text), from)), next);
    QCOMPARE(static_cast<qsizetype>(widths.previous_character(units(text), next)),
             previous_of_next);
  }

  // The one-line view's start after a caret move: the caret and the
  // character after it in view, the start moved as little as it can, the
  // text filling the view near its end.
  void one_line_view_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("start");
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<qreal>("room");
    QTest::addColumn<qsizetype>("new_start");
    const QString letters("abcdefghij");
    QTest::newRow("caret in view")
        << letters << qsizetype{2} << qsizetype{4} << qreal{4} << qsizetype{2};
    QTest::newRow("caret before the start")
        << letters << qsizetype{5} << qsizetype{1} << qreal{4} << qsizetype{1};
    QTest::newRow("caret past the right edge")
        << letters << qsizetype{0} << qsizetype{6} << qreal{4} << qsizetype{3};
    QTest::newRow("the end fills the view")
        << letters << qsizetype{8} << qsizetype{9} << qreal{4} << qsizetype{6};
    QTest::newRow("a pair after the caret comes whole")
        << QString("abc") + astral(U'\U0001F600') << qsizetype{0} << qsizetype{3} << qreal{3}
        << qsizetype{1};
    QTest::newRow("wide characters")
        << QString("中文中文中") << qsizetype{0} << qsizetype{3} << qreal{5} << qsizetype{2};
    QTest::newRow("start past a shrunk text")
        << QString("ab") << qsizetype{9} << qsizetype{2} << qreal{4} << qsizetype{0};
  }
  void one_line_view() {
    QFETCH(QString, text);
    QFETCH(qsizetype, start);
    QFETCH(qsizetype, caret);
    QFETCH(qreal, room);
    QFETCH(qsizetype, new_start);
    const CharacterWidths widths(made_up_width, made_up_mark);
    QCOMPARE(static_cast<qsizetype>(
                 morvane::one_line_view_start(units(text), widths, start, caret, room)),
             new_start);
  }

  // Each code point is measured once until the widths are forgotten.
  void measures_once() {
    int measured = 0;
    CharacterWidths widths(
        [&measured](char32_t c) {
          ++measured;
          return made_up_width(c);
        },
        made_up_mark);
    const QString text = QString("abab中中") + astral(U'\U0001F600') + astral(U'\U0001F600');
    LineWrapper wrapper(widths);
    wrapper.wrap_all(units(text), 100);
    QCOMPARE(measured, 4);
    wrapper.wrap_all(units(text), 3);
    QCOMPARE(measured, 4);
    widths.forget();
    wrapper.wrap_all(units(text), 3);
    QCOMPARE(measured, 8);
  }
};

QTEST_GUILESS_MAIN(LineWrapperTest)
#include "text_boxes_wrap_test.moc"
