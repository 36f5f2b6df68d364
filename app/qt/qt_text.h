// The one crossing between Qt's strings and the UTF-16 and UTF-8 text of the
// rest of the program. UTF-16 crosses unit by unit; UTF-8 goes through the
// program's own codec, since QString::fromUtf8 drops a leading U+FEFF.
#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

#include "text_codec.h"

namespace morvane {

inline QString to_qstring(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

inline QString qstring_from_utf8(std::string_view utf8) {
  return to_qstring(convert_utf8_to_utf16_with_replacement(utf8));
}

inline std::u16string_view utf16_view(QStringView text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

}  // namespace morvane
