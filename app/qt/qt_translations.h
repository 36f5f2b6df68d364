// Qt's own strings (the boxes' context menu, standard dialogs) in the
// desktop's language. Our captions are Chinese as described and need none.
#pragma once

#include <QLocale>

class QCoreApplication;

namespace morvane {

// Loads and installs Qt's translations for `locale` from Qt's translations
// folder; false where none are installed for it (English stays).
bool install_qt_translations(QCoreApplication& application, const QLocale& locale = QLocale());

}  // namespace morvane
