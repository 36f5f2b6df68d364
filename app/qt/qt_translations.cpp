#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace morvane {

bool install_qt_translations(QCoreApplication& application, const QLocale& locale) {
  // Parented to the application, so it lives as long as the strings it serves.
  auto* translator = new QTranslator(&application);
  // qtbase_zh_CN, then qtbase_zh, for each of the locale's UI languages.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

}  // namespace morvane
