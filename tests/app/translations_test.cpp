// Qt's own strings in the desktop's language: a box's context menu under a
// Chinese locale speaks Chinese once Qt's translations are installed.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "qt_translations.h"
#include "window_description.h"
#include "window_fixture.h"

using namespace morvane;

namespace {

// The texts of the context menu that a right click on `box` opens, without
// the mnemonics' "&" and the shortcut part.
QStringList context_menu_texts(QWidget* box) {
  QStringList texts;
  QTimer::singleShot(0, box, [&texts] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (const QAction* action : menu->actions()) {
      if (!action->isSeparator()) texts << action->text().remove(u'&').section(u'(', 0, 0);
    }
    menu->close();
  });
  // A scroll area takes the click on its viewport.
  auto* area = qobject_cast<QAbstractScrollArea*>(box);
  QWidget* target = area != nullptr ? area->viewport() : box;
  QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                          target->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(target, &event);
  return texts;
}

}  // namespace

class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void context_menu_in_chinese_data() {
    QTest::addColumn<QByteArray>("box");
    QTest::newRow("source box") << QByteArray(control::kSourceBox.data(),
                                              static_cast<qsizetype>(control::kSourceBox.size()));
    QTest::newRow("result box") << QByteArray(control::kResultBox.data(),
                                              static_cast<qsizetype>(control::kResultBox.size()));
  }
  void context_menu_in_chinese() {
    QFETCH(QByteArray, box);
    test::WindowFixture fixture;
    QVERIFY(fixture.open());
    const QStringList texts = context_menu_texts(fixture.control(test::view_of(box)));
    QCOMPARE(texts.size(), 7);
    // What qtbase_zh_CN gives for Undo, Redo, Cut, Copy, Paste, Delete and
    // Select All, as QLineEdit's own menu shows them.
    QCOMPARE(texts, QStringList({u"撤消"_qs, u"重做"_qs, u"剪切"_qs, u"复制"_qs, u"粘贴"_qs,
                                 u"删除"_qs, u"全选"_qs}));
  }

  void initTestCase() {
    test::install_offscreen_notice_filter();
    QVERIFY2(
        install_qt_translations(*QCoreApplication::instance(), QLocale("zh_CN")),
        qPrintable("no qtbase_zh_CN in " + QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
